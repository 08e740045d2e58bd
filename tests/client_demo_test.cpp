// Demo recording and playback, through the loopback connection and files in
// a scratch game tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "support/client_env.h"
#include "support/core_start.h"

namespace {

// Executes one command line directly, without the command buffer, and returns what it printed. The
// flush pushes out text still held by stdio before the capture is read.
std::string Exec(const std::string &text, cmd_source_t source = SRC_LOCAL) {
    testing::internal::CaptureStdout();
    Cmd_ExecuteString(text.c_str(), source);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// One block: length, three angles, the message.
void AddBlock(ByteBuffer &w, const std::string &message, float pitch = 0, float yaw = 0, float roll = 0) {
    // The length counts the message only, not the twelve bytes of angles that follow it.
    w.i32(int32_t(message.size()));
    w.f32(pitch);
    w.f32(yaw);
    w.f32(roll);
    w.bytes(message.data(), message.size());
}

// The explicit size keeps zero bytes, which messages contain as string ends and numbers.
std::string Bytes(const ServerMessage &m) { return std::string(reinterpret_cast<const char *>(m.buf.data), size_t(m.size())); }

std::string Block(const std::string &message, float pitch = 0, float yaw = 0, float roll = 0) {
    ByteBuffer w;
    AddBlock(w, message, pitch, yaw, roll);
    return std::string(w.data.begin(), w.data.end());
}

struct Demos : testing::Test {
    CoreScratch scratch;
    void SetUp() override {
        scratch.StartFileSystem();
        ClientEnv_Init();
        // -1 means no demo loop is running, so the end of a playback does not go on to another
        // demo.
        cls.demo_loop_index = -1;
    }
    // Recordings land in the writable game directory, while WriteDemo puts its input into the
    // scratch game directory for playdemo to find.
    std::string DemoPath(const std::string &name) { return std::string(com_writableGamedir) + "/" + name; }
    void WriteDemo(const std::string &name, const std::string &bytes) {
        WriteFileBytes(scratch.game() + "/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
};

// ---------------------------------------------------------------- recording

TEST_F(Demos, RecordRefusals) {
    EXPECT_EQ(Exec("record"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Exec("record a b c d"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Exec("record ../escape"), "Relative pathnames are not allowed.\n");
    EXPECT_EQ(Exec("record " + std::string(600, 'n')), "Demo name too long.\n");
    EXPECT_EQ(Exec("stop"), "Not recording a demo.\n");
    // Only the state is set, with no real connection behind it. It is put back below because the
    // remaining commands, and the end of the test, expect a disconnected client.
    cls.conn_state = CONN_CONNECTED;
    EXPECT_EQ(Exec("record d1"), "Can not record - already connected to server\nClient demo recording must be started "
                                 "before connecting\n");
    cls.conn_state = CONN_DISCONNECTED;
    // From a client, none of the demo commands does anything.
    for (const char *c : {"record d1", "stop", "playdemo d1", "timedemo d1"}) EXPECT_EQ(Exec(c, SRC_CLIENT), "") << c;
    EXPECT_EQ(cls.demo_recording, 0);
}

TEST_F(Demos, RecordsWhatTheServerSendsAndEndsWithDisconnect) {
    EXPECT_EQ(Exec("record d1"), "recording to " + DemoPath("d1.dem") + ".\n");
    EXPECT_EQ(cls.demo_recording, 1);
    // The first line of a demo is the forced CD track; -1 is written when the command names none.
    EXPECT_EQ(ReadText(DemoPath("d1.dem")), "-1\n");

    // Connecting has to follow the record command, which refuses once the client is connected.
    CL_EstablishConnection("local");
    ksocket_t *server = NET_AcceptNewConnection();
    ServerMessage first, nop, second;
    first.Byte(svc_print).String("one");
    nop.Byte(svc_nop);
    second.Byte(svc_print).String("two").Byte(svc_nop);
    NET_SendMessage(server, &first.buf);
    NET_SendUnreliableMessage(server, &nop.buf);
    NET_SendUnreliableMessage(server, &second.buf);

    cl.view_angles[1] = 90;
    // CL_GetMessage returns 1 for a reliable message, 2 for an unreliable one and 0 when nothing
    // is waiting.
    EXPECT_EQ(CL_GetMessage(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CL_GetMessage(), 2);  // the lone nop is skipped
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<-- server to client keepalive\n");
    EXPECT_EQ(CL_GetMessage(), 0);

    EXPECT_EQ(Exec("stop"), "Completed demo\n");
    EXPECT_EQ(cls.demo_recording, 0);
    // Each block carries the view angles at the time of reading, hence the yaw of 90. The lone nop
    // leaves no block, and stop appends a final block holding just the disconnect message, byte 2.
    EXPECT_EQ(ReadText(DemoPath("d1.dem")),
              "-1\n" + Block(Bytes(first), 0, 90) + Block(Bytes(second), 0, 90) + Block("\x02", 0, 90));
}

TEST_F(Demos, DisconnectingWhileRecordingFinishesTheFileFirst) {
    // The track is the third argument, so a map name has to stand before it.
    Exec("record d2 x 5");
    EXPECT_EQ(cls.forced_cd_track, 5);
    EXPECT_EQ(ReadText(DemoPath("d2.dem")), "5\n");
    CL_EstablishConnection("local");
    ksocket_t *server = NET_AcceptNewConnection();
    testing::internal::CaptureStdout();
    CL_Disconnect();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Completed demo\n");
    EXPECT_EQ(ReadText(DemoPath("d2.dem")), "5\n" + Block("\x02"));
    // The server still gets the client's own disconnect, as an unreliable message, after the file
    // has been closed with its disconnect block.
    ASSERT_EQ(NET_GetMessage(server), 2);
    EXPECT_EQ(net_message.cur_size, 1);
    EXPECT_EQ(net_message.data[0], clc_disconnect);
}

// ----------------------------------------------------------------- playback

TEST_F(Demos, PlaybackReadsBlocksAndTheForcedTrack) {
    ServerMessage print;
    print.Byte(svc_print).String("played\n");
    // A track of -12 checks that the header's sign and both digits are read. The two blocks differ
    // only in their angles, which tells below which one was kept where.
    WriteDemo("p1.dem", "-12\n" + Block(Bytes(print), 10, 20, 30) + Block(Bytes(print), 11, 21, 31));

    EXPECT_EQ(Exec("playdemo p1").find("Playing demo from p1.dem.\n"), 0u);
    EXPECT_EQ(cls.demo_playing, 1);
    EXPECT_EQ(cls.conn_state, CONN_CONNECTED);
    EXPECT_EQ(cls.forced_cd_track, -12);

    EXPECT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(net_message.data), size_t(net_message.cur_size)), Bytes(print));
    EXPECT_EQ(CL_GetMessage(), 1);
    // Index 0 holds the angles of the newest block and index 1 those of the one before: 31 is the
    // second block's roll, 10 the first block's pitch.
    EXPECT_FLOAT_EQ(cl.demo_view_angles[0][2], 31);
    EXPECT_FLOAT_EQ(cl.demo_view_angles[1][0], 10);
    // The end of the file ends playback.
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(cls.demo_playing, 0);
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
}

TEST_F(Demos, MissingDemoStopsTheLoop) {
    // Any index other than -1 would do for a loop in progress. A demo that cannot be opened must
    // reset it, or the loop would carry on.
    cls.demo_loop_index = 3;
    EXPECT_EQ(Exec("playdemo nothere"), "Playing demo from nothere.dem.\nFindFile: can't find nothere.dem\n"
                                        "ERROR: couldn't open.\n");
    EXPECT_EQ(cls.demo_loop_index, -1);
    EXPECT_EQ(cls.demo_playing, 0);
    EXPECT_EQ(Exec("playdemo"), "play <demoname> : plays a demo\n");
    EXPECT_EQ(Exec("timedemo"), "timedemo <demoname> : gets demo speeds\n");
}

struct BadDemo {
    const char *name;
    std::string bytes;
    bool ends_game;  // else playback just stops
};

// GoogleTest finds this by overload and prints the case's name instead of dumping the bytes of the
// struct.
void PrintTo(const BadDemo &d, std::ostream *os) { *os << d.name; }

// Builds a block whose stated length need not match the data, which AddBlock cannot do.
std::string Raw(int32_t length, const std::string &rest) {
    ByteBuffer w;
    w.i32(length);
    w.f32(0);
    w.f32(0);
    w.f32(0);
    return std::string(w.data.begin(), w.data.end()) + rest;
}

// Lengths outside 0 to 8000 end the game, while a file that merely runs out stops playback
// quietly. The 8001 case supplies all its bytes, so it is the length that is refused and not a
// short read. HeaderCut gives its size explicitly because the literal holds zero bytes. The last
// case has a track number too big for an int and no newline, so reading the header must stop at
// the end of the file.
const BadDemo bad_demos[] = {
    {"NegativeLength", "-1\n" + Raw(-1, "x"), true},
    {"MostNegativeLength", "-1\n" + Raw(INT32_MIN, "x"), true},
    {"LengthAbove8000", "-1\n" + Raw(8001, std::string(8001, '\x01')), true},
    {"BlockCut", "-1\n" + Raw(10, "\x01\x01\x01"), false},
    {"HeaderCut", "-1\n" + std::string("\x05\x00\x00", 3), false},
    {"Empty", "", false},
    {"HeaderWithoutNewline", "99999999999999999999", false},
};

class MalformedDemo : public testing::TestWithParam<BadDemo> {};

TEST_P(MalformedDemo, EndsInItsError) {
    CoreScratch scratch;
    const BadDemo &d = GetParam();
    WriteFileBytes(scratch.game() + "/bad.dem", std::vector<uint8_t>(d.bytes.begin(), d.bytes.end()));
    scratch.StartFileSystem();
    ClientEnv_Init();
    Exec("playdemo bad");
    // Playback starts even for an empty file, because playdemo reads no further than the track
    // line; a bad block shows up at the first CL_GetMessage.
    ASSERT_EQ(cls.demo_playing, 1);
    if (d.ends_game) {
        bool ended = false;
        // Host_Error does not return to its caller, so the call runs inside ClientEnv_Catch, which
        // reports through ended that the game was ended.
        std::string printed = ClientEnv_Catch([] { CL_GetMessage(); }, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("Host_Error: Demo message > MAX_MSGLEN\n"), std::string::npos) << printed;
        EXPECT_EQ(cls.demo_file, nullptr);
    } else {
        EXPECT_EQ(CL_GetMessage(), 0);
    }
    EXPECT_EQ(cls.demo_playing, 0);
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Client, MalformedDemo, testing::ValuesIn(bad_demos),
                         [](const testing::TestParamInfo<BadDemo> &info) { return std::string(info.param.name); });

// A demo inside a pack is a window of the archive: playback ends at the
// entry's end instead of reading the next file as blocks.
TEST(DemoInPack, PlaysAndStopsAtTheEntryEnd) {
    CoreScratch scratch;
    ServerMessage print;
    print.Byte(svc_print).String("packed");
    std::string demo = "0\n" + Block(Bytes(print));
    // The next entry is itself a valid block. If playback ran past the end of inpack.dem, the
    // second CL_GetMessage would return this message instead of 0.
    std::string after = Block(Bytes(print));
    PackWriter pak;
    pak.add("inpack.dem", std::vector<uint8_t>(demo.begin(), demo.end()));
    pak.add("after.dem", std::vector<uint8_t>(after.begin(), after.end()));
    // The pack has to exist before the file system starts, since that is when packs are opened.
    ASSERT_TRUE(MakeDirs(scratch.game()) && pak.write(scratch.game() + "/pak0.pak"));
    scratch.StartFileSystem();
    ClientEnv_Init();

    EXPECT_NE(Exec("playdemo inpack").find("PackFile:"), std::string::npos);
    EXPECT_EQ(cls.forced_cd_track, 0);
    EXPECT_EQ(CL_GetMessage(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(net_message.data), size_t(net_message.cur_size)), Bytes(print));
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(cls.demo_playing, 0);
}

// ------------------------------------------------------------- time demos

void Frame() {
    host_framecount++;
    realtime += 0.02;
    host_frametime = 0.02;
    CL_ReadFromServer();
}

TEST_F(Demos, TimeDemoCountsFramesFromTheSecond) {
    // Signon, the first entity update, then 50 messages of one entity each.
    ServerMessage info, signon, update;
    ClientEnv_ServerInfo(info, 1, {}, {});
    signon.Byte(svc_signonnum).Byte(1).Byte(svc_signonnum).Byte(2).Byte(svc_signonnum).Byte(3);
    // The smallest entity update: a server time, then a fast update naming entity 1 with no fields
    // changed. The first such update completes the signon.
    update.Byte(svc_time).Float(1).Byte(EU_FAST_SIGNAL).Byte(1);
    std::string file = "-1\n" + Block(Bytes(info)) + Block(Bytes(signon)) + Block(Bytes(update));
    for (int i = 0; i < 50; i++) file += Block(Bytes(update));
    file += Block("\x02");
    WriteDemo("t1.dem", file);

    // Starting from a frame count and a clock that are not zero shows that the result is measured
    // from the demo's own start.
    host_framecount = 7;
    realtime = 100;
    Exec("timedemo t1");
    EXPECT_EQ(cls.timedemo, 1);
    std::string printed;
    bool ended = false;
    // The limit keeps a demo that never ends from hanging the test; about 51 frames are enough.
    for (int i = 0; i < 200 && !ended; i++) printed += ClientEnv_Catch(Frame, &ended);
    EXPECT_TRUE(ended);
    // Frame 8 reads the signon, the first update and one message, then each
    // frame one message: the disconnect block arrives in frame 58, and the
    // frames after the first are counted.
    EXPECT_NE(printed.find("50 frames   1.0 seconds  50.0 fps\n"), std::string::npos) << printed;
    EXPECT_EQ(cls.timedemo, 0);
    EXPECT_EQ(cls.demo_playing, 0);
}

TEST_F(Demos, NormalPlaybackWaitsForTheClock) {
    ServerMessage info, signon, t1, t2;
    ClientEnv_ServerInfo(info, 1, {}, {});
    signon.Byte(svc_signonnum).Byte(1).Byte(svc_signonnum).Byte(2).Byte(svc_signonnum).Byte(3);
    t1.Byte(svc_time).Float(0.5f).Byte(EU_FAST_SIGNAL).Byte(1);
    t2.Byte(svc_time).Float(0.6f).Byte(EU_FAST_SIGNAL).Byte(1);
    WriteDemo("n1.dem", "-1\n" + Block(Bytes(info)) + Block(Bytes(signon)) + Block(Bytes(t1)) + Block(Bytes(t2)));
    Exec("playdemo n1");
    // Normal playback follows the client's clock, which advances by this amount on each read;
    // realtime is left alone here.
    host_frametime = 0.1;
    CL_ReadFromServer();
    // Signon and the first update come at once; the interpolation then puts
    // the clock 0.1 s before that update.
    EXPECT_EQ(cls.signon_stage, SIGNON_COMPLETE);
    EXPECT_DOUBLE_EQ(cl.message_times[0], double(0.5f));
    EXPECT_NEAR(cl.client_time, 0.4, 1e-6);
    // The next update waits until the clock has passed the last one's time.
    CL_ReadFromServer();
    // The clock has gone from about 0.4 to about 0.5, which is not yet past the last update. The
    // next read brings it to about 0.6, and only then is the second update taken.
    EXPECT_DOUBLE_EQ(cl.message_times[0], double(0.5f));
    CL_ReadFromServer();
    // The time travels as a float, so it is compared with 0.6f widened to double, which differs
    // from the double 0.6.
    EXPECT_DOUBLE_EQ(cl.message_times[0], double(0.6f));
}

// A server time that is not a number, or one so large that the clock no
// longer moves at that size, would hold the playback at that message for
// good: the message keeps the time before it, and the demo plays to its end.
TEST_F(Demos, AbsurdServerTimeDoesNotStopPlayback) {
    // Covers a huge finite value, both infinities, a NaN and a smaller finite value that is still
    // far beyond any real server time.
    const float absurd[] = {3e38f, INFINITY, -INFINITY, NAN, 2e9f};
    for (float t : absurd) {
        SCOPED_TRACE(t);
        ServerMessage info, signon, t1, bad, t2;
        ClientEnv_ServerInfo(info, 1, {}, {});
        signon.Byte(svc_signonnum).Byte(1).Byte(svc_signonnum).Byte(2).Byte(svc_signonnum).Byte(3);
        t1.Byte(svc_time).Float(0.5f).Byte(EU_FAST_SIGNAL).Byte(1);
        bad.Byte(svc_time).Float(t).Byte(EU_FAST_SIGNAL).Byte(1);
        // The print follows the update in the same message, so seeing its text proves that
        // playback got past the bad time.
        t2.Byte(svc_time).Float(0.7f).Byte(EU_FAST_SIGNAL).Byte(1).Byte(svc_print).String("after\n");
        WriteDemo("a1.dem", "-1\n" + Block(Bytes(info)) + Block(Bytes(signon)) + Block(Bytes(t1)) +
                                Block(Bytes(bad)) + Block(Bytes(t2)) + Block("\x02"));
        Exec("playdemo a1");
        ASSERT_EQ(cls.demo_playing, 1);

        std::string printed;
        bool ended = false;
        // 200 frames of 0.02 s give the clock 4 seconds, ample for reaching 0.7; a playback that
        // is stuck fails at the check of ended instead of looping forever.
        for (int i = 0; i < 200 && !ended; i++) {
            printed += ClientEnv_Catch(Frame, &ended);
            // Checked after every frame, since a bad value could appear briefly and be gone by the
            // end. Entity 1 is the one all the updates name, so its interpolated origin would show
            // a broken time.
            ASSERT_TRUE(std::isfinite(cl.client_time)) << i;
            for (float x : cl_entities[1].origin) ASSERT_TRUE(std::isfinite(x)) << i;
        }
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("after\n"), std::string::npos) << printed;
        EXPECT_EQ(cls.demo_playing, 0);
    }
}

}  // namespace
