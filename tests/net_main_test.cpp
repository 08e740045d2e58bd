// The network layer: start-up, its commands, the search, the poll scheduler,
// and the checks it adds around the drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "net/net_loop.h"
#include "support/core_env.h"
#include "support/net_env.h"

// ----------------------------------------------------------------- start-up

struct PoolCase {
    // Extra command-line options handed to NetEnv_Init. They matter here because "-listen" turns
    // listening on in a client program.
    std::vector<std::string> args;
    bool dedicated;
    int limit;
    // Expected number of records: the limit plus one in a client program (4 gives 5, 8 gives 9),
    // the bare limit in a dedicated one (8 gives 8). A client program needs a record for its own
    // end of the loopback as well as those for the server's clients.
    int pool;
    // Expected net_listening after start-up: 1 with "-listen" or in a dedicated program, otherwise
    // 0.
    int listening;
};

void PrintTo(const PoolCase &c, std::ostream *os) {
    *os << (c.dedicated ? "dedicated" : "client") << (c.args.empty() ? "" : " -listen") << " limit " << c.limit;
}

class NetInitPool : public testing::TestWithParam<PoolCase> {};

TEST_P(NetInitPool, PoolSizeAndListenState) {
    const PoolCase &c = GetParam();
    NetEnv_Init({.args = c.args, .dedicated = c.dedicated, .maxclients = c.limit, .maxclientslimit = c.limit});
    EXPECT_EQ(net_socketPoolSize, c.pool);
    // Straight after start-up nothing is connected, so the free list has to hold the whole pool.
    EXPECT_EQ(NetEnv_FreeCount(), c.pool);
    EXPECT_EQ(net_listening, c.listening);
    // Free records carry the closed mark. A stale pointer to a released record is then recognised
    // by the layer, which answers it with -1 instead of calling a driver.
    for (ksocket_t *s = net_freeSockets; s; s = s->next) EXPECT_EQ(s->closed, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetInitPool,
                         testing::Values(PoolCase{{}, false, 4, 5, 0}, PoolCase{{"-listen"}, false, 8, 9, 1},
                                         PoolCase{{}, true, 8, 8, 1}, PoolCase{{"-listen"}, true, 16, 16, 1}));

// The two options carry different numbers, so the result shows which one won: 27500 comes from
// "-port" although "-udpport 27001" stands before it.
TEST(NetInit, PortOptions) {
    NetEnv_Init({.args = {"-udpport", "27001", "-port", "27500"}});
    // "-port" is looked for first, whatever the order on the command line.
    EXPECT_EQ(net_hostport, 27500);
    // The default port follows the option too, just as both values follow the "port" command later
    // on.
    EXPECT_EQ(DEFAULTnet_hostport, 27500);
    EXPECT_STREQ(Cvar_VariableString("hostname"), "UNNAMED");
    EXPECT_STREQ(Cvar_VariableString("net_messagetimeout"), "300");
    for (const char *name : {"slist", "listen", "maxplayers", "port"}) EXPECT_TRUE(Cmd_Exists(name)) << name;
    // The datagram driver starts even with no LAN transport to carry it.
    EXPECT_EQ(net_driverTable[1].initialized, 1);
    for (const char *name : {"net_stats", "ban", "test", "test2"}) EXPECT_TRUE(Cmd_Exists(name)) << name;
    EXPECT_STREQ(net_driverTable[0].name, "Loopback");
    EXPECT_STREQ(net_driverTable[1].name, "Datagram");
}

// Only part of the datagram driver's commands depend on it coming up: "net_stats" is registered
// even with "-nolan", while "ban", "test" and "test2" are not.
TEST(NetInit, NoLanLeavesTheDatagramDriverDown) {
    NetEnv_Init({.args = {"-nolan"}});
    EXPECT_EQ(net_driverTable[1].initialized, 0);
    EXPECT_TRUE(Cmd_Exists("net_stats"));
    for (const char *name : {"ban", "test", "test2"}) EXPECT_FALSE(Cmd_Exists(name)) << name;
}

TEST(NetInit, DefaultPort) {
    NetEnv_Init();
    EXPECT_EQ(net_hostport, 26000);
}

// The option is the last word on the command line, so no number can follow it. The message names
// "-port" whichever spelling was used. EXPECT_EXIT runs the start-up in a child process, so the
// exit does not end the test program.
TEST(NetInit, PortOptionWithoutNumberIsFatal) {
    EXPECT_EXIT(NetEnv_Init({.args = {"-ipxport"}}), testing::ExitedWithCode(1),
                "NET_Init: you must specify a number after -port");
}

TEST(NetInit, FreeingARecordThatIsNotActiveIsFatal) {
    NetEnv_Init();
    // The head of the free list is a record that is certainly not in use. Releasing a record twice
    // ends the same way, because the first release has already taken it off the active list.
    EXPECT_EXIT(NET_FreeKSocket(net_freeSockets), testing::ExitedWithCode(1), "NET_FreeKSocket: not active");
}

// ----------------------------------------------------------------- commands

struct CommandCase {
    const char *setup;  // run first, output ignored
    const char *line;
    // Complete console output of the line, final newline included; the comparison is exact.
    const char *reply;
};

void PrintTo(const CommandCase &c, std::ostream *os) { *os << '"' << c.setup << c.line << '"'; }

class NetCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(NetCommand, Replies) {
    const CommandCase &c = GetParam();
    // The replies below rest on these numbers: "maxplayers" starts at 1 and is capped at 16.
    NetEnv_Init({.maxclients = 1, .maxclientslimit = 16});
    CoreEnv_Run(c.setup);
    EXPECT_EQ(CoreEnv_Run(c.line), c.reply) << c.line;
}

// The three commands treat odd values differently. "port" refuses a value out of range and keeps
// 26000, "maxplayers" pulls it into range (99 becomes 16, 0 becomes 1), and "listen" turns a
// non-zero value into 1. Cases with a setup line check what was really stored, not just what was
// printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetCommand,
    testing::Values(CommandCase{"", "port 65535\n", "Bad value, must be between 1 and 65534\n"},
                    CommandCase{"", "port 0\n", "Bad value, must be between 1 and 65534\n"},
                    CommandCase{"", "port\n", "\"port\" is \"26000\"\n"},
                    CommandCase{"port 65534\n", "port\n", "\"port\" is \"65534\"\n"},
                    CommandCase{"port 65535\n", "port\n", "\"port\" is \"26000\"\n"},
                    CommandCase{"", "listen\n", "\"listen\" is \"0\"\n"},
                    CommandCase{"listen 7\n", "listen\n", "\"listen\" is \"1\"\n"},
                    CommandCase{"listen 1\nlisten 0\n", "listen\n", "\"listen\" is \"0\"\n"},
                    CommandCase{"", "maxplayers\n", "\"maxplayers\" is \"1\"\n"},
                    CommandCase{"", "maxplayers 99\n", "\"maxplayers\" set to \"16\"\n"},
                    CommandCase{"maxplayers 99\n", "maxplayers\n", "\"maxplayers\" is \"16\"\n"},
                    CommandCase{"maxplayers 6\n", "maxplayers\n", "\"maxplayers\" is \"6\"\n"},
                    CommandCase{"maxplayers 0\n", "maxplayers\n", "\"maxplayers\" is \"1\"\n"}));

