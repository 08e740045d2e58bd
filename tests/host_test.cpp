// Host start-up, frame timing and shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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
#include "support/core_start.h"
#include "support/display.h"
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

// A tick of zero or less, or one that is not finite, would stop the server's
// clock or its frames; a positive one below the frame floor ran frames once
// its skipped offers had added up. The loop paces all of them at the floor.
TEST_F(FrameTiming, DedicatedTickBelowTheFloorOrNotFiniteIsPacedAtTheFloor) {
    const double floor = double(1.0f / 72.0f);
    for (float tick : {0.0f, -1.0f, 0.001f, NAN, INFINITY}) {
        SCOPED_TRACE(tick);
        SetUp();
        cls.conn_state = CONN_DEDICATED;
        sys_ticrate.value = tick;
        double old = 100.0;
        EXPECT_LT(Host_PaceMainLoop(100.0 + floor / 2, &old), 0);  // sleep 1 ms
        double length = Host_PaceMainLoop(100.0 + floor, &old);
        EXPECT_DOUBLE_EQ(length, floor);
        // The frame offered really runs, and the next one does too.
        EXPECT_EQ(Host_FilterTime(float(length)), 1);
        EXPECT_DOUBLE_EQ(Host_PaceMainLoop(old + floor, &old), floor);
        EXPECT_EQ(Host_FilterTime(float(floor)), 1);
    }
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

// The README's example of a dedicated host on the sample game: the start-up
// scripts, written for a host with a window too, run without a complaint,
// and the level's entities are listed.
TEST_F(DedicatedRun, TheReadmeExampleListsTheLevelsEntitiesWithoutAComplaint) {
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-dedicated", "+developer", "1", "+map",
                                         "start", "+edicts", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Server spawned.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nEDICT 0:\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unknown command"), std::string::npos) << r.out;
}

// A game with a window saves its bindings and variables when it quits; the
// same example afterwards still runs without a complaint, and the next game
// with a window gets the saved settings back.
TEST_F(DedicatedRun, TheReadmeExampleRunsCleanAfterAGameWithAWindowSavedItsSettings) {
    SKIP_WITHOUT_DISPLAY();
    EngineResult windowed = RunEngine(scratch, {"-basedir", scratch.sub("game"), "+bind", "k", "centerview",
                                                "+crosshair", "1", "+toggleconsole", "+quit"});
    ASSERT_EQ(windowed.status, 0) << windowed.err;
    std::string saved = ReadText(scratch.writable() + "/autoexec.cfg");
    ASSERT_NE(saved.find("bind \"k\" \"centerview\"\n"), std::string::npos) << saved;

    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-dedicated", "+developer", "1", "+map",
                                         "start", "+edicts", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nEDICT 0:\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unknown command"), std::string::npos) << r.out;

    EngineResult again = RunEngine(scratch, {"-basedir", scratch.sub("game"), "+crosshair", "+bind", "k",
                                             "+toggleconsole", "+quit"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("\"crosshair\" is \"1\"\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("\"k\" = \"centerview\"\n"), std::string::npos) << again.out;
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

// A server told to tick at zero or less still runs its next frame, so a
// "quit" queued behind a "wait" is reached.
TEST_F(DedicatedRun, TickRateOfZeroOrLessStillReachesTheNextFrame) {
    for (const char *tick : {"0", "-1"}) {
        EngineOptions options;
        options.timeout_seconds = 20;
        EngineResult r = RunEngine(scratch, {"-dedicated", "-basedir", scratch.sub("game"), "+sys_ticrate", tick,
                                             "+wait", "+echo", "next frame", "+quit"},
                                   options);
        ASSERT_FALSE(r.timed_out) << tick;
        EXPECT_EQ(r.status, 0) << tick << r.err;
        EXPECT_NE(r.out.find("next frame"), std::string::npos) << tick << r.out;
    }
}

// "-log" moves both streams into the preference directory; when either file
// cannot be created, neither stream moves and standard error says why.
TEST_F(DedicatedRun, LogRedirectsBothStreamsOrNeither) {
    const std::string pref = scratch.sub("xdg/Welkavar/Korva");
    for (const char *blocked : {"", "stdout.txt", "stderr.txt"}) {
        SCOPED_TRACE(blocked);
        RemoveTree(scratch.sub("xdg"));
        // A directory where the file should go cannot be opened for writing.
        std::filesystem::create_directories(*blocked ? pref + "/" + blocked : pref);
        EngineResult r = Run({"-log", "+quit"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> logged = ReadFileBytes(pref + "/stdout.txt");
        std::string log(logged.begin(), logged.end());
        if (!*blocked) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_NE(log.find("========Korva Initialized=========\n"), std::string::npos) << log;
        } else {
            EXPECT_NE(r.out.find("========Korva Initialized=========\n"), std::string::npos) << r.out;
            EXPECT_EQ(log.find("Korva Initialized"), std::string::npos) << log;
            EXPECT_NE(r.err.find("Sys_RedirectStdio: couldn't open " + pref + "//" + blocked + ": Is a directory\n"),
                      std::string::npos)
                << r.err;
        }
    }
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

// A player has nothing to look at without video: a start that fails at any
// step ends either program with the step's name, after the wrapper's own
// diagnostic on standard output; started with no display variable, the
// EGL step says that no display was found. None needs a display.
TEST(ClientStartup, AFailedVideoStartIsFatalAndSaysWhatFailed) {
    struct Case {
        const char *driver;
        std::vector<std::string> args;
        bool display;  // DISPLAY names one (that does not exist); else no display variable is set
        const char *diagnostic, *error;
    };
    const Case cases[] = {
        {"nonexistent", {}, true, "Unable to initialize SDL: ", "Error: VID_Init: couldn't initialize SDL\n"},
        {"dummy", {"-winsize", "20000", "20000"}, true, "Unable to create the window: ",
         "Error: VID_Init: couldn't create the window\n"},
        // The dummy driver has no native window for an EGL surface.
        {"dummy", {}, true, "EGL error: ", "Error: VID_Init: couldn't create the EGL context\n"},
        {"dummy", {}, false, "EGL error: ", "Error: VID_Init: couldn't create the EGL context (no display found: "},
    };
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    for (const char *program : {KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(program) + ": " + c.error);
            std::vector<std::string> args = {"-basedir", scratch.sub("game")};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.insert(args.end(), {"+toggleconsole", "+quit"});
            EngineOptions options;
            options.program = program;
            options.env = {{"SDL_VIDEODRIVER", c.driver}};
            if (c.display) options.env.push_back({"DISPLAY", ":4711"});
            else options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
            EngineResult r = RunEngine(scratch, args, options);
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find(c.diagnostic), std::string::npos) << r.out;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("Korva Initialized"), std::string::npos) << r.out;
        }
}

TEST(ClientStartup, ConsoleQuitEndsAClientRun) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "+toggleconsole", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("========Korva Initialized=========\n"), std::string::npos) << r.out;
}

// What the sample's start-up does for a dedicated host leaves a host with a
// window its screen size to set.
TEST(ClientStartup, TheScreenSizeIsAVariableAfterTheSampleStartUp) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "+viewsize", "50", "+viewsize",
                                         "+toggleconsole", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"viewsize\" is \"50\"\n"), std::string::npos) << r.out;
}

}  // namespace
