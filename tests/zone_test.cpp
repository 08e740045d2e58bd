// The hunk, the cache in the gap between its ends, and the zone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "support/core_env.h"

namespace {

struct Hunk : testing::Test {
    void SetUp() override { CoreEnv_Init(); }
};

TEST_F(Hunk, AllocationsAreHeaderPlusSixteenByteMultiples) {
    int mark = Hunk_LowMark();
    Hunk_AllocName(0, "zero");
    EXPECT_EQ(Hunk_LowMark() - mark, 16);
    mark = Hunk_LowMark();
    byte *p = (byte *)Hunk_AllocName(1, "one");
    EXPECT_EQ(Hunk_LowMark() - mark, 32);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    mark = Hunk_LowMark();
    Hunk_AllocName(17, "x");
    EXPECT_EQ(Hunk_LowMark() - mark, 48);
    Hunk_Check();
}

TEST_F(Hunk, MemoryIsZeroAndFreedBytesAreZeroedAgain) {
    int mark = Hunk_LowMark();
    byte *p = (byte *)Hunk_AllocName(100, "level");
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
    memset(p, 0xAB, 100);
    Hunk_FreeToLowMark(mark);
    EXPECT_EQ(Hunk_LowMark(), mark);
    byte *q = (byte *)Hunk_AllocName(100, "level");
    EXPECT_EQ(q, p);
    for (int i = 0; i < 100; i++) ASSERT_EQ(q[i], 0);
}

TEST_F(Hunk, LongNamesAreCutToSevenCharacters) {
    testing::internal::CaptureStdout();
    Hunk_AllocName(8, "packfile");
    Hunk_Print(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" packfil\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("packfile"), std::string::npos);
    EXPECT_NE(out.find("total hunk size"), std::string::npos);
    EXPECT_NE(out.find("REMAINING"), std::string::npos);
}

TEST_F(Hunk, TemporaryBlockIsReplacedByTheNext) {
    byte *a = (byte *)Hunk_TempAlloc(64);
    ASSERT_NE(a, nullptr);
    memset(a, 0x55, 64);
    byte *b = (byte *)Hunk_TempAlloc(64);  // releases and zero-fills the first
    EXPECT_EQ(a, b);
    for (int i = 0; i < 64; i++) ASSERT_EQ(b[i], 0);
    EXPECT_EQ(Hunk_HighMark(), 0);  // ends the temporary block
    byte *h = (byte *)Hunk_HighAllocName(10, "after");
    EXPECT_EQ(Hunk_HighMark(), 32);
    EXPECT_NE(h, nullptr);
}

TEST_F(Hunk, HighAllocationsStackDownAndFreeToTheirMark) {
    int mark = Hunk_HighMark();
    byte *a = (byte *)Hunk_HighAllocName(100, "high");
    int after = Hunk_HighMark();
    EXPECT_EQ(after - mark, 128);
    byte *b = (byte *)Hunk_HighAllocName(10, "high2");
    EXPECT_LT(b, a);
    Hunk_FreeToHighMark(after);
    EXPECT_EQ(Hunk_HighMark(), after);
    Hunk_FreeToHighMark(mark);
    EXPECT_EQ(Hunk_HighMark(), mark);
}

TEST_F(Hunk, FailedHighAllocationReturnsNull) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Hunk_HighAllocName(HOST_MEMORY_SIZE, "big"), nullptr);
    EXPECT_EQ(Hunk_TempAlloc(INT_MAX), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Hunk_HighAlloc: failed on "), std::string::npos);
    // The size that cannot be rounded in 32 bits is reported whole.
    EXPECT_NE(out.find("Hunk_HighAlloc: failed on 2147483664 bytes\n"), std::string::npos) << out;
}

using HunkDeath = Hunk;

TEST_F(HunkDeath, FatalConditions) {
    EXPECT_EXIT(Hunk_AllocName(-1, "neg"), testing::ExitedWithCode(1), "Hunk_Alloc: bad size: -1");
    EXPECT_EXIT(Hunk_AllocName(INT_MAX, "huge"), testing::ExitedWithCode(1), "Hunk_Alloc: failed on 2147483664 bytes");
    EXPECT_EXIT(Hunk_HighAllocName(-5, "neg"), testing::ExitedWithCode(1), "Hunk_HighAllocName: bad size: -5");
    EXPECT_EXIT(Hunk_FreeToLowMark(Hunk_LowMark() + 16), testing::ExitedWithCode(1), "Hunk_FreeToLowMark: bad mark");
    EXPECT_EXIT(Hunk_FreeToLowMark(-1), testing::ExitedWithCode(1), "Hunk_FreeToLowMark: bad mark -1");
    EXPECT_EXIT(Hunk_FreeToHighMark(16), testing::ExitedWithCode(1), "Hunk_FreeToHighMark: bad mark 16");
}

TEST_F(HunkDeath, CheckFindsATrashedSentinel) {
    int *p = (int *)Hunk_AllocName(16, "victim");
    p[-4] = 0;  // the sentinel word of its header
    EXPECT_EXIT(Hunk_Check(), testing::ExitedWithCode(1), "Hunk_Check: trahsed sentinal");
    p[-4] = 0x1DF001ED;
    p[-3] = 8;  // size below a header
    EXPECT_EXIT(Hunk_Check(), testing::ExitedWithCode(1), "Hunk_Check: bad size");
}

// ------------------------------------------------------------------- zone

struct Zone : Hunk {};

// The zone's blocks as Z_Print lists them: size and tag, in address order.
static std::vector<std::pair<int, int>> ZoneBlocks() {
    testing::internal::CaptureStdout();
    Z_Print();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    std::vector<std::pair<int, int>> blocks;
    for (size_t at = out.find("    size:"); at != std::string::npos; at = out.find("    size:", at + 1)) {
        int size = 0, tag = 0;
        sscanf(out.c_str() + at, " size:%d tag:%d", &size, &tag);
        blocks.push_back({size, tag});
    }
    return blocks;
}

TEST_F(Zone, MallocZeroesAndFreeMergesNeighbours) {
    Z_CheckHeap();
    byte *a = (byte *)Z_Malloc(40);
    byte *b = (byte *)Z_Malloc(40);
    byte *c = (byte *)Z_Malloc(40);
    Z_Malloc(40);  // keeps c's right neighbour in use
    for (int i = 0; i < 40; i++) ASSERT_EQ(b[i], 0);
    auto before = ZoneBlocks();
    ASSERT_EQ(before.size(), 5u);
    const int each = before[0].first;
    Z_Free(a);
    Z_Free(c);
    Z_CheckHeap();
    Z_Free(b);  // the middle of two free neighbours: one block covers all three
    Z_CheckHeap();
    auto after = ZoneBlocks();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], std::make_pair(3 * each, 0));
    EXPECT_EQ(after[1], std::make_pair(each, 1));
    EXPECT_EQ(after[2].second, 0);
}

