#include "core/crc.h"

// Placeholder: link stubs until this module is written.

void CRC_Init(uint16_t *) {}
void CRC_ProcessByte(uint16_t *, uint8_t) {}
int CRC_Value(uint16_t) { return 0; }
