#include "core/zone.h"

// Placeholder: link stubs until this module is written.

void Memory_Init(void *, int) {}
void * Hunk_AllocName(int, const char *) { return nullptr; }
void * Hunk_Alloc(int) { return nullptr; }
int Hunk_LowMark() { return 0; }
void Hunk_FreeToLowMark(int) {}
void * Hunk_HighAllocName(int, const char *) { return nullptr; }
void * Hunk_TempAlloc(int) { return nullptr; }
void Hunk_FreeToHighMark(int) {}
int Hunk_HighMark() { return 0; }
void Hunk_Check() {}
void Hunk_Print(int) {}
void * Z_Malloc(int) { return nullptr; }
void * Z_TagMalloc(int, int) { return nullptr; }
void Z_Free(void *) {}
void Z_CheckHeap() {}
void Z_Print() {}
void * Cache_Alloc(cache_handle_t *, int, const char *) { return nullptr; }
void * Cache_Check(cache_handle_t *) { return nullptr; }
void Cache_Free(cache_handle_t *) {}
void Cache_Flush_f() {}
void Cache_Print() {}
void Cache_Report() {}
void Cache_Compact() {}
