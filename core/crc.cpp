/*
 * Computes a 16-bit checksum one byte at a time: the caller seeds the register with CRC_Init,
 * feeds bytes in order, then reads the result.
 */
#include "core/crc.h"

#include <array>

// CRC-16/CCITT-FALSE: polynomial 0x1021, not reflected, no final XOR.
static constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned crc = i << 8;
        // Bits shifted past bit 15 may pile up here; the cast to uint16_t below drops them.
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = (uint16_t)crc;
    }
    return table;
}

static constexpr std::array<uint16_t, 256> crctable = MakeCrcTable();
static_assert(crctable[1] == 0x1021 && crctable[255] == 0x1EF0, "CRC table follows from the polynomial");

void CRC_Init(uint16_t *crc) { *crc = 0xFFFF; }

void CRC_ProcessByte(uint16_t *crc, uint8_t data) {
    *crc = (uint16_t)((*crc << 8) ^ crctable[(*crc >> 8) ^ data]);
}

int CRC_Value(uint16_t crc) { return crc; }
