#include "core/filesys.h"

// Placeholder: link stubs until this module is written.

char com_writableGamedir[512];
int com_filesize{};
void COM_Init() {}
int COM_FindFile(const char *, int *, FILE **) { return 0; }
int COM_OpenFile(const char *, int *) { return 0; }
int COM_FOpenFile(const char *, FILE **) { return 0; }
void COM_CloseFile(int) {}
byte * COM_LoadFile(const char *, int) { return nullptr; }
byte * COM_LoadHunkFile(const char *) { return nullptr; }
byte * COM_LoadTempFile(const char *) { return nullptr; }
byte * COM_LoadCacheFile(const char *, cache_handle_t *) { return nullptr; }
byte * COM_LoadIntoBuffer(const char *, byte *, int) { return nullptr; }
void COM_WriteFile(const char *, const void *, int) {}
int COM_CreatePath(const char *) { return 0; }
void COM_CopyFile(const char *, const char *) {}
const char * COM_GetPrefPath() { return nullptr; }
void COM_StripTrailingSlash(char *) {}