// Fills the zone with 200-byte blocks and frees one in the middle, so that
// the only free block is a hole of known size between used neighbours.
static byte *ZoneWithOneHole() {
    std::vector<byte *> blocks;
    while (byte *p = (byte *)Z_TagMalloc(200, 1)) blocks.push_back(p);
    while (Z_TagMalloc(8, 1)) {
    }
    byte *hole = blocks[blocks.size() / 2];
    Z_Free(hole);
    return hole;
}

TEST_F(Zone, SplitsOnlyWhenMoreThanSixtyFourBytesRemain) {
    // Block sizes are the request plus header and trailer, rounded up to 8,
    // so 136 leaves exactly 64 spare bytes of the 200-byte hole and 128 leaves 72.
    byte *hole = ZoneWithOneHole();
    EXPECT_EQ(Z_TagMalloc(136, 1), hole);
    EXPECT_EQ(Z_TagMalloc(8, 1), nullptr);  // the whole block was handed out
    Z_Free(hole);
    EXPECT_EQ(Z_TagMalloc(128, 1), hole);
    byte *rest = (byte *)Z_TagMalloc(8, 1);  // the 72 spare bytes became a block
    EXPECT_GT(rest, hole);
    EXPECT_LT(rest, hole + 200);
    Z_CheckHeap();
}

TEST_F(Zone, SearchStartsAtTheRover) {
    // After an allocation the next search starts behind it, so an earlier
    // hole is found only when the walk comes round to it.
    byte *hole = ZoneWithOneHole();
    byte *again = (byte *)Z_TagMalloc(16, 1);
    EXPECT_EQ(again, hole);
    byte *next = (byte *)Z_TagMalloc(16, 1);
    EXPECT_GT(next, again);
    EXPECT_LT(next, hole + 200);
}

TEST_F(Zone, CopyString) {
    char *s = Z_CopyString("hello");
    EXPECT_STREQ(s, "hello");
    Z_Free(s);
}

