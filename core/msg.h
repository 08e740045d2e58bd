// Message buffers and the wire encodings shared by client, server and demos.
#pragma once

#include "core/common.h"

struct sizebuf_t {
    int allow_overflow;  // an append that does not fit empties the buffer instead of stopping
    int overflowed;      // set by such a survivable overflow; the owner checks it
    byte *data;
    int max_size;
    int cur_size;
};

void SZ_Alloc(sizebuf_t *buf, int size);
void SZ_Free(sizebuf_t *buf);
void SZ_Clear(sizebuf_t *buf);
void *SZ_GetSpace(sizebuf_t *buf, int length);
void SZ_Write(sizebuf_t *buf, const void *data, int length);
void SZ_Print(sizebuf_t *buf, const char *text);

void MSG_WriteChar(sizebuf_t *sb, int c);
void MSG_WriteByte(sizebuf_t *sb, int c);
void MSG_WriteShort(sizebuf_t *sb, int c);
void MSG_WriteLong(sizebuf_t *sb, int c);
void MSG_WriteFloat(sizebuf_t *sb, float f);
void MSG_WriteString(sizebuf_t *sb, const char *s);
void MSG_WriteCoord(sizebuf_t *sb, float f);
void MSG_WriteAngle(sizebuf_t *sb, float f);

extern int msg_readcount;
extern int msg_badread;

void MSG_BeginReading();
int MSG_ReadChar();
int MSG_ReadByte();
int MSG_ReadShort();
int MSG_ReadLong();
float MSG_ReadFloat();
char *MSG_ReadString();
float MSG_ReadCoord();
float MSG_ReadAngle();