TEST(NetCommands, MaxPlayersSetsDeathmatchAndListening) {
    NetEnv_Init({.maxclients = 1, .maxclientslimit = 16});
    CoreEnv_Run("maxplayers 99\n");
    EXPECT_EQ(svs.maxclients, 16);
    EXPECT_STREQ(Cvar_VariableString("deathmatch"), "1");
    EXPECT_EQ(net_listening, 1);  // "listen 1" was queued and ran

    // Going back to a single player undoes both side effects: deathmatch is cleared and listening
    // stops.
    CoreEnv_Run("maxplayers 0\n");
    EXPECT_EQ(svs.maxclients, 1);
    EXPECT_STREQ(Cvar_VariableString("deathmatch"), "0");
    EXPECT_EQ(net_listening, 0);

    // With a server running the command is refused before anything changes, so the 1 set above
    // must survive.
    sv.active = 1;
    EXPECT_EQ(CoreEnv_Run("maxplayers 4\n"), "maxplayers can not be changed while a server is running.\n");
    EXPECT_EQ(svs.maxclients, 1);
}

// States passed to the Listen entry of the driver table, in call order. RecordListen fills it once
// it is installed there.
static std::vector<int> listenCalls;
static void RecordListen(int state) { listenCalls.push_back(state); }

TEST(NetCommands, ListenAndPortReachTheDrivers) {
    NetEnv_Init();
    // Installed after NetEnv_Init, so a Listen call made during start-up does not appear in the
    // log.
    net_driverTable[0].Listen = RecordListen;

    CoreEnv_Run("listen 1\n");
    EXPECT_EQ(listenCalls, (std::vector<int>{1}));

    // A new port while listening makes the drivers listen again on it.
    listenCalls.clear();
    EXPECT_EQ(CoreEnv_Run("port 27000\n"), "");
    EXPECT_EQ(net_hostport, 27000);
    EXPECT_EQ(DEFAULTnet_hostport, 27000);
    // Off, then on. The driver sees 0 before 1, so it can drop the old port before it opens the
    // new one.
    EXPECT_EQ(listenCalls, (std::vector<int>{0, 1}));

    // Not listening: nothing is queued.
    CoreEnv_Run("listen 0\n");
    // "listen 0" reaches the driver as well. The log is emptied after it, so that an entry found
    // below could only come from the "port" command.
    listenCalls.clear();
    CoreEnv_Run("port 27001\n");
    EXPECT_TRUE(listenCalls.empty());
}

