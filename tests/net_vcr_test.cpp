// Traffic recording and playback: the file's header and records as the layer
// writes them, playback through the layer, damaged files, and the real
// program recording a dedicated run and playing it back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/sys.h"
#include "net/net_vcr.h"
#include "support/core_env.h"
#include "support/engine_run.h"
#include "support/net_env.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds traffic files the way the recorder lays them out.
struct VcrWriter {
    // Grows front to back in file order. The appending methods return the writer, so a file reads
    // as one chain of calls, and tests then compare these bytes or save them.
    Bytes b;
    // Lowest byte first, whatever the host's order. Going through uint32_t gives negative numbers
    // their two's complement bytes: -1 becomes FF FF FF FF, and 0x56435232 becomes 32 52 43 56.
    VcrWriter &Long(int v) {
        for (int i = 0; i < 4; i++) b.push_back((unsigned char)(uint32_t(v) >> (8 * i)));
        return *this;
    }
    // Adds no length of its own, so a caller writes one first where the layout has one. Damaged
    // files use this to promise more bytes than they supply.
    VcrWriter &Raw(const void *p, size_t n) {
        const unsigned char *c = static_cast<const unsigned char *>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    VcrWriter &Double(double d) { return Raw(&d, 8); }  // the test machine is little-endian, like the file
    // The stored length counts the terminating zero: "-x" is written as 3, then '-', 'x', 0.
    VcrWriter &Arg(const char *s) { return Long(int(strlen(s) + 1)).Raw(s, strlen(s) + 1); }
    // The count covers the words given here. The program's own name is not stored, so
    // {"-dedicated", "-playback"} is a count of 2.
    VcrWriter &Header(std::vector<const char *> args) {
        Long(VCR_SIGNATURE).Long(int(args.size()));
        for (const char *a : args) Arg(a);
        return *this;
    }
    // The fixed 16 bytes in front of each record: 8 of time, 4 of operation, 4 of connection
    // identifier. What follows depends on the operation and its result, and the caller appends it.
    VcrWriter &Record(double time, int op, int id) { return Double(time).Long(op).Long(id); }
    // The field has a fixed width of NET_NAMELEN and is zero-filled after the text, so whole files
    // can be compared byte for byte.
    VcrWriter &Address(const char *text) {
        char a[NET_NAMELEN] = {};
        strncpy(a, text, sizeof a);
        return Raw(a, sizeof a);
    }
    // Replaces any file already at the path. The stream closes on return, so the bytes are written
    // out before the layer opens the file.
    void Save(const std::string &path) const {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
};

// A file that cannot be opened gives an empty result, which then fails the comparison with the
// expected bytes.
Bytes Load(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Each test runs in a scratch directory: the traffic file lives in the
// current directory.
struct NetVcr : testing::Test {
    ScratchDir scratch;
    void SetUp() override { ASSERT_EQ(chdir(scratch.path.c_str()), 0); }
    // Runs before the fixture's members are destroyed, so the process has left the scratch
    // directory by the time scratch goes away.
    void TearDown() override { (void)chdir("/"); }
    std::string File() const { return scratch.sub("korva.vcr"); }

    // The core with these words on the command line, then Host_InitVCR as
    // Host_Init runs it.
    void StartVcr(const std::vector<std::string> &args) {
        // The words have to be in place first: Host_InitVCR chooses between recording and playback
        // from them.
        CoreEnv_Init(args);
        Host_InitVCR(&host_parms);
    }
};

}  // namespace

// ---------------------------------------------------------------- start-up

TEST_F(NetVcr, RecordingWritesTheCommandLineWithPlaybackForRecord) {
    StartVcr({"-dedicated", "-record"});
    ASSERT_NE(vcrFile, -1);
    Sys_FileClose(vcrFile);
    // "-record" is stored as "-playback", so the restored command line plays the file instead of
    // recording over it.
    EXPECT_EQ(Load(File()), VcrWriter().Header({"-dedicated", "-playback"}).b);
}

TEST_F(NetVcr, PlaybackRestoresTheRecordedCommandLine) {
    VcrWriter().Header({"-dedicated", "-playback"}).Save(File());
    StartVcr({"-playback"});
    // Two recorded words plus the program name, which comes from the running process and not from
    // the file.
    ASSERT_EQ(com_argc, 3);
    EXPECT_STREQ(com_argv[0], "korva_tests");
    EXPECT_STREQ(com_argv[1], "-dedicated");
    EXPECT_STREQ(com_argv[2], "-playback");
    // The slot after the last argument holds a single space, not a null pointer.
    EXPECT_STREQ(com_argv[3], " ");
    // Both views of the command line must change together: host_parms has to share the rebuilt
    // count and array, or later readers would still see the bare "-playback".
    EXPECT_EQ(host_parms.argc, 3);
    EXPECT_EQ(host_parms.argv, com_argv);
    EXPECT_EQ(COM_CheckParm("-dedicated"), 1);
}

TEST_F(NetVcr, PlaybackTakesNoOtherParameters) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // text is a pattern searched for in the child's error output.
    EXPECT_EXIT(StartVcr({"-playback", "-dedicated"}), testing::ExitedWithCode(1),
                "Error: No other parameters allowed with -playback");
}

TEST_F(NetVcr, PlaybackWithoutAFile) {
    EXPECT_EXIT(StartVcr({"-playback"}), testing::ExitedWithCode(1), "Error: playback file not found");
}

// Damaged start-up data: the header and the argument table.
struct BadHeaderCase {
    const char *name;
    Bytes file;
    const char *error;
};

// googletest calls this to show a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const BadHeaderCase &c, std::ostream *os) { *os << c.name; }

class NetVcrBadHeader : public testing::TestWithParam<BadHeaderCase> {};

TEST_P(NetVcrBadHeader, IsRefused) {
    ScratchDir scratch;
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
    VcrWriter w;
    w.b = GetParam().file;
    w.Save("korva.vcr");
    // Stays outside the death check, so an exit seen there can come from Host_InitVCR alone.
    CoreEnv_Init({"-playback"});
    EXPECT_EXIT(Host_InitVCR(&host_parms), testing::ExitedWithCode(1), GetParam().error);
}

// The cases follow the order of the file: signature, count, the arguments' lengths and bytes, and
// last the switches that the finished line must or must not contain.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetVcrBadHeader,
    testing::Values(BadHeaderCase{"empty", {}, "Invalid signature in vcr file"},
                    BadHeaderCase{"short signature", {0x31, 0x52}, "Invalid signature in vcr file"},
                    BadHeaderCase{"wrong signature", VcrWriter().Long(0x56435232).Long(0).b,
                                  "Invalid signature in vcr file"},
                    BadHeaderCase{"no count", VcrWriter().Long(VCR_SIGNATURE).b, "Corrupt vcr file"},
                    BadHeaderCase{"huge count", VcrWriter().Long(VCR_SIGNATURE).Long(0x7fffffff).b,
                                  "Corrupt vcr file"},
                    BadHeaderCase{"negative count", VcrWriter().Long(VCR_SIGNATURE).Long(-1).b,
                                  "Corrupt vcr file"},
                    BadHeaderCase{"more than the table holds",
                                  [] {
                                      // Fifty well-formed arguments back the count up, so the
                                      // refusal comes from the size of the table and not from the
                                      // file running out, as it would with the huge count.
                                      VcrWriter w;
                                      w.Long(VCR_SIGNATURE).Long(50);
                                      for (int i = 0; i < 50; i++) w.Arg("-x");
                                      return w.b;
                                  }(),
                                  "Corrupt vcr file"},
                    BadHeaderCase{"empty argument", VcrWriter().Long(VCR_SIGNATURE).Long(1).Long(0).b,
                                  "Corrupt vcr file"},
                    BadHeaderCase{"huge argument", VcrWriter().Long(VCR_SIGNATURE).Long(1).Long(1 << 30).b,
                                  "Corrupt vcr file"},
                    BadHeaderCase{"argument cut short",
                                  VcrWriter().Long(VCR_SIGNATURE).Long(1).Long(20).Raw("-dedi", 5).b,
                                  "Corrupt vcr file"},
                    // The recorder always writes its own switch as "-playback".
                    BadHeaderCase{"record instead of playback", VcrWriter().Header({"-dedicated", "-record"}).b,
                                  "Corrupt vcr file"},
                    BadHeaderCase{"record beside playback",
                                  VcrWriter().Header({"-playback", "-dedicated", "-record"}).b, "Corrupt vcr file"},
                    BadHeaderCase{"no playback", VcrWriter().Header({"-dedicated"}).b, "Corrupt vcr file"},
                    BadHeaderCase{"no arguments", VcrWriter().Header({}).b, "Corrupt vcr file"}));

