// The client's message parser over hostile messages, followed by a relink
// and a temporary-entity update, on a level of a real box map.
//
// The input is turned into a message command by command, so the payloads
// take hostile values and the message may end anywhere. Indexes that end
// the game when out of range (a stat index, a light style, a colour map, a
// temporary entity's type) are mostly folded into range, so that parsing
// goes on past them, and now and then left as they are; model and sound
// names come from a small set, since the shared model table only grows, and
// one beam model is missing from the game. Every run must end normally or
// in the end of the game, and leave the client's records consistent.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/zone.h"
#include "fuzz.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "models/model.h"
#include "net/net.h"
#include "platform/video.h"

namespace {

const char *const model_names[] = {"maps/box.bsp", "progs/bolt.mdl", "progs/beam.mdl", "*1", "progs/none.mdl"};
const char *const sound_names[] = {"weapons/ric1.wav", "none.wav"};
constexpr int kModelNames = sizeof model_names / sizeof *model_names;
constexpr int kSoundNames = sizeof sound_names / sizeof *sound_names;

int level_mark;
std::vector<uint8_t> colour_map(64 * 256 + 4);

// Removes a directory tree: the game tree is read through its open pack.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void Init() {
    // A game tree of its own in one pack archive, which the file system keeps
    // open: the tree is removed as soon as the search path is set up, so no
    // run, however it ends, leaves it behind.
    static char root[] = "/tmp/korva-fuzz-XXXXXX";
    if (!mkdtemp(root)) abort();
    static std::string base = std::string(root) + "/base";
    PackWriter pak;
    std::vector<uint8_t> mesh = AliasWrite(AliasCube());
    for (const char *name : {"bolt", "bolt2", "beam"}) pak.add(std::string("progs/") + name + ".mdl", mesh);
    pak.add("maps/box.bsp", BspBuild(BspBoxRoom()));
    if (!MakeDirs(base + "/vk1") || !pak.write(base + "/vk1/pak0.pak")) abort();
    setenv("XDG_DATA_HOME", root, 1);

    static const char *argv[] = {"fuzz", "-basedir", base.c_str()};
    COM_InitArgv(3, argv);
    COM_InstallByteOrder();
    static void *block = malloc(16 << 20);
    host_parms.mem_base = block;
    host_parms.mem_size = 16 << 20;
    Memory_Init(block, 16 << 20);
    Cbuf_Init();
    Cmd_Init();
    COM_Init();
    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    cls.conn_state = CONN_DISCONNECTED;
    // The connection pool is sized from the server's slots.
    svs.maxclients = 1;
    svs.maxclientslimit = 4;
    svs.clients = static_cast<client_slot_t *>(Hunk_AllocName(4 * int(sizeof(client_slot_t)), "clients"));
    NET_Init();
    Mod_Init();
    for (int r = 0; r < 64; r++)
        for (int c = 0; c < 256; c++) colour_map[size_t(r * 256 + c)] = uint8_t(c ^ r);
    vid.colorMap = colour_map.data();
    CL_Init();
    host_hunk_mark = level_mark = Hunk_LowMark();
}

// The input, read front to back; once it runs out the message ends there.
struct Input {
    const uint8_t *p, *end;
    bool More() const { return p < end; }
    int Byte() { return p < end ? *p++ : -1; }
};

// Builds the message; every writer stops the whole message when the input is used up.
struct Builder {
    Input in;
    sizebuf_t msg;
    int max_clients;  // what the parser believes after the last server info
    bool done = false;

    bool Need(int n) {
        if (done || in.end - in.p < n || msg.cur_size + n + 8 > msg.max_size) done = true;
        return !done;
    }
    void Raw(int n) {
        if (!Need(n)) return;
        SZ_Write(&msg, in.p, n);
        in.p += n;
    }
    int Value() {
        if (!Need(1)) return 0;
        int v = *in.p++;
        MSG_WriteByte(&msg, v);
        return v;
    }
    // An index, in 0..modulus-1 unless the input byte is one of the top few.
    void Folded(int modulus) {
        if (!Need(1)) return;
        int v = *in.p++;
        MSG_WriteByte(&msg, v >= 250 ? v : v % modulus);
    }
    void Text() {
        if (!Need(1)) return;
        int length = *in.p++ % 80;
        // Both 0 and 255 end a string for the reader.
        for (int i = 0; i < length && Need(1); i++, in.p++) MSG_WriteByte(&msg, *in.p == 0 || *in.p == 255 ? 'x' : *in.p);
        if (!done) MSG_WriteByte(&msg, 0);
    }
    void Position() { Raw(6); }

