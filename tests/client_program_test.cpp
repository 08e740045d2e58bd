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

// A demo of the start level: signon, `updates` messages of one entity, and
// a last message that asks for "quit" and disconnects.
std::vector<uint8_t> StartLevelDemo(int updates) {
    ByteBuffer demo;
    const char header[] = "-1\n";
    demo.bytes(header, 3);

    Message info;
    MSG_WriteByte(&info.buf, svc_print);
    MSG_WriteString(&info.buf, "demo says hello\n");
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

}  // namespace
