#include "core/msg.h"

// Placeholder: link stubs until this module is written.

int msg_readcount{};
int msg_badread{};
void SZ_Alloc(sizebuf_t *, int) {}
void SZ_Free(sizebuf_t *) {}
void SZ_Clear(sizebuf_t *) {}
void * SZ_GetSpace(sizebuf_t *, int) { return nullptr; }
void SZ_Write(sizebuf_t *, const void *, int) {}
void SZ_Print(sizebuf_t *, const char *) {}
void MSG_WriteChar(sizebuf_t *, int) {}
void MSG_WriteByte(sizebuf_t *, int) {}
void MSG_WriteShort(sizebuf_t *, int) {}
void MSG_WriteLong(sizebuf_t *, int) {}
void MSG_WriteFloat(sizebuf_t *, float) {}
void MSG_WriteString(sizebuf_t *, const char *) {}
void MSG_WriteCoord(sizebuf_t *, float) {}
void MSG_WriteAngle(sizebuf_t *, float) {}
void MSG_BeginReading() {}
int MSG_ReadChar() { return 0; }
int MSG_ReadByte() { return 0; }
int MSG_ReadShort() { return 0; }
int MSG_ReadLong() { return 0; }
float MSG_ReadFloat() { return 0; }
char * MSG_ReadString() { return nullptr; }
float MSG_ReadCoord() { return 0; }
float MSG_ReadAngle() { return 0; }
