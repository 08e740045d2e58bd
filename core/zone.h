// Engine memory: the two-ended hunk, the evictable cache in the gap between
// its ends, and the small zone heap for strings that are replaced often.
#pragma once

#include "core/common.h"

// The one-word handle by which an owner reaches evictable cache data; the
// cache writes null into it when it drops the block.
struct cache_handle_t {
    void *data;
};

void Memory_Init(void *base, int size);

void *Hunk_AllocName(int size, const char *name);
void *Hunk_Alloc(int size);
// Whether Hunk_AllocName(size) would succeed.
bool Hunk_CanAlloc(int size);
int Hunk_LowMark();
void Hunk_FreeToLowMark(int mark);
void *Hunk_HighAllocName(int size, const char *name);
void *Hunk_TempAlloc(int size);
void Hunk_FreeToHighMark(int mark);
int Hunk_HighMark();
void Hunk_Check();
void Hunk_Print(int all);

void *Z_Malloc(int size);
void *Z_TagMalloc(int size, int tag);
void Z_Free(void *ptr);
void Z_CheckHeap();
void Z_Print();
// A zone copy of text; the owner frees it with Z_Free.
char *Z_CopyString(const char *text);

void *Cache_Alloc(cache_handle_t *handle, int size, const char *name);
// Whether Cache_Alloc(size) would succeed once it had flushed what it must.
bool Cache_CanAlloc(int size);
void *Cache_Check(cache_handle_t *handle);
void Cache_Free(cache_handle_t *handle);
void Cache_Flush_f();
void Cache_Print();
void Cache_Report();
void Cache_Compact();
