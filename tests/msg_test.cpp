// Message buffers and the wire encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/msg.h"
#include "net/net.h"
#include "support/core_env.h"

namespace {

// Each test encodes values into a fixed 4096-byte array through buf, checks the raw bytes where
// the encoding matters, then decodes them again. The readers take no buffer argument: they work on
// the global net_message, with msg_readcount as cursor and msg_badread as error flag. So Receive()
// has to run after the last write and before the first read. Some tests use a small buffer of
// their own instead, to reach the overflow paths.
struct Msg : testing::Test {
    byte storage[4096];
    sizebuf_t buf;
    void SetUp() override {
        CoreEnv_Init();
        // Zeroing the struct leaves allow_overflow off, so a test that outgrows the 4096 bytes
        // ends the process instead of losing data quietly.
        buf = sizebuf_t{};
        buf.data = storage;
        buf.max_size = sizeof storage;
    }
    // Hands what was written to the readers, as a received message.
    void Receive() {
        // Copies the struct, not the bytes: the readers see storage itself, up to the cur_size of
        // this moment.
        net_message = buf;
        MSG_BeginReading();
    }
    std::vector<byte> Bytes() const { return std::vector<byte>(storage, storage + buf.cur_size); }
};

TEST_F(Msg, IntegersRoundTripLittleEndian) {
    MSG_WriteChar(&buf, -5);
    MSG_WriteByte(&buf, 200);
    MSG_WriteShort(&buf, -2);
    MSG_WriteShort(&buf, 0x12345);  // low 16 bits only
    MSG_WriteLong(&buf, 0x01020304);
    MSG_WriteFloat(&buf, -1.5f);
    // 0x12345 leaves 45 23, its top digit lost. -1.5f is 0xBFC00000, sent low byte first as 00 00
    // C0 BF.
    EXPECT_EQ(Bytes(), (std::vector<byte>{0xFB, 200, 0xFE, 0xFF, 0x45, 0x23, 4, 3, 2, 1, 0, 0, 0xC0, 0xBF}));
    Receive();
    EXPECT_EQ(MSG_ReadChar(), -5);
    EXPECT_EQ(MSG_ReadByte(), 200);
    EXPECT_EQ(MSG_ReadShort(), -2);
    EXPECT_EQ(MSG_ReadShort(), 0x2345);
    EXPECT_EQ(MSG_ReadLong(), 0x01020304);
    EXPECT_EQ(MSG_ReadFloat(), -1.5f);
    EXPECT_EQ(msg_badread, 0);
}

// The wire value is the input times 8, cut to an integer and kept in 16 signed bits. 10.99 gives
// 87.92, sent as 87 and read as 10.875. 4096 gives 32768, which is 0x8000 and comes back as -4096.
TEST_F(Msg, CoordinatesAreEighthsTruncatedTowardZero) {
    struct Case {
        float in;
        uint16_t wire;
        float out;
    } cases[] = {
        {10.99f, 87, 10.875f},         {-10.99f, 0xFFA9, -10.875f}, {4096.0f, 0x8000, -4096.0f},
        {4095.875f, 0x7FFF, 4095.875f}, {0.0f, 0, 0.0f},            {-0.1f, 0, 0.0f},
    };
    for (const Case &c : cases) {
        SZ_Clear(&buf);
        MSG_WriteCoord(&buf, c.in);
        ASSERT_EQ(buf.cur_size, 2);
        EXPECT_EQ(storage[0] | storage[1] << 8, c.wire) << c.in;
        Receive();
        EXPECT_EQ(MSG_ReadCoord(), c.out) << c.in;
    }
}

// The fraction of a degree goes first, then degrees * 256 / 360 is cut to one byte, read back as
// signed. 359.9 becomes 359, then 255.3, sent as 255 and read as -1, which is -1.40625 degrees.
// 1.9 becomes 1, which is less than a step.
TEST_F(Msg, AnglesAreWholeDegreesThenSteps) {
    struct Case {
        float in;
        byte wire;
        float out;
    } cases[] = {
        {270.0f, 192, -90.0f}, {359.9f, 255, -1.40625f}, {-90.0f, 0xC0, -90.0f},
        {1.9f, 0, 0.0f},       {90.0f, 64, 90.0f},       {720.0f, 0, 0.0f},
    };
    for (const Case &c : cases) {
        SZ_Clear(&buf);
        MSG_WriteAngle(&buf, c.in);
        ASSERT_EQ(buf.cur_size, 1);
        EXPECT_EQ(storage[0], c.wire) << c.in;
        Receive();
        EXPECT_EQ(MSG_ReadAngle(), c.out) << c.in;
    }
}

TEST_F(Msg, NonFiniteAndHugeValuesSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {nan, inf, -inf, 1e30f, -1e30f, 3e9f}) {
        SZ_Clear(&buf);
        MSG_WriteCoord(&buf, v);
        MSG_WriteAngle(&buf, v);
        // Two bytes of coordinate and one of angle, whatever the value, so the fields behind them
        // stay aligned.
        EXPECT_EQ(buf.cur_size, 3);
    }
    SZ_Clear(&buf);
    MSG_WriteCoord(&buf, nan);
    MSG_WriteAngle(&buf, nan);
    EXPECT_EQ(Bytes(), (std::vector<byte>{0, 0, 0}));
    SZ_Clear(&buf);
    MSG_WriteCoord(&buf, inf);   // clamped to the int range, then its low 16 bits
    MSG_WriteCoord(&buf, -inf);
    // The clamped ends are 0x7FFFFFFF and 0x80000000, whose low halves are FFFF and 0000.
    EXPECT_EQ(Bytes(), (std::vector<byte>{0xFF, 0xFF, 0x00, 0x00}));
}

