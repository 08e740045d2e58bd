// Files too big for the engine's memory, read once the host is up: each ends
// the game with the loader's message, gives back the file it opened, and the
// next level starts as usual.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "client/client.h"
#include "core/host.h"
#include "core/sys.h"
#include "server/server.h"
#include "support/sv_env.h"

namespace {

// More than the whole 16 MiB block, as loose files of the game directory.
void WriteHugeFile(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 20, '/');
    for (int i = 0; i < 17; i++) out << chunk;
}

TEST(MemoryRefusals, AFileTooBigForTheMemoryEndsOnlyTheGameAndIsClosed) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    SvEnv_Init(scratch, game);
    WriteHugeFile(scratch.game() + "/huge.cfg");
    WriteHugeFile(scratch.game() + "/maps/huge.bsp");
    struct Case {
        const char *command, *message;
    } cases[] = {
        {"exec huge.cfg\n", "Host_Error: COM_LoadFile: not enough space for huge.cfg\n"},
        {"map huge\n", "Host_Error: COM_LoadFile: not enough space for maps/huge.bsp\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        // More refusals than the system layer has handles: none may be kept.
        for (int i = 0; i < SYS_MAX_HANDLES + 4; i++) {
            std::string out = SvEnv_Command(c.command);
            ASSERT_NE(out.find(c.message), std::string::npos) << i << "\n" << out;
        }
        EXPECT_FALSE(sv.active);
        std::string out = SvEnv_Command("map start\n");
        EXPECT_EQ(out.find("Host_Error"), std::string::npos) << out;
        EXPECT_TRUE(sv.active);
    }
}

}  // namespace
