// The client inside the real program: demos played and timed over the
// sample game's start level, with no window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "lib/bytes.h"
#include "server/protocol.h"
#include "support/display.h"
#include "support/engine_run.h"

namespace {

struct Message {
    std::vector<uint8_t> storage = std::vector<uint8_t>(8192);
    sizebuf_t buf{};
    Message() {
        buf.data = storage.data();
        buf.max_size = int(storage.size());
    }
};

void AddBlock(ByteBuffer &demo, const Message &m) {
    demo.i32(m.buf.cur_size);
    for (int i = 0; i < 3; i++) demo.f32(0);
    demo.bytes(m.buf.data, size_t(m.buf.cur_size));
}

// The start level's server info and the first three signon stages, after
// a greeting when one is given.
Message StartInfo(const char *greeting = nullptr) {
    Message info;
    if (greeting) {
        MSG_WriteByte(&info.buf, svc_print);
        MSG_WriteString(&info.buf, greeting);
    }
    MSG_WriteByte(&info.buf, svc_serverinfo);
    MSG_WriteLong(&info.buf, GAME_PROTOCOL_VERSION);
    MSG_WriteByte(&info.buf, 1);
    MSG_WriteByte(&info.buf, GAMETYPE_COOP);
    MSG_WriteString(&info.buf, "The Start");
    MSG_WriteString(&info.buf, "maps/start.bsp");
    MSG_WriteString(&info.buf, "");
    MSG_WriteString(&info.buf, "");
    MSG_WriteByte(&info.buf, svc_setview);
    MSG_WriteShort(&info.buf, 1);
    for (int stage = 1; stage <= 3; stage++) {
        MSG_WriteByte(&info.buf, svc_signonnum);
        MSG_WriteByte(&info.buf, stage);
    }
    return info;
}

// A demo of the start level: signon, `updates` messages of one entity, and
// a last message that asks for "quit" and disconnects.
std::vector<uint8_t> StartLevelDemo(int updates) {
    ByteBuffer demo;
    const char header[] = "-1\n";
    demo.bytes(header, 3);

    Message info = StartInfo("demo says hello\n");
    AddBlock(demo, info);

    for (int i = 0; i <= updates; i++) {
        Message m;
        MSG_WriteByte(&m.buf, svc_time);
        MSG_WriteFloat(&m.buf, 1 + i * 0.1f);
        MSG_WriteByte(&m.buf, EU_FAST_SIGNAL | EU_ORIGIN_X);
        MSG_WriteByte(&m.buf, 1);
        MSG_WriteCoord(&m.buf, 64 + float(i));
        AddBlock(demo, m);
    }

    Message last;
    MSG_WriteByte(&last.buf, svc_stufftext);
    MSG_WriteString(&last.buf, "quit\n");
    MSG_WriteByte(&last.buf, svc_disconnect);
    AddBlock(demo, last);
    return demo.data;
}

struct Program : testing::Test {
    ScratchDir scratch;
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();  // a client run stops without video
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("base")));
        ASSERT_TRUE(WriteFileBytes(scratch.sub("base/vk1/t1.dem"), StartLevelDemo(30)));
    }
    EngineResult Run(const std::vector<std::string> &words) {
        // With the console open "quit" quits at once instead of asking.
        std::vector<std::string> args = {"-basedir", scratch.sub("base"), "+toggleconsole"};
        args.insert(args.end(), words.begin(), words.end());
        EngineOptions options;
        options.timeout_seconds = 30;
        return RunEngine(scratch, args, options);
    }
};

TEST_F(Program, TimeDemoCountsTheFramesOfTheDemo) {
    EngineResult r = Run({"+timedemo", "t1"});
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Playing demo from t1.dem.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("demo says hello\n"), std::string::npos);
    EXPECT_NE(r.out.find("\x02The Start\n"), std::string::npos);
    // The frame that started it reads the signon, the first update and one
    // more; every later frame one message, the last in the 30th: 29 counted.
    EXPECT_NE(r.out.find("29 frames "), std::string::npos) << r.out;
}

TEST_F(Program, PlaydemoWithDeveloperShowsTheSignon) {
    EngineResult r = Run({"+developer", "1", "+playdemo", "t1"});
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    size_t info = r.out.find("Serverinfo packet received.\n");
    ASSERT_NE(info, std::string::npos) << r.out;
    size_t last = info;
    for (int stage = 1; stage <= 4; stage++) {
        size_t at = r.out.find("CL_SignonReply: " + std::to_string(stage) + "\n", last);
        ASSERT_NE(at, std::string::npos) << stage << "\n" << r.out;
        last = at;
    }
    EXPECT_NE(r.out.find("Server disconnected", last), std::string::npos);
}

