// CRC-16/CCITT-FALSE.
#include <gtest/gtest.h>

#include <cstring>

#include "core/crc.h"

namespace {

// Runs the bytes through initialisation, per-byte update and final value in that order, and
// compares with known checksums, including those of empty input and zero bytes.
int CrcOf(const char *text, size_t len) {
    uint16_t crc;
    CRC_Init(&crc);
    for (size_t i = 0; i < len; i++) CRC_ProcessByte(&crc, (uint8_t)text[i]);
    return CRC_Value(crc);
}

TEST(Crc, KnownValues) {
    EXPECT_EQ(CrcOf("123456789", 9), 0x29B1);
    EXPECT_EQ(CrcOf("", 0), 0xFFFF);  // no final XOR
    EXPECT_EQ(CrcOf("A", 1), 0xB915);
    const char zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(CrcOf(zeros, 4), 0x84C0);
}

}  // namespace