TEST_F(NetVcr, UnterminatedArgumentIsTerminated) {
    // The length is 4 but no zero is among the four bytes. The last byte gives way to the
    // terminator, so "abcd" is read as "abc". "-playback" follows because a line without it is
    // refused.
    VcrWriter().Long(VCR_SIGNATURE).Long(2).Long(4).Raw("abcd", 4).Arg("-playback").Save(File());
    StartVcr({"-playback"});
    ASSERT_EQ(com_argc, 3);
    EXPECT_STREQ(com_argv[1], "abc");
}

// --------------------------------------------------------------- recording

TEST_F(NetVcr, RecordingWritesWhatTheLayerReturned) {
    StartVcr({"-record"});
    // Comes after StartVcr because the network layer takes up recording from the traffic file
    // already open.
    NetEnv_Init({.maxclients = 2, .maxclientslimit = 4});
    ASSERT_EQ(net_recording, 1);

    host_time = 1.5;
    ksocket_t *client = NET_Connect("local");
    ksocket_t *server = NET_AcceptNewConnection();
    ASSERT_NE(server, nullptr);
    // Moves the clock between calls to show that a record carries host_time as it was at its own
    // call. Both times are exact in binary, so they compare byte for byte.
    host_time = 1.75;
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);

    TestMessage m = NetEnv_Message(5, 60);
    EXPECT_EQ(NET_SendMessage(server, &m.buf), 1);
    EXPECT_EQ(NET_CanSendMessage(server), 0);
    EXPECT_EQ(NET_GetMessage(client), 1);
    EXPECT_EQ(NET_GetMessage(client), 0);
    EXPECT_EQ(NET_SendUnreliableMessage(client, &m.buf), 1);
    NET_Close(client);
    EXPECT_EQ(NET_CanSendMessage(client), 0);  // a closed connection is not asked, so not recorded

    testing::internal::CaptureStdout();
    NET_Shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Closing vcrfile.\n");
    EXPECT_EQ(vcrFile, -1);

    // Records name a connection by its socket's identifier. The values are handed out at run time,
    // so the expected file is built from the sockets themselves.
    int cid = int(client->id), sid = int(server->id);
    VcrWriter expected;
    // An accept that finds nobody has identifier 0 and no address. A received message adds its
    // length and bytes after the result, while a zero result stands alone. Sends store their
    // result but not the message. NET_Connect and NET_Close leave no record.
    expected.Header({"-playback"})
        .Record(1.5, VCROP_ACCEPT, sid).Address("LOCAL")
        .Record(1.75, VCROP_ACCEPT, 0)
        .Record(1.75, VCROP_SEND, sid).Long(1)
        .Record(1.75, VCROP_CANSEND, sid).Long(0)
        .Record(1.75, VCROP_GETMESSAGE, cid).Long(1).Long(5).Raw(m.buf.data, 5)
        .Record(1.75, VCROP_GETMESSAGE, cid).Long(0)
        .Record(1.75, VCROP_SEND, cid).Long(1);
    EXPECT_EQ(Load(File()), expected.b);
}

