// Traffic-file playback over arbitrary files ("korva.vcr" in the working
// directory): the header and its command line, then the records answered
// in the order a dedicated server's frames ask for them: accept, a message
// read, a send and a can-send question, over and over, at host time 0. A
// file either plays on or ends in playback's fatal error (its end is one),
// and never restores more arguments, or longer ones, than the table holds.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "fuzz.h"
#include "net/net_vcr.h"
#include "server/server.h"

namespace {

const char *playback_argv[] = {"fuzz", "-playback"};

bool Init() {
    FuzzCoreInit(32);
    FuzzSilence();
    svs.maxclients = 4;
    svs.maxclientslimit = 4;
    svs.clients = static_cast<client_slot_t *>(Hunk_AllocName(4 * int(sizeof(client_slot_t)), "clients"));
    NET_Init();
    return true;
}

void Play() {
    Host_InitVCR(&host_parms);
    FuzzCheck(com_argc >= 1 && com_argc <= MAX_NUM_ARGVS, "argument count");
    for (int i = 0; i < com_argc; i++) FuzzCheck(strlen(com_argv[i]) < 1024, "argument too long");
    VCR_Init();
    static ksocket_t nobody;
    ksocket_t *sock = &nobody;
    static byte buffer[16];
    sizebuf_t message{};
    message.data = buffer;
    message.max_size = sizeof buffer;
    for (int frame = 0; frame < 64; frame++) {
        if (ksocket_t *s = net_driverTable[0].AcceptNewConnection()) sock = s;
        int r = net_driverTable[0].GetMessage(sock);
        FuzzCheck(r >= -1 && r <= 2, "bad message result");
        FuzzCheck(net_message.cur_size >= 0 && net_message.cur_size <= net_message.max_size, "message length");
        net_driverTable[0].SendMessage(sock, &message);
        net_driverTable[0].CanSendMessage(sock);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    (void)ready;
    if (vcrFile != -1) Sys_FileClose(vcrFile);
    vcrFile = -1;
    for (ksocket_t *s = net_activeSockets; s;) {
        ksocket_t *next = s->next;
        NET_FreeKSocket(s);
        s = next;
    }
    host_time = 0;
    com_argc = 2;
    com_argv = playback_argv;
    FuzzCheck(FuzzWriteFile(FuzzScratchDir() + "/korva.vcr", data, size), "cannot write korva.vcr");
    // Playback opens the file in the working directory; the fuzzer reads
    // its corpus relative to its own.
    int here = open(".", O_RDONLY);
    FuzzCheck(here >= 0 && chdir(FuzzScratchDir().c_str()) == 0, "cannot enter the scratch directory");
    FuzzGuard(Play);
    FuzzCheck(fchdir(here) == 0, "cannot return to the working directory");
    close(here);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    std::string s;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
    };
    auto record = [&](int op, uint32_t id) {
        s.append(8, '\0');  // host time 0
        put(uint32_t(op));
        put(id);
    };
    put(uint32_t(VCR_SIGNATURE));
    put(3);
    put(10);
    s.append("-dedicated", 10);
    put(2);
    s.append("8", 2);
    put(10);
    s.append("-playback", 10);
    record(VCROP_ACCEPT, 1);
    char address[NET_NAMELEN] = "10.0.0.2:27001";
    s.append(address, sizeof address);
    record(VCROP_GETMESSAGE, 1);
    put(1);
    put(5);
    s.append("hello", 5);
    record(VCROP_SEND, 1);
    put(1);
    record(VCROP_CANSEND, 1);
    put(1);
    record(VCROP_ACCEPT, 0);
    record(VCROP_GETMESSAGE, 1);
    put(0);
    record(VCROP_SEND, 1);
    put(uint32_t(-1));
    record(VCROP_CANSEND, 1);
    put(0);
    return {s};
}