TEST_F(Zone, TagMallocReportsAFullZoneWithNull) {
    EXPECT_EQ(Z_TagMalloc(1 << 20, 1), nullptr);
    EXPECT_EQ(Z_TagMalloc(-1, 1), nullptr);
    EXPECT_EQ(Z_TagMalloc(INT_MAX, 1), nullptr);
}

using ZoneDeath = Zone;

TEST_F(ZoneDeath, FatalConditions) {
    EXPECT_EXIT(Z_Free(nullptr), testing::ExitedWithCode(1), "Z_Free: NULL pointer");
    EXPECT_EXIT(Z_TagMalloc(8, 0), testing::ExitedWithCode(1), "Z_TagMalloc: tried to use a 0 tag");
    EXPECT_EXIT(Z_Malloc(1 << 20), testing::ExitedWithCode(1), "Z_Malloc: failed on allocation of 1048576 bytes");
    EXPECT_EXIT(
        {
            void *p = Z_Malloc(16);
            Z_Free(p);
            Z_Free(p);
        },
        testing::ExitedWithCode(1), "Z_Free: freed a freed pointer");
}

// The zone header in front of data: its size word, then the tag, then the
// ZONEID marker; found by the marker so the test does not assume a layout.
static int32_t *ZoneMarkerOf(void *data) {
    byte *raw = (byte *)data;
    for (int back = 4; back <= 64; back += 4) {
        int32_t v;
        memcpy(&v, raw - back, 4);
        if (v == 0x1D4A11) return (int32_t *)(raw - back);
    }
    return nullptr;
}

TEST_F(ZoneDeath, SentinelsCatchACorruptedBlock) {
    void *p = Z_Malloc(16);
    Z_Malloc(16);
    int32_t *marker = ZoneMarkerOf(p);
    ASSERT_NE(marker, nullptr);
    int32_t *size = marker - 2;
    *marker = 0;  // what an overrun of the block in front does
    EXPECT_EXIT(Z_Free(p), testing::ExitedWithCode(1), "Z_Free: freed a pointer without ZONEID");
    *marker = 0x1D4A11;
    *size += 8;
    EXPECT_EXIT(Z_CheckHeap(), testing::ExitedWithCode(1), "Z_CheckHeap: block size does not touch the next block");
    // Every Z_Malloc checks the whole zone first.
    EXPECT_EXIT(Z_Malloc(4), testing::ExitedWithCode(1), "Z_CheckHeap: block size does not touch the next block");
}

// ------------------------------------------------------------------ cache

struct Cache : Hunk {};

TEST_F(Cache, AllocCheckAndFree) {
    cache_handle_t h = {};
    byte *data = (byte *)Cache_Alloc(&h, 1000, "model");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(h.data, data);
    EXPECT_EQ(Cache_Check(&h), data);
    Cache_Free(&h);
    EXPECT_EQ(h.data, nullptr);
    EXPECT_EQ(Cache_Check(&h), nullptr);
}

static byte *HunkTop() { return (byte *)host_parms.mem_base + HOST_MEMORY_SIZE; }

TEST_F(Cache, LeastRecentlyUsedBlockIsEvictedFirst) {
    // Nine blocks of a tenth of the gap each; the tenth and eleventh evict
    // the least recently used ones.
    int gap = HOST_MEMORY_SIZE - Hunk_LowMark() - Hunk_HighMark();
    int each = gap / 10;
    std::vector<cache_handle_t> handles(11);
    for (int i = 0; i < 9; i++) ASSERT_NE(Cache_Alloc(&handles[i], each, "block"), nullptr);
    Cache_Check(&handles[0]);  // 0 is now the most recent; 1 the least
    ASSERT_NE(Cache_Alloc(&handles[9], each, "block"), nullptr);
    EXPECT_EQ(handles[1].data, nullptr);
    for (int i : {0, 2, 3, 8, 9}) EXPECT_NE(handles[i].data, nullptr) << i;
    ASSERT_NE(Cache_Alloc(&handles[10], each, "block"), nullptr);
    EXPECT_EQ(handles[2].data, nullptr);
    EXPECT_NE(handles[0].data, nullptr);
}