// A run that never reaches its shutdown (a dedicated server stopped by a
// signal, a crash) keeps every record completed before it ended.
TEST_F(NetVcr, EachRecordIsOnDiskBeforeTheFileIsClosed) {
    StartVcr({"-record"});
    NetEnv_Init({.maxclients = 2, .maxclientslimit = 4});
    // The header is already readable here, before the first network call and with the file still
    // open.
    EXPECT_EQ(Load(File()), VcrWriter().Header({"-playback"}).b);

    host_time = 2.5;
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(Load(File()), VcrWriter().Header({"-playback"}).Record(2.5, VCROP_ACCEPT, 0).b);
}

// ---------------------------------------------------------------- playback

namespace {

// A short session: a client connects, sends one message, is asked about and
// answered, and the next frame nobody else connects.
VcrWriter Session() {
    const Bytes hello{'h', 'i', '!'};
    VcrWriter w;
    // Playback uses these strictly in order, so tests must make the same calls at the same
    // host_time. The 7 is the connection's identifier throughout, and the final 0 means that
    // nobody connected.
    w.Header({"-dedicated", "-playback"})
        .Record(1.0, VCROP_ACCEPT, 7).Address("10.9.9.9:26001")
        .Record(1.0, VCROP_GETMESSAGE, 7).Long(2).Long(3).Raw(hello.data(), 3)
        .Record(1.0, VCROP_SEND, 7).Long(1)
        .Record(1.0, VCROP_CANSEND, 7).Long(0)
        .Record(1.05, VCROP_ACCEPT, 0);
    return w;
}

}  // namespace

