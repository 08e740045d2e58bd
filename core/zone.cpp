#include "core/zone.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"

// Record layouts are in-memory only, so their sizes follow the host's pointer
// size; all arithmetic uses sizeof, never the 32-bit figures.

constexpr int32_t HUNK_SENTINEL = 0x1DF001ED;
constexpr int32_t ZONEID = 0x1D4A11;
constexpr int DEFAULT_ZONE_SIZE = 0xC000;
// A block is split only when the remainder exceeds this many bytes.
constexpr int MIN_FRAGMENT = 64;

struct hunk_header_t {
    int32_t sentinel;
    int32_t size;  // whole allocation including this header
    char name[8];
};
static_assert(sizeof(hunk_header_t) == 16, "hunk headers keep allocations 16-byte aligned");

struct zone_block_t {
    int32_t size;  // header, data and trailer word; a multiple of 8
    int32_t tag;   // 0 = free
    int32_t marker;
    zone_block_t *next, *prev;
    int32_t spare;
};
static_assert(sizeof(zone_block_t) % 8 == 0, "zone data must stay 8-byte aligned");
static_assert(sizeof(zone_block_t) + 4 <= MIN_FRAGMENT, "a split-off remainder must hold a block");

struct zone_t {
    int32_t size;
    zone_block_t blocklist;  // sentinel: size 0, tag 1, never merged
    zone_block_t *rover;
};
static_assert(sizeof(zone_t) % 8 == 0, "the first zone block must be 8-byte aligned");

// Smallest zone that can hold its header and one block; smaller requests
// ("-zone 0") are raised to it so the zone never reaches past its allocation.
constexpr int MIN_ZONE_SIZE = (int)sizeof(zone_t) + MIN_FRAGMENT;

struct cache_block_t {
    int32_t size;  // whole block including this header
    cache_handle_t *owner;
    char name[16];
    cache_block_t *prev, *next;
    cache_block_t *lru_prev, *lru_next;
};
static_assert(sizeof(cache_block_t) % 8 == 0, "cache data must stay 8-byte aligned");

// Hunk state; written only by the Hunk_ functions.
static byte *hunk_base;
static int hunk_size;
static int hunk_low_used;
static int hunk_high_used;
static bool hunk_temp_active;
static int hunk_temp_mark;

static zone_t *mainzone;
static cache_block_t cache_head;

static void Cache_FreeLow(int new_low_used);
static void Cache_FreeHigh(int new_high_used);

// Once a game can be abandoned, running out of memory is the data's doing (a
// level, a program or a saved game too big for the block), and the next
// level starts from the host's mark again; before that it is fatal.
K_NORETURN static void OutOfMemory(const char *fmt, long long bytes) {
    if (host_initialized) Host_Error(fmt, bytes);
    Sys_Error(fmt, bytes);
}

// --------------------------------------------------------------------- hunk

// Bytes taken by a hunk allocation of size bytes; 64-bit so that no request
// can wrap around.
static int64_t HunkTotal(int64_t size) { return ((size + 15) & ~int64_t(15)) + (int64_t)sizeof(hunk_header_t); }

static int64_t HunkFree() { return (int64_t)hunk_size - hunk_low_used - hunk_high_used; }

static void *HunkStamp(byte *at, int total, const char *name) {
    memset(at, 0, (size_t)total);
    hunk_header_t *h = (hunk_header_t *)at;
    h->sentinel = HUNK_SENTINEL;
    h->size = total;
    K_strncpy(h->name, name, sizeof(h->name));
    return h + 1;
}

void *Hunk_AllocName(int size, const char *name) {
    if (size < 0) Sys_Error("Hunk_Alloc: bad size: %i", size);
    int64_t total = HunkTotal(size);
    if (HunkFree() < total) OutOfMemory("Hunk_Alloc: failed on %lld bytes", (long long)total);
    byte *at = hunk_base + hunk_low_used;
    hunk_low_used += (int)total;
    Cache_FreeLow(hunk_low_used);
    return HunkStamp(at, (int)total, name);
}

void *Hunk_Alloc(int size) { return Hunk_AllocName(size, "unknown"); }