TEST_F(Msg, StringsEndAtNulOrFFAndAreCutAt2047) {
    MSG_WriteString(&buf, "abc");
    // A null pointer is written as an empty string, a lone terminator, so the reader still finds
    // one string per write.
    MSG_WriteString(&buf, nullptr);
    const byte ff[] = {'x', 'y', 0xFF, 'z', 0};
    SZ_Write(&buf, ff, sizeof ff);
    Receive();
    EXPECT_STREQ(MSG_ReadString(), "abc");
    EXPECT_STREQ(MSG_ReadString(), "");
    // The 0xFF is consumed like a terminator, which is why the next read starts at 'z'.
    EXPECT_STREQ(MSG_ReadString(), "xy");
    EXPECT_STREQ(MSG_ReadString(), "z");
    EXPECT_EQ(msg_badread, 0);

    SZ_Clear(&buf);
    std::string long_text(3000, 'q');
    // Index 2047 is the first character past the cut, so the marker shows where the following read
    // resumes.
    long_text[2047] = 'R';
    MSG_WriteString(&buf, long_text.c_str());
    Receive();
    EXPECT_EQ(strlen(MSG_ReadString()), 2047u);
    EXPECT_EQ(MSG_ReadChar(), 'R');  // the next read continues inside it
}

TEST_F(Msg, ShortReadsSetBadreadWithoutMovingTheCursor) {
    MSG_WriteByte(&buf, 7);
    Receive();
    EXPECT_EQ(MSG_ReadShort(), -1);
    EXPECT_EQ(msg_badread, 1);
    EXPECT_EQ(msg_readcount, 0);
    EXPECT_EQ(MSG_ReadLong(), -1);
    EXPECT_EQ(MSG_ReadFloat(), -1.0f);
    // The failed read yields -1 before scaling: -1 / 8 here, and -1 * 360 / 256 for the angle
    // below.
    EXPECT_EQ(MSG_ReadCoord(), -0.125f);
    // The failed wider reads consumed nothing, so the single byte is still there.
    EXPECT_EQ(MSG_ReadByte(), 7);
    EXPECT_EQ(MSG_ReadByte(), -1);
    EXPECT_EQ(MSG_ReadChar(), -1);
    EXPECT_EQ(MSG_ReadAngle(), -1.40625f);
    EXPECT_EQ(msg_readcount, 1);

    SZ_Clear(&buf);
    SZ_Write(&buf, "ab", 2);  // no terminator
    Receive();
    // Running out of data returns the text gathered so far and also raises the flag.
    EXPECT_STREQ(MSG_ReadString(), "ab");
    EXPECT_EQ(msg_badread, 1);
}