TEST_F(NetVcr, PlaybackAnswersFromTheFile) {
    Session().Save(File());
    StartVcr({"-playback"});
    NetEnv_Init({.dedicated = true, .maxclients = 4, .maxclientslimit = 4});
    // A single driver answers all calls during playback, and net_recording stays 0 so that the
    // file being played is not written to.
    EXPECT_EQ(net_driverCount, 1);
    EXPECT_EQ(net_recording, 0);

    host_time = 1.0;
    ksocket_t *sock = NET_AcceptNewConnection();
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->id, 7u);
    EXPECT_STREQ(sock->addressText, "10.9.9.9:26001");
    EXPECT_EQ(NET_GetMessage(sock), 2);
    EXPECT_EQ(NetEnv_MessageText(), "hi!");
    // Forty bytes of any content will do: a send record holds no message to compare with, so the
    // recorded result 1 comes back.
    TestMessage m = NetEnv_Message(40);
    EXPECT_EQ(NET_SendMessage(sock, &m.buf), 1);
    EXPECT_EQ(NET_CanSendMessage(sock), 0);
    // Uses up no record, so the accept below still meets the one at 1.05.
    EXPECT_EQ(NET_Connect("local"), nullptr);  // nobody can connect during playback

    host_time = 1.05;
    // The accept matches the last record, but the layer reads the next header before returning.
    // Finding none, it exits, so the null result never reaches the caller.
    EXPECT_EXIT(NET_AcceptNewConnection(), testing::ExitedWithCode(1), "=== END OF PLAYBACK===");
}

// A call that is not the one recorded next stops the program.
struct MismatchCase {
    const char *name;
    double time;
    int call;  // 0 accept, 1 get message on a connection with another identifier, 2 can-send
};

void PrintTo(const MismatchCase &c, std::ostream *os) { *os << c.name; }

class NetVcrMismatch : public testing::TestWithParam<MismatchCase> {};

