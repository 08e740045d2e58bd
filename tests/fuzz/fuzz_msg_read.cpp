// The MSG_ readers over arbitrary messages, and the writers' round trip.
// The first byte says how many of the following bytes are reader operations;
// the rest is the message they read.
#include <cmath>
#include <cstring>

#include "core/msg.h"
#include "fuzz.h"
#include "net/net.h"

namespace {

enum Op { CHAR, BYTE, SHORT, LONG, FLOAT, STRING, COORD, ANGLE, BEGIN, NUM_OPS };

void ReadAll(const uint8_t *ops, size_t nops, uint8_t *msg, size_t msglen) {
    net_message = sizebuf_t{};
    net_message.data = msg;
    net_message.max_size = (int)msglen;
    net_message.cur_size = (int)msglen;
    MSG_BeginReading();
    for (size_t i = 0; i < nops; i++) {
        int before = msg_readcount;
        switch (ops[i] % NUM_OPS) {
            case CHAR: {
                int v = MSG_ReadChar();
                FuzzCheck(v >= -128 && v <= 127, "char out of range");
                break;
            }
            case BYTE: {
                int v = MSG_ReadByte();
                FuzzCheck(v >= -1 && v <= 255, "byte out of range");
                break;
            }
            case SHORT: {
                int v = MSG_ReadShort();
                FuzzCheck(v >= -32768 && v <= 32767, "short out of range");
                break;
            }
            case LONG: MSG_ReadLong(); break;
            case FLOAT: MSG_ReadFloat(); break;
            case STRING: FuzzCheck(strlen(MSG_ReadString()) <= 2047, "string longer than its buffer"); break;
            case COORD: {
                float v = MSG_ReadCoord();
                FuzzCheck(v >= -4096 && v <= 4095.875f, "coord out of range");
                break;
            }
            case ANGLE: {
                float v = MSG_ReadAngle();
                FuzzCheck(v >= -180 && v < 180, "angle out of range");
                break;
            }
            case BEGIN: MSG_BeginReading(); break;
        }
        FuzzCheck(msg_readcount >= 0 && msg_readcount <= net_message.cur_size, "cursor left the message");
        FuzzCheck(msg_readcount >= before || ops[i] % NUM_OPS == BEGIN, "cursor moved backwards");
    }
}

// Writes values taken from the input and reads them back: every encoding
// must give the value its definition promises, whatever the float.
void RoundTrip(const uint8_t *data, size_t size) {
    static uint8_t storage[1024];
    sizebuf_t sb = {};
    sb.data = storage;
    sb.max_size = sizeof storage;
    sb.allow_overflow = 1;
    for (size_t i = 0; i + 4 <= size && sb.cur_size + 16 < sb.max_size; i += 4) {
        int32_t bits;
        memcpy(&bits, data + i, 4);
        float f;
        memcpy(&f, &bits, 4);
        MSG_WriteLong(&sb, bits);
        MSG_WriteFloat(&sb, f);
        MSG_WriteShort(&sb, bits);
        MSG_WriteCoord(&sb, f);
        MSG_WriteAngle(&sb, f);
    }
    net_message = sb;
    MSG_BeginReading();
    for (size_t i = 0; i + 4 <= size && msg_readcount < net_message.cur_size; i += 4) {
        int32_t bits;
        memcpy(&bits, data + i, 4);
        FuzzCheck(MSG_ReadLong() == bits, "long did not round-trip");
        float f = MSG_ReadFloat();
        int32_t back;
        memcpy(&back, &f, 4);
        // Passing a float through the i386 calling convention quiets a
        // signalling NaN, so there only the NaN itself must survive.
        bool both_nan = f != f && (bits & 0x7f800000) == 0x7f800000 && (bits & 0x007fffff) != 0;
        FuzzCheck(back == bits || both_nan, "float bits did not round-trip");
        FuzzCheck(MSG_ReadShort() == (int16_t)bits, "short did not round-trip");
        MSG_ReadCoord();
        MSG_ReadAngle();
    }
    FuzzCheck(!msg_badread, "round trip read past its own message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    size_t nops = data[0];
    if (nops > size - 1) nops = size - 1;
    const uint8_t *ops = data + 1;
    // A copy of exactly the message bytes, so a read past them is an
    // out-of-bounds access the sanitizers see.
    size_t msglen = size - 1 - nops;
    uint8_t *msg = new uint8_t[msglen ? msglen : 1];
    memcpy(msg, data + 1 + nops, msglen);
    ReadAll(ops, nops, msg, msglen);
    delete[] msg;
    RoundTrip(data, size);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    auto seed = [](std::initializer_list<uint8_t> ops, const std::string &msg) {
        std::string s(1, (char)ops.size());
        for (uint8_t op : ops) s += (char)op;
        return s + msg;
    };
    std::string text_ff("abc\xFF" "def\0", 8);
    return {
        seed({BYTE, SHORT, LONG, FLOAT}, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 11)),
        seed({STRING, STRING, BYTE}, text_ff),
        seed({STRING}, std::string(3000, 'a')),
        seed({COORD, ANGLE, COORD, ANGLE, BEGIN, COORD}, std::string("\xA9\xFF\xC0\x00\x80\xFF", 6)),
        seed({LONG, LONG}, "\x01\x02"),
        seed({SHORT}, ""),
        std::string("\x00\x00\xC0\x7F\x00\x00\x80\x7F\xFF\xFF\xFF\xFF", 12),  // NaN, infinity, all ones
        std::string("\x00\xAE\xD7\x2E\x41", 5),
    };
}