    void ServerInfo() {
        if (!Need(3)) return;
        int protocol_choice = *in.p++, players = *in.p++ % 20, type = *in.p++;
        int protocol = (protocol_choice & 7) ? GAME_PROTOCOL_VERSION : protocol_choice;
        // A refused server info is abandoned where the refusal is read, and
        // the parser takes what follows for commands: so does the builder.
        max_clients = 0;
        MSG_WriteLong(&msg, protocol);
        if (protocol != GAME_PROTOCOL_VERSION) return;
        MSG_WriteByte(&msg, players);
        if (players < 1 || players > MAX_CLIENTS) return;
        max_clients = players;
        MSG_WriteByte(&msg, type);
        Text();
        int models = in.Byte() % 4, sounds = in.Byte() % 3;
        // The lists take at most 8 names of 15 bytes and their two ends.
        if (models < 0 || sounds < 0 || msg.cur_size + 128 > msg.max_size) return void(done = true);
        if (in.More() && *in.p & 1) MSG_WriteString(&msg, "maps/box.bsp");  // usually a real level
        for (int i = 0; i < models && in.More(); i++) MSG_WriteString(&msg, model_names[in.Byte() % kModelNames]);
        MSG_WriteString(&msg, "");
        for (int i = 0; i < sounds && in.More(); i++) MSG_WriteString(&msg, sound_names[in.Byte() % kSoundNames]);
        MSG_WriteString(&msg, "");
    }

    void FastUpdate(int first) {
        int bits = first & 0x7F;
        if (bits & EU_MORE_BITS) bits |= Value() << 8;
        Raw(bits & EU_LONG_ENTITY ? 2 : 1);
        if (bits & EU_MODEL) Value();
        if (bits & EU_FRAME) Value();
        if (bits & EU_COLORMAP) Folded(max_clients + 1);
        if (bits & EU_SKIN) Value();
        if (bits & EU_EFFECTS) Value();
        if (bits & EU_ORIGIN_X) Raw(2);
        if (bits & EU_ANGLE_PITCH) Raw(1);
        if (bits & EU_ORIGIN_Y) Raw(2);
        if (bits & EU_ANGLE_YAW) Raw(1);
        if (bits & EU_ORIGIN_Z) Raw(2);
        if (bits & EU_ANGLE_ROLL) Raw(1);
    }

    void ClientData() {
        if (!Need(2)) return;
        int bits = in.p[0] | in.p[1] << 8;
        Raw(2);
        if (bits & CD_VIEW_HEIGHT) Raw(1);
        if (bits & CD_IDEAL_PITCH) Raw(1);
        for (int i = 0; i < 3; i++) {
            if (bits & (CD_PUNCH_PITCH << i)) Raw(1);
            if (bits & (CD_VELOCITY_X << i)) Raw(1);
        }
        Raw(4);
        if (bits & CD_WEAPON_FRAME) Raw(1);
        if (bits & CD_ARMOR) Raw(1);
        if (bits & CD_WEAPON_MODEL) Raw(1);
        Raw(2 + 6);
    }

    void TempEntity() {
        if (!Need(1)) return;
        int type = *in.p >= 250 ? *in.p : *in.p % 14;
        in.p++;
        MSG_WriteByte(&msg, type);
        switch (type) {
        case TENT_LIGHTNING1:
        case TENT_LIGHTNING2:
        case TENT_LIGHTNING3:
        case TENT_BEAM:
            Raw(2 + 12);
            break;
        case TENT_COLOR_EXPLOSION:
            Raw(6 + 2);
            break;
        default:
            Position();
        }
    }

    void Sound() {
        int mask = Value();
        if (mask & SOUNDF_VOLUME) Raw(1);
        if (mask & SOUNDF_ATTENUATION) Raw(1);
        Raw(2 + 1 + 6);
    }