TEST_P(NetVcrMismatch, IsFatal) {
    ScratchDir scratch;
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
    Session().Save("korva.vcr");
    CoreEnv_Init({"-playback"});
    Host_InitVCR(&host_parms);
    NetEnv_Init({.dedicated = true, .maxclients = 4, .maxclientslimit = 4});
    const MismatchCase &c = GetParam();
    host_time = c.time;
    if (c.call == 0) {
        // The next record is an accept at 1.0, so a clock of 1.0000001 differs in time alone.
        // Times are compared exactly, without a tolerance.
        EXPECT_EXIT(NET_AcceptNewConnection(), testing::ExitedWithCode(1), "VCR missmatch");
        return;
    }
    host_time = 1.0;
    ksocket_t *sock = NET_AcceptNewConnection();
    ASSERT_NE(sock, nullptr);
    if (c.call == 1) {
        // The operation and the time still match the next record, which belongs to connection 7,
        // so the identifier is the sole difference.
        sock->id = 8;
        EXPECT_EXIT(NET_GetMessage(sock), testing::ExitedWithCode(1), "VCR missmatch");
    } else {
        // Right connection and right time, but the next record is a get-message.
        EXPECT_EXIT(NET_CanSendMessage(sock), testing::ExitedWithCode(1), "VCR missmatch");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetVcrMismatch,
                         testing::Values(MismatchCase{"another time", 1.0000001, 0},
                                         MismatchCase{"another connection", 1.0, 1},
                                         MismatchCase{"another call", 1.0, 2}));

// Damaged records: each is refused with its message, under the sanitizers
// without a stray read or write.
struct BadRecordCase {
    const char *name;
    // Appends the damaged part after a good header and a good accept of connection 3, so playback
    // is under way when it meets the damage.
    void (*records)(VcrWriter &);
    const char *error;
};

void PrintTo(const BadRecordCase &c, std::ostream *os) { *os << c.name; }

class NetVcrBadRecord : public testing::TestWithParam<BadRecordCase> {};

TEST_P(NetVcrBadRecord, IsRefused) {
    ScratchDir scratch;
    ASSERT_EQ(chdir(scratch.path.c_str()), 0);
    VcrWriter w;
    w.Header({"-dedicated", "-playback"}).Record(1.0, VCROP_ACCEPT, 3).Address("peer");
    GetParam().records(w);
    w.Save("korva.vcr");
    CoreEnv_Init({"-playback"});
    host_time = 1.0;
    // The whole start goes into the child because the exit can come at different points. A bad
    // record header is met while the accept reads ahead, a bad result or length inside
    // NET_GetMessage.
    auto replay = [] {
        Host_InitVCR(&host_parms);
        NetEnv_Init({.dedicated = true, .maxclients = 4, .maxclientslimit = 4});
        ksocket_t *sock = NET_AcceptNewConnection();
        // Has no end of its own; the layer's exit ends it.
        for (;;) NET_GetMessage(sock);
    };
    EXPECT_EXIT(replay(), testing::ExitedWithCode(1), GetParam().error);
}

// A file that runs out, even inside a record, counts as the end of playback; "Corrupt vcr file" is
// for values out of range. The length limit is tested on both sides: 8193 is refused from the
// number alone, while 8192 is read in full and the file then simply ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetVcrBadRecord,
    testing::Values(
        BadRecordCase{"bad op", [](VcrWriter &w) { w.Record(1.0, 9, 3); }, "VCR_ReadNext: bad op"},
        BadRecordCase{"zero op", [](VcrWriter &w) { w.Record(1.0, 0, 3); }, "VCR_ReadNext: bad op"},
        BadRecordCase{"header cut short", [](VcrWriter &w) { w.Double(1.0).Long(2); }, "=== END OF PLAYBACK==="},
        BadRecordCase{"result missing", [](VcrWriter &w) { w.Record(1.0, VCROP_GETMESSAGE, 3); },
                      "=== END OF PLAYBACK==="},
        BadRecordCase{"message cut short",
                      [](VcrWriter &w) { w.Record(1.0, VCROP_GETMESSAGE, 3).Long(1).Long(100).Raw("abc", 3); },
                      "=== END OF PLAYBACK==="},
        BadRecordCase{"oversize message",
                      [](VcrWriter &w) { w.Record(1.0, VCROP_GETMESSAGE, 3).Long(1).Long(8193); },
                      "Corrupt vcr file"},
        BadRecordCase{"negative length",
                      [](VcrWriter &w) { w.Record(1.0, VCROP_GETMESSAGE, 3).Long(2).Long(-4); },
                      "Corrupt vcr file"},
        BadRecordCase{"unknown result", [](VcrWriter &w) { w.Record(1.0, VCROP_GETMESSAGE, 3).Long(77); },
                      "Corrupt vcr file"},
        BadRecordCase{"largest message, then the end",
                      [](VcrWriter &w) {
                          Bytes big(8192, 0x41);
                          w.Record(1.0, VCROP_GETMESSAGE, 3).Long(1).Long(8192).Raw(big.data(), big.size());
                      },
                      "=== END OF PLAYBACK==="}));