// ------------------------------------------------------------------- search

static void StartLocalServer(const char *map) {
    // Sets just the state the loopback search reads, the active flag and the map name. No real
    // server is started.
    sv.active = 1;
    K_strncpy(sv.name, map, sizeof sv.name);
}

TEST(NetSearch, SlistInALocalGameListsTheLocalServer) {
    NetEnv_Init({.maxclients = 4, .maxclientslimit = 4});
    StartLocalServer("start");
    net_activeconnections = 1;

    // The command only starts the search and returns with it still running. The output therefore
    // comes in two parts, and NetEnv_FinishSearch supplies the rest. The line "1/ 4" is
    // net_activeconnections over maxclients, and the name is "local" because "hostname" still has
    // its default.
    std::string out = CoreEnv_Run("slist\n");
    EXPECT_EQ(slistInProgress, 1);
    EXPECT_EQ(CoreEnv_Run("slist\n"), "");  // a second search while one runs does nothing
    out += NetEnv_FinishSearch();
    EXPECT_EQ(out,
              "Looking for Korva servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "local           start            1/ 4\n"
              "== end list ==\n\n");
    // Both flags are back at their defaults when a search ends, so a silent search does not
    // silence the next one.
    EXPECT_EQ(slistSilent, 0);
    EXPECT_EQ(slistLocal, 1);
}

// No server is active, so the loopback adds no entry. The column heads are still printed, but the
// closing line reports that nothing was found.
TEST(NetSearch, SlistWithoutServers) {
    NetEnv_Init();
    std::string out = CoreEnv_Run("slist\n");
    out += NetEnv_FinishSearch();
    EXPECT_EQ(out,
              "Looking for Korva servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "No Korva servers found.\n\n");
}

TEST(NetSearch, MenuSearchIsSilentAndSkipsTheLoopback) {
    NetEnv_Init();
    // A local server is running, so the empty host cache at the end proves that the loopback was
    // skipped, not that there was nothing to find.
    StartLocalServer("start");
    // The flags must be set before NET_Slist_f, and they hold for this one search: both are back
    // at their defaults afterwards.
    slistSilent = 1;
    slistLocal = 0;
    testing::internal::CaptureStdout();
    NET_Slist_f();
    std::string out = testing::internal::GetCapturedStdout();
    out += NetEnv_FinishSearch();
    EXPECT_EQ(out, "");
    EXPECT_EQ(hostCacheCount, 0);
    EXPECT_EQ(slistSilent, 0);
    EXPECT_EQ(slistLocal, 1);
}

TEST(NetSearch, ConnectWithoutHostTakesTheOneServerFound) {
    NetEnv_Init();
    StartLocalServer("e1m1");
    testing::internal::CaptureStdout();
    // An empty host makes NET_Connect run a whole search before it returns, so no
    // NetEnv_FinishSearch is needed. With exactly one entry in the host cache it connects to that
    // one.
    ksocket_t *sock = NET_Connect("");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock, loop_clientSocket);
    EXPECT_EQ(out,
              "Looking for Korva servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "local           e1m1             0/ 1\n"
              "== end list ==\n\n"
              "Connecting to...\nlocal @ local\n\n");
}

TEST(NetSearch, ConnectWithoutHostAndNoServerTriesNoDriver) {
    NetEnv_Init();
    testing::internal::CaptureStdout();
    // A null host is treated like an empty one. The search finds nothing, and no record is taken
    // and no loopback connection is left waiting to be accepted.
    EXPECT_EQ(NET_Connect(nullptr), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NetEnv_ActiveCount(), 0);
    EXPECT_EQ(loop_connectPending, 0);
}

