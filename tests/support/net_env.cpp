/*
 * Starts the core and the network layer for a test, then offers message buffers, socket counts and
 * a way to wait out a server search. NetEnv_Init has to run first, because the other helpers that
 * look at the network read its globals.
 */
#include "support/net_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "support/core_env.h"

void NetEnv_Init(const NetEnvOptions &options) {
    CoreEnv_Init(options.args);
    Cvar_RegisterVariable(&deathmatch);

    // Set before NET_Init, since the network layer reads the client and server records.
    cls.conn_state = options.dedicated ? CONN_DEDICATED : CONN_DISCONNECTED;
    svs.maxclients = options.maxclients;
    svs.maxclientslimit = options.maxclientslimit;
    svs.clients = static_cast<client_slot_t *>(
        Hunk_AllocName(svs.maxclientslimit * int(sizeof(client_slot_t)), "clients"));

    NET_Init();
}

TestMessage NetEnv_Message(int length, int seed) {
    TestMessage m;
    // At least one byte, so that data points at real storage even for an empty message; cur_size
    // still says 0.
    m.storage.resize(size_t(length > 0 ? length : 1));
    // Values wrap at 256: seed 250 gives 250, 1, 8.
    for (int i = 0; i < length; i++) m.storage[size_t(i)] = (unsigned char)(seed + i * 7);
    m.buf = sizebuf_t{};
    // Points into the vector's heap block, which a move keeps; a copied TestMessage would still
    // point at the original's storage.
    m.buf.data = m.storage.data();
    m.buf.max_size = int(m.storage.size());
    m.buf.cur_size = length;
    return m;
}

std::string NetEnv_MessageText() {
    return std::string(reinterpret_cast<const char *>(net_message.data), size_t(net_message.cur_size));
}

static int CountList(const ksocket_t *s) {
    int n = 0;
    for (; s; s = s->next) n++;
    return n;
}

int NetEnv_FreeCount() { return CountList(net_freeSockets); }
int NetEnv_ActiveCount() { return CountList(net_activeSockets); }

std::string NetEnv_FinishSearch() {
    testing::internal::CaptureStdout();
    while (slistInProgress) NET_Poll();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

void NetEnv_Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
