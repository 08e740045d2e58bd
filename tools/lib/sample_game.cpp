#include "lib/sample_game.h"

#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "lib/pictures.h"
#include "lib/progs_builder.h"
#include "lib/wad.h"
#include "lib/wav.h"

std::vector<uint8_t> SamplePalette() {
    // 16 ramps of 16 shades; index 255 stays the transparent colour by convention.
    static const uint8_t ramps[16][3] = {
        {255, 255, 255}, {143, 111, 79}, {127, 127, 159}, {107, 107, 15},  {127, 0, 0},     {143, 143, 0},
        {255, 127, 0},   {255, 171, 123}, {171, 111, 143}, {187, 115, 151}, {219, 195, 187}, {111, 131, 123},
        {255, 243, 27},  {0, 0, 255},     {255, 67, 0},    {159, 91, 83},
    };
    std::vector<uint8_t> pal;
    for (int r = 0; r < 16; r++)
        for (int s = 0; s < 16; s++)
            for (int c = 0; c < 3; c++) pal.push_back(uint8_t(ramps[r][c] * (s + 1) / 16));
    return pal;
}

std::vector<uint8_t> SampleColormap() {
    // Row 32 is full brightness; rows above darken towards index 0 of each ramp,
    // rows below brighten; the last 32 palette entries stay full bright.
    std::vector<uint8_t> map(64 * 256 + 1);
    for (int level = 0; level < 64; level++) {
        for (int i = 0; i < 256; i++) {
            int ramp = i >> 4, shade = i & 15;
            int lit = i >= 224 ? shade : shade * (64 - level) / 32;
            if (lit > 15) lit = 15;
            map[level * 256 + i] = uint8_t(i >= 224 ? i : ramp * 16 + lit);
        }
    }
    return map;
}

std::vector<uint8_t> SampleWad(const std::vector<Picture> &extra) {
    WadWriter wad;
    wad.add("conchars", 'D', SampleConchars());
    for (const Picture &p : SampleWadPictures()) wad.add_picture(p.name, p.width, p.height, p.pixels);
    for (const Picture &p : extra) wad.add_picture(p.name, p.width, p.height, p.pixels);
    return wad.build();
}

// ---------------------------------------------------------------- program

namespace {

// Statement helpers over the builder for the sample game's few functions.
// Temporaries are plain globals: none of these functions re-enters another.
struct Script {
    ProgsBuilder &b;
    const int self = PR_GLOBAL_WORD(self_entity);
    const int world = b.cint(0);

    int fn(int function_index) { return b.cint(function_index); }
    // ent.field = value (1 or 3 words)
    void set(int ent, int field, int value, int words = 1) {
        int ptr = b.temp();
        b.op(OP_ADDRESS, ent, b.cint(field), ptr);
        b.op(words == 3 ? OP_STOREP_V : OP_STOREP_F, value, ptr);
    }
    int get(int ent, int field, int words = 1) {
        int out = b.temp(words);
        b.op(words == 3 ? OP_INDIRECT_V : OP_INDIRECT_F, ent, b.cint(field), out);
        return out;
    }
    // ent.next_think = ent.<clock> + delay
    void think_after(int ent, int clock_field, float delay, int think_function) {
        int at = b.temp();
        b.op(OP_ADD_F, get(ent, clock_field), b.cfloat(delay), at);
        set(ent, PR_FIELD_WORD(next_think), at);
        set(ent, PR_FIELD_WORD(think_fn), fn(think_function));
    }
    void call(int function_index, const std::vector<std::pair<int, int>> &args = {}) {
        b.call(fn(function_index), args);
    }
    void print(const std::string &text) { call(dprint, {{b.cstring(text), 1}}); }