TEST_F(Msg, PrintBuildsOneContinuousString) {
    SZ_Print(&buf, "ab");
    SZ_Print(&buf, "cd");
    // The second print starts on the NUL of the first, so four letters take five bytes, not six.
    EXPECT_EQ(Bytes(), (std::vector<byte>{'a', 'b', 'c', 'd', 0}));
    SZ_Clear(&buf);
    MSG_WriteByte(&buf, 4);  // a non-NUL last byte: the text is appended whole
    SZ_Print(&buf, "x");
    EXPECT_EQ(Bytes(), (std::vector<byte>{4, 'x', 0}));
}

TEST_F(Msg, SurvivableOverflowEmptiesTheBuffer) {
    byte small[16];
    sizebuf_t sb = {};
    sb.allow_overflow = 1;
    sb.data = small;
    sb.max_size = sizeof small;
    const byte ten[10] = {};
    testing::internal::CaptureStdout();
    SZ_Write(&sb, ten, 10);
    // 10 + 10 exceeds 16: the first ten bytes are discarded and the second ten stored from the
    // start, leaving cur_size at 10.
    SZ_Write(&sb, ten, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SZ_GetSpace: overflow");
    EXPECT_EQ(sb.cur_size, 10);
    EXPECT_EQ(sb.overflowed, 1);
}

TEST_F(Msg, PrintAfterASurvivableOverflowStaysInsideTheBuffer) {
    byte small[24];
    memset(small, 0xEE, sizeof small);
    sizebuf_t sb = {};
    sb.allow_overflow = 1;
    sb.data = small + 4;  // guard bytes on both sides
    sb.max_size = 16;
    testing::internal::CaptureStdout();
    SZ_Print(&sb, "0123456789");
    // Overwriting the old NUL would need 10 + 11 bytes, more than 16, so the buffer is emptied
    // first. The NUL is then gone too, and stepping back over it would write to small[3], in front
    // of the buffer.
    SZ_Print(&sb, "abcdefghij");  // does not fit behind the first string
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sb.overflowed, 1);
    EXPECT_EQ(sb.cur_size, 11);
    EXPECT_STREQ((const char *)sb.data, "abcdefghij");
    for (int i = 0; i < 4; i++) EXPECT_EQ(small[i], 0xEE) << i;
    for (int i = 20; i < 24; i++) EXPECT_EQ(small[i], 0xEE) << i;
}

using MsgDeath = Msg;

TEST_F(MsgDeath, OverflowsThatCannotBeSurvived) {
    byte small[16];
    sizebuf_t sb = {};
    sb.data = small;
    sb.max_size = sizeof small;
    const byte twenty[20] = {};
    // The statement runs in a child process, so the exit does not end the test run and sb is
    // unchanged here.
    EXPECT_EXIT(SZ_Write(&sb, twenty, 17), testing::ExitedWithCode(1),
                "SZ_GetSpace: overflow without allowoverflow set");
    sb.allow_overflow = 1;
    // Even with overflow allowed, 20 bytes cannot fit in an emptied buffer of 16, so this stays
    // fatal.
    EXPECT_EXIT(SZ_Write(&sb, twenty, 20), testing::ExitedWithCode(1), "SZ_GetSpace: 20 is > full buffer size");
}

TEST_F(Msg, AllocGivesAtLeast256Bytes) {
    sizebuf_t sb = {};
    SZ_Alloc(&sb, 100);
    // A request below 256 is raised to it; the 1000 asked for later is taken as it is.
    EXPECT_EQ(sb.max_size, 256);
    EXPECT_EQ(sb.cur_size, 0);
    ASSERT_NE(sb.data, nullptr);
    SZ_Alloc(&sb, 1000);
    EXPECT_EQ(sb.max_size, 1000);
}

}  // namespace
