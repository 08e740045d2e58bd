// The client in a real game: the program started on the sample game with
// "map start" signs on to its own server over the loopback, moves the player,
// and records a demo that plays back. No window is opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/sample_play.h"

namespace {

// With the console open "quit" quits at once instead of asking.
const char kQuit[] = "toggleconsole\nquit\n";

struct Game : testing::Test {
    ScratchDir scratch;
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();  // a client run stops without video
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("base")));
    }
    // Runs the program on the sample game with a script of console lines.
    EngineResult Run(const std::string &script) {
        EXPECT_TRUE(WriteFileText(scratch.sub("base/vk1/test.cfg"), script));
        EngineOptions options;
        options.timeout_seconds = 60;
        return RunEngine(scratch, {"-basedir", scratch.sub("base"), "+exec", "test.cfg"}, options);
    }
};

// "host_speeds" prints a line at the end of every frame, so a line between
// two replies shows that they came in different frames.
TEST_F(Game, SignonRunsStageByStageOnSuccessiveFrames) {
    EngineResult r = Run("developer 1\nhost_speeds 1\nmap start\n" + WaitLines(20) + kQuit);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("Serverinfo packet received.\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    for (int stage = 1; stage <= 4; stage++) {
        size_t next = r.out.find("CL_SignonReply: " + std::to_string(stage) + "\n", at);
        ASSERT_NE(next, std::string::npos) << "stage " << stage << "\n" << r.out;
        if (stage > 1) {
            size_t frame_end = r.out.find(" tot ", at);
            EXPECT_LT(frame_end, next) << "stage " << stage << " came in the frame of the one before";
        }
        at = next;
    }
}

TEST_F(Game, ShowNetTracesTheOpcodes) {
    EngineResult r = Run("cl_shownet 2\nmap start\n" + WaitLines(10) + kQuit);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *trace : {"------------------\n", ":svc_serverinfo\n", ":svc_signonnum\n", ":svc_time\n",
                              ":svc_clientdata\n", ":fast update\n", ":END OF MESSAGE\n"})
        EXPECT_NE(r.out.find(trace), std::string::npos) << trace << "\n" << r.out;
}

TEST_F(Game, ForwardMovesThePlayer) {
    EngineResult r = Run("map start\n" + WaitLines(20) + "edict 1\n+forward\n" + WaitLines(40) + "edict 1\n" + kQuit);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<PlayerDump> dumps = PlayerDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    float x0 = dumps[0].origin[0], y0 = dumps[0].origin[1], x1 = dumps[1].origin[0], y1 = dumps[1].origin[1];
    EXPECT_GT((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0), 16 * 16) << x0 << " " << y0 << " -> " << x1 << " " << y1;
}

TEST_F(Game, RecordedDemoPlaysBackAndTimes) {
    EngineResult rec = Run("record d1\nmap start\n" + WaitLines(30) + "stop\n" + kQuit);
    ASSERT_FALSE(rec.timed_out) << rec.out;
    EXPECT_EQ(rec.status, 0) << rec.err;
    EXPECT_NE(rec.out.find("recording to "), std::string::npos) << rec.out;
    EXPECT_NE(rec.out.find("Completed demo\n"), std::string::npos) << rec.out;

    std::vector<uint8_t> demo = ReadFileBytes(scratch.writable() + "/d1.dem");
    ASSERT_GT(demo.size(), 3u + 17u);
    EXPECT_EQ(std::string(demo.begin(), demo.begin() + 3), "-1\n");
    // The last block is the single disconnect byte.
    const uint8_t *last = demo.data() + demo.size() - 17;
    EXPECT_EQ(last[0] | last[1] << 8 | last[2] << 16 | last[3] << 24, 1);
    EXPECT_EQ(last[16], 2);
    // Count the blocks.
    int blocks = 0;
    for (size_t at = 3; at + 16 <= demo.size(); blocks++) {
        uint32_t length = uint32_t(demo[at] | demo[at + 1] << 8 | demo[at + 2] << 16 | uint32_t(demo[at + 3]) << 24);
        ASSERT_LE(length, 8000u);
        at += 16 + length;
        ASSERT_LE(at, demo.size());
    }

    EngineResult play = Run("developer 1\ntoggleconsole\nplaydemo d1\n" + WaitLines(120) + "quit\n");
    ASSERT_FALSE(play.timed_out) << play.out;
    EXPECT_EQ(play.status, 0) << play.err;
    size_t at = play.out.find("Serverinfo packet received.\n");
    ASSERT_NE(at, std::string::npos) << play.out;
    at = play.out.find("CL_SignonReply: 4\n", at);
    EXPECT_NE(at, std::string::npos) << play.out;
    EXPECT_NE(play.out.find("Server disconnected", at), std::string::npos) << play.out;

    EngineResult timed = Run("toggleconsole\ntimedemo d1\n" + WaitLines(blocks + 20) + "quit\n");
    ASSERT_FALSE(timed.timed_out) << timed.out;
    EXPECT_EQ(timed.status, 0) << timed.err;
    at = timed.out.find(" frames ");
    ASSERT_NE(at, std::string::npos) << timed.out;
    size_t line = timed.out.rfind('\n', at) + 1;
    int frames = atoi(timed.out.c_str() + line);
    // One frame reads the signon at once; every later one a single block.
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, blocks);
    EXPECT_NE(timed.out.find(" seconds ", at), std::string::npos);
    EXPECT_NE(timed.out.find(" fps\n", at), std::string::npos);
}

}  // namespace
