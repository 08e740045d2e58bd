// Cmd_TokenizeString over arbitrary lines: the token table stays within its
// 80 entries, every token fits com_token, and the zone stays sound.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/zone.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        // The zone is all the tokenizer needs; 1 MiB of hunk holds it.
        static void *block = malloc(1 << 20);
        const char *argv[] = {"fuzz"};
        COM_InitArgv(1, argv);
        Memory_Init(block, 1 << 20);
        ready = true;
    }
    std::vector<char> line(data, data + size);
    line.push_back(0);
    Cmd_TokenizeString(line.data());
    FuzzCheck(Cmd_Argc() >= 0 && Cmd_Argc() <= 80, "token count out of range");
    for (int i = 0; i < Cmd_Argc(); i++) FuzzCheck(strlen(Cmd_Argv(i)) <= 1023, "token too long");
    const char *args = Cmd_Args();
    FuzzCheck(!args || (args >= line.data() && args < line.data() + line.size()), "args outside the line");
    FuzzCheck(Cmd_Argc() < 2 || args, "second token without args");
    Z_CheckHeap();
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    std::string many;
    for (int i = 0; i < 100; i++) many += "w ";
    return {
        "bind \"x\" \"+attack; wait\"",
        "echo a // comment",
        "alias a \"echo b\"\nsecond line",
        many,
        std::string("x\xA0y\xFF" "z", 6),
        "\"" + std::string(2000, 'q'),
        "   ",
        "",
    };
}