    void Command() {
        int op = in.Byte();
        if (op < 0 || !Need(0)) return void(done = true);
        if (op & EU_FAST_SIGNAL) {
            MSG_WriteByte(&msg, op);
            return FastUpdate(op);
        }
        // Mostly the meaningful opcodes; now and then an illegible one.
        int command = op < 120 ? op % SVC_COUNT : op;
        MSG_WriteByte(&msg, command);
        switch (command) {
        case svc_updatestat: Folded(STAT_COUNT), Raw(4); break;
        case svc_version: Raw(4); break;
        case svc_setview: Raw(2); break;
        case svc_sound: Sound(); break;
        case svc_time: Raw(4); break;
        case svc_print:
        case svc_stufftext:
        case svc_centerprint:
        case svc_finale:
        case svc_cutscene: Text(); break;
        case svc_setangle: Raw(3); break;
        case svc_serverinfo: ServerInfo(); break;
        case svc_lightstyle: Folded(MAX_LIGHTSTYLES), Text(); break;
        case svc_updatename: Value(), Text(); break;
        case svc_updatefrags: Raw(3); break;
        case svc_clientdata: ClientData(); break;
        case svc_stopsound: Raw(2); break;
        case svc_updatecolors: Raw(2); break;
        case svc_particle: Raw(6 + 3 + 2); break;
        case svc_damage: Raw(2 + 6); break;
        case svc_spawnstatic: Raw(4 + 9); break;
        case svc_spawnbaseline:
            // An update without a colour map takes the baseline's.
            Raw(2 + 2), Folded(max_clients + 1), Raw(1 + 9);
            break;
        case svc_temp_entity: TempEntity(); break;
        case svc_setpause: Raw(1); break;
        case svc_signonnum: Raw(1); break;
        case svc_spawnstaticsound: Raw(6 + 3); break;
        case svc_cdtrack: Raw(2); break;
        default: break;  // no payload, or illegible
        }
    }
};

// A level to parse into: the box map, four players, the view on player 1,
// over a loopback connection (which the end of a game closes).
void StartLevel(uint8_t *storage) {
    Mod_ClearAll();
    Hunk_FreeToLowMark(level_mark);
    memset(&sv, 0, sizeof sv);
    cls.demo_loop_index = -1;
    if (!cls.connection) {
        CL_EstablishConnection("local");
        FuzzCheck(NET_AcceptNewConnection() != nullptr, "no loopback connection");
    }
    cls.signon_stage = SIGNON_NONE;
    // With a local server the level loads without draining the connection.
    sv.active = 1;
    sizebuf_t m = {};
    m.data = storage;
    m.max_size = NET_MAXMESSAGE;
    MSG_WriteByte(&m, svc_serverinfo);
    MSG_WriteLong(&m, GAME_PROTOCOL_VERSION);
    MSG_WriteByte(&m, 4);
    MSG_WriteByte(&m, GAMETYPE_COOP);
    MSG_WriteString(&m, "fuzz");
    MSG_WriteString(&m, "maps/box.bsp");
    MSG_WriteString(&m, "progs/bolt.mdl");
    MSG_WriteString(&m, "");
    MSG_WriteString(&m, "");
    MSG_WriteByte(&m, svc_setview);
    MSG_WriteShort(&m, 1);
    memcpy(net_message.data, m.data, size_t(m.cur_size));
    net_message.cur_size = m.cur_size;
    CL_ParseServerMessage();
    FuzzCheck(cl.world_model && cl.max_clients == 4, "the level did not load");
}

void CheckRecords() {
    FuzzCheck(cl.entity_count >= 0 && cl.entity_count <= MAX_EDICTS, "entity count outside the pool");
    FuzzCheck(cl.static_count >= 0 && cl.static_count <= MAX_STATIC_ENTITIES, "static count outside the pool");
    FuzzCheck(cl.view_entity >= 0 && cl.view_entity < MAX_EDICTS, "view entity outside the pool");
    FuzzCheck(cl.max_clients >= 0 && cl.max_clients <= MAX_CLIENTS, "player count out of range");
    FuzzCheck((cl.max_clients > 0) == (cl.scoreboard != nullptr), "player count without its scoreboard");
    FuzzCheck(cls.signon_stage >= SIGNON_NONE && cls.signon_stage <= SIGNON_COMPLETE, "signon stage out of range");
    FuzzCheck(cl_visible_count >= 0 && cl_visible_count <= MAX_VISIBLE_ENTITIES, "visible list overfull");
    FuzzCheck(cl_temp_entity_count >= 0 && cl_temp_entity_count <= MAX_TEMP_ENTITIES, "temporary pool overfull");
    for (const light_style_t &ls : cl_light_styles)
        FuzzCheck(ls.length >= 0 && ls.length < MAX_STYLESTRING && ls.pattern[ls.length] == 0, "light style unterminated");
    FuzzCheck(memchr(cl.level_title, 0, sizeof cl.level_title) != nullptr, "level title unterminated");
}

