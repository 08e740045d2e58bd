// Host start-up, frame timing and shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "net/net.h"
#include "net/net_vcr.h"
#include "server/server.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "lib/wad.h"
#include "lib/sample_game.h"
#include "support/core_env.h"
#include "support/engine_run.h"

namespace {

// The timing rules read the variables' values directly, so tests can set them
// without registering anything.
struct FrameTiming : testing::Test {
    void SetUp() override {
        realtime = last_frame_realtime = 0;
        host_frametime = host_unclamped_frametime = 0;
        host_framerate.value = 0;
        sys_ticrate.value = 0.05f;
        cls.timedemo = 0;
        cls.conn_state = CONN_DISCONNECTED;
        vcrFile = -1;
        net_recording = 0;
    }
};

TEST_F(FrameTiming, OffersCloserThanTheFloorAreSkippedButTheirTimeCounts) {
    ASSERT_EQ(Host_FilterTime(0.1f), 1);
    EXPECT_EQ(Host_FilterTime(0.005f), 0);
    EXPECT_NEAR(realtime, 0.105, 1e-6);
    // The skipped 5 ms belongs to the next frame.
    ASSERT_EQ(Host_FilterTime(0.010f), 1);
    EXPECT_NEAR(host_frametime, 0.015, 1e-6);
}

TEST_F(FrameTiming, FrameLengthIsClampedAfterAStall) {
    ASSERT_EQ(Host_FilterTime(0.5f), 1);
    EXPECT_NEAR(host_frametime, 0.1, 1e-6);
    EXPECT_NEAR(host_unclamped_frametime, 0.5, 1e-6);
}

TEST_F(FrameTiming, TheFloorOfOneSeventySecondIsTheSinglePrecisionConstant) {
    // 1/72 in single precision is a hair above the double 1/72.
    EXPECT_EQ(Host_FilterTime(float(1.0 / 72.0) * 0.999f), 0);
    realtime = last_frame_realtime = 0;
    EXPECT_EQ(Host_FilterTime(0.014f), 1);
}

TEST_F(FrameTiming, FramerateOverridesEveryFrameLength) {
    host_framerate.value = 0.01f;
    for (float offered : {0.02f, 0.5f, 0.05f}) {
        ASSERT_EQ(Host_FilterTime(offered), 1);
        EXPECT_NEAR(host_frametime, 0.01, 1e-6);
    }
    // Frames still start at most 72 times a second.
    EXPECT_EQ(Host_FilterTime(0.001f), 0);
}

TEST_F(FrameTiming, TimeDemoRunsOnEveryOfferWithTheLowerClamp) {
    cls.timedemo = 1;
    ASSERT_EQ(Host_FilterTime(0.0001f), 1);
    EXPECT_NEAR(host_frametime, 0.001, 1e-6);
    EXPECT_NEAR(host_unclamped_frametime, 0.0001, 1e-6);
}

TEST_F(FrameTiming, ClientLoopOffersEveryIterationAndKeepsNoBacklog) {
    double old = 10.0;
    EXPECT_NEAR(Host_PaceMainLoop(10.003, &old), 0.003, 1e-9);
    EXPECT_DOUBLE_EQ(old, 10.003);
    EXPECT_NEAR(Host_PaceMainLoop(12.0, &old), 1.997, 1e-9);
    EXPECT_DOUBLE_EQ(old, 12.0);
}

TEST_F(FrameTiming, DedicatedLoopSleepsUntilATickThenCatchesUpAfterAStall) {
    cls.conn_state = CONN_DEDICATED;
    double tick = sys_ticrate.value;
    double old = 100.0;
    EXPECT_LT(Host_PaceMainLoop(100.03, &old), 0);  // sleep 1 ms
    EXPECT_DOUBLE_EQ(Host_PaceMainLoop(100.0 + tick, &old), tick);

    // One second of stall: twenty frames of exactly one tick back to back.
    double now = old + 1.0 + 0.001;
    int frames = 0;
    double length;
    while ((length = Host_PaceMainLoop(now, &old)) >= 0) {
        EXPECT_DOUBLE_EQ(length, tick);
        frames++;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 20);
}

TEST_F(FrameTiming, DedicatedPlaybackNeverSleeps) {
    cls.conn_state = CONN_DEDICATED;
    vcrFile = 3;
    double old = 5.0;
    EXPECT_DOUBLE_EQ(Host_PaceMainLoop(5.001, &old), double(sys_ticrate.value));
    net_recording = 1;  // recording paces like a normal run
    EXPECT_LT(Host_PaceMainLoop(old + 0.001, &old), 0);
}

TEST(HostShutdown, SecondShutdownSaysRecursiveShutdown) {
    Host_Shutdown();
    testing::internal::CaptureStdout();
    Host_Shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "recursive shutdown\n");
}

// Client slots and deathmatch as the command line decides them; each case
// runs in a process of its own because the argument table is set once.
struct MaxClientsCase {
    std::vector<std::string> args;
    int maxclients, allocated, deathmatch;
    conn_state_t state;
};

struct HostMaxClients : testing::TestWithParam<MaxClientsCase> {};

