// The search path of game directories and pack archives, and whole-file loads.
#pragma once

#include "core/common.h"

struct cache_handle_t;

// On-disk pack records (little-endian).
constexpr int PACK_HEADER_SIZE = 12;      // "PACK", directory offset, directory length
constexpr int PACK_DIRENTRY_SIZE = 64;    // name[56], offset, length
constexpr int PACK_NAME_SIZE = 56;
constexpr int MAX_FILES_IN_PACK = 2048;

struct pak_entry_t {
    char name[512];  // the directory entry's name, always terminated here
    int offset;      // from the pack's start; checked against the pack's length
    int length;
};

struct pak_t {
    char filename[512];  // the pack's path
    int handle;          // system-layer handle, open for the program's life
    int numfiles;
    pak_entry_t *files;
};

struct search_path_t {
    char filename[512];  // the directory; empty for a pack
    pak_t *pack;         // null for a plain directory
    search_path_t *next;
};

// Where COM_LoadFile puts the data.
enum {
    LOADFILE_ZONE = 0,
    LOADFILE_HUNK = 1,
    LOADFILE_TEMP = 2,
    LOADFILE_CACHE = 3,
    LOADFILE_BUFFER = 4,
};

extern search_path_t *search_paths;  // head: searched first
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
void COM_Path_f();

// A relative name that stays inside the directory it is appended to: not
// empty, not absolute, and no ".." component. Names that reach the file
// system from game data, saved games, demos or the network pass this first.
bool COM_IsSafeRelativePath(const char *name);