bool Hunk_CanAlloc(int size) { return size >= 0 && HunkFree() >= HunkTotal(size); }

int Hunk_LowMark() { return hunk_low_used; }

void Hunk_FreeToLowMark(int mark) {
    if (mark < 0 || mark > hunk_low_used) Sys_Error("Hunk_FreeToLowMark: bad mark %i", mark);
    memset(hunk_base + mark, 0, (size_t)(hunk_low_used - mark));
    hunk_low_used = mark;
}

static void EndTempBlock() {
    if (!hunk_temp_active) return;
    hunk_temp_active = false;
    Hunk_FreeToHighMark(hunk_temp_mark);
}

int Hunk_HighMark() {
    EndTempBlock();
    return hunk_high_used;
}

void Hunk_FreeToHighMark(int mark) {
    EndTempBlock();
    if (mark < 0 || mark > hunk_high_used) Sys_Error("Hunk_FreeToHighMark: bad mark %i", mark);
    memset(hunk_base + hunk_size - hunk_high_used, 0, (size_t)(hunk_high_used - mark));
    hunk_high_used = mark;
}

static void *HighAlloc(int64_t size, const char *name) {
    EndTempBlock();
    int64_t total = HunkTotal(size);
    if (HunkFree() < total) {
        Con_Printf("Hunk_HighAlloc: failed on %lld bytes\n", (long long)total);
        return nullptr;
    }
    hunk_high_used += (int)total;
    Cache_FreeHigh(hunk_high_used);
    return HunkStamp(hunk_base + hunk_size - hunk_high_used, (int)total, name);
}

void *Hunk_HighAllocName(int size, const char *name) {
    if (size < 0) Sys_Error("Hunk_HighAllocName: bad size: %i", size);
    return HighAlloc(size, name);
}

void *Hunk_TempAlloc(int size) {
    EndTempBlock();
    hunk_temp_mark = hunk_high_used;
    int64_t rounded = ((int64_t)size + 15) & ~int64_t(15);
    if (size < 0) Sys_Error("Hunk_HighAllocName: bad size: %lld", (long long)rounded);
    void *buf = HighAlloc(rounded, "temp");
    hunk_temp_active = true;
    return buf;
}

// Validates one hunk header at offset; used by the check and the listing.
static const hunk_header_t *HunkHeaderAt(int offset) {
    const hunk_header_t *h = (const hunk_header_t *)(hunk_base + offset);
    if (h->sentinel != HUNK_SENTINEL) Sys_Error("Hunk_Check: trahsed sentinal");
    if (h->size < 16 || (int64_t)offset + h->size > hunk_size) Sys_Error("Hunk_Check: bad size");
    return h;
}

void Hunk_Check() {
    for (int offset = 0; offset < hunk_low_used; offset += HunkHeaderAt(offset)->size) {
    }
}

void Hunk_Print(int all) {
    int count = 0, sum = 0, totalblocks = 0;
    const int endlow = hunk_low_used;
    const int starthigh = hunk_size - hunk_high_used;

    Con_Printf("          :%8i total hunk size\n", hunk_size);
    Con_Printf("-------------------------\n");
    int offset = 0;
    for (;;) {
        if (offset == endlow) {
            Con_Printf("-------------------------\n");
            Con_Printf("          :%8i REMAINING\n", hunk_size - hunk_low_used - hunk_high_used);
            Con_Printf("-------------------------\n");
            offset = starthigh;
        }
        if (offset >= hunk_size) break;
        const hunk_header_t *h = HunkHeaderAt(offset);
        int next = offset + h->size;
        count++;
        totalblocks++;
        sum += h->size;
        char name[9];
        memcpy(name, h->name, 8);
        name[8] = 0;
        if (all) Con_Printf("%8p :%8i %8s\n", (const void *)h, h->size, name);
        if (next == endlow || next >= hunk_size ||
            strncmp(h->name, ((const hunk_header_t *)(hunk_base + next))->name, 8)) {
            if (!all) Con_Printf("          :%8i %8s (TOTAL)\n", sum, name);
            count = 0;
            sum = 0;
        }
        offset = next;
    }
    Con_Printf("-------------------------\n");
    Con_Printf("%8i total blocks\n", totalblocks);
}