TEST_P(HostMaxClients, CommandLineDecidesSlotsAndDeathmatch) {
    const MaxClientsCase &c = GetParam();
    CoreEnv_Init(c.args);
    Cvar_RegisterVariable(&deathmatch);
    Host_FindMaxClients();
    EXPECT_EQ(svs.maxclients, c.maxclients);
    EXPECT_EQ(svs.maxclientslimit, c.allocated);
    EXPECT_EQ(cls.conn_state, c.state);
    EXPECT_EQ(deathmatch.value, float(c.deathmatch));
    ASSERT_NE(svs.clients, nullptr);
    for (int i = 0; i < svs.maxclientslimit; i++) EXPECT_EQ(svs.clients[i].active, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HostMaxClients,
                         testing::Values(MaxClientsCase{{"-dedicated"}, 8, 8, 1, CONN_DEDICATED},
                                         MaxClientsCase{{"-dedicated", "1"}, 1, 4, 0, CONN_DEDICATED},
                                         MaxClientsCase{{"-dedicated", "12"}, 12, 12, 1, CONN_DEDICATED},
                                         MaxClientsCase{{"-listen", "40"}, 16, 16, 1, CONN_DISCONNECTED},
                                         MaxClientsCase{{"-listen", "0"}, 8, 8, 1, CONN_DISCONNECTED},
                                         MaxClientsCase{{"-listen", "two"}, 8, 8, 1, CONN_DISCONNECTED},
                                         MaxClientsCase{{"-listen"}, 8, 8, 1, CONN_DISCONNECTED},
                                         MaxClientsCase{{}, 1, 4, 0, CONN_DISCONNECTED}));

TEST(HostStartup, TooLittleMemoryIsFatal) {
    static std::vector<char> memory(HOST_MEMORY_SIZE);
    const char *argv[] = {"engine", "-dedicated"};
    COM_InitArgv(2, argv);
    host_parms_t parms = {};
    parms.base_dir = ".";
    parms.argc = com_argc;
    parms.argv = com_argv;
    parms.mem_base = memory.data();
    parms.mem_size = 0x500000;
    EXPECT_EXIT(Host_Init(&parms), testing::ExitedWithCode(1),
                "Error: Only  5\\.0 megs of memory available, can't execute game");
}

// The real program, dedicated, on the generated sample game.
struct DedicatedRun : testing::Test {
    ScratchDir scratch;
    void SetUp() override { ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game"))); }
    EngineResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-dedicated", "-basedir", scratch.sub("game")});
        return RunEngine(scratch, args);
    }
};

TEST_F(DedicatedRun, StartsPrintsTheHeapAndQuits) {
    EngineResult r = Run({"+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n16.0 megabyte heap\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("========Korva Initialized=========\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exe: "), std::string::npos);
}

// With no level on the command line the host starts "start" by itself
// (and says nothing about demos); it keeps running it until stopped.
TEST_F(DedicatedRun, WithoutALevelToStartItStartsTheFirst) {
    EngineOptions options;
    options.timeout_seconds = 5;
    EngineResult r = RunEngine(scratch, {"-dedicated", "-basedir", scratch.sub("game"), "-condebug", "+developer", "1"},
                               options);
    EXPECT_TRUE(r.timed_out) << r.out;
    std::vector<uint8_t> bytes = ReadFileBytes(scratch.writable() + "/console.log");
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("SpawnServer: start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Server spawned.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("demo"), std::string::npos) << log;
}

TEST_F(DedicatedRun, MinMemoryUsesTheMinimum) {
    EngineResult r = Run({"-minmemory", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n 5.3 megabyte heap\n"), std::string::npos) << r.out;
}

TEST_F(DedicatedRun, DedicatedWithListenIsRefused) {
    EngineResult r = Run({"-listen", "+quit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: Only one of -dedicated or -listen can be specified\n"), std::string::npos) << r.err;
}

// Client start-up loads the palette and colour map; video reads them whole.
TEST(ClientStartup, ShortPaletteOrColourMapIsRefused) {
    for (const char *shortened : {"gfx/palette.lmp", "gfx/colormap.lmp"}) {
        ScratchDir scratch;
        PackWriter pak;
        pak.add_text("korva.rc", "toggleconsole\nquit\n");
        pak.add("gfx.wad", WadWriter().build());
        std::vector<uint8_t> palette = SamplePalette(), colormap = SampleColormap();
        if (std::string(shortened) == "gfx/palette.lmp") palette.resize(767);
        else colormap.resize(64 * 256 - 1);
        pak.add("gfx/palette.lmp", palette);
        pak.add("gfx/colormap.lmp", colormap);
        ASSERT_TRUE(pak.write(scratch.sub("game/vk1/pak0.pak")));
        EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")});
        EXPECT_EQ(r.status, 1) << shortened;
        EXPECT_NE(r.err.find(std::string("Error: Couldn't load ") + shortened), std::string::npos) << r.err;
    }
}

TEST(ClientStartup, ConsoleQuitEndsAClientRun) {
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "+toggleconsole", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("========Korva Initialized=========\n"), std::string::npos) << r.out;
}

}  // namespace