void Frame() {
    cl.previous_client_time = cl.client_time;
    cl.client_time += 0.05;
    CL_LinkVisibleEntities();
    CL_UpdateTEnts();
    CL_FadeDynamicLights();
}

// No C++ object lives in this frame, so the jump back skips no destructor.
bool Parse() {
    host_initialized = 1;
    if (setjmp(host_abort_point)) return false;
    CL_ParseServerMessage();
    Frame();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (Init(), true);
    (void)ready;
    static uint8_t storage[NET_MAXMESSAGE];
    if (size < 1) return 0;

    StartLevel(storage);
    // The first byte picks the clock and whether a local server runs.
    sv.active = data[0] & 1;
    Cvar_SetValue("cl_nolerp", (data[0] >> 1) & 1);
    cl.message_times[0] = (data[0] >> 2) * 0.07;
    cl.client_time = (data[0] >> 4) * 0.03;

    Builder b{{data + 1, data + size}, {}, 4};
    b.msg.data = storage;
    b.msg.max_size = MAX_DEMO_MESSAGE;
    while (!b.done) b.Command();
    memcpy(net_message.data, b.msg.data, size_t(b.msg.cur_size));
    net_message.cur_size = b.msg.cur_size;

    if (Parse()) CheckRecords();
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int b : v) s += char(b);
        return s;
    };
    return {
        // Time, entity updates and client data.
        bytes({0x14, svc_time, 0, 0, 0x80, 0x3F, 0x80 | EU_MORE_BITS | EU_ORIGIN_X, EU_MODEL >> 8, 1, 1, 0, 8,
               svc_clientdata, 0x01 | 0x20, 0x46, 22, 3, 1, 0, 0, 0, 5, 100, 0, 1, 2, 3, 4, 5, 6}),
        // Signon, a player with colours, a fast update with a colour map.
        bytes({0x20, svc_signonnum, 1, svc_signonnum, 2, svc_signonnum, 3, svc_updatecolors, 1, 0xF3,
               0x80 | EU_MORE_BITS, (EU_COLORMAP | EU_MODEL) >> 8, 2, 1, 2, svc_updatename, 0, 4, 'n', 'a', 'm', 'e'}),
        // Temporary entities: beams, explosions.
        bytes({0x01, svc_temp_entity, TENT_LIGHTNING2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, svc_temp_entity,
               TENT_COLOR_EXPLOSION, 0, 1, 0, 1, 0, 1, 5, 0, svc_temp_entity, TENT_EXPLOSION, 1, 2, 3, 4, 5, 6}),
        // A new server info with a bad player count, then a slot.
        bytes({0x00, svc_serverinfo, 1, 17, 0, 3, 'a', 'b', 'c', 1, 1, 2, 1, svc_updatefrags, 0, 1, 0}),
        // Static entities, baselines, sounds, styles.
        bytes({0x03, svc_spawnstatic, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, svc_spawnbaseline, 7, 0, 1, 0, 0, 0, 1, 0,
               2, 0, 3, 0, 4, 0, 5, svc_sound, 3, 200, 64, 8, 0, 1, 0, 0, 0, 0, 0, 0, svc_lightstyle, 63, 5, 'a', 'z',
               'm', 'a', 'z', svc_spawnstaticsound, 0, 0, 0, 0, 0, 0, 1, 255, 64}),
        // Intermission, finale, damage, particles.
        bytes({0x02, svc_intermission, svc_finale, 3, 'e', 'n', 'd', svc_damage, 3, 9, 0, 1, 0, 2, 0, 3, svc_particle,
               0, 1, 0, 2, 0, 3, 1, 2, 3, 255, 7, svc_killedmonster, svc_foundsecret, svc_setpause, 1}),
        // Cut short in the middle of an update.
        bytes({0x00, 0x80 | EU_MORE_BITS, EU_LONG_ENTITY >> 8, 0x10}),
        bytes({0xFF, 127}),
    };
}
