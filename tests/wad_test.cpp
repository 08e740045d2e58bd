// WAD2 lumps: loading "gfx.wad", lookups by name and number, and malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/wad.h"
#include "lib/bytes.h"
#include "lib/wad.h"
#include "support/core_start.h"

namespace {

// Builds small WAD files in memory, writes them into a scratch game directory and loads them
// through the engine's own file system. The globals wad_numlumps and wad_lumps hold the result, so
// lookups make sense only after LoadWad. Sound files are checked in the test process; loads and
// lookups meant to fail run inside EXPECT_EXIT, whose child process takes the exit and leaves the
// parent's globals as they were.
std::vector<uint8_t> Pixels(int count, uint8_t first) {
    std::vector<uint8_t> p{};
    p.resize(size_t(count));
    for (int i = 0; i < count; i++) p[size_t(i)] = uint8_t(first + i);
    return p;
}

// The order of the adds fixes the lump numbers: conchars 0, Disc 1, the 16-character name 2.
WadWriter SampleWad() {
    WadWriter wad;
    wad.add("conchars", 'D', std::vector<uint8_t>(128 * 128, 7));
    wad.add_picture("Disc", 3, 2, Pixels(6, 40));
    wad.add_picture("sixteen_chars_xx", 1, 1, {9});
    return wad;
}

// Returns void because ASSERT_TRUE needs it; a failed write leaves only this helper, not the
// calling test.
void LoadWad(CoreScratch &scratch, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(WriteFileBytes(scratch.game() + "/gfx.wad", bytes));
    scratch.StartFileSystem();
    W_LoadWadFile("gfx.wad");
}

// Copies the bytes because p may be unaligned, as in the SwapPic test.
int32_t HostInt(const void *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

TEST(Wad, LumpsAreFoundByCleanedName) {
    CoreScratch scratch;
    LoadWad(scratch, SampleWad().build());
    ASSERT_EQ(wad_numlumps, 3);

    // Stored and looked up without regard to the case of A-Z.
    EXPECT_STREQ(wad_lumps[1].name, "disc");
    byte *chars = static_cast<byte *>(W_GetLumpName("CONCHARS"));
    EXPECT_EQ(chars, W_GetLumpNum(0));
    EXPECT_EQ(chars[0], 7);
    EXPECT_EQ(chars[128 * 128 - 1], 7);

    // A picture's size is in host order after loading.
    byte *disc = static_cast<byte *>(W_GetLumpName("disc"));
    EXPECT_EQ(HostInt(disc), 3);
    EXPECT_EQ(HostInt(disc + 4), 2);
    EXPECT_EQ(disc[8], 40);
    // The last pixel: 8 header bytes plus 3 * 2 pixels end at index 13, and 40 + 5 is 45.
    EXPECT_EQ(disc[13], 45);

    // A name filling all 16 bytes has no terminator and still matches.
    EXPECT_EQ(W_GetLumpinfo("SIXTEEN_CHARS_XX"), &wad_lumps[2]);
    // One character short of the stored name, so a prefix must not match.
    EXPECT_EXIT(W_GetLumpinfo("sixteen_chars_x"), testing::ExitedWithCode(1),
                "W_GetLumpinfo: sixteen_chars_x not found");
}

TEST(Wad, BadLumpNumbersAndNamesAreFatal) {
    CoreScratch scratch;
    LoadWad(scratch, SampleWad().build());
    // Three lumps make 0 to 2 valid; 3 is the first number past the end.
    EXPECT_EXIT(W_GetLumpNum(3), testing::ExitedWithCode(1), "W_GetLumpNum: bad number: 3");
    EXPECT_EXIT(W_GetLumpNum(-1), testing::ExitedWithCode(1), "W_GetLumpNum: bad number: -1");
    EXPECT_EXIT(W_GetLumpName("backtile"), testing::ExitedWithCode(1), "W_GetLumpinfo: backtile not found");
}

TEST(Wad, CleanupNameLowersAndPads) {
    char out[16];
    // Nonzero filler proves that the padding is written, not just left over.
    memset(out, 'z', sizeof out);
    W_CleanupName("AbC_9", out);
    EXPECT_EQ(memcmp(out, "abc_9\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    // Twenty letters are cut to 16 with no terminator, hence memcmp rather than a string compare.
    W_CleanupName("ABCDEFGHIJKLMNOPQRST", out);
    EXPECT_EQ(memcmp(out, "abcdefghijklmnop", 16), 0);
}

TEST(Wad, SwapPicGivesHostOrderSizes) {
    ByteBuffer b;
    b.u8(0);  // an odd address: pictures loaded outside the WAD need no alignment
    b.i32(320);
    b.i32(200);
    SwapPic(b.data.data() + 1);
    EXPECT_EQ(HostInt(b.data.data() + 1), 320);
    EXPECT_EQ(HostInt(b.data.data() + 5), 200);
}

// ------------------------------------------------------------ bad files

// A pattern that matches the text as it is, brackets and dots included.
std::string Exactly(const std::string &text) {
    std::string pattern;
    for (char c : text) {
        if (strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void ExpectWadFatal(const std::vector<uint8_t> &bytes, const std::string &message) {
    CoreScratch scratch;
    EXPECT_EXIT(LoadWad(scratch, bytes), testing::ExitedWithCode(1), Exactly(message)) << "size " << bytes.size();
}

TEST(Wad, MissingFileAndBadIdentifierAreFatal) {
    CoreScratch scratch;
    EXPECT_EXIT(
        {
            scratch.StartFileSystem();
            W_LoadWadFile("gfx.wad");
        },
        testing::ExitedWithCode(1), "W_LoadWadFile: couldn't load gfx.wad");
    WadWriter wad = SampleWad();
    wad.magic = "WAD3";
    ExpectWadFatal(wad.build(), "Wad file gfx.wad doesn't have WAD2 id");
}

// A file that is there but damaged is not reported as missing: the message
// says what is wrong with it.
TEST(Wad, EveryTruncationIsFatalAndSaysWhatIsCut) {
    WadWriter wad;
    wad.add("raw", 'D', Pixels(20, 1));
    wad.add_picture("pic", 3, 2, Pixels(6, 40));
    std::vector<uint8_t> full = wad.build();
    // The directory comes last, so every cut that keeps the header loses
    // some of it.
    const std::string directory = std::to_string(full.size() - 2 * 32);
    for (size_t n = 0; n < full.size(); n++) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        if (n < 4)
            ExpectWadFatal(cut, "Wad file gfx.wad doesn't have WAD2 id");
        else if (n < 12)
            ExpectWadFatal(cut, "W_LoadWadFile: gfx.wad is too short for its header");
        else
            ExpectWadFatal(cut, "W_LoadWadFile: directory of gfx.wad (2 lumps at " + directory +
                                    ") lies outside the file");
    }
}

TEST(Wad, DirectoryAndLumpsOutsideTheFileAreFatalAndSayWhichAndWhere) {
    struct Bad {
        const char *label;
        char type;
        int32_t offset, size;
        const char *message;
    };
    // The sample's three lumps come first; the bad one is lump 3.
    for (Bad bad : {
             Bad{"offset past end", 'D', 1 << 20, 4, "lump 3 of gfx.wad (4 bytes at 1048576) lies outside the file"},
             Bad{"size past end", 'D', 12, 1 << 20, "lump 3 of gfx.wad (1048576 bytes at 12) lies outside the file"},
             Bad{"negative offset", 'D', -8, 4, "lump 3 of gfx.wad (4 bytes at -8) lies outside the file"},
             Bad{"negative size", 'D', 12, -2, "lump 3 of gfx.wad (-2 bytes at 12) lies outside the file"},
             Bad{"picture shorter than its header", 'B', 12, 4, "picture 3 of gfx.wad is shorter than its header"},
         }) {
        WadWriter wad = SampleWad();
        wad.add_fake("bad", bad.type, bad.offset, bad.size);
        SCOPED_TRACE(bad.label);
        ExpectWadFatal(wad.build(), std::string("W_LoadWadFile: ") + bad.message);
    }
    // Pictures whose stated size needs more pixels than their lumps hold.
    WadWriter big;
    ByteBuffer pic;
    pic.i32(100);
    pic.i32(100);
    pic.bytes(std::vector<uint8_t>(16, 1));
    big.add("huge", 'B', pic.data);
    ExpectWadFatal(big.build(), "W_LoadWadFile: picture 0 of gfx.wad (100 x 100) is larger than its lump");
    ByteBuffer neg;
    neg.i32(-1);
    neg.i32(-1);
    WadWriter negative;
    negative.add("neg", 'B', neg.data);
    ExpectWadFatal(negative.build(), "W_LoadWadFile: picture 0 of gfx.wad (-1 x -1) is larger than its lump");

    // The sample's directory: three lumps at the end of the file.
    const int32_t end = int32_t(SampleWad().build().size()) - 3 * 32;
    struct Header {
        size_t at;
        int32_t value;
        std::string message;
    };
    const std::string at_end = std::to_string(end);
    for (const Header &h : {
             Header{WAD_NUMLUMPS_AT, -1, "gfx.wad has a bad lump count -1"},
             Header{WAD_NUMLUMPS_AT, 0x10000000,
                    "directory of gfx.wad (268435456 lumps at " + at_end + ") lies outside the file"},
             Header{WAD_DIROFS_AT, -32, "directory of gfx.wad (3 lumps at -32) lies outside the file"},
             Header{WAD_DIROFS_AT, 0x7fffffe0, "directory of gfx.wad (3 lumps at 2147483616) lies outside the file"},
         }) {
        ByteBuffer b;
        b.data = SampleWad().build();
        b.put32(h.at, h.value);
        SCOPED_TRACE(h.message);
        ExpectWadFatal(b.data, "W_LoadWadFile: " + h.message);
    }
}

}  // namespace