// --------------------------------------------------------------------- zone

static void ZoneMarkTrailer(zone_block_t *b) {
    memcpy((byte *)b + b->size - 4, &ZONEID, 4);
}

static void Z_ClearZone(zone_t *zone, int size) {
    zone_block_t *block = (zone_block_t *)((byte *)zone + sizeof(zone_t));
    zone->size = size;
    zone->blocklist.next = zone->blocklist.prev = block;
    zone->blocklist.tag = 1;
    zone->blocklist.marker = 0;
    zone->blocklist.size = 0;
    zone->rover = block;
    block->prev = block->next = &zone->blocklist;
    block->tag = 0;
    block->marker = ZONEID;
    block->size = size - (int)sizeof(zone_t);
}

void *Z_TagMalloc(int size, int tag) {
    if (!tag) Sys_Error("Z_TagMalloc: tried to use a 0 tag");
    if (size < 0) return nullptr;
    const int64_t need = ((int64_t)size + (int64_t)sizeof(zone_block_t) + 4 + 7) & ~int64_t(7);

    zone_block_t *start = mainzone->rover;
    zone_block_t *base = start;
    while (base->tag || base->size < need) {
        base = base->next;
        if (base == start) return nullptr;
    }

    const int64_t extra = base->size - need;
    if (extra > MIN_FRAGMENT) {
        zone_block_t *rest = (zone_block_t *)((byte *)base + need);
        rest->size = (int32_t)extra;
        rest->tag = 0;
        rest->marker = ZONEID;
        rest->prev = base;
        rest->next = base->next;
        rest->next->prev = rest;
        base->next = rest;
        base->size = (int32_t)need;
    }
    base->tag = tag;
    base->marker = ZONEID;
    ZoneMarkTrailer(base);
    mainzone->rover = base->next;
    return base + 1;
}

void *Z_Malloc(int size) {
    Z_CheckHeap();
    void *buf = Z_TagMalloc(size, 1);
    if (!buf) Sys_Error("Z_Malloc: failed on allocation of %i bytes", size);
    memset(buf, 0, (size_t)size);
    return buf;
}

void Z_Free(void *ptr) {
    if (!ptr) Sys_Error("Z_Free: NULL pointer");
    zone_block_t *block = (zone_block_t *)ptr - 1;
    if (block->marker != ZONEID) Sys_Error("Z_Free: freed a pointer without ZONEID");
    if (block->tag == 0) Sys_Error("Z_Free: freed a freed pointer");
    block->tag = 0;

    zone_block_t *other = block->prev;
    if (!other->tag) {
        other->size += block->size;
        other->next = block->next;
        other->next->prev = other;
        if (block == mainzone->rover) mainzone->rover = other;
        block = other;
    }
    other = block->next;
    if (!other->tag) {
        block->size += other->size;
        block->next = other->next;
        block->next->prev = block;
        if (other == mainzone->rover) mainzone->rover = block;
    }
}

// The three zone faults, in the order they are checked; null when sound.
static const char *ZoneBlockFault(const zone_block_t *block) {
    if ((const byte *)block + block->size != (const byte *)block->next) return "block size does not touch the next block";
    if (block->next->prev != block) return "next block doesn't have proper back link";
    if (!block->tag && !block->next->tag) return "two consecutive free blocks";
    return nullptr;
}

void Z_CheckHeap() {
    for (zone_block_t *block = mainzone->blocklist.next; block->next != &mainzone->blocklist; block = block->next) {
        const char *fault = ZoneBlockFault(block);
        if (fault) Sys_Error("Z_CheckHeap: %s\n", fault);
    }
}

void Z_Print() {
    Con_Printf("zone size: %i  location: %p\n", mainzone->size, (void *)mainzone);
    for (zone_block_t *block = mainzone->blocklist.next;; block = block->next) {
        Con_Printf("block:%p    size:%7i    tag:%3i\n", (void *)block, block->size, block->tag);
        if (block->next == &mainzone->blocklist) break;
        const char *fault = ZoneBlockFault(block);
        if (fault) Con_Printf("ERROR: %s\n", fault);
    }
}