TEST(NetSearch, ConnectByServerNameSearchesSilently) {
    NetEnv_Init();
    StartLocalServer("e1m1");
    CoreEnv_Run("hostname Arena\n");
    testing::internal::CaptureStdout();
    // The name is neither "local" nor in the cache yet, so a search must find it first. The server
    // calls itself "Arena", so the match ignores letter case.
    ksocket_t *sock = NET_Connect("ARENA");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sock, loop_clientSocket);
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(out, "");

    // Now in the host cache: found there without a new search.
    NET_Close(sock);
    EXPECT_EQ(NET_Connect("arena"), loop_clientSocket);
    EXPECT_EQ(slistInProgress, 0);
}

// ----------------------------------------------------------- poll scheduler

namespace {

std::vector<std::string> pollLog;

struct LoggedPoll {
    // The queue links this record in place and does not copy it, so the object must not move while
    // it is queued.
    poll_procedure_t record;
    const char *name;
    double again;  // reschedule with this delay after running; < -100 means never
};

void RunLogged(void *arg) {
    LoggedPoll *p = static_cast<LoggedPoll *>(arg);
    pollLog.push_back(p->name);
    // A procedure may put its own record back in the queue while NET_Poll is running it. The bound
    // of -100 leaves small negative delays usable as "already due", while -1000 means run once.
    if (p->again > -100) SchedulePollProcedure(&p->record, p->again);
}

void InitLogged(LoggedPoll *p, const char *name, double again) {
    *p = LoggedPoll{};
    p->record.procedure = RunLogged;
    // Points back at the object that holds the record, so one procedure can serve several objects.
    // A copy of the object would still log and reschedule the original, so set it up at its final
    // address.
    p->record.argument = p;
    p->name = name;
    p->again = again;
}

int QueueLength() {
    int n = 0;
    for (poll_procedure_t *p = net_pollList; p; p = p->next) n++;
    return n;
}

}  // namespace