TEST_F(Cache, GrowingLowHunkMovesTheLowestBlockAndKeepsItsData) {
    cache_handle_t a = {}, b = {};
    byte *pa = (byte *)Cache_Alloc(&a, 4096, "a");
    memset(pa, 0x11, 4096);
    byte *pb = (byte *)Cache_Alloc(&b, 4096, "b");
    memset(pb, 0x22, 4096);
    ASSERT_LT(pa, pb);
    byte *low = (byte *)Hunk_AllocName(1000, "grow");
    memset(low, 0x77, 1000);
    ASSERT_NE(a.data, nullptr);
    EXPECT_GT((byte *)a.data, pb);  // moved above b: its handle changed
    for (int i = 0; i < 4096; i++) ASSERT_EQ(((byte *)a.data)[i], 0x11);
    EXPECT_EQ(b.data, pb);
    for (int i = 0; i < 4096; i++) ASSERT_EQ(((byte *)b.data)[i], 0x22);
}

TEST_F(Cache, BlockPushedByTheLowHunkNeverLandsInsideIt) {
    // a, a free gap where b was, then c. A low allocation that covers a and
    // part of the gap: a may only move into room above the new low end.
    cache_handle_t a = {}, b = {}, c = {};
    Cache_Alloc(&a, 100, "a");
    Cache_Alloc(&b, 100, "b");
    Cache_Alloc(&c, 100, "c");
    memset(a.data, 0x0A, 100);
    memset(c.data, 0x0C, 100);
    Cache_Free(&b);
    byte *low = (byte *)Hunk_AllocName(250, "span");
    byte *low_end = low + 256;
    ASSERT_NE(a.data, nullptr);
    EXPECT_GE((byte *)a.data, low_end);
    for (int i = 0; i < 100; i++) ASSERT_EQ(((byte *)a.data)[i], 0x0A);
    for (int i = 0; i < 100; i++) ASSERT_EQ(((byte *)c.data)[i], 0x0C);
    for (int i = 0; i < 250; i++) ASSERT_EQ(low[i], 0);
}

TEST_F(Cache, LowHunkEvictsWhatCannotMove) {
    int gap = HOST_MEMORY_SIZE - Hunk_LowMark() - Hunk_HighMark();
    cache_handle_t a = {}, rest = {};
    Cache_Alloc(&a, 1000, "a");
    Cache_Alloc(&rest, gap - 1200, "rest");
    Hunk_AllocName(16, "push");
    EXPECT_EQ(a.data, nullptr);
    EXPECT_NE(rest.data, nullptr);
}

TEST_F(Cache, HighAllocationMovesTheHighestBlockDown) {
    // x, a free gap where h was, then t; a high allocation reaching into t
    // moves t into the gap.
    cache_handle_t x = {}, h = {}, t = {};
    Cache_Alloc(&x, 1000, "x");
    Cache_Alloc(&h, 2000, "h");
    byte *old_t = (byte *)Cache_Alloc(&t, 1000, "t");
    memset(old_t, 0x33, 1000);
    Cache_Free(&h);
    int request = (int)(HunkTop() - old_t) - 64;
    byte *high = (byte *)Hunk_HighAllocName(request, "high");
    ASSERT_NE(high, nullptr);
    ASSERT_NE(t.data, nullptr);
    EXPECT_LT((byte *)t.data, old_t);
    EXPECT_GT((byte *)t.data, (byte *)x.data);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(((byte *)t.data)[i], 0x33);
    for (int i = 0; i < request; i++) ASSERT_EQ(high[i], 0);
}

TEST_F(Cache, HighAllocationEvictsTheHighestBlockWithoutRoom) {
    cache_handle_t x = {}, t = {};
    Cache_Alloc(&x, 1000, "x");
    byte *old_t = (byte *)Cache_Alloc(&t, 1000, "t");
    int request = (int)(HunkTop() - old_t) - 64;
    ASSERT_NE(Hunk_HighAllocName(request, "high"), nullptr);
    EXPECT_EQ(t.data, nullptr);
    EXPECT_NE(x.data, nullptr);
}

TEST_F(Cache, FlushEmptiesTheCacheAndHandlesReadNull) {
    cache_handle_t a = {}, b = {};
    Cache_Alloc(&a, 100, "a");
    Cache_Alloc(&b, 100, "b");
    Cmd_ExecuteString("flush", SRC_LOCAL);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_NE(Cache_Alloc(&a, 100, "a"), nullptr);
}