TEST_F(NetVcr, UnterminatedAddressIsTerminated) {
    VcrWriter w;
    w.Header({"-dedicated", "-playback"}).Record(1.0, VCROP_ACCEPT, 3);
    Bytes address(NET_NAMELEN, 'A');
    // The second accept is never played. It gives the read-ahead a valid header to find; without
    // it the first accept would end the program before the address could be checked.
    w.Raw(address.data(), address.size()).Record(2.0, VCROP_ACCEPT, 0).Save(File());
    StartVcr({"-playback"});
    NetEnv_Init({.dedicated = true, .maxclients = 4, .maxclientslimit = 4});
    host_time = 1.0;
    ksocket_t *sock = NET_AcceptNewConnection();
    ASSERT_NE(sock, nullptr);
    // The field was full of 'A' with no zero, so its last byte is given up for the terminator.
    EXPECT_EQ(std::string(sock->addressText), std::string(NET_NAMELEN - 1, 'A'));
}

// ------------------------------------------------------- the real program

struct VcrRun : testing::Test {
    ScratchDir scratch;
    void SetUp() override { ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game"))); }
};

TEST_F(VcrRun, DedicatedRecordingPlaysBackToItsEnd) {
    // The waits let a few frames run, and so be recorded, before the quit.
    EngineResult rec = RunEngine(scratch, {"-dedicated", "-basedir", scratch.sub("game"), "-record", "+map", "start",
                                           "+wait", "+wait", "+wait", "+quit"});
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    Bytes file = Load(scratch.sub("korva.vcr"));
    VcrWriter header;
    header.Header({"-dedicated", "-basedir", scratch.sub("game").c_str(), "-playback", "+map", "start", "+wait",
                   "+wait", "+wait", "+quit"});
    // Guards the range built below, which would otherwise run past the end of a shorter file.
    ASSERT_GE(file.size(), header.b.size());
    // Stops at the header because the records after it carry the times of this particular run.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + long(header.b.size())), header.b);

    // Uses the same scratch directory, where the first run left its file. The map and the game
    // directory come from the recorded line.
    EngineResult play = RunEngine(scratch, {"-playback"});
    // Status 1 is expected even when all goes well, since the end of the file is reported as an
    // error. A mismatch would give the same status, so the messages below tell the two apart.
    EXPECT_EQ(play.status, 1);
    EXPECT_NE(play.err.find("Error: === END OF PLAYBACK===\n"), std::string::npos) << play.err;
    EXPECT_EQ(play.err.find("missmatch"), std::string::npos) << play.err;
    EXPECT_NE(play.out.find("Closing vcrfile.\n"), std::string::npos) << play.out;
}

// A line that still says "-record" would run an ordinary server for ever,
// recording into the file it plays.
TEST_F(VcrRun, PlaybackOfALineThatRecordsIsRefused) {
    // Built by hand, since the recorder itself never stores "-record".
    VcrWriter().Header({"-dedicated", "-basedir", scratch.sub("game").c_str(), "-record", "+map", "start"})
        .Save(scratch.sub("korva.vcr"));
    EngineOptions options;
    // Turns a server that keeps running into a failed check instead of a test that hangs.
    options.timeout_seconds = 20;
    EngineResult r = RunEngine(scratch, {"-playback"}, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: Corrupt vcr file\n"), std::string::npos) << r.err;
}

TEST_F(VcrRun, PlaybackRefusesOtherParameters) {
    // There is no traffic file here, so the message also shows that the parameters are checked
    // before the file is looked for.
    EngineResult r = RunEngine(scratch, {"-playback", "-dedicated"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: No other parameters allowed with -playback\n"), std::string::npos) << r.err;
}