TEST(NetPoll, RunsDueProceduresInTimeOrder) {
    NetEnv_Init();
    LoggedPoll a, b, c, later;
    InitLogged(&a, "a", -1000);
    InitLogged(&b, "b", -1000);
    InitLogged(&c, "c", -1000);
    InitLogged(&later, "later", -1000);
    // Negative delays make records due at once without waiting.
    SchedulePollProcedure(&a.record, -1);
    SchedulePollProcedure(&later.record, 60);
    // Queued in the order a, later, b, c, but due in the order b (-3), c (-2), a (-1), later (60).
    // The log can only match if the queue is sorted by due time.
    SchedulePollProcedure(&b.record, -3);
    SchedulePollProcedure(&c.record, -2);
    NET_Poll();
    EXPECT_EQ(pollLog, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(net_pollList, &later.record);
    EXPECT_EQ(QueueLength(), 1);
}

TEST(NetPoll, ZeroDelayRescheduleWaitsForTheNextPoll) {
    NetEnv_Init();
    LoggedPoll a, b;
    InitLogged(&a, "a", 0);
    InitLogged(&b, "b", 0);
    SchedulePollProcedure(&a.record, -2);
    SchedulePollProcedure(&b.record, -1);
    // Each record runs once and goes back with delay 0, which makes it due again at once. A poll
    // that kept taking due records until none was left would never end here.
    NET_Poll();  // must return although both keep rescheduling themselves at once
    EXPECT_EQ(pollLog, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(QueueLength(), 2);
    NET_Poll();
    ASSERT_EQ(pollLog.size(), 4u);  // between equal due times the newest goes first
    // Four entries with two of them "a" leave two for "b", so each ran once per poll. The order
    // within the second poll is not checked, because it depends on whether the clock moved between
    // the two reschedules.
    EXPECT_EQ(std::count(pollLog.begin(), pollLog.end(), "a"), 2);
}

TEST(NetPoll, SchedulingAQueuedRecordMovesIt) {
    NetEnv_Init();
    LoggedPoll a;
    InitLogged(&a, "a", -1000);
    SchedulePollProcedure(&a.record, 60);
    // A record has a single next link and so can stand in the list only once. The second call has
    // to take it out before putting it back, and the new due time replaces the 60, which is why
    // the poll runs it now.
    SchedulePollProcedure(&a.record, -1);
    EXPECT_EQ(QueueLength(), 1);
    NET_Poll();
    EXPECT_EQ(pollLog, (std::vector<std::string>{"a"}));
    EXPECT_EQ(QueueLength(), 0);
}

// ------------------------------------------ the layer around a remote driver

namespace {

// A stand-in remote driver in slot 1: scripted results, every call logged.
struct FakeRemote {
    // Returned by FakeGet: 1 for a reliable message, 2 for an unreliable one, 0 for nothing
    // arrived.
    int getResult = 0;
    // Returned for reliable and unreliable sends alike, since FakeSend fills both entries of the
    // table.
    int sendResult = 1;
    // Counts calls of FakeAccept, including those that return null, so 0 means the layer never
    // asked.
    int accepted = 0;
    // Handed out by the next FakeAccept and then cleared, so a connection is accepted once.
    ksocket_t *toAccept = nullptr;
    int closes = 0;
};
FakeRemote fake;

// The layer keeps this result as the driver's controlSocket, where a test looks for the 7.
int FakeInit() { return 7; }
void FakeListen(int) {}
void FakeSearch(int) {}
ksocket_t *FakeConnect(const char *) { return nullptr; }
ksocket_t *FakeAccept() {
    fake.accepted++;
    ksocket_t *s = fake.toAccept;
    fake.toAccept = nullptr;
    return s;
}
int FakeGet(ksocket_t *) {
    if (fake.getResult > 0) {
        // Cleared first because MSG_WriteByte appends. Without it the size would grow with each
        // message instead of staying at 1.
        SZ_Clear(&net_message);
        MSG_WriteByte(&net_message, 42);
    }
    return fake.getResult;
}
int FakeSend(ksocket_t *, const sizebuf_t *) { return fake.sendResult; }
int FakeCanSend(ksocket_t *) { return 1; }
void FakeClose(ksocket_t *) { fake.closes++; }
void FakeShutdown() {}

void InstallFakeRemote() {
    // Call this before NetEnv_Init, whose start-up runs FakeInit and marks the driver initialized.
    // The values are positional and must keep the field order of net_driver_t.
    net_driverTable[1] = net_driver_t{"Fake",     0,           FakeInit,    FakeListen, FakeSearch,
                                      FakeConnect, FakeAccept, FakeGet,     FakeSend,   FakeSend,
                                      FakeCanSend, FakeCanSend, FakeClose,  FakeShutdown, 0};
}

// A connection of the remote driver, as its accept would make one.
ksocket_t *RemoteSocket() {
    // NET_NewKSocket files the record under the current net_driverlevel, so this must come first;
    // otherwise later calls would go to another driver. The result is used unchecked, so the
    // caller needs a free record and a client count below the limit.
    net_driverlevel = 1;
    ksocket_t *s = NET_NewKSocket();
    K_strncpy(s->addressText, "10.0.0.2:26000", sizeof s->addressText);
    return s;
}

}  // namespace

TEST(NetRemote, AcceptAsksRemoteDriversOnlyWhileListening) {
    InstallFakeRemote();
    NetEnv_Init({.maxclients = 4, .maxclientslimit = 4});
    ASSERT_EQ(net_driverTable[1].initialized, 1);
    EXPECT_EQ(net_driverTable[1].controlSocket, 7);

    fake.toAccept = RemoteSocket();
    // A connection is waiting, yet the driver is not even asked while net_listening is 0. The same
    // connection is still there for the second try.
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
    EXPECT_EQ(fake.accepted, 0);

    net_listening = 1;
    ksocket_t *s = NET_AcceptNewConnection();
    EXPECT_EQ(fake.accepted, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->driverIndex, 1);
}

TEST(NetRemote, CountersAndIdleTimeout) {
    InstallFakeRemote();
    NetEnv_Init({.maxclients = 4, .maxclientslimit = 4});
    ksocket_t *s = RemoteSocket();
    TestMessage m = NetEnv_Message(4);

    fake.getResult = 1;
    EXPECT_EQ(NET_GetMessage(s), 1);
    EXPECT_EQ(net_message.cur_size, 1);
    fake.getResult = 2;
    EXPECT_EQ(NET_GetMessage(s), 2);
    // A received message stamps the record with net_time, and the idle check below measures from
    // that stamp.
    EXPECT_DOUBLE_EQ(s->lastReceiveTime, net_time);
    EXPECT_EQ(NET_SendMessage(s, &m.buf), 1);
    EXPECT_EQ(NET_SendUnreliableMessage(s, &m.buf), 1);
    EXPECT_EQ(NET_SendUnreliableMessage(s, &m.buf), 1);
    fake.sendResult = 0;
    EXPECT_EQ(NET_SendUnreliableMessage(s, &m.buf), 0);  // a dropped message is not counted
    EXPECT_EQ(messagesReceived, 1);
    EXPECT_EQ(unreliableMessagesReceived, 1);
    EXPECT_EQ(messagesSent, 1);
    EXPECT_EQ(unreliableMessagesSent, 2);

    // Silent, but not yet for longer than "net_messagetimeout".
    fake.getResult = 0;
    CoreEnv_Run("net_messagetimeout 5\n");
    // Moves the stamp back instead of waiting. Silence of 4 is within the limit of 5, so the call
    // just reports that nothing arrived.
    s->lastReceiveTime = Sys_FloatTime() - 4;
    EXPECT_EQ(NET_GetMessage(s), 0);
    EXPECT_EQ(s->closed, 0);

    // Silence of 6 exceeds 5. The layer closes the connection itself, through the driver's Close,
    // and returns -1. The record can still be read afterwards, because it goes back to the pool.
    s->lastReceiveTime = Sys_FloatTime() - 6;
    EXPECT_EQ(NET_GetMessage(s), -1);
    EXPECT_EQ(s->closed, 1);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(NetEnv_ActiveCount(), 0);
}

TEST(NetRemote, PoolRefusesAtTheClientLimit) {
    InstallFakeRemote();
    NetEnv_Init({.maxclients = 2, .maxclientslimit = 4});
    net_activeconnections = 2;
    net_driverlevel = 1;
    EXPECT_EQ(NET_NewKSocket(), nullptr);
    net_activeconnections = 0;
    // All 5 records can be taken although maxclients is 2, because NET_NewKSocket does not raise
    // net_activeconnections; whoever accepts the connection has to count it.
    for (int i = 0; i < net_socketPoolSize; i++) EXPECT_NE(NET_NewKSocket(), nullptr);
    EXPECT_EQ(NET_NewKSocket(), nullptr);  // the pool is spent
}

TEST(NetRemote, SendToAll) {
    InstallFakeRemote();
    NetEnv_Init({.maxclients = 3, .maxclientslimit = 4});

    // Only loopback clients: delivered at once, nobody left pending.
    ksocket_t *client = NET_Connect("local");
    ksocket_t *server = NET_AcceptNewConnection();
    ASSERT_NE(server, nullptr);
    svs.clients[0].active = 1;
    svs.clients[0].netconnection = server;
    svs.clients[1].active = 0;  // an empty slot is skipped
    TestMessage m = NetEnv_Message(4, 5);
    // The result is the number of clients that could not be served within the time limit, given as
    // the second argument.
    EXPECT_EQ(NET_SendToAll(&m.buf, 5), 0);
    EXPECT_EQ(NET_GetMessage(client), 1);
    EXPECT_EQ(net_message.cur_size, 4);

    // A remote client whose driver never lets a message through is given up
    // on after the time limit and reported.
    ksocket_t *remote = RemoteSocket();
    svs.clients[2].active = 1;
    svs.clients[2].netconnection = remote;
    // Replaces only the gate for reliable messages, so this client never becomes ready. With a
    // time limit of 0 the next call gives up at once and returns 1.
    net_driverTable[1].CanSendMessage = [](ksocket_t *) { return 0; };
    EXPECT_EQ(NET_SendToAll(&m.buf, 0), 1);
    // Reads the copy the loopback client received in that round. Until it is read, the gate of the
    // server's end stays shut and would hold up the next round.
    NET_GetMessage(client);

    // One that accepts it is confirmed.
    net_driverTable[1].CanSendMessage = FakeCanSend;
    EXPECT_EQ(NET_SendToAll(&m.buf, 5), 0);
}

TEST(NetShutdown, ClosesConnectionsAndStopsDrivers) {
    InstallFakeRemote();
    NetEnv_Init();
    // Never accepted by a server, so shutdown also has to cope with a connection that is still
    // waiting.
    ksocket_t *client = NET_Connect("local");
    ASSERT_NE(client, nullptr);
    ksocket_t *remote = RemoteSocket();
    NET_Shutdown();
    EXPECT_EQ(client->closed, 1);
    EXPECT_EQ(remote->closed, 1);
    // One call, not two: each record is closed through its own driver, whatever net_driverlevel
    // was last set to.
    EXPECT_EQ(fake.closes, 1);
    EXPECT_EQ(NetEnv_FreeCount(), net_socketPoolSize);
    EXPECT_EQ(net_driverTable[0].initialized, 0);
    EXPECT_EQ(net_driverTable[1].initialized, 0);
}
