/*
 * Packs values into byte buffers and unpacks them from net_message. Every write reserves its room
 * through SZ_GetSpace, which alone decides what an overflow does; every read goes through
 * ReadBytes, which advances one shared cursor. The bytes carry no type marks, so a reader must
 * make its calls in the order of the writes, after MSG_BeginReading has reset the cursor and the
 * error flag.
 */
#include "core/msg.h"

#include <cstring>

#include "core/console.h"
#include "core/sys.h"
#include "core/zone.h"
#include "net/net.h"

// ----------------------------------------------------------- size buffers

void SZ_Alloc(sizebuf_t *buf, int size) {
    // Small requests are raised to 256 bytes. The two overflow fields are not touched here, so the
    // owner sets them.
    if (size < 256) size = 256;
    buf->data = (byte *)Hunk_AllocName(size, "sizebuf");
    buf->max_size = size;
    buf->cur_size = 0;
}

// Only the length is reset; the hunk storage stays attached and the buffer can be filled again.
void SZ_Free(sizebuf_t *buf) { buf->cur_size = 0; }

// Leaves overflowed as it is, so the owner can still see the loss after the buffer was emptied.
void SZ_Clear(sizebuf_t *buf) { buf->cur_size = 0; }

void *SZ_GetSpace(sizebuf_t *buf, int length) {
    if (length < 0) Sys_Error("SZ_GetSpace: bad length %i", length);
    // The 64-bit sum cannot wrap. With max_size 256, cur_size 250 and length 10, a buffer that
    // allows overflow loses its 250 bytes, and the new 10 start at offset 0.
    if ((int64_t)buf->cur_size + length > buf->max_size) {
        if (!buf->allow_overflow) Sys_Error("SZ_GetSpace: overflow without allowoverflow set");
        if (length > buf->max_size) Sys_Error("SZ_GetSpace: %i is > full buffer size", length);
        buf->overflowed = 1;
        Con_Printf("SZ_GetSpace: overflow");
        SZ_Clear(buf);
    }
    byte *data = buf->data + buf->cur_size;
    buf->cur_size += length;
    return data;
}

void SZ_Write(sizebuf_t *buf, const void *data, int length) {
    void *dest = SZ_GetSpace(buf, length);
    // A zero length skips the copy, so data may then be null.
    if (length > 0) memcpy(dest, data, (size_t)length);
}

// Printing "ab" and then "cd" leaves "abcd" and one NUL, five bytes in all.
void SZ_Print(sizebuf_t *buf, const char *text) {
    int len = (int)strlen(text) + 1;
    // Writing over a trailing NUL keeps one continuous string. The NUL is
    // dropped before reserving, so a survivable overflow that empties the
    // buffer still leaves the whole text inside it.
    if (buf->cur_size && !buf->data[buf->cur_size - 1]) buf->cur_size--;
    memcpy(SZ_GetSpace(buf, len), text, (size_t)len);
}

// ---------------------------------------------------------------- writing

void MSG_WriteChar(sizebuf_t *sb, int c) { *(byte *)SZ_GetSpace(sb, 1) = (byte)c; }

void MSG_WriteByte(sizebuf_t *sb, int c) { *(byte *)SZ_GetSpace(sb, 1) = (byte)c; }

// Low byte first, whatever the machine's order: 300 is stored as 44, 1. Bits above the low 16 are
// dropped.
void MSG_WriteShort(sizebuf_t *sb, int c) {
    byte *buf = (byte *)SZ_GetSpace(sb, 2);
    buf[0] = (byte)c;
    buf[1] = (byte)((unsigned)c >> 8);
}

void MSG_WriteLong(sizebuf_t *sb, int c) {
    byte *buf = (byte *)SZ_GetSpace(sb, 4);
    unsigned u = (unsigned)c;
    buf[0] = (byte)u;
    buf[1] = (byte)(u >> 8);
    buf[2] = (byte)(u >> 16);
    buf[3] = (byte)(u >> 24);
}

void MSG_WriteFloat(sizebuf_t *sb, float f) {
    int32_t bits;
    // Copies the bit pattern, not the numeric value, so the float travels unrounded.
    memcpy(&bits, &f, 4);
    MSG_WriteLong(sb, bits);
}

void MSG_WriteString(sizebuf_t *sb, const char *s) {
    if (!s)
        SZ_Write(sb, "", 1);
    else
        SZ_Write(sb, s, (int)strlen(s) + 1);
}

// Both encodings truncate toward zero; NaN and values past the int range
// saturate instead of being undefined conversions.
void MSG_WriteCoord(sizebuf_t *sb, float f) { MSG_WriteShort(sb, K_SaturateInt((double)f * 8)); }

void MSG_WriteAngle(sizebuf_t *sb, float f) {
    // The fraction of a degree is dropped first, then 256 steps make a turn: 90 becomes 64, and
    // -90 becomes -64, sent as 192. The 64-bit product cannot overflow.
    int64_t steps = (int64_t)K_SaturateInt(f) * 256 / 360;
    MSG_WriteByte(sb, (int)(steps & 255));
}

// ---------------------------------------------------------------- reading

int msg_readcount;
// Stays set until the next MSG_BeginReading. Failed numeric reads return -1 or its scaled
// equivalent, which can also be real data, so this flag tells them apart.
int msg_badread;

void MSG_BeginReading() {
    msg_readcount = 0;
    msg_badread = 0;
}

// The next count bytes of net_message, or null (and msg_badread set) when
// fewer remain; the cursor moves only on success.
static const byte *ReadBytes(int count) {
    if (msg_readcount < 0 || (int64_t)msg_readcount + count > net_message.cur_size) {
        msg_badread = 1;
        return nullptr;
    }
    const byte *p = net_message.data + msg_readcount;
    msg_readcount += count;
    return p;
}

int MSG_ReadChar() {
    const byte *p = ReadBytes(1);
    return p ? (signed char)p[0] : -1;
}

int MSG_ReadByte() {
    const byte *p = ReadBytes(1);
    return p ? p[0] : -1;
}

int MSG_ReadShort() {
    const byte *p = ReadBytes(2);
    return p ? K_ReadLE16(p) : -1;
}

int MSG_ReadLong() {
    const byte *p = ReadBytes(4);
    return p ? K_ReadLE32(p) : -1;
}

float MSG_ReadFloat() {
    const byte *p = ReadBytes(4);
    return p ? K_ReadLEFloat(p) : -1.0f;
}

// Ends at a NUL, a 0xFF byte, the end of the message or 2047 characters. The result lives in one
// static buffer that the next call overwrites, so copy it to keep it.
char *MSG_ReadString() {
    static char string[2048];
    int l = 0;
    while (l < (int)sizeof(string) - 1) {
        const byte *p = ReadBytes(1);
        if (!p || *p == 0 || *p == 0xFF) break;
        string[l++] = (char)*p;
    }
    string[l] = 0;
    return string;
}

// Coordinates travel in eighths: 10.3 is sent as 82 and comes back as 10.25.
float MSG_ReadCoord() {
    const byte *p = ReadBytes(2);
    return p ? K_ReadLE16(p) * 0.125f : -0.125f;
}

float MSG_ReadAngle() {
    const byte *p = ReadBytes(1);
    // The signed byte gives -180 up to just under 180, so 270 sent as 192 returns as -90.
    return p ? (signed char)p[0] * (360.0f / 256) : -1.40625f;
}