    int setorigin = b.builtin("setorigin", 2);
    int setmodel = b.builtin("setmodel", 3);
    int setsize = b.builtin("setsize", 4);
    int sound = b.builtin("sound", 8);
    int find = b.builtin("find", 18);
    int precache_sound = b.builtin("precache_sound", 19);
    int precache_model = b.builtin("precache_model", 20);
    int bprint = b.builtin("bprint", 23);
    int dprint = b.builtin("dprint", 25);
    int lightstyle = b.builtin("lightstyle", 35);
};

void BuildWorld(Script &s) {
    ProgsBuilder &b = s.b;
    b.begin_function("worldspawn", {}, 0, "sample.qc");
    s.call(s.precache_model, {{b.cstring(SAMPLE_PLAYER_MODEL), 1}});
    s.call(s.precache_sound, {{b.cstring(SAMPLE_DOOR_SOUND), 1}});
    s.call(s.lightstyle, {{b.cfloat(0), 1}, {b.cstring("m"), 1}});
    s.print("worldspawn: the sample hall\n");
    b.end_function();

    // Linked like the level's other entities, so that a game saved straight
    // after the spawn reads back (and links) to the same text.
    b.begin_function("info_player_start", {}, 0, "sample.qc");
    s.call(s.setorigin, {{s.self, 1}, {s.get(s.self, PR_FIELD_WORD(origin), 3), 3}});
    b.end_function();
}

// The door rises for one second after the level settles, then stops.
void BuildDoor(Script &s) {
    ProgsBuilder &b = s.b;
    const int local_time = PR_FIELD_WORD(local_time), velocity = PR_FIELD_WORD(velocity);

    int stop = b.begin_function("door_stop", {}, 0, "sample.qc");
    s.set(s.self, velocity, b.cvector(0, 0, 0), 3);
    s.print("door open\n");
    b.end_function();

    int go = b.begin_function("door_go_up", {}, 0, "sample.qc");
    s.set(s.self, velocity, b.cvector(0, 0, SAMPLE_DOOR_SPEED), 3);
    s.call(s.sound, {{s.self, 1}, {b.cfloat(1), 1}, {b.cstring(SAMPLE_DOOR_SOUND), 1}, {b.cfloat(1), 1},
                     {b.cfloat(1), 1}});
    s.print("door opening\n");
    s.think_after(s.self, local_time, 1, stop);
    b.end_function();

    b.begin_function("func_door", {}, 0, "sample.qc");
    s.call(s.setmodel, {{s.self, 1}, {s.get(s.self, PR_FIELD_WORD(model)), 1}});
    s.set(s.self, PR_FIELD_WORD(solid), b.cfloat(4));     // SOLID_BSP
    s.set(s.self, PR_FIELD_WORD(movetype), b.cfloat(7));  // MOVETYPE_PUSH
    s.think_after(s.self, local_time, 0.1f, go);
    b.end_function();
}

void BuildClient(Script &s) {
    ProgsBuilder &b = s.b;
    const int parm1 = PR_GLOBAL_WORD(spawn_parms);

    b.entry(PR_GLOBAL_WORD(new_parms_fn), b.begin_function("SetNewParms", {}, 0, "sample.qc"));
    b.op(OP_STORE_F, b.cfloat(100), parm1);
    b.end_function();

    b.entry(PR_GLOBAL_WORD(change_parms_fn), b.begin_function("SetChangeParms", {}, 0, "sample.qc"));
    b.op(OP_STORE_F, s.get(s.self, PR_FIELD_WORD(health)), parm1);
    b.end_function();

    b.entry(PR_GLOBAL_WORD(client_connect_fn), b.begin_function("ClientConnect", {}, 0, "sample.qc"));
    s.call(s.bprint, {{s.get(s.self, PR_FIELD_WORD(player_name)), 1}, {b.cstring(" entered the game\n"), 1}});
    b.end_function();

    // The player stands one unit above the start spot, facing its way.
    b.entry(PR_GLOBAL_WORD(client_place_fn), b.begin_function("PutClientInServer", {}, 0, "sample.qc"));
    int spot = b.temp(), origin = b.temp(3);
    s.call(s.find, {{s.world, 1}, {b.cint(PR_FIELD_WORD(classname)), 1}, {b.cstring("info_player_start"), 1}});
    b.op(OP_STORE_ENT, OFS_RETURN, spot);
    s.set(s.self, PR_FIELD_WORD(classname), b.cstring("player"));
    s.set(s.self, PR_FIELD_WORD(health), parm1);
    s.set(s.self, PR_FIELD_WORD(solid), b.cfloat(3));     // SOLID_SLIDEBOX
    s.set(s.self, PR_FIELD_WORD(movetype), b.cfloat(3));  // MOVETYPE_WALK
    s.set(s.self, PR_FIELD_WORD(view_offset), b.cvector(0, 0, 22), 3);
    s.set(s.self, PR_FIELD_WORD(angles), s.get(spot, PR_FIELD_WORD(angles), 3), 3);
    s.set(s.self, PR_FIELD_WORD(fix_angle), b.cfloat(1));
    b.op(OP_ADD_V, s.get(spot, PR_FIELD_WORD(origin), 3), b.cvector(0, 0, 1), origin);
    s.call(s.setmodel, {{s.self, 1}, {b.cstring(SAMPLE_PLAYER_MODEL), 1}});
    s.call(s.setsize, {{s.self, 1}, {b.cvector(-16, -16, -24), 3}, {b.cvector(16, 16, 32), 3}});
    s.call(s.setorigin, {{s.self, 1}, {origin, 3}});
    s.print("player placed\n");
    b.end_function();

    const int quiet[] = {PR_GLOBAL_WORD(start_frame_fn), PR_GLOBAL_WORD(player_pre_think_fn),
                         PR_GLOBAL_WORD(player_post_think_fn), PR_GLOBAL_WORD(client_kill_fn),
                         PR_GLOBAL_WORD(client_disconnect_fn)};
    const char *names[] = {"StartFrame", "PlayerPreThink", "PlayerPostThink", "ClientKill", "ClientDisconnect"};
    for (int i = 0; i < 5; i++) {
        b.entry(quiet[i], b.begin_function(names[i], {}, 0, "sample.qc"));
        b.end_function();
    }
}

}  // namespace

