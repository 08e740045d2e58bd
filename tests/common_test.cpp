// Byte order, the K_ string functions, the argument table, the tokenizer,
// va and the path helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"

namespace {

// Checks the core helpers by calling them directly and comparing with results worked out by hand.
// Several helpers keep their result in globals: COM_InitArgv fills com_argc, com_argv and the
// option flags, COM_Parse fills com_token, and va reuses one buffer. A test therefore makes the
// filling call first and reads or copies the result before the next call replaces it. The byte
// order test likewise installs the order before it swaps anything. Buffers are often pre-filled
// with a marker byte so that a write beyond the bound shows.
TEST(ByteOrder, LittleIsIdentityAndBigReverses) {
    COM_InstallByteOrder();
    EXPECT_EQ(LittleLong(0x12345678), 0x12345678);
    // The expected values hold for a little-endian machine: the bytes 12 34 56 78 become 78 56 34
    // 12.
    EXPECT_EQ(BigLong(0x12345678), 0x78563412);
    EXPECT_EQ(BigLong((int)0x80000001u), 0x01000080);
    // 16-bit variants sign-extend from bit 15 after the swap.
    EXPECT_EQ(LittleShort(0xFFFF), -1);
    // Bits above the low 16 are dropped first: 0x18000 becomes 0x8000, which reads as -32768.
    EXPECT_EQ(LittleShort(0x18000), -32768);
    EXPECT_EQ(BigShort(0x0080), -32768);
    EXPECT_EQ(BigShort(0x3412), 0x1234);
    EXPECT_EQ(LittleFloat(1.5f), 1.5f);
    EXPECT_EQ(BigFloat(BigFloat(-3.25f)), -3.25f);
    float f = 1.0f;  // 0x3F800000
    float swapped = BigFloat(f);
    uint32_t bits;
    // The reversed bytes form a tiny denormal number, so the test compares the raw bits: 3F 80 00
    // 00 turns into 00 00 80 3F.
    memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
}

TEST(Strings, ComparisonsAreEqualityTestsNotOrderings) {
    // Any difference gives -1, whichever side is larger, so these results cannot be used for
    // sorting.
    EXPECT_EQ(K_strcmp("a", "b"), -1);
    EXPECT_EQ(K_strcmp("b", "a"), -1);
    EXPECT_EQ(K_strcmp("abc", "abc"), 0);
    EXPECT_EQ(K_strncmp("abc", "abd", 2), 0);
    EXPECT_EQ(K_strncmp("abc", "abd", 3), -1);
    // A count longer than the strings is fine, because the comparison stops at the terminator they
    // share.
    EXPECT_EQ(K_strncmp("ab", "ab", 10), 0);
    EXPECT_EQ(K_strncmp("ab", "abc", 10), -1);
    EXPECT_EQ(K_strncmp("x", "y", 0), 0);
    EXPECT_EQ(K_strncasecmp("MAP", "map", 3), 0);
    EXPECT_EQ(K_strcasecmp("MaP", "mAp"), 0);
    EXPECT_EQ(K_strcasecmp("map", "maps"), -1);
    // Only ASCII letters fold: '[' (0x5B) is not '{' (0x7B).
    EXPECT_EQ(K_strcasecmp("[", "{"), -1);
    EXPECT_EQ(K_memcmp("abc", "abd", 2), 0);
    EXPECT_EQ(K_memcmp("abd", "abc", 3), -1);
}

TEST(Strings, BoundedCopiesAlwaysTerminateInsideTheBound) {
    char buf[8];
    memset(buf, 'x', sizeof buf);
    // The bound of 8 includes the terminator, which leaves room for seven letters.
    K_strncpy(buf, "abcdefghijk", 8);
    EXPECT_STREQ(buf, "abcdefg");
    memset(buf, 'x', sizeof buf);
    K_strncpy(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");
    // A short source has the rest of the bound filled with zeros, here indices 2 to 7.
    for (int i = 2; i < 8; i++) EXPECT_EQ(buf[i], 0) << i;

    char cat[16] = "abc";
    cat[15] = 'Z';  // a guard byte beyond the bound used below
    // The bound is the size of the whole destination, not the number of characters to add as in
    // strncat. With "abc" already there, 8 - 3 - 1 = 4 more letters fit.
    K_strncat(cat, "defghijklmnop", 8);
    EXPECT_STREQ(cat, "abcdefg");
    EXPECT_EQ(cat[15], 'Z');
    K_strncat(cat, "more", 8);
    EXPECT_STREQ(cat, "abcdefg");
}

TEST(Strings, MemcpyCopiesForwardSoTextMovesDownInOneBuffer) {
    char buf[] = "0123456789";
    // Eight bytes are the seven digits from '3' on plus the terminator. The source lies ahead of
    // the destination, so each byte is read before it is overwritten.
    K_memcpy(buf, buf + 3, 8);
    EXPECT_STREQ(buf, "3456789");
    char rep[] = "ab______";
    K_memcpy(rep + 2, rep, 6);  // forward copy repeats the source pattern
    EXPECT_STREQ(rep, "abababab");
    char keep[] = "abc";
    K_memset(keep, 'z', 0);
    // A negative count must write nothing; taken as an unsigned size it would be enormous.
    K_memset(keep, 'z', -4);
    EXPECT_STREQ(keep, "abc");
}

TEST(Strings, StrrchrFindsTheLastOccurrence) {
    const char *s = "a/b/c";
    EXPECT_EQ(K_strrchr(s, '/'), s + 3);
    EXPECT_EQ(K_strrchr(s, 'x'), nullptr);
}

struct AtoiCase {
    const char *text;
    int value;
};

TEST(Numbers, AtoiQuirks) {
    // Neither blanks nor '+' are skipped at the front, and parsing stops at the first character
    // that is no digit. A leading quote gives the character's code as a signed char, so 0xC8 (200)
    // becomes -56. Large values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    const AtoiCase cases[] = {
        {"-0x1F", -31}, {"'A", 65},      {" 12", 0},          {"12abc", 12},     {"+5", 0},
        {"0x", 0},      {"0XfF", 255},   {"-'A", -65},        {"'\xC8", -56},    {"", 0},
        {"-", 0},       {"abc", 0},      {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1}, {"4294967297", 1},  {"-2147483648", -2147483647 - 1},
        {"0x100000001", 1},
    };
    for (const AtoiCase &c : cases) EXPECT_EQ(K_atoi(c.text), c.value) << c.text;
}

struct AtofCase {
    const char *text;
    float value;
};

TEST(Numbers, AtofQuirks) {
    // The last point decides the scale: "1.2.3" collects the digits 123 with one digit behind the
    // last point, giving 12.3. An exponent is not understood, so "1e3" stops at the 'e' with 1.
    const AtofCase cases[] = {
        {"3.25", 3.25f}, {"-.5", -0.5f}, {"1.2.3", 12.3f}, {".5", 0.5f},   {"5.", 5.0f},
        {"1e3", 1.0f},   {"abc", 0.0f},  {"0x10", 16.0f},  {"-0x1F", -31.0f}, {"'A", 65.0f},
        {"0.700000", 0.7f}, {"", 0.0f},
    };
    for (const AtofCase &c : cases) EXPECT_FLOAT_EQ(K_atof(c.text), c.value) << c.text;
    // 400 digits exceed even the range of a double, and the result is infinity rather than an
    // error.
    std::string huge(400, '9');
    EXPECT_TRUE(std::isinf(K_atof(huge.c_str())));
}

// Holds pointers, not text, so the strings must outlive the fixture's use.
struct ArgvFixture {
    std::vector<const char *> args;
    void Init() { COM_InitArgv((int)args.size(), args.data()); }
};

TEST(Arguments, SafeAppendsThreeOptionsAndTheTableEndsInABlank) {
    ArgvFixture f{{"korva", "-safe"}};
    f.Init();
    // The two given arguments take indices 0 and 1, and the appended options take 2, 3 and 4.
    // COM_CheckParm returns such an index, with 0 meaning not found.
    EXPECT_EQ(com_argc, 5);
    EXPECT_EQ(COM_CheckParm("-nosound"), 3);
    EXPECT_EQ(COM_CheckParm("-nolan"), 2);
    EXPECT_EQ(COM_CheckParm("-nocdaudio"), 4);
    EXPECT_STREQ(com_argv[com_argc], " ");
    EXPECT_EQ(COM_CheckParm("korva"), 0);  // the program name is never reported
    EXPECT_EQ(COM_CheckParm("-NOSOUND"), 0);
}

TEST(Arguments, OnlyTheFirstFiftyAreKept) {
    std::vector<std::string> words;
    for (int i = 0; i < 60; i++) words.push_back("w" + std::to_string(i));
    words.push_back("-safe");
    ArgvFixture f;
    // Pointers are taken after the last push_back, since growth of the vector moves the strings
    // and would leave earlier pointers dangling.
    for (const std::string &w : words) f.args.push_back(w.c_str());
    f.Init();
    EXPECT_EQ(com_argc, 50);
    EXPECT_EQ(COM_CheckParm("w49"), 49);
    EXPECT_EQ(COM_CheckParm("w50"), 0);
    EXPECT_EQ(COM_CheckParm("-nolan"), 0);  // "-safe" was beyond the kept ones
    EXPECT_STREQ(com_argv[50], " ");
}

TEST(Arguments, MissionPackAndLogFlags) {
    ArgvFixture plain{{"korva"}};
    plain.Init();
    EXPECT_EQ(standard_korva, 1);
    EXPECT_EQ(tarne, 0);
    EXPECT_EQ(logFileEnabled, 0);
    ArgvFixture both{{"korva", "-tarne", "-glimvane", "-log"}};
    both.Init();
    EXPECT_EQ(standard_korva, 0);
    EXPECT_EQ(tarne, 1);
    EXPECT_EQ(glimvane, 1);
    EXPECT_EQ(logFileEnabled, 1);
    // A count of zero with a null table is accepted and leaves just the closing blank at index 0.
    COM_InitArgv(0, nullptr);
    EXPECT_EQ(com_argc, 0);
    EXPECT_STREQ(com_argv[0], " ");
}

// Feeds each returned position back into COM_Parse until it returns null. The loop tests the
// position and not the token, so an empty quoted string still counts as a token. Each token is
// copied because the next call overwrites com_token.
std::vector<std::string> Tokens(const char *text) {
    std::vector<std::string> out;
    while ((text = COM_Parse(text))) out.push_back(com_token);
    return out;
}

using V = std::vector<std::string>;

TEST(Tokenizer, Table) {
    // Bytes from 0x80 up separate words like blanks. Quotes and "//" have their special meaning
    // just at the start of a token, so ab"cd" and a//b stay whole. The split literals such as
    // "a\xA0" "b" keep the 'b' from being read as part of the hex escape.
    struct Case {
        const char *text;
        V tokens;
    } cases[] = {
        {"{\n\"classname\" \"light\"\n}", {"{", "classname", "light", "}"}},
        {"a:b", {"a", ":", "b"}},
        {"// comment line\nword", {"word"}},
        {"// only a comment", {}},
        {"a\xA0" "b", {"a", "b"}},
        {"a\xFF\x80" "b", {"a", "b"}},
        {"\"\"", {""}},
        {"\"a b\nc\" d", {"a b\nc", "d"}},
        {"ab\"cd\" x", {"ab\"cd\"", "x"}},
        {"a//b c", {"a//b", "c"}},
        {"x(y)'z'", {"x", "(", "y", ")", "'", "z", "'"}},
        {"\"unterminated text", {"unterminated text"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
    EXPECT_EQ(COM_Parse(nullptr), nullptr);
    EXPECT_STREQ(com_token, "");
}

TEST(Tokenizer, WordEndsAtItsDelimiterAndQuoteEndsBehindIt) {
    const char *text = "abc def";
    // The delimiter is left for the next call, whereas a closing quote is consumed, as the next
    // case shows.
    EXPECT_EQ(COM_Parse(text), text + 3);
    const char *quoted = "\"ab\"cd";
    EXPECT_EQ(COM_Parse(quoted), quoted + 4);
    const char *open = "\"abc";
    const char *end = COM_Parse(open);
    // An unterminated quote stops on the terminator, not behind it, so a further call still finds
    // the end of the text.
    EXPECT_EQ(end, open + 4);
    EXPECT_EQ(COM_Parse(end), nullptr);
}

TEST(Tokenizer, OverlongTokensAreCutAndFullyConsumed) {
    for (bool quoted : {false, true}) {
        std::string word(3000, 'w');
        std::string text = quoted ? "\"" + word + "\" next" : word + " next";
        const char *p = COM_Parse(text.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(strlen(com_token), 1023u);
        // If the cut tail were not skipped, this call would return more 'w's instead of "next".
        p = COM_Parse(p);
        EXPECT_STREQ(com_token, "next");
    }
}

TEST(Va, ResultsShareOneBufferAndAreCut) {
    const char *a = va("%s", "first");
    const char *b = va("%d", 2);
    // The second call has already replaced "first", so a va result must be used or copied before
    // va runs again.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "2");
    std::string longtext(3000, 'x');
    EXPECT_EQ(strlen(va("%s", longtext.c_str())), 1023u);
}

TEST(Paths, FileBase) {
    // The base lies between the last slash and the last point; when there is no point, or nothing
    // before it, "?model?" is the answer.
    struct Case {
        const char *path;
        const char *base;
    } cases[] = {
        {"progs/player.mdl", "player"}, {"maps/e1m1.bsp", "e1m1"}, {"noext", "?model?"},
        {"gfx/.lmp", "?model?"},        {"e1m1.bsp", "e1m1"},     {"a/b.c/d.e", "d"},
        {"", "?model?"},                {".lmp", "?model?"},
    };
    for (const Case &c : cases) {
        char out[32];
        COM_FileBase(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.base) << c.path;
    }
}

TEST(Paths, FileBaseStaysInsideTheGivenSize) {
    char out[8];
    memset(out, 'Z', sizeof out);
    char small[4];
    memset(small, 'Q', sizeof small);
    COM_FileBase("noext", small, sizeof small);
    EXPECT_STREQ(small, "?mo");
    // The size passed is 5 although the array has 8 bytes: four letters and the terminator fit,
    // and index 5 must stay untouched.
    COM_FileBase("progs/a_long_name.mdl", out, 5);
    EXPECT_STREQ(out, "a_lo");
    EXPECT_EQ(out[5], 'Z');
}

TEST(Paths, DefaultExtension) {
    // A point counts if it comes after the last slash and is not the first character of the path.
    // So "dir.x/demo" and "." get the extension, while "x." is left alone.
    struct Case {
        const char *path;
        const char *result;
    } cases[] = {
        {"demo1", "demo1.dem"},       {"demo1.dem", "demo1.dem"},   {"dir.x/demo", "dir.x/demo.dem"},
        {"a", "a.dem"},               {".", "..dem"},               {"x.", "x."},
        {"", ".dem"},
    };
    for (const Case &c : cases) {
        char buf[64];
        strcpy(buf, c.path);
        COM_DefaultExtension(buf, ".dem");
        EXPECT_STREQ(buf, c.result) << c.path;
    }
}

TEST(Paths, SkipStripExtensionFind) {
    EXPECT_STREQ(COM_SkipPath("maps/sub/e1m1.bsp"), "e1m1.bsp");
    EXPECT_STREQ(COM_SkipPath("plain"), "plain");
    char out[32];
    COM_StripExtension("maps/e1m1.bsp", out);
    EXPECT_STREQ(out, "maps/e1m1");
    // The extension starts at the first point, not the last, and is cut to seven characters.
    EXPECT_STREQ(COM_FileExtension("a.tar.gz"), "tar.gz");
    EXPECT_STREQ(COM_FileExtension("a.abcdefghij"), "abcdefg");
    EXPECT_STREQ(COM_FileExtension("none"), "");
    const byte bytes[] = {1, 2, 3, 2};
    EXPECT_EQ(COM_FindByte(bytes, 4, 2), 1);
    EXPECT_EQ(COM_FindByte(bytes, 4, 9), -1);
}

TEST(Links, InsertAndRemoveKeepTheRingClosed) {
    link_t head, a, b, c;
    Link_Clear(&head);
    EXPECT_EQ(head.next, &head);
    // Inserting before the head appends at the tail, because the ring closes there.
    Link_InsertBefore(&a, &head);  // ring: head a
    Link_InsertBefore(&b, &head);  // head a b
    Link_InsertAfter(&c, &head);   // head c a b
    EXPECT_EQ(head.next, &c);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &head);
    EXPECT_EQ(head.prev, &b);
    Link_Remove(&a);
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.prev, &c);
}

TEST(Quoting, QuotesAndLineBreaksAreLeftOut) {
    char buf[64] = {};
    FILE *f = fmemopen(buf, sizeof buf, "w");
    // The semicolon may stay: with the inner quotes and the line break gone, it remains inside the
    // outer pair.
    COM_FPrintQuoted(f, "a\"; quit\n\"b");
    // Closing flushes the stream; before that the text may not have reached buf.
    fclose(f);
    EXPECT_STREQ(buf, "\"a; quitb\"");
}

}  // namespace