char *Z_CopyString(const char *text) {
    size_t len = strlen(text) + 1;
    char *out = (char *)Z_Malloc((int)len);
    memcpy(out, text, len);
    return out;
}

// -------------------------------------------------------------------- cache

static bool CacheEmpty() { return cache_head.next == &cache_head; }

static cache_block_t *BlockOf(cache_handle_t *c) { return (cache_block_t *)c->data - 1; }

static void Cache_UnlinkLRU(cache_block_t *cs) {
    if (!cs->lru_next || !cs->lru_prev) Sys_Error("Cache_UnlinkLRU: NULL link");
    cs->lru_next->lru_prev = cs->lru_prev;
    cs->lru_prev->lru_next = cs->lru_next;
    cs->lru_prev = cs->lru_next = nullptr;
}

static void Cache_MakeLRU(cache_block_t *cs) {
    if (cs->lru_next || cs->lru_prev) Sys_Error("Cache_MakeLRU: active link");
    cache_head.lru_next->lru_prev = cs;
    cs->lru_next = cache_head.lru_next;
    cs->lru_prev = &cache_head;
    cache_head.lru_next = cs;
}

// Puts a fresh block of size bytes at address at, in front of next on the
// address ring.
static cache_block_t *PlaceBlock(byte *at, int64_t size, cache_block_t *next) {
    cache_block_t *cs = (cache_block_t *)at;
    memset(cs, 0, sizeof(*cs));
    cs->size = (int32_t)size;
    cs->next = next;
    cs->prev = next->prev;
    cs->prev->next = cs;
    next->prev = cs;
    Cache_MakeLRU(cs);
    return cs;
}

// Finds room for size bytes (header included) between the hunk's two ends.
// Gaps are clipped to those ends: while a growing hunk end pushes blocks out
// of the way, blocks still lie across the new end, and a gap next to them
// must not hand out hunk memory.
static cache_block_t *Cache_TryAlloc(int64_t size, bool skip_first_gap) {
    byte *low = hunk_base + hunk_low_used;
    byte *high = hunk_base + hunk_size - hunk_high_used;

    if (CacheEmpty()) {
        if (!skip_first_gap && high - low < size)
            OutOfMemory("Cache_TryAlloc: %lld is greater then free hunk", (long long)size);
        if (high - low < size) return nullptr;
        return PlaceBlock(low, size, &cache_head);
    }

    byte *candidate = low;
    for (cache_block_t *cs = cache_head.next; cs != &cache_head; cs = cs->next) {
        if (!skip_first_gap || cs != cache_head.next) {
            byte *gap_end = (byte *)cs < high ? (byte *)cs : high;
            if (gap_end - candidate >= size) return PlaceBlock(candidate, size, cs);
        }
        byte *end = (byte *)cs + cs->size;
        if (end > candidate) candidate = end;
    }
    if (high - candidate >= size) return PlaceBlock(candidate, size, &cache_head);
    return nullptr;
}

// Moves a block elsewhere in the gap, or evicts it when there is no room.
static void Cache_Move(cache_block_t *c) {
    cache_block_t *moved = Cache_TryAlloc(c->size, true);
    cache_handle_t *owner = c->owner;
    if (!moved) {
        Cache_Free(owner);
        return;
    }
    memcpy(moved + 1, c + 1, (size_t)c->size - sizeof(cache_block_t));
    moved->owner = owner;
    memcpy(moved->name, c->name, sizeof(moved->name));
    Cache_Free(owner);
    owner->data = moved + 1;
}

static void Cache_FreeLow(int new_low_used) {
    while (!CacheEmpty()) {
        cache_block_t *c = cache_head.next;
        if ((byte *)c >= hunk_base + new_low_used) return;
        Cache_Move(c);
    }
}

