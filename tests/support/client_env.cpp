/*
 * Starts the client once per process, then feeds it hand-built server messages. A ServerMessage is
 * filled by the builders, copied into net_message and run through CL_ParseServerMessage while
 * standard output is captured. The catching variants also set a jump target, so a parse that ends
 * the game returns to the test. Level helpers send a server info message through the same path.
 */
#include "support/client_env.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <deque>

#include "client/chase.h"
#include "client/input.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/host.h"
#include "lib/alias.h"
#include "lib/bytes.h"
#include "platform/video.h"
#include "support/net_env.h"

namespace {

std::vector<uint8_t> colour_map;
std::deque<model_t> fake_models;  // addresses stay put as records are added

}  // namespace

const uint8_t *ClientEnv_ColourMap() { return colour_map.data(); }

void ClientEnv_Init(const std::vector<std::string> &args) {
    static bool initialized;
    if (initialized) return;
    initialized = true;

    NetEnv_Init({args});
    Cvar_RegisterVariable(&developer);
    Cvar_RegisterVariable(&mouse_windowed);
    Cvar_RegisterVariable(&input_lookspring);
    V_Init();
    Chase_Init();
    Mod_Init();

    colour_map.resize(64 * 256 + 4);
    // Row 3, column 254 holds (254 + 3) & 255 = 1, so values wrap within a byte.
    for (int r = 0; r < 64; r++)
        for (int c = 0; c < 256; c++) colour_map[size_t(r * 256 + c)] = uint8_t((c + r) & 255);
    vid.colorMap = colour_map.data();

    CL_Init();
}

void ClientEnv_WriteBeamModels(const std::string &gamedir) {
    std::vector<uint8_t> mesh = AliasWrite(AliasCube());
    for (const char *name : {"bolt", "bolt2", "bolt3", "beam"})
        WriteFileBytes(gamedir + "/progs/" + name + ".mdl", mesh);
}

// An empty string closes each list, even one with no names, so an empty name inside a list would
// read as its end.
ServerMessage &ClientEnv_ServerInfo(ServerMessage &m, int max_clients, const std::vector<std::string> &models,
                                    const std::vector<std::string> &sounds, const std::string &title) {
    m.Byte(svc_serverinfo).Long(GAME_PROTOCOL_VERSION).Byte(max_clients).Byte(GAMETYPE_COOP).String(title);
    for (const std::string &s : models) m.String(s);
    m.String("");
    for (const std::string &s : sounds) m.String(s);
    return m.String("");
}

// Copies only the bytes counted by size(), so a message shortened with Drop arrives truncated.
static void LoadMessage(const ServerMessage &m) {
    memcpy(net_message.data, m.buf.data, size_t(m.size()));
    net_message.cur_size = m.size();
}

std::string ClientEnv_Parse(const ServerMessage &m) {
    LoadMessage(m);
    testing::internal::CaptureStdout();
    CL_ParseServerMessage();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// No C++ object lives in this frame, so the jump back into it skips no destructor.
static bool RunCatching(void (*fn)()) {
    host_initialized = 1;
    // setjmp returns zero on the direct call and nonzero after a jump back, which makes this
    // branch the aborted case. The target is valid only while this frame is live, so fn must run
    // inside it.
    if (setjmp(host_abort_point)) {
        host_initialized = 0;
        return true;
    }
    fn();
    host_initialized = 0;
    return false;
}

std::string ClientEnv_Catch(void (*fn)(), bool *ended) {
    testing::internal::CaptureStdout();
    *ended = RunCatching(fn);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string ClientEnv_ParseCatching(const ServerMessage &m, bool *ended) {
    LoadMessage(m);
    return ClientEnv_Catch(CL_ParseServerMessage, ended);
}

void ClientEnv_NewLevel(int max_clients) {
    ServerMessage m;
    ClientEnv_Parse(ClientEnv_ServerInfo(m, max_clients));
}

void ClientEnv_LoadLevel(int max_clients, const std::vector<std::string> &models) {
    ServerMessage m;
    sv.active = 1;
    ClientEnv_Parse(ClientEnv_ServerInfo(m, max_clients, models));
    sv.active = 0;
}

// The records are never removed, so a returned pointer stays valid for the rest of the process.
// Names longer than the field are cut to its size.
model_t *ClientEnv_Model(const std::string &name, int kind, int flags, int synckind) {
    model_t &mod = fake_models.emplace_back();
    K_strncpy(mod.name, name.c_str(), sizeof mod.name);
    mod.kind = kind;
    mod.flags = flags;
    mod.synckind = synckind;
    return &mod;
}

// The old newest time moves to slot 1 before it is overwritten: after calls with 1.0 and 1.1, slot
// 0 holds 1.1 and slot 1 holds 1.0.
void ClientEnv_ServerTime(double t) {
    cl.message_times[1] = cl.message_times[0];
    cl.message_times[0] = t;
}

ServerMessage &ClientEnv_FastUpdate(ServerMessage &m, const EntityUpdate &u) {
    int bits = EU_MODEL | EU_ORIGIN_X | EU_ORIGIN_Y | EU_ORIGIN_Z | EU_ANGLE_YAW;
    if (u.effects >= 0) bits |= EU_EFFECTS;
    if (u.colormap >= 0) bits |= EU_COLORMAP;
    if (u.no_lerp) bits |= EU_NO_LERP;
    if (u.number > 255) bits |= EU_LONG_ENTITY;
    // Tested after the optional flags are set, because any flag above the low byte needs a second
    // flag byte. Entity 256 no longer fits a byte and so takes the short form below.
    if (bits & 0xFF00) bits |= EU_MORE_BITS;
    m.Byte((bits & 0x7F) | EU_FAST_SIGNAL);
    if (bits & EU_MORE_BITS) m.Byte(bits >> 8);
    if (bits & EU_LONG_ENTITY)
        m.Short(u.number);
    else
        m.Byte(u.number);
    m.Byte(u.model);
    if (bits & EU_COLORMAP) m.Byte(u.colormap);
    if (bits & EU_EFFECTS) m.Byte(u.effects);
    // Yaw goes between the y and z coordinates; the field order is fixed by the message format,
    // not by the struct.
    return m.Coord(u.origin[0]).Coord(u.origin[1]).Angle(u.yaw).Coord(u.origin[2]);
}