TEST_F(Cache, PrintAndReport) {
    cache_handle_t a = {};
    Cache_Alloc(&a, 100, "a_rather_long_cache_name");
    testing::internal::CaptureStdout();
    Cache_Print();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" : a_rather_long_c\n"), std::string::npos) << out;

    // The report is the gap between the hunk's two ends, for developers only.
    // A high block of 4 MB makes the gap differ from the space above the low end.
    ASSERT_NE(Hunk_HighAllocName(4 << 20, "high"), nullptr);
    const int gap = host_parms.mem_size - Hunk_LowMark() - Hunk_HighMark();
    char expected[64];
    snprintf(expected, sizeof expected, "%4.1f megabyte data cache\n", gap / (1024.0 * 1024.0));
    for (float dev : {0.0f, 1.0f}) {
        SCOPED_TRACE(dev);
        developer.value = dev;
        testing::internal::CaptureStdout();
        Cache_Report();
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, dev ? std::string(expected) : std::string()) << out;
    }
    developer.value = 0;
}

using CacheDeath = Cache;

TEST_F(CacheDeath, FatalConditions) {
    cache_handle_t h = {};
    Cache_Alloc(&h, 10, "x");
    EXPECT_EXIT(Cache_Alloc(&h, 10, "x"), testing::ExitedWithCode(1), "Cache_Alloc: allready allocated");
    cache_handle_t e = {};
    EXPECT_EXIT(Cache_Alloc(&e, 0, "x"), testing::ExitedWithCode(1), "Cache_Alloc: size 0");
    EXPECT_EXIT(Cache_Free(&e), testing::ExitedWithCode(1), "Cache_Free: not allocated");
    EXPECT_EXIT(Cache_Alloc(&e, INT_MAX, "x"), testing::ExitedWithCode(1), "Cache_TryAlloc: .* is greater then free hunk");
}

// ---------------------------------------------------------- zone size option

TEST(ZoneSize, OptionGivesKilobytes) {
    CoreEnv_Init({"-zone", "64"});
    testing::internal::CaptureStdout();
    Z_Print();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("zone size: 65536 "), std::string::npos) << out;
}

TEST(ZoneSize, ZeroIsRaisedToAWorkableMinimum) {
    CoreEnv_Init({"-zone", "0"});
    // Nothing was written past the zone's allocation: the hunk is sound and
    // the next low allocation starts clean.
    Hunk_Check();
    Z_CheckHeap();
    byte *next = (byte *)Hunk_AllocName(64, "after");
    for (int i = 0; i < 64; i++) ASSERT_EQ(next[i], 0);
    EXPECT_NE(Z_TagMalloc(4, 1), nullptr);
    Z_CheckHeap();
    Hunk_Check();
}

// The size in KB is multiplied out without wrapping: every negative size
// gives the smallest workable zone, and every size past what the hunk holds
// fails as an ordinary hunk overflow, even where 32-bit arithmetic would have
// wrapped it round to something small or negative.
TEST(ZoneSize, NegativeAndHugeSizesStayDefined) {
    struct Case {
        const char *kilobytes;
        bool minimum;  // else: the hunk overflows
    };
    const Case cases[] = {
        {"-5", true},
        {"-2097153", true},     // x 1024 wraps to a large positive size in 32 bits
        {"-2147483648", true},  // the most negative number
        {"2097152", false},     // 2^31 bytes: wraps to the most negative size
        {"4194368", false},     // 2^32 + 64 KB: wraps to a 64 KB zone
        {"99999999999", false},  // beyond 32 bits even before multiplying
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kilobytes);
        if (!c.minimum) {
            EXPECT_EXIT(CoreEnv_Init({"-zone", c.kilobytes}), testing::ExitedWithCode(1), "Hunk_Alloc: failed on");
            continue;
        }
        EXPECT_EXIT(
            {
                CoreEnv_Init({"-zone", c.kilobytes});
                Hunk_Check();
                Z_CheckHeap();
                // The zone holds one small block, and its size is the smallest
                // one that does: no room is left for a second block.
                void *block = Z_TagMalloc(4, 1);
                if (!block) exit(2);
                if (Z_TagMalloc(4, 1)) exit(3);
                Z_Free(block);
                Z_CheckHeap();
                Hunk_Check();
                exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(ZoneSizeDeath, HugeSizeFailsAsAnOrdinaryHunkOverflow) {
    EXPECT_EXIT(CoreEnv_Init({"-zone", "4000000"}), testing::ExitedWithCode(1), "Hunk_Alloc: failed on");
}

TEST(ZoneSizeDeath, MissingSizeIsFatal) {
    EXPECT_EXIT(CoreEnv_Init({"-zone"}), testing::ExitedWithCode(1),
                "Memory_Init: you must specify a size in KB after -zone");
}

}  // namespace