std::vector<uint8_t> SampleProgs() {
    // The game rules of the sample game: every engine entry point, the spawn
    // functions of its map's entities, and a door that opens by itself.
    ProgsBuilder b;
    Script s{b};
    BuildWorld(s);
    BuildDoor(s);
    BuildClient(s);
    return b.build();
}

// ------------------------------------------------------------------- level

BspMapSpec SampleMap() {
    // The room with a pool, a sky ceiling and an animated wall, and a door
    // in the far corner that rises once the level runs.
    BspMapSpec m = BspFeatureRoom();
    m.textures.push_back({"door", 64, 64, 96});
    BspSubmodel door;
    BspBrush b;
    b.box = {{176, 224, 0}, {208, 256, 64}};
    b.texture = "door";
    door.brushes = {b};
    m.submodels = {door};
    m.entities =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"The Sample Hall\"\n\"sounds\" \"2\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 192 24\"\n\"angle\" \"90\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n";
    return m;
}

static std::vector<uint8_t> SampleDoorSound() {
    WavSpec s;
    s.bits = 16;
    s.samples = WavSine(11025 / 4, 40, 6000, 16);
    return BuildWav(s);
}

bool WriteSampleGame(const std::string &dir) {
    PackWriter pak;
    pak.add_text("korva.rc", "exec default.cfg\nexec autoexec.cfg\nstuffcmds\n");
    pak.add_text("default.cfg", "");
    pak.add("gfx/palette.lmp", SamplePalette());
    pak.add("gfx/colormap.lmp", SampleColormap());
    pak.add("gfx.wad", SampleWad());
    for (const Picture &p : SampleLoosePictures()) pak.add(p.name, BuildPicture(p.width, p.height, p.pixels));
    for (const SampleSound &s : SampleSounds()) pak.add("sound/" + s.name, s.wav);
    pak.add("progs.dat", SampleProgs());
    pak.add("maps/start.bsp", BspBuild(SampleMap()));
    pak.add(SAMPLE_PLAYER_MODEL, AliasWrite(AliasCube()));
    pak.add(std::string("sound/") + SAMPLE_DOOR_SOUND, SampleDoorSound());
    return MakeDirs(dir + "/vk1") && pak.write(dir + "/vk1/pak0.pak");
}
