// CRC-16/CCITT-FALSE, taken over the game program file.
#pragma once

#include <cstdint>

void CRC_Init(uint16_t *crc);
void CRC_ProcessByte(uint16_t *crc, uint8_t data);
int CRC_Value(uint16_t crc);