TEST_F(Program, MissingDemoIsReported) {
    EngineResult r = Run({"+playdemo", "nothere", "+quit"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ERROR: couldn't open.\n"), std::string::npos) << r.out;
}

// ------------------------------------------------- bad data ends the game

// An update of the player at a server time, with more commands behind it.
Message Update(float time, void (*more)(sizebuf_t *) = nullptr) {
    Message m;
    MSG_WriteByte(&m.buf, svc_time);
    MSG_WriteFloat(&m.buf, time);
    MSG_WriteByte(&m.buf, EU_FAST_SIGNAL);
    MSG_WriteByte(&m.buf, 1);
    if (more) more(&m.buf);
    return m;
}

// A demo of the start level whose second update carries `bad`.
std::vector<uint8_t> DemoWith(void (*bad)(sizebuf_t *)) {
    ByteBuffer demo;
    demo.bytes("-1\n", 3);
    AddBlock(demo, StartInfo());
    AddBlock(demo, Update(1.0f));
    AddBlock(demo, Update(1.1f, bad));
    Message last;
    MSG_WriteByte(&last.buf, svc_disconnect);
    AddBlock(demo, last);
    return demo.data;
}

// A demo whose second block claims `length` bytes.
std::vector<uint8_t> DemoWithLength(int32_t length) {
    ByteBuffer demo;
    demo.bytes("-1\n", 3);
    AddBlock(demo, StartInfo());
    demo.i32(length);
    for (int i = 0; i < 3; i++) demo.f32(0);
    demo.bytes(std::vector<uint8_t>(16, svc_nop));
    return demo.data;
}

struct BadData {
    const char *name;
    std::vector<uint8_t> demo;        // played first, when not empty
    std::string words;                // lines run once the new level is up
    const char *printed;              // what the run must print
};

void PrintTo(const BadData &c, std::ostream *os) { *os << c.name; }

std::vector<BadData> BadDataCases() {
    const std::string long_text(400, 'w');
    return {
        {"stat", DemoWith([](sizebuf_t *m) { MSG_WriteByte(m, svc_updatestat), MSG_WriteByte(m, 32), MSG_WriteLong(m, 1); }),
         {}, "Host_Error: svc_updatestat: 32 is invalid\n"},
        {"lightstyle",
         DemoWith([](sizebuf_t *m) { MSG_WriteByte(m, svc_lightstyle), MSG_WriteByte(m, 64), MSG_WriteString(m, "a"); }),
         {}, "Host_Error: svc_lightstyle > MAX_LIGHTSTYLES\n"},
        {"colourmap",
         DemoWith([](sizebuf_t *m) {
             MSG_WriteByte(m, EU_FAST_SIGNAL | EU_MORE_BITS), MSG_WriteByte(m, EU_COLORMAP >> 8);
             MSG_WriteByte(m, 1), MSG_WriteByte(m, 2);
         }),
         {}, "Host_Error: i >= cl.maxclients\n"},
        {"tent_type", DemoWith([](sizebuf_t *m) { MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 14); }), {},
         "Host_Error: CL_ParseTEnt: bad type\n"},
        // The sample game has no beam models.
        {"beam_model",
         DemoWith([](sizebuf_t *m) {
             MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, TENT_LIGHTNING1), MSG_WriteShort(m, 1);
             for (int i = 0; i < 6; i++) MSG_WriteCoord(m, float(i));
         }),
         {}, "Host_Error: Mod_NumForName: progs/bolt.mdl not found\n"},
        {"demo_length_8001", DemoWithLength(8001), {}, "Host_Error: Demo message > MAX_MSGLEN\n"},
        {"demo_length_negative", DemoWithLength(-1), {}, "Host_Error: Demo message > MAX_MSGLEN\n"},
        // The demo plays on past the time, to its disconnect.
        {"absurd_time", DemoWith([](sizebuf_t *m) { MSG_WriteByte(m, svc_time), MSG_WriteFloat(m, 3e38f); }), {},
         "Host_EndGame: Server disconnected\n"},
        {"three_long_says", {}, "say " + long_text + "\nsay " + long_text + "\nsay " + long_text + "\n",
         "Cmd_ForwardToServer: \"say\" does not fit, dropped\n"},
    };
}

class ProgramBadData : public testing::TestWithParam<BadData> {};

// In client mode bad data ends the game, not the program: the next level
// starts and signs on, and the program quits normally.
TEST_P(ProgramBadData, EndsTheGameAndTheNextLevelRuns) {
    const BadData &c = GetParam();
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("base")));
    // A script, since the command line holds at most 50 words.
    std::string script = "toggleconsole\ndeveloper 1\n";
    auto waits = [&](int n) {
        for (int i = 0; i < n; i++) script += "wait\n";
    };
    if (!c.demo.empty()) {
        ASSERT_TRUE(WriteFileBytes(scratch.sub("base/vk1/bad.dem"), c.demo));
        script += "playdemo bad\n";
        waits(40);
    }
    script += "map start\n";
    waits(20);
    script += c.words;
    waits(5);
    // The level took the keys from the console; "quit" quits at once only there.
    script += "toggleconsole\nquit\n";
    ASSERT_TRUE(WriteFileBytes(scratch.sub("base/vk1/bad.cfg"), std::vector<uint8_t>(script.begin(), script.end())));
    std::vector<std::string> args = {"-basedir", scratch.sub("base"), "+exec", "bad.cfg"};
    EngineOptions options;
    options.timeout_seconds = 60;
    EngineResult r = RunEngine(scratch, args, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find(c.printed);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The level after it signs on completely.
    size_t spawned = r.out.find("CL_SignonReply: 4\n", c.demo.empty() ? 0 : at);
    EXPECT_NE(spawned, std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Client, ProgramBadData, testing::ValuesIn(BadDataCases()),
                         [](const testing::TestParamInfo<BadData> &info) { return std::string(info.param.name); });

}  // namespace