static void Cache_FreeHigh(int new_high_used) {
    cache_block_t *prev = nullptr;
    while (!CacheEmpty()) {
        cache_block_t *c = cache_head.prev;
        if ((byte *)c + c->size <= hunk_base + hunk_size - new_high_used) return;
        if (c == prev) {
            Cache_Free(c->owner);
        } else {
            Cache_Move(c);
            prev = c;
        }
    }
}

// Bytes a cache block of size bytes takes, its header included.
static int64_t CacheNeed(int size) { return ((int64_t)size + (int64_t)sizeof(cache_block_t) + 15) & ~int64_t(15); }

// Every block can be flushed, so a block fits when the whole space between
// the hunk's ends holds it.
bool Cache_CanAlloc(int size) { return size > 0 && HunkFree() >= CacheNeed(size); }

void *Cache_Alloc(cache_handle_t *c, int size, const char *name) {
    if (c->data) Sys_Error("Cache_Alloc: allready allocated");
    if (size <= 0) Sys_Error("Cache_Alloc: size %i", size);
    const int64_t need = CacheNeed(size);
    for (;;) {
        cache_block_t *cs = Cache_TryAlloc(need, false);
        if (cs) {
            K_strncpy(cs->name, name, sizeof(cs->name));
            c->data = cs + 1;
            cs->owner = c;
            break;
        }
        if (cache_head.lru_prev == &cache_head) Sys_Error("Cache_Alloc: out of memory");
        Cache_Free(cache_head.lru_prev->owner);
    }
    return Cache_Check(c);
}

void *Cache_Check(cache_handle_t *c) {
    if (!c->data) return nullptr;
    cache_block_t *cs = BlockOf(c);
    Cache_UnlinkLRU(cs);
    Cache_MakeLRU(cs);
    return c->data;
}

void Cache_Free(cache_handle_t *c) {
    if (!c->data) Sys_Error("Cache_Free: not allocated");
    cache_block_t *cs = BlockOf(c);
    cs->prev->next = cs->next;
    cs->next->prev = cs->prev;
    cs->next = cs->prev = nullptr;
    c->data = nullptr;
    Cache_UnlinkLRU(cs);
}

void Cache_Flush_f() {
    while (!CacheEmpty()) Cache_Free(cache_head.next->owner);
}

void Cache_Print() {
    for (cache_block_t *cd = cache_head.next; cd != &cache_head; cd = cd->next)
        Con_Printf("%8i : %s\n", cd->size, cd->name);
}

void Cache_Report() {
    Con_DPrintf("%4.1f megabyte data cache\n", (hunk_size - hunk_high_used - hunk_low_used) / (float)(1024 * 1024));
}

void Cache_Compact() {}

// ------------------------------------------------------------------- set-up

static int ZoneSizeFromArgs() {
    int64_t size = DEFAULT_ZONE_SIZE;
    int p = COM_CheckParm("-zone");
    if (p) {
        if (p >= com_argc - 1) Sys_Error("Memory_Init: you must specify a size in KB after -zone");
        size = (int64_t)K_atoi(com_argv[p + 1]) * 1024;
    }
    if (size < MIN_ZONE_SIZE) size = MIN_ZONE_SIZE;
    // Keeps the request an int; a zone that big fails as a normal hunk overflow.
    if (size > 0x7FFFFFF0) size = 0x7FFFFFF0;
    return (int)(size & ~int64_t(7));
}

void Memory_Init(void *base, int size) {
    // Hunk and cache records assume a 16-byte aligned start.
    uintptr_t addr = (uintptr_t)base;
    uintptr_t aligned = (addr + 15) & ~uintptr_t(15);
    hunk_base = (byte *)aligned;
    hunk_size = (int)((size - (int64_t)(aligned - addr)) & ~int64_t(15));
    hunk_low_used = hunk_high_used = 0;
    hunk_temp_active = false;
    hunk_temp_mark = 0;

    cache_head.next = cache_head.prev = &cache_head;
    cache_head.lru_next = cache_head.lru_prev = &cache_head;
    Cmd_AddCommand("flush", Cache_Flush_f);

    int zonesize = ZoneSizeFromArgs();
    mainzone = (zone_t *)Hunk_AllocName(zonesize, "zone");
    Z_ClearZone(mainzone, zonesize);
}
