// COM_Parse over arbitrary text: every call must make progress, stay inside
// the text and keep the token inside com_token.
#include <cstring>
#include <vector>

#include "core/common.h"
#include "fuzz.h"

// Walks the input as one zero-terminated string, feeding each position COM_Parse returns into the
// next call until it returns null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char *p = text.data();
    // Input may hold zeros: for 'a', 0, 'b' the end is one past 'a'.
    const char *end = text.data() + strlen(text.data());
    while (p) {
        const char *next = COM_Parse(p);
        FuzzCheck(strlen(com_token) <= 1023, "token longer than com_token");
        if (!next) break;
        // The strict advance bounds the loop by the text's length; next may equal end, on the
        // terminator.
        FuzzCheck(next > p && next <= end, "parse position did not advance inside the text");
        p = next;
    }
    FuzzCheck(com_token[0] == 0 || p, "null result left a token");
    return 0;
}

// The 1500-character runs, bare and quoted, exceed the 1023 limit checked above.
std::vector<std::string> FuzzSeeds() {
    return {
        "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n{\n\"origin\" \"0 0 0\"\n}\n",
        "// comment\nword another // trailing\n",
        "a:b(c)'d'{e}",
        "\"unterminated quote",
        "\"\" \"\"\"\"",
        "word\"with\"quotes and//slashes",
        std::string("high\xA0\xFF\x80" "bytes\x01\x1F" "ctl"),
        std::string(1500, 'x') + " " + "\"" + std::string(1500, 'q') + "\"",
        "//",
        "/",
        "",
    };
}
