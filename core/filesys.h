// The search path of game directories and pack archives, and whole-file loads.
#pragma once

#include "core/common.h"

struct cache_handle_t;

extern char com_writableGamedir[512];
extern int com_filesize;

void COM_Init();
int COM_FindFile(const char *filename, int *handle, FILE **file);
int COM_OpenFile(const char *filename, int *handle);
int COM_FOpenFile(const char *filename, FILE **file);
void COM_CloseFile(int handle);
byte *COM_LoadFile(const char *path, int usehunk);
byte *COM_LoadHunkFile(const char *path);
byte *COM_LoadTempFile(const char *path);
byte *COM_LoadCacheFile(const char *path, cache_handle_t *cu);
byte *COM_LoadIntoBuffer(const char *path, byte *buffer, int bufsize);
void COM_WriteFile(const char *filename, const void *data, int len);
int COM_CreatePath(const char *path);
void COM_CopyFile(const char *netpath, const char *cachepath);
const char *COM_GetPrefPath();
void COM_StripTrailingSlash(char *path);
