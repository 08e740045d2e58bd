#include "lib/sample_game.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "lib/pictures.h"
#include "lib/progs_builder.h"
#include "lib/sprite.h"
#include "lib/wad.h"
#include "lib/wav.h"

std::vector<uint8_t> SamplePalette() {
    // The brightest shade of each ramp; shade s has (s + 1) / 16 of it.
    static const uint8_t ramps[16][3] = {
        {255, 255, 255}, {143, 111, 79}, {127, 127, 159}, {107, 107, 15},  {127, 0, 0},     {143, 143, 0},
        {255, 127, 0},   {255, 171, 123}, {171, 111, 143}, {187, 115, 151}, {219, 195, 187}, {111, 131, 123},
        {255, 243, 27},  {0, 0, 255},     {255, 67, 0},    {159, 91, 83},
    };
    std::vector<uint8_t> pal;
    for (int i = 0; i < 256; i++) {
        // The transparent index never shows, but filtering blends a little of
        // its colour into the edges of pictures and sprites, which are made to
        // look right beside the rust ramp's brightest colour, not its darkest.
        int ramp = RampOf(uint8_t(i)), shade = i == TRANSPARENT_INDEX ? 15 : ShadeOf(uint8_t(i));
        for (int c = 0; c < 3; c++) pal.push_back(uint8_t(ramps[ramp][c] * (shade + 1) / 16));
    }
    return pal;
}

std::vector<uint8_t> SampleColormap() {
    // Row 32 is full brightness; rows above darken towards the darkest shade
    // of each ramp, rows below brighten; the fire and rust ramps stay full bright.
    std::vector<uint8_t> map(64 * 256 + 1);
    for (int level = 0; level < 64; level++) {
        for (int i = 0; i < 256; i++) {
            int ramp = RampOf(uint8_t(i)), shade = ShadeOf(uint8_t(i));
            int lit = std::min(15, shade * (64 - level) / 32);
            map[level * 256 + i] = uint8_t(ramp >= RAMP_FIRE ? i : Shade(ramp, lit));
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

// Item bits, as the status bar reads them.
constexpr int ITEM_BIT_SHOTGUN = 1, ITEM_BIT_SHELLS = 256, ITEM_BIT_ARMOR1 = 8192;
constexpr int FLAG_ONGROUND = 0x200, FLAG_MONSTER = 0x20, FLAG_WATERJUMP = 0x800;
constexpr int FLAG_GODMODE = 0x40, FLAG_NOTARGET = 0x80;  // set by the "god" and "notarget" commands
constexpr float SOLID_NOT_ = 0, SOLID_TRIGGER_ = 1, SOLID_BBOX_ = 2, SOLID_SLIDEBOX_ = 3, SOLID_BSP_ = 4;
constexpr float MOVE_NONE = 0, MOVE_WALK = 3, MOVE_STEP = 4, MOVE_TOSS = 6, MOVE_PUSH = 7, MOVE_FLYMISSILE = 9;
constexpr float HEALTH_BOX = 25, HEALTH_MOST = 150, SHELLS_MOST = 100;
constexpr float DAMAGE_AIM_ = 2, EFFECT_MUZZLE_FLASH_ = 2;
constexpr float DEST_ALL_ = 2, SVC_KILLEDMONSTER_ = 27;

// Statement helpers over the builder for the sample game's functions.
// Temporaries are plain globals: no function re-enters itself.
struct Script {
    ProgsBuilder &b;
    const int self = PR_GLOBAL_WORD(self_entity);
    const int other = PR_GLOBAL_WORD(other_entity);
    const int time = PR_GLOBAL_WORD(server_time);
    const int world = b.cint(0);
    const int parm1 = PR_GLOBAL_WORD(spawn_parms), parm2 = parm1 + 1, parm3 = parm1 + 2;

    // The program's own fields.
    const int state = b.field("state", PTYPE_FLOAT);      // movers: 0 down, 1 rising, 2 up, 3 falling
    const int pos1 = b.field("pos1", PTYPE_VECTOR);       // movers: where they rest when down
    const int travel = b.field("travel", PTYPE_FLOAT);    // movers: how far up they go
    const int speed = b.field("speed", PTYPE_FLOAT);
    const int text_up = b.field("text_up", PTYPE_STRING);  // movers: what they say on the way
    const int text_top = b.field("text_top", PTYPE_STRING);
    const int text_down = b.field("text_down", PTYPE_STRING);
    const int text_bottom = b.field("text_bottom", PTYPE_STRING);
    const int noise = b.field("noise", PTYPE_STRING);
    const int map = b.field("map", PTYPE_STRING);          // trigger_changelevel: the next level
    const int jump_held = b.field("jump_held", PTYPE_FLOAT);  // the player has not let go of jump yet
    const int attack_finished = b.field("attack_finished", PTYPE_FLOAT);  // the gun is ready again then
    const int step_time = b.field("step_time", PTYPE_FLOAT);  // the next footstep is due then
    const int die_fn = b.field("die_fn", PTYPE_FUNCTION);      // what shooting its health away runs
    const int pain_sound = b.field("pain_sound", PTYPE_STRING);  // heard when hurt and still standing
    const int attack_time = b.field("attack_time", PTYPE_FLOAT);  // the drone may strike again then
    const int dead_time = b.field("dead_time", PTYPE_FLOAT);      // a dead player may start again from then
    const int respawn_ready = b.field("respawn_ready", PTYPE_FLOAT);  // buttons let go since dying
    // The arguments of the hurt function.
    const int hurt_target = b.temp(), hurt_amount = b.temp(), hurt_source = b.temp();
    int hurt = -1;  // its function index, once built
    const int trace_ent = PR_GLOBAL_WORD(trace_ent);

    int f(float v) { return b.cfloat(v); }
    int str(const std::string &text) { return b.cstring(text); }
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
    int op(int opcode, int x, int y, int words = 1) {
        int out = b.temp(words);
        b.op(opcode, x, y, out);
        return out;
    }
    // ent.next_think = clock + delay
    void think_after(int ent, int clock, int delay, int think_function) {
        set(ent, PR_FIELD_WORD(next_think), op(OP_ADD_F, clock, delay));
        set(ent, PR_FIELD_WORD(think_fn), fn(think_function));
    }
    void call(int function_index, const std::vector<std::pair<int, int>> &args = {}) {
        b.call(fn(function_index), args);
    }
    int call_value(int function_index, const std::vector<std::pair<int, int>> &args = {}, int words = 1) {
        call(function_index, args);
        int out = b.temp(words);
        b.op(words == 3 ? OP_STORE_V : OP_STORE_F, OFS_RETURN, out);
        return out;
    }
    // Hurts target by amount from source (see BuildHurt).
    void hurt_by(int target, float amount, int source) {
        b.op(OP_STORE_ENT, target, hurt_target);
        b.op(OP_STORE_F, f(amount), hurt_amount);
        b.op(OP_STORE_ENT, source, hurt_source);
        call(hurt);
    }
    void print(const std::string &text) { call(dprint, {{str(text), 1}}); }
    // Returns unless `other` is the player.
    void only_the_player(const std::string &label) {
        b.jump_if(op(OP_EQ_S, get(other, PR_FIELD_WORD(classname)), str("player")), label);
        b.op(OP_RETURN);
        b.label(label);
    }

    int makevectors = b.builtin("makevectors", 1);
    int setorigin = b.builtin("setorigin", 2);
    int setmodel = b.builtin("setmodel", 3);
    int setsize = b.builtin("setsize", 4);
    int random = b.builtin("random", 7);
    int sound = b.builtin("sound", 8);
    int remove = b.builtin("remove", 15);
    int find = b.builtin("find", 18);
    int precache_sound = b.builtin("precache_sound", 19);
    int precache_model = b.builtin("precache_model", 20);
    int bprint = b.builtin("bprint", 23);
    int sprint = b.builtin("sprint", 24);
    int dprint = b.builtin("dprint", 25);
    int vlen = b.builtin("vlen", 12);
    int traceline = b.builtin("traceline", 16);
    int walkmove = b.builtin("walkmove", 32);
    int particle = b.builtin("particle", 48);
    int writebyte = b.builtin("WriteByte", 52);
    int makestatic = b.builtin("makestatic", 69);
    int droptofloor = b.builtin("droptofloor", 34);
    int lightstyle = b.builtin("lightstyle", 35);
    int changelevel = b.builtin("changelevel", 70);
    int spawn = b.builtin("spawn", 14);
    int normalize = b.builtin("normalize", 9);
    int vectoyaw = b.builtin("vectoyaw", 13);
    int checkclient = b.builtin("checkclient", 17);
    int ceil = b.builtin("ceil", 38);
    int localcmd = b.builtin("localcmd", 46);
    int changeyaw = b.builtin("changeyaw", 49);
    int movetogoal = b.builtin("movetogoal", 67);
    int centerprint = b.builtin("centerprint", 73);
};

// The movers call one another ahead of their definitions by index.
void CheckIndex(int got, int planned) {
    if (got != planned) abort();
}

void BuildWorld(Script &s) {
    ProgsBuilder &b = s.b;
    b.begin_function("worldspawn", {}, 0, "sample.qc");
    for (const char *model : SAMPLE_MODELS) s.call(s.precache_model, {{s.str(model), 1}});
    for (const char *sound : SAMPLE_SOUNDS) s.call(s.precache_sound, {{s.str(sound), 1}});
    s.call(s.lightstyle, {{s.f(0), 1}, {s.str("m"), 1}});
    s.call(s.dprint, {{s.str("worldspawn: "), 1}, {s.get(s.world, PR_FIELD_WORD(message)), 1}, {s.str("\n"), 1}});
    b.end_function();

    // Linked like the level's other entities, so that a game saved straight
    // after the spawn reads back (and links) to the same text.
    b.begin_function("info_player_start", {}, 0, "sample.qc");
    s.call(s.setorigin, {{s.self, 1}, {s.get(s.self, PR_FIELD_WORD(origin), 3), 3}});
    b.end_function();
}

// Doors and lifts: brush models that rise when the player touches them,
// wait at the top and come down again; one that is blocked on its way down
// goes back up.
void BuildMovers(Script &s) {
    ProgsBuilder &b = s.b;
    const int local_time = s.get(s.self, PR_FIELD_WORD(local_time)), z = PR_FIELD_WORD(origin) + 2;
    const int velocity = PR_FIELD_WORD(velocity);
    // Forward declarations by index: the builder hands out indexes in order.
    const int first = int(b.functions.size());
    const int go_up = first, top = first + 1, go_down = first + 2, bottom = first + 3;

    CheckIndex(b.begin_function("mover_go_up", {}, 0, "sample.qc"), go_up);
    s.set(s.self, s.state, s.f(1));
    s.set(s.self, velocity, s.op(OP_MUL_VF, b.cvector(0, 0, 1), s.get(s.self, s.speed), 3), 3);
    s.call(s.sound, {{s.self, 1}, {s.f(1), 1}, {s.get(s.self, s.noise), 1}, {s.f(1), 1}, {s.f(1), 1}});
    s.call(s.dprint, {{s.get(s.self, s.text_up), 1}});
    // Up to pos1 + travel, at its speed, from wherever it is now.
    int top_z = s.op(OP_ADD_F, s.get(s.self, s.pos1 + 2), s.get(s.self, s.travel));
    int left = s.op(OP_DIV, s.op(OP_SUB_F, top_z, s.get(s.self, z)), s.get(s.self, s.speed));
    s.think_after(s.self, s.get(s.self, PR_FIELD_WORD(local_time)), left, top);
    b.end_function();

    CheckIndex(b.begin_function("mover_top", {}, 0, "sample.qc"), top);
    s.set(s.self, velocity, b.cvector(0, 0, 0), 3);
    s.set(s.self, s.state, s.f(2));
    s.call(s.dprint, {{s.get(s.self, s.text_top), 1}});
    s.think_after(s.self, s.get(s.self, PR_FIELD_WORD(local_time)), s.f(3), go_down);
    b.end_function();

    CheckIndex(b.begin_function("mover_go_down", {}, 0, "sample.qc"), go_down);
    s.set(s.self, s.state, s.f(3));
    s.set(s.self, velocity, s.op(OP_MUL_VF, b.cvector(0, 0, -1), s.get(s.self, s.speed), 3), 3);
    s.call(s.sound, {{s.self, 1}, {s.f(1), 1}, {s.get(s.self, s.noise), 1}, {s.f(1), 1}, {s.f(1), 1}});
    s.call(s.dprint, {{s.get(s.self, s.text_down), 1}});
    int down_left = s.op(OP_DIV, s.op(OP_SUB_F, s.get(s.self, z), s.get(s.self, s.pos1 + 2)), s.get(s.self, s.speed));
    s.think_after(s.self, s.get(s.self, PR_FIELD_WORD(local_time)), down_left, bottom);
    b.end_function();

    CheckIndex(b.begin_function("mover_bottom", {}, 0, "sample.qc"), bottom);
    s.set(s.self, velocity, b.cvector(0, 0, 0), 3);
    s.set(s.self, s.state, s.f(0));
    s.call(s.setorigin, {{s.self, 1}, {s.get(s.self, s.pos1, 3), 3}});
    s.call(s.dprint, {{s.get(s.self, s.text_bottom), 1}});
    b.end_function();

    int touch = b.begin_function("mover_touch", {}, 0, "sample.qc");
    s.only_the_player("player");
    b.jump_if(s.get(s.self, s.state), "busy");
    s.call(go_up);
    b.label("busy");
    b.end_function();

    int blocked = b.begin_function("mover_blocked", {}, 0, "sample.qc");
    b.jump_ifnot(s.op(OP_EQ_F, s.get(s.self, s.state), s.f(3)), "rising");
    s.call(go_up);
    b.label("rising");
    b.end_function();
    (void)local_time;

    struct Kind {
        const char *classname;
        float travel, speed;
        const char *noise, *up, *top, *down, *bottom;
    };
    for (const Kind &k : {Kind{"func_door", SAMPLE_DOOR_TRAVEL, SAMPLE_DOOR_SPEED, SAMPLE_DOOR_SOUND, "door opening\n",
                               "door open\n", "door closing\n", "door closed\n"},
                          Kind{"func_plat", SAMPLE_LIFT_TRAVEL, SAMPLE_LIFT_SPEED, SAMPLE_LIFT_SOUND, "lift rising\n",
                               "lift up\n", "lift going down\n", "lift down\n"}}) {
        b.begin_function(k.classname, {}, 0, "sample.qc");
        // Solid before the model is set: setting it links the entity where it collides.
        s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_BSP_));
        s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_PUSH));
        s.call(s.setmodel, {{s.self, 1}, {s.get(s.self, PR_FIELD_WORD(model)), 1}});
        s.set(s.self, s.pos1, s.get(s.self, PR_FIELD_WORD(origin), 3), 3);
        s.set(s.self, s.travel, s.f(k.travel));
        s.set(s.self, s.speed, s.f(k.speed));
        s.set(s.self, s.noise, s.str(k.noise));
        s.set(s.self, s.text_up, s.str(k.up));
        s.set(s.self, s.text_top, s.str(k.top));
        s.set(s.self, s.text_down, s.str(k.down));
        s.set(s.self, s.text_bottom, s.str(k.bottom));
        s.set(s.self, PR_FIELD_WORD(touch_fn), s.fn(touch));
        s.set(s.self, PR_FIELD_WORD(blocked_fn), s.fn(blocked));
        b.end_function();
    }
}

// The exit: an invisible trigger over the glowing pad.
void BuildExit(Script &s) {
    ProgsBuilder &b = s.b;
    int touch = b.begin_function("changelevel_touch", {}, 0, "sample.qc");
    s.only_the_player("player");
    b.jump_ifnot(s.get(s.self, s.state), "first");
    b.op(OP_RETURN);
    b.label("first");
    s.set(s.self, s.state, s.f(1));
    s.call(s.bprint, {{s.get(s.other, PR_FIELD_WORD(player_name)), 1}, {s.str(" found the exit\n"), 1}});
    s.call(s.changelevel, {{s.get(s.self, s.map), 1}});
    b.end_function();

    b.begin_function("trigger_changelevel", {}, 0, "sample.qc");
    s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_TRIGGER_));
    s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_NONE));
    s.call(s.setmodel, {{s.self, 1}, {s.get(s.self, PR_FIELD_WORD(model)), 1}});
    s.set(s.self, PR_FIELD_WORD(model_index), s.f(0));  // the pad under it is what shows
    s.set(s.self, PR_FIELD_WORD(touch_fn), s.fn(touch));
    b.end_function();
}

// The pick-ups: a first-aid box (25 health, up to 150) and a box of
// shells (up to 100). Each is taken only when it is any use.
void BuildItems(Script &s) {
    ProgsBuilder &b = s.b;
    struct Kind {
        const char *classname, *model, *sound, *message;
        int field;
        float amount, most;
        bool ammo;  // the gun's count on the status bar follows it
    };
    for (const Kind &k : {Kind{"item_health", SAMPLE_HEALTH_MODEL, SAMPLE_HEALTH_SOUND,
                               "You take a first-aid box: +25 health\n", PR_FIELD_WORD(health), HEALTH_BOX, HEALTH_MOST,
                               false},
                          Kind{"item_shells", SAMPLE_SHELLS_MODEL, SAMPLE_AMMO_SOUND, "You take a box of shells\n",
                               PR_FIELD_WORD(ammo_shells), SAMPLE_SHELLS_BOX, SHELLS_MOST, true}}) {
        int touch = b.begin_function(std::string(k.classname) + "_touch", {}, 0, "sample.qc");
        s.only_the_player("player");
        b.jump_ifnot(s.op(OP_GE, s.get(s.other, k.field), s.f(k.most)), "wanted");
        b.op(OP_RETURN);
        b.label("wanted");
        int more = s.op(OP_ADD_F, s.get(s.other, k.field), s.f(k.amount));
        b.jump_ifnot(s.op(OP_GT, more, s.f(k.most)), "fits");
        b.op(OP_STORE_F, s.f(k.most), more);
        b.label("fits");
        s.set(s.other, k.field, more);
        if (k.ammo) s.set(s.other, PR_FIELD_WORD(current_ammo), more);
        s.call(s.sprint, {{s.other, 1}, {s.str(k.message), 1}});
        s.call(s.sound, {{s.other, 1}, {s.f(3), 1}, {s.str(k.sound), 1}, {s.f(1), 1}, {s.f(1), 1}});
        s.call(s.remove, {{s.self, 1}});
        b.end_function();

        b.begin_function(k.classname, {}, 0, "sample.qc");
        s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_TRIGGER_));
        s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_NONE));
        s.call(s.setmodel, {{s.self, 1}, {s.str(k.model), 1}});
        s.call(s.setsize, {{s.self, 1}, {b.cvector(-12, -12, 0), 3}, {b.cvector(12, 12, 16), 3}});
        s.set(s.self, PR_FIELD_WORD(touch_fn), s.fn(touch));
        s.call(s.droptofloor);
        b.end_function();
    }
}

// A lamp: the flickering flame sprite, sent once with the level.
void BuildLamp(Script &s) {
    ProgsBuilder &b = s.b;
    b.begin_function("light_lamp", {}, 0, "sample.qc");
    s.call(s.setmodel, {{s.self, 1}, {s.str(SAMPLE_LAMP_SPRITE), 1}});
    s.call(s.makestatic, {{s.self, 1}});
    b.end_function();
}

// Damage, for the player and the drone alike: armour takes a third of it
// while it lasts, the rest comes off health; the player's share is sent to
// its client (the face and the view flash with it). Whatever is hurt to 0
// runs its die function; a monster that survives turns on whoever hurt it.
// A player in god mode takes nothing.
void BuildHurt(Script &s) {
    ProgsBuilder &b = s.b;
    s.hurt = b.begin_function("sample_hurt", {}, 0, "sample.qc");
    const int target = s.hurt_target;
    b.jump_ifnot(s.get(target, PR_FIELD_WORD(take_damage)), "unhurt");
    b.jump_ifnot(s.op(OP_BITAND, s.get(target, PR_FIELD_WORD(flags)), s.f(FLAG_GODMODE)), "hurtable");
    b.label("unhurt");
    b.op(OP_RETURN);
    b.label("hurtable");
    int saved = b.temp(), armour = s.get(target, PR_FIELD_WORD(armor_value));
    b.op(OP_STORE_F, s.f(0), saved);
    b.jump_ifnot(armour, "bare");
    b.op(OP_STORE_F, s.call_value(s.ceil, {{s.op(OP_MUL_F, s.hurt_amount, s.f(1.0f / 3)), 1}}), saved);
    b.jump_ifnot(s.op(OP_GT, saved, armour), "covered");
    b.op(OP_STORE_F, armour, saved);
    b.label("covered");
    s.set(target, PR_FIELD_WORD(armor_value), s.op(OP_SUB_F, armour, saved));
    b.label("bare");
    int taken = s.op(OP_SUB_F, s.hurt_amount, saved);
    s.set(target, PR_FIELD_WORD(damage_taken), s.op(OP_ADD_F, s.get(target, PR_FIELD_WORD(damage_taken)), taken));
    s.set(target, PR_FIELD_WORD(damage_saved), s.op(OP_ADD_F, s.get(target, PR_FIELD_WORD(damage_saved)), saved));
    s.set(target, PR_FIELD_WORD(damage_source), s.hurt_source);
    int left = s.op(OP_SUB_F, s.get(target, PR_FIELD_WORD(health)), taken);
    s.set(target, PR_FIELD_WORD(health), left);
    b.jump_if(s.op(OP_LE, left, s.f(0)), "dead");
    b.jump_ifnot(s.get(target, s.pain_sound), "quiet");
    s.call(s.sound, {{target, 1}, {s.f(2), 1}, {s.get(target, s.pain_sound), 1}, {s.f(1), 1}, {s.f(1), 1}});
    b.label("quiet");
    b.jump_ifnot(s.op(OP_BITAND, s.get(target, PR_FIELD_WORD(flags)), s.f(FLAG_MONSTER)), "done");
    s.set(target, PR_FIELD_WORD(enemy), s.hurt_source);
    s.set(target, PR_FIELD_WORD(goal_entity), s.hurt_source);
    b.label("done");
    b.op(OP_RETURN);
    b.label("dead");
    s.set(target, PR_FIELD_WORD(take_damage), s.f(0));
    int saved_self = b.temp();
    b.op(OP_STORE_ENT, s.self, saved_self);
    b.op(OP_STORE_ENT, target, s.self);
    b.call(s.get(target, s.die_fn));
    b.op(OP_STORE_ENT, saved_self, s.self);
    b.end_function();
}

// The drone wanders about, turning away from what stops it, until it sees
// the player; then it turns to the player and closes in, stinging up close
// and now and then sending a slow fireball from afar. Three shots bring it
// down. A dead player is forgotten, and so is one with notarget on, whom
// it does not notice in the first place.
void BuildDrone(Script &s) {
    ProgsBuilder &b = s.b;
    const int yaw = PR_FIELD_WORD(angles) + 1, origin_ = PR_FIELD_WORD(origin), enemy = PR_FIELD_WORD(enemy);

    int expire = b.begin_function("drone_bolt_expire", {}, 0, "sample.qc");
    s.call(s.remove, {{s.self, 1}});
    b.end_function();

    int bolt_touch = b.begin_function("drone_bolt_touch", {}, 0, "sample.qc");
    b.jump_ifnot(s.op(OP_EQ_E, s.other, s.get(s.self, PR_FIELD_WORD(owner))), "struck");
    b.op(OP_RETURN);
    b.label("struck");
    s.call(s.particle, {{s.get(s.self, origin_, 3), 3}, {b.cvector(0, 0, 0), 3}, {s.f(Shade(RAMP_FIRE, 12)), 1}, {s.f(16), 1}});
    s.hurt_by(s.other, SAMPLE_DRONE_BOLT_DAMAGE, s.get(s.self, PR_FIELD_WORD(owner)));
    s.call(s.remove, {{s.self, 1}});
    b.end_function();

    // A fireball from the drone at its enemy, flying straight at its speed.
    int fire = b.begin_function("drone_fire", {}, 0, "sample.qc");
    int bolt = s.call_value(s.spawn);
    s.set(bolt, PR_FIELD_WORD(classname), s.str("drone_bolt"));
    s.set(bolt, PR_FIELD_WORD(owner), s.self);
    s.set(bolt, PR_FIELD_WORD(movetype), s.f(MOVE_FLYMISSILE));
    s.set(bolt, PR_FIELD_WORD(solid), s.f(SOLID_BBOX_));
    s.call(s.setmodel, {{bolt, 1}, {s.str(SAMPLE_LAMP_SPRITE), 1}});
    s.call(s.setsize, {{bolt, 1}, {b.cvector(0, 0, 0), 3}, {b.cvector(0, 0, 0), 3}});
    s.call(s.setorigin, {{bolt, 1}, {s.get(s.self, origin_, 3), 3}});
    int aim = s.op(OP_SUB_V, s.get(s.get(s.self, enemy), origin_, 3), s.get(s.self, origin_, 3), 3);
    int dir = s.call_value(s.normalize, {{aim, 3}}, 3);
    s.set(bolt, PR_FIELD_WORD(velocity), s.op(OP_MUL_VF, dir, s.f(SAMPLE_DRONE_BOLT_SPEED), 3), 3);
    s.set(bolt, PR_FIELD_WORD(touch_fn), s.fn(bolt_touch));
    s.think_after(bolt, s.time, s.f(6), expire);
    s.call(s.sound, {{s.self, 1}, {s.f(1), 1}, {s.str(SAMPLE_DRONE_PAIN_SOUND), 1}, {s.f(1), 1}, {s.f(1), 1}});
    b.end_function();

    // True (in the return word) when nothing but the entity itself stands
    // between the drone's origin and the entity's.
    int sees = b.begin_function("drone_sees", {1}, 0, "sample.qc");
    int who = b.param(0);
    s.call(s.traceline, {{s.get(s.self, origin_, 3), 3}, {s.get(who, origin_, 3), 3}, {s.f(0), 1}, {s.self, 1}});
    b.op(OP_RETURN, s.op(OP_OR, s.op(OP_EQ_F, PR_GLOBAL_WORD(trace_fraction), s.f(1)), s.op(OP_EQ_E, s.trace_ent, who)));
    b.end_function();

    int think = b.begin_function("drone_think", {}, 0, "sample.qc");
    b.jump_if(s.get(s.self, enemy), "hunting");
    // Looking about: the player in the drone's sight wakes it.
    int seen = s.call_value(s.checkclient);
    b.jump_ifnot(seen, "wander");
    b.jump_if(s.op(OP_BITAND, s.get(seen, PR_FIELD_WORD(flags)), s.f(FLAG_NOTARGET)), "wander");
    b.jump_ifnot(s.call_value(sees, {{seen, 1}}), "wander");
    s.set(s.self, enemy, seen);
    s.set(s.self, PR_FIELD_WORD(goal_entity), seen);
    s.set(s.self, s.attack_time, s.op(OP_ADD_F, s.time, s.f(1)));  // a moment to turn first
    b.jump("hunting");

    b.label("wander");
    b.jump_if(s.call_value(s.walkmove, {{s.get(s.self, yaw), 1}, {s.f(4), 1}}), "again");
    int turned = s.op(OP_ADD_F, s.get(s.self, yaw), s.op(OP_ADD_F, s.f(90), s.op(OP_MUL_F, s.call_value(s.random), s.f(180))));
    b.jump_ifnot(s.op(OP_GE, turned, s.f(360)), "in_range");
    b.op(OP_SUB_F, turned, s.f(360), turned);
    b.label("in_range");
    s.set(s.self, yaw, turned);
    b.jump("again");

    b.label("hunting");
    int target = b.temp();
    b.op(OP_STORE_ENT, s.get(s.self, enemy), target);
    b.jump_ifnot(s.op(OP_GT, s.get(target, PR_FIELD_WORD(health)), s.f(0)), "lost");
    b.jump_ifnot(s.op(OP_BITAND, s.get(target, PR_FIELD_WORD(flags)), s.f(FLAG_NOTARGET)), "alive");
    b.label("lost");
    s.set(s.self, enemy, s.world);
    s.set(s.self, PR_FIELD_WORD(goal_entity), s.world);
    b.jump("wander");
    b.label("alive");
    int to = s.op(OP_SUB_V, s.get(target, origin_, 3), s.get(s.self, origin_, 3), 3);
    s.set(s.self, PR_FIELD_WORD(ideal_yaw), s.call_value(s.vectoyaw, {{to, 3}}));
    s.call(s.changeyaw);
    int distance = s.call_value(s.vlen, {{to, 3}});
    b.jump_if(s.op(OP_LT, distance, s.f(SAMPLE_DRONE_REACH)), "close");
    s.call(s.movetogoal, {{s.f(SAMPLE_DRONE_SPEED / 10), 1}});
    b.jump_if(s.op(OP_LT, s.time, s.get(s.self, s.attack_time)), "again");
    b.jump_if(s.op(OP_GT, distance, s.f(512)), "again");
    b.jump_ifnot(s.call_value(sees, {{target, 1}}), "again");
    s.call(fire);
    s.set(s.self, s.attack_time, s.op(OP_ADD_F, s.time, s.f(SAMPLE_DRONE_BOLT_DELAY)));
    b.jump("again");
    b.label("close");
    b.jump_if(s.op(OP_LT, s.time, s.get(s.self, s.attack_time)), "again");
    s.hurt_by(target, SAMPLE_DRONE_STING_DAMAGE, s.self);
    s.set(s.self, s.attack_time, s.op(OP_ADD_F, s.time, s.f(SAMPLE_DRONE_STING_DELAY)));
    b.label("again");
    s.think_after(s.self, s.time, s.f(0.1f), think);
    b.end_function();

    int die = b.begin_function("drone_die", {}, 0, "sample.qc");
    const int origin = s.get(s.self, PR_FIELD_WORD(origin), 3);
    s.call(s.sound, {{s.self, 1}, {s.f(2), 1}, {s.str(SAMPLE_DRONE_DEATH_SOUND), 1}, {s.f(1), 1}, {s.f(1), 1}});
    s.call(s.particle, {{origin, 3}, {b.cvector(0, 0, 40), 3}, {s.f(Shade(RAMP_FIRE, 10)), 1}, {s.f(255), 1}});
    b.op(OP_STORE_F, s.op(OP_ADD_F, PR_GLOBAL_WORD(killed_monsters), s.f(1)), PR_GLOBAL_WORD(killed_monsters));
    s.call(s.writebyte, {{s.f(DEST_ALL_), 1}, {s.f(SVC_KILLEDMONSTER_), 1}});
    s.call(s.bprint, {{s.str("The drone is down\n"), 1}});
    s.call(s.remove, {{s.self, 1}});
    b.end_function();

    b.begin_function("monster_drone", {}, 0, "sample.qc");
    s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_SLIDEBOX_));
    s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_STEP));
    s.call(s.setmodel, {{s.self, 1}, {s.str(SAMPLE_DRONE_MODEL), 1}});
    s.call(s.setsize, {{s.self, 1}, {b.cvector(-16, -16, -24), 3}, {b.cvector(16, 16, 24), 3}});
    s.set(s.self, PR_FIELD_WORD(flags), s.f(FLAG_MONSTER));
    s.set(s.self, PR_FIELD_WORD(health), s.f(SAMPLE_DRONE_HEALTH));
    s.set(s.self, PR_FIELD_WORD(take_damage), s.f(DAMAGE_AIM_));
    s.set(s.self, PR_FIELD_WORD(yaw_speed), s.f(20));
    s.set(s.self, s.pain_sound, s.str(SAMPLE_DRONE_PAIN_SOUND));
    s.set(s.self, s.die_fn, s.fn(die));
    b.op(OP_STORE_F, s.op(OP_ADD_F, PR_GLOBAL_WORD(total_monsters), s.f(1)), PR_GLOBAL_WORD(total_monsters));
    s.call(s.droptofloor);
    s.think_after(s.self, s.time, s.f(1), think);
    b.end_function();
}

// The gun: one shell a shot along the view, hurting what it hits; the view
// model kicks back for a moment.
int BuildGun(Script &s) {
    ProgsBuilder &b = s.b;
    const int fire = b.begin_function("W_Fire", {}, 0, "sample.qc");
    b.jump_if(s.op(OP_GE, s.get(s.self, PR_FIELD_WORD(ammo_shells)), s.f(1)), "loaded");
    s.set(s.self, s.attack_finished, s.op(OP_ADD_F, s.time, s.f(SAMPLE_GUN_DELAY)));
    s.call(s.sound, {{s.self, 1}, {s.f(1), 1}, {s.str(SAMPLE_EMPTY_SOUND), 1}, {s.f(1), 1}, {s.f(1), 1}});
    b.op(OP_RETURN);
    b.label("loaded");
    int shells = s.op(OP_SUB_F, s.get(s.self, PR_FIELD_WORD(ammo_shells)), s.f(1));
    s.set(s.self, PR_FIELD_WORD(ammo_shells), shells);
    s.set(s.self, PR_FIELD_WORD(current_ammo), shells);
    s.set(s.self, s.attack_finished, s.op(OP_ADD_F, s.time, s.f(SAMPLE_GUN_DELAY)));
    s.set(s.self, PR_FIELD_WORD(weapon_frame), s.f(1));
    s.set(s.self, PR_FIELD_WORD(effects), s.f(EFFECT_MUZZLE_FLASH_));
    s.set(s.self, PR_FIELD_WORD(punch_angles), s.f(-2));
    s.call(s.sound, {{s.self, 1}, {s.f(1), 1}, {s.str(SAMPLE_GUN_SOUND), 1}, {s.f(1), 1}, {s.f(1), 1}});
    s.call(s.makevectors, {{s.get(s.self, PR_FIELD_WORD(view_angles), 3), 3}});
    int eye = s.op(OP_ADD_V, s.get(s.self, PR_FIELD_WORD(origin), 3), s.get(s.self, PR_FIELD_WORD(view_offset), 3), 3);
    int far = s.op(OP_ADD_V, eye, s.op(OP_MUL_VF, PR_GLOBAL_WORD(forward_vector), s.f(2048), 3), 3);
    s.call(s.traceline, {{eye, 3}, {far, 3}, {s.f(0), 1}, {s.self, 1}});
    b.jump_if(s.op(OP_EQ_F, PR_GLOBAL_WORD(trace_fraction), s.f(1)), "missed");
    int spot = s.op(OP_SUB_V, PR_GLOBAL_WORD(trace_end_pos), s.op(OP_MUL_VF, PR_GLOBAL_WORD(forward_vector), s.f(4), 3), 3);
    b.jump_if(s.get(s.trace_ent, PR_FIELD_WORD(take_damage)), "hit");
    s.call(s.particle, {{spot, 3}, {b.cvector(0, 0, 0), 3}, {s.f(Shade(RAMP_GREY, 8)), 1}, {s.f(12), 1}});
    b.op(OP_RETURN);
    b.label("hit");
    s.call(s.particle, {{spot, 3}, {b.cvector(0, 0, 0), 3}, {s.f(Shade(RAMP_RED, 10)), 1}, {s.f(24), 1}});
    s.hurt_by(s.trace_ent, SAMPLE_GUN_DAMAGE, s.self);
    b.label("missed");
    b.end_function();
    return fire;
}

void BuildClient(Script &s, int fire) {
    ProgsBuilder &b = s.b;
    // Downed: the view drops to the floor (the client rolls it) and the
    // body lies still until a button brings the level back.
    const int die = b.begin_function("player_die", {}, 0, "sample.qc");
    s.set(s.self, PR_FIELD_WORD(view_offset), b.cvector(0, 0, -8), 3);
    s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_NOT_));
    s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_TOSS));
    s.set(s.self, PR_FIELD_WORD(velocity), b.cvector(0, 0, 0), 3);
    s.set(s.self, PR_FIELD_WORD(weapon_frame), s.f(0));
    s.set(s.self, s.dead_time, s.op(OP_ADD_F, s.time, s.f(1)));
    s.set(s.self, s.respawn_ready, s.f(0));
    s.call(s.bprint, {{s.get(s.self, PR_FIELD_WORD(player_name)), 1}, {s.str(" was brought down by the drone\n"), 1}});
    s.call(s.centerprint, {{s.self, 1}, {s.str("Press fire or jump to try again"), 1}});
    b.end_function();

    const int new_parms = b.begin_function("SetNewParms", {}, 0, "sample.qc");
    b.entry(PR_GLOBAL_WORD(new_parms_fn), new_parms);
    b.op(OP_STORE_F, s.f(100), s.parm1);  // health
    b.op(OP_STORE_F, s.f(50), s.parm2);   // armour
    b.op(OP_STORE_F, s.f(25), s.parm3);   // shells
    b.end_function();

    b.entry(PR_GLOBAL_WORD(change_parms_fn), b.begin_function("SetChangeParms", {}, 0, "sample.qc"));
    b.op(OP_STORE_F, s.get(s.self, PR_FIELD_WORD(health)), s.parm1);
    b.op(OP_STORE_F, s.get(s.self, PR_FIELD_WORD(armor_value)), s.parm2);
    b.op(OP_STORE_F, s.get(s.self, PR_FIELD_WORD(ammo_shells)), s.parm3);
    b.end_function();

    b.entry(PR_GLOBAL_WORD(client_connect_fn), b.begin_function("ClientConnect", {}, 0, "sample.qc"));
    s.call(s.bprint, {{s.get(s.self, PR_FIELD_WORD(player_name)), 1}, {s.str(" entered the game\n"), 1}});
    b.end_function();

    // The player stands one unit above the start spot, facing its way, with
    // the health, armour and shells of the spawn parameters.
    const int place = b.begin_function("PutClientInServer", {}, 0, "sample.qc");
    b.entry(PR_GLOBAL_WORD(client_place_fn), place);
    int spot = b.temp(), origin = b.temp(3);
    s.call(s.find, {{s.world, 1}, {b.cint(PR_FIELD_WORD(classname)), 1}, {s.str("info_player_start"), 1}});
    b.op(OP_STORE_ENT, OFS_RETURN, spot);
    s.set(s.self, PR_FIELD_WORD(classname), s.str("player"));
    s.set(s.self, PR_FIELD_WORD(health), s.parm1);
    s.set(s.self, PR_FIELD_WORD(armor_value), s.parm2);
    s.set(s.self, PR_FIELD_WORD(ammo_shells), s.parm3);
    s.set(s.self, PR_FIELD_WORD(current_ammo), s.parm3);
    s.set(s.self, PR_FIELD_WORD(items), s.f(ITEM_BIT_SHOTGUN | ITEM_BIT_SHELLS | ITEM_BIT_ARMOR1));
    s.set(s.self, PR_FIELD_WORD(weapon), s.f(ITEM_BIT_SHOTGUN));
    s.set(s.self, PR_FIELD_WORD(weapon_model), s.str(SAMPLE_GUN_MODEL));
    s.set(s.self, PR_FIELD_WORD(weapon_frame), s.f(0));
    s.set(s.self, PR_FIELD_WORD(take_damage), s.f(DAMAGE_AIM_));
    s.set(s.self, s.die_fn, s.fn(die));
    s.set(s.self, s.dead_time, s.f(0));
    s.set(s.self, s.attack_finished, s.time);
    s.set(s.self, PR_FIELD_WORD(solid), s.f(SOLID_SLIDEBOX_));
    s.set(s.self, PR_FIELD_WORD(movetype), s.f(MOVE_WALK));
    s.set(s.self, PR_FIELD_WORD(view_offset), b.cvector(0, 0, 22), 3);
    s.set(s.self, PR_FIELD_WORD(angles), s.get(spot, PR_FIELD_WORD(angles), 3), 3);
    s.set(s.self, PR_FIELD_WORD(fix_angle), s.f(1));
    b.op(OP_ADD_V, s.get(spot, PR_FIELD_WORD(origin), 3), b.cvector(0, 0, 1), origin);
    s.call(s.setmodel, {{s.self, 1}, {s.str(SAMPLE_PLAYER_MODEL), 1}});
    s.call(s.setsize, {{s.self, 1}, {b.cvector(-16, -16, -24), 3}, {b.cvector(16, 16, 32), 3}});
    s.call(s.setorigin, {{s.self, 1}, {origin, 3}});
    s.call(s.centerprint, {{s.self, 1}, {s.get(s.world, PR_FIELD_WORD(message)), 1}});
    s.print("player placed\n");
    b.end_function();

    // Out of the water at an edge: waist deep, facing a wall close in front
    // at chest height with open space above it at eye height. The player
    // is thrown up and over the edge; the engine keeps the push and holds
    // off gravity until the feet leave the water or the time is up. The
    // press that did it does not jump again on landing.
    const int check_water_jump = b.begin_function("CheckWaterJump", {}, 0, "sample.qc");
    b.jump_if(s.op(OP_BITAND, s.get(s.self, PR_FIELD_WORD(flags)), s.f(FLAG_WATERJUMP)), "done");
    b.jump_if(s.op(OP_EQ_F, s.get(s.self, PR_FIELD_WORD(water_level)), s.f(2)), "waist");
    b.label("done");
    b.op(OP_RETURN);
    b.label("waist");
    s.call(s.makevectors, {{s.get(s.self, PR_FIELD_WORD(angles), 3), 3}});
    int flat = b.temp(3);  // the way the player faces, level
    b.op(OP_STORE_V, PR_GLOBAL_WORD(forward_vector), flat);
    b.op(OP_STORE_F, s.f(0), flat + 2);
    int ahead = s.op(OP_MUL_VF, s.call_value(s.normalize, {{flat, 3}}, 3), s.f(24), 3);
    int chest = s.op(OP_ADD_V, s.get(s.self, PR_FIELD_WORD(origin), 3), b.cvector(0, 0, 8), 3);
    s.call(s.traceline, {{chest, 3}, {s.op(OP_ADD_V, chest, ahead, 3), 3}, {s.f(1), 1}, {s.self, 1}});
    b.jump_ifnot(s.op(OP_EQ_F, PR_GLOBAL_WORD(trace_fraction), s.f(1)), "wall");
    b.op(OP_RETURN);
    b.label("wall");
    int push = s.op(OP_MUL_VF, PR_GLOBAL_WORD(trace_plane_normal), s.f(-50), 3);
    int eye = s.op(OP_ADD_V, s.get(s.self, PR_FIELD_WORD(origin), 3), s.get(s.self, PR_FIELD_WORD(view_offset), 3), 3);
    s.call(s.traceline, {{eye, 3}, {s.op(OP_ADD_V, eye, ahead, 3), 3}, {s.f(1), 1}, {s.self, 1}});
    b.jump_if(s.op(OP_EQ_F, PR_GLOBAL_WORD(trace_fraction), s.f(1)), "open");
    b.op(OP_RETURN);
    b.label("open");
    s.set(s.self, PR_FIELD_WORD(flags), s.op(OP_BITOR, s.get(s.self, PR_FIELD_WORD(flags)), s.f(FLAG_WATERJUMP)));
    s.set(s.self, PR_FIELD_WORD(velocity) + 2, s.f(225));
    s.set(s.self, PR_FIELD_WORD(move_dir), push, 3);
    s.set(s.self, PR_FIELD_WORD(move_hold_time), s.op(OP_ADD_F, s.time, s.f(2)));
    s.set(s.self, s.jump_held, s.f(1));
    b.end_function();

    // Jumping is the program's: once per press, from the ground; in deep water the button swims up.
    // A dead player starts the level again with a fresh press of fire or
    // jump, a moment after dying: the press that was held as it died does
    // not count.
    b.entry(PR_GLOBAL_WORD(player_pre_think_fn), b.begin_function("PlayerPreThink", {}, 0, "sample.qc"));
    const int flags = PR_FIELD_WORD(flags), up = PR_FIELD_WORD(velocity) + 2;
    b.jump_if(s.op(OP_GT, s.get(s.self, PR_FIELD_WORD(health)), s.f(0)), "alive");
    b.jump_ifnot(s.get(s.self, s.dead_time), "alive");  // not placed yet: nothing to start again
    b.jump_ifnot(s.op(OP_LT, s.time, s.get(s.self, s.dead_time)), "waited");
    b.op(OP_RETURN);
    b.label("waited");
    b.jump_if(s.op(OP_OR, s.get(s.self, PR_FIELD_WORD(button_attack)), s.get(s.self, PR_FIELD_WORD(button_jump))), "press");
    s.set(s.self, s.respawn_ready, s.f(1));
    b.op(OP_RETURN);
    b.label("press");
    b.jump_if(s.get(s.self, s.respawn_ready), "restart");
    b.op(OP_RETURN);
    b.label("restart");
    s.set(s.self, s.respawn_ready, s.f(0));
    s.call(s.localcmd, {{s.str("restart\n"), 1}});
    b.op(OP_RETURN);
    b.label("alive");
    s.call(check_water_jump);
    // The engine holds a water jump on its own until the feet are out.
    b.jump_ifnot(s.op(OP_BITAND, s.get(s.self, flags), s.f(FLAG_WATERJUMP)), "free");
    b.op(OP_RETURN);
    b.label("free");
    b.jump_if(s.get(s.self, PR_FIELD_WORD(button_jump)), "pressed");
    s.set(s.self, s.jump_held, s.f(0));
    b.op(OP_RETURN);
    b.label("pressed");
    b.jump_ifnot(s.op(OP_GE, s.get(s.self, PR_FIELD_WORD(water_level)), s.f(2)), "dry");
    s.set(s.self, up, s.f(100));
    b.op(OP_RETURN);
    b.label("dry");
    b.jump_if(s.get(s.self, s.jump_held), "done");
    b.jump_ifnot(s.op(OP_BITAND, s.get(s.self, flags), s.f(FLAG_ONGROUND)), "done");
    s.set(s.self, s.jump_held, s.f(1));
    s.set(s.self, flags, s.op(OP_SUB_F, s.get(s.self, flags), s.f(FLAG_ONGROUND)));
    s.set(s.self, up, s.op(OP_ADD_F, s.get(s.self, up), s.f(270)));
    b.label("done");
    b.end_function();

    // "kill" starts the player afresh at the start spot.
    b.entry(PR_GLOBAL_WORD(client_kill_fn), b.begin_function("ClientKill", {}, 0, "sample.qc"));
    s.call(new_parms);
    s.call(place);
    b.end_function();

    b.entry(PR_GLOBAL_WORD(client_disconnect_fn), b.begin_function("ClientDisconnect", {}, 0, "sample.qc"));
    s.call(s.bprint, {{s.get(s.self, PR_FIELD_WORD(player_name)), 1}, {s.str(" left the game\n"), 1}});
    b.end_function();

    b.entry(PR_GLOBAL_WORD(start_frame_fn), b.begin_function("StartFrame", {}, 0, "sample.qc"));
    b.end_function();

    // After the move: the gun (fires while the button is held and it is
    // ready; the kick and the flash last one frame) and footsteps while
    // walking on the ground.
    b.entry(PR_GLOBAL_WORD(player_post_think_fn), b.begin_function("PlayerPostThink", {}, 0, "sample.qc"));
    s.set(s.self, PR_FIELD_WORD(effects), s.f(0));
    b.jump_if(s.op(OP_GT, s.get(s.self, PR_FIELD_WORD(health)), s.f(0)), "alive");
    b.op(OP_RETURN);
    b.label("alive");
    b.jump_if(s.op(OP_LT, s.op(OP_ADD_F, s.get(s.self, s.attack_finished), s.f(-0.4f)), s.time), "settled");
    b.jump("aimed");
    b.label("settled");
    s.set(s.self, PR_FIELD_WORD(weapon_frame), s.f(0));
    b.label("aimed");
    b.jump_ifnot(s.get(s.self, PR_FIELD_WORD(button_attack)), "steps");
    b.jump_if(s.op(OP_LT, s.time, s.get(s.self, s.attack_finished)), "steps");
    s.call(fire);
    b.label("steps");
    b.jump_ifnot(s.op(OP_BITAND, s.get(s.self, PR_FIELD_WORD(flags)), s.f(FLAG_ONGROUND)), "done");
    b.jump_if(s.op(OP_LT, s.time, s.get(s.self, s.step_time)), "done");
    int speed = s.call_value(s.vlen, {{s.get(s.self, PR_FIELD_WORD(velocity), 3), 3}});
    b.jump_if(s.op(OP_LT, speed, s.f(60)), "done");
    s.set(s.self, s.step_time, s.op(OP_ADD_F, s.time, s.f(0.4f)));
    s.call(s.sound, {{s.self, 1}, {s.f(4), 1}, {s.str(SAMPLE_STEP_SOUND), 1}, {s.f(0.5f), 1}, {s.f(1), 1}});
    b.label("done");
    b.end_function();
}

}  // namespace

std::vector<uint8_t> SampleProgs() {
    // The game rules of the sample game: every engine entry point and the
    // spawn functions of its levels' entities.
    ProgsBuilder b;
    Script s{b};
    BuildWorld(s);
    BuildMovers(s);
    BuildExit(s);
    BuildItems(s);
    BuildLamp(s);
    BuildHurt(s);
    BuildDrone(s);
    BuildClient(s, BuildGun(s));
    return b.build();
}

// ------------------------------------------------------------ models, sounds

// A mesh of boxes. Each part is a box in model units with the colour of
// its cell in the skin (8 x 8 cells in a row); every frame moves the parts
// by its own offsets.
struct MeshPart {
    BspBox box;
    uint8_t colour, edge;  // face and rim colour of its skin cell
};

static AliasModelSpec BoxMesh(const std::vector<MeshPart> &parts, const std::vector<std::vector<BspVec>> &frame_offsets,
                              float group_interval = 0) {
    AliasModelSpec m;
    m.skinwidth = std::max(16, 8 * int(parts.size()));
    m.skinheight = 8;
    AliasSkin skin;
    skin.images.push_back(std::vector<uint8_t>(size_t(m.skinwidth) * 8, parts[0].colour));
    for (size_t p = 0; p < parts.size(); p++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                bool rim = x == 0 || y == 0 || x == 7 || y == 7;
                skin.images[0][size_t(y) * size_t(m.skinwidth) + p * 8 + size_t(x)] = rim ? parts[p].edge : parts[p].colour;
            }
    // The loader takes the top-left pixel's colour for the background and
    // fills the region of it around that pixel with the colours next to it.
    // Here that region would be the first part's rim, whose far side would
    // take the next part's rim colour (the player's legs the shirt colour).
    // A corner of a colour of its own is a region by itself and only takes
    // the rim colour back (index 0 would be left as it is, a dark texel).
    skin.images[0][0] = uint8_t(parts[0].edge == 1 ? 2 : 1);
    m.skins = {skin};

    // One scale for every frame: the box around all their parts.
    BspVec lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto &offsets : frame_offsets)
        for (size_t p = 0; p < parts.size(); p++)
            for (int i = 0; i < 3; i++) {
                lo[i] = std::min(lo[i], parts[p].box.mins[i] + offsets[p][i]);
                hi[i] = std::max(hi[i], parts[p].box.maxs[i] + offsets[p][i]);
            }
    float r = 0;
    for (int i = 0; i < 3; i++) {
        m.scale[i] = std::max(hi[i] - lo[i], 1.0f) / 255;
        m.scale_origin[i] = lo[i];
        r += std::max(lo[i] * lo[i], hi[i] * hi[i]);
    }
    m.radius = std::sqrt(r);

    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (size_t p = 0; p < parts.size(); p++) {
        for (int i = 0; i < 8; i++)
            m.stverts.push_back({0, int(p) * 8 + (i & 1) * 7, ((i >> 1) & 1) * 7 });
        int base = int(p) * 8;
        for (const auto &q : quads) {
            m.triangles.push_back({1, {base + q[0], base + q[1], base + q[2]}});
            m.triangles.push_back({1, {base + q[0], base + q[2], base + q[3]}});
        }
    }
    AliasFrame group;
    group.group = true;
    for (size_t f = 0; f < frame_offsets.size(); f++) {
        AliasPose pose;
        pose.name = "frame" + std::to_string(f);
        for (size_t p = 0; p < parts.size(); p++)
            for (int i = 0; i < 8; i++) {
                alias_vertex_t v{};
                for (int k = 0; k < 3; k++) {
                    float at = ((i >> k) & 1 ? parts[p].box.maxs[k] : parts[p].box.mins[k]) + frame_offsets[f][p][k];
                    v.v[k] = uint8_t(std::lround(std::clamp((at - lo[k]) / m.scale[k], 0.0f, 255.0f)));
                }
                pose.verts.push_back(v);
            }
        if (group_interval > 0) {
            group.poses.push_back(pose);
            group.intervals.push_back(group_interval * float(f + 1));
        } else {
            m.frames.push_back(AliasFrame{false, {}, {pose}});
        }
    }
    if (group_interval > 0) m.frames = {group};
    AliasSetNormals(m);
    return m;
}

static std::vector<std::vector<BspVec>> StillFrames(size_t parts, size_t frames = 1) {
    return std::vector<std::vector<BspVec>>(frames, std::vector<BspVec>(parts, BspVec{0, 0, 0}));
}

// The first-aid box: white with a red cross on top and on the sides.
static AliasModelSpec HealthBox() {
    std::vector<MeshPart> parts = {
        {{{-12, -12, 0}, {12, 12, 14}}, Shade(RAMP_GREY, 14), Shade(RAMP_GREY, 9)},
        {{{-3, -13, 2}, {3, 13, 15}}, Shade(RAMP_RED, 12), Shade(RAMP_RED, 9)},
        {{{-13, -3, 2}, {13, 3, 15}}, Shade(RAMP_RED, 12), Shade(RAMP_RED, 9)},
    };
    AliasModelSpec m = BoxMesh(parts, StillFrames(parts.size()));
    m.flags = MDLF_ROTATE;
    return m;
}

// A box of shells: a brown carton with a band of brass cartridge heads.
static AliasModelSpec ShellsBox() {
    std::vector<MeshPart> parts = {
        {{{-10, -8, 0}, {10, 8, 12}}, Shade(RAMP_BROWN, 8), Shade(RAMP_BROWN, 4)},
        {{{-8, -6, 12}, {8, 6, 15}}, Shade(RAMP_MUSTARD, 13), Shade(RAMP_RED, 8)},
    };
    AliasModelSpec m = BoxMesh(parts, StillFrames(parts.size()));
    m.flags = MDLF_ROTATE;
    return m;
}

// The drone: a slate body with a glowing eye and two side pods, bobbing up
// and down while its eye pulses (an animated frame group).
static AliasModelSpec Drone() {
    std::vector<MeshPart> parts = {
        {{{-14, -14, -8}, {14, 14, 12}}, Shade(RAMP_SLATE, 7), Shade(RAMP_SLATE, 3)},
        {{{10, -5, -2}, {16, 5, 6}}, Shade(RAMP_FIRE, 14), Shade(RAMP_FIRE, 10)},
        {{{-8, 14, -4}, {8, 20, 6}}, Shade(RAMP_GREY, 6), Shade(RAMP_GREY, 3)},
        {{{-8, -20, -4}, {8, -14, 6}}, Shade(RAMP_GREY, 6), Shade(RAMP_GREY, 3)},
        {{{-4, -4, -20}, {4, 4, -8}}, Shade(RAMP_SLATE, 5), Shade(RAMP_SLATE, 2)},
    };
    std::vector<std::vector<BspVec>> frames;
    for (int f = 0; f < 4; f++) {
        float z = 4 * std::sin(float(f) * float(M_PI) / 2);
        std::vector<BspVec> offsets(parts.size(), BspVec{0, 0, z});
        offsets[1][0] += f % 2;  // the eye twitches
        frames.push_back(offsets);
    }
    return BoxMesh(parts, frames, 0.15f);
}

// The player: legs, body, head and arm. The shirt shades
// (the brown ramp, 16-31) take the player's top colour and the trouser
// shades (the orange ramp, 96-111) the bottom one, so the body is brown and
// the legs orange, as on the set-up page's picture.
static AliasModelSpec PlayerBody() {
    std::vector<MeshPart> parts = {
        {{{-6, -10, -24}, {6, 10, 4}}, Shade(RAMP_ORANGE, 7), Shade(RAMP_ORANGE, 3)},
        {{{-8, -12, 4}, {8, 12, 24}}, Shade(RAMP_BROWN, 9), Shade(RAMP_BROWN, 5)},
        {{{-6, -6, 24}, {6, 6, 34}}, Shade(RAMP_PEACH, 11), Shade(RAMP_PEACH, 7)},
        {{{0, -16, 8}, {16, -12, 12}}, Shade(RAMP_GREY, 5), Shade(RAMP_GREY, 2)},
    };
    return BoxMesh(parts, StillFrames(parts.size()));
}

// The gun as the player sees it, low on the right of the view: a barrel
// and a grip; frame 1 is the kick of a shot.
static AliasModelSpec GunView() {
    std::vector<MeshPart> parts = {
        {{{12, -10, -9.5f}, {34, -8.5f, -8}}, Shade(RAMP_SLATE, 7), Shade(RAMP_SLATE, 3)},
        {{{10, -10.5f, -11.5f}, {18, -8, -8}}, Shade(RAMP_BROWN, 7), Shade(RAMP_BROWN, 3)},
        {{{33.5f, -9.8f, -9.3f}, {34.5f, -8.7f, -8.2f}}, Shade(RAMP_GREY, 2), Shade(RAMP_GREY, 1)},
    };
    std::vector<std::vector<BspVec>> frames = StillFrames(parts.size(), 2);
    for (BspVec &o : frames[1]) o = {-3, 0, 0.5f};
    return BoxMesh(parts, frames);
}

// A lamp flame: a flickering sprite of four images.
static std::vector<uint8_t> LampSprite() {
    SpriteSpec spec;
    spec.type = 0;  // always upright, facing the viewer
    spec.radius = 12;
    SpriteFrame frame;
    frame.group = true;
    for (int f = 0; f < 4; f++) {
        SpriteImage img = SpriteCentredImage(16, 24, TRANSPARENT_INDEX);
        img.pixels.assign(16 * 24, TRANSPARENT_INDEX);
        float sway = std::sin(float(f) * 1.7f) * 1.5f;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 16; x++) {
                float up = float(24 - y) / 24;  // 0 at the foot, 1 at the tip
                float half = 6 * std::sin(float(M_PI) * std::min(1.0f, up * 1.1f)) * (1.0f - up * 0.5f);
                float dx = std::fabs(float(x) + 0.5f - 8 - sway * up);
                if (dx > half) continue;
                int heat = int(15 - 8 * dx / std::max(half, 0.5f) - 5 * up + (PictureNoise(x, y, 40 + f) % 2));
                img.pixels[size_t(y) * 16 + size_t(x)] = Shade(heat > 11 ? RAMP_YELLOW : RAMP_FIRE, heat);
            }
        frame.images.push_back(img);
        frame.intervals.push_back(0.1f * float(f + 1));
    }
    spec.frames = {frame};
    return SpriteWrite(spec);
}

// A tone whose period slides from one length to another, faded out at the end.
static std::vector<uint8_t> Tone(int ms, int period_start, int period_end, int amplitude) {
    WavSpec s;
    s.bits = 16;
    int count = 11025 * ms / 1000;
    double phase = 0;
    for (int i = 0; i < count; i++) {
        double period = period_start + (period_end - period_start) * double(i) / count;
        phase += 2 * M_PI / period;
        double fade = std::min(1.0, double(count - i) / 400);
        s.samples.push_back(int(std::lround(amplitude * fade * std::sin(phase))));
    }
    return BuildWav(s);
}

// A burst of noise with a sharp attack and a fast decay, darker the
// longer it is: shots, clicks, footsteps.
static std::vector<uint8_t> Bang(int ms, int amplitude) {
    WavSpec s;
    int count = 11025 * ms / 1000;
    double low = 0, smooth = ms > 100 ? 0.25 : 0.6;
    for (int i = 0; i < count; i++) {
        double noise = double(PictureNoise(i, ms, 77) % 2001) / 1000 - 1;
        low += smooth * (noise - low);
        double envelope = std::exp(-5.0 * i / count) * std::min(1.0, i / 20.0);
        s.samples.push_back(int(std::lround(amplitude * envelope * low)));
    }
    return BuildWav(s);
}

// A low grinding hum for moving doors and lifts: a tone roughened by noise.
static std::vector<uint8_t> Rumble(int ms, int period, int amplitude) {
    WavSpec s;
    int count = 11025 * ms / 1000;
    for (int i = 0; i < count; i++) {
        double noise = double(PictureNoise(i, period, 78) % 1001) / 1000 - 0.5;
        double fade = std::min({1.0, double(count - i) / 800, i / 300.0});
        double v = 0.6 * std::sin(2 * M_PI * i / period) + 0.3 * std::sin(4 * M_PI * i / period) + 0.4 * noise;
        s.samples.push_back(int(std::lround(amplitude * fade * v)));
    }
    return BuildWav(s);
}

// ------------------------------------------------------------------ scripts

// Bindings for the handheld's d-pad and buttons, which the keyboard plays
// too (arrows, Ctrl = A, Alt = B, Shift = X, Space = Y, Tab = L,
// Backspace = R, Enter = START, Escape = SELECT), and keyboard and mouse
// keys of their own. Escape and SELECT open the menu by themselves. The
// input layer passes on no function keys, so none is bound; the help
// pages tell what each key here does.
static const char *const default_cfg =
    "unbindall\n"
    "bind UP \"+forward\"\n"
    "bind DOWN \"+back\"\n"
    "bind LEFT \"+left\"\n"
    "bind RIGHT \"+right\"\n"
    "bind L \"+moveleft\"\n"
    "bind R \"+moveright\"\n"
    "bind A \"+attack\"\n"
    "bind B \"+strafe\"\n"
    "bind X \"+speed\"\n"
    "bind Y \"+jump\"\n"
    "bind START \"+showscores\"\n"
    "bind w \"+forward\"\n"
    "bind s \"+back\"\n"
    "bind a \"+moveleft\"\n"
    "bind d \"+moveright\"\n"
    "bind q \"+left\"\n"
    "bind e \"+right\"\n"
    "bind r \"+moveup\"\n"
    "bind c \"+movedown\"\n"
    "bind z \"+lookup\"\n"
    "bind x \"+lookdown\"\n"
    "bind v \"centerview\"\n"
    "bind MOUSE1 \"+attack\"\n"
    "bind MOUSE2 \"+jump\"\n"
    "bind t \"messagemode\"\n"
    "bind ` \"toggleconsole\"\n"
    "bind ~ \"toggleconsole\"\n"
    "bind - \"sizedown\"\n"
    "bind = \"sizeup\"\n"
    "bind p \"pause\"\n"
    "bind f \"screenshot\"\n"
    "viewsize 100\n";

// Start-up: the defaults, the player's own settings, the main menu, then
// the command line (a "+map" there starts a game and closes the menu).
// Last, on a dedicated host only, the start-up loop, which there starts
// "start" unless the command line started a level; the game has no demos,
// so with a window it would only say so. The host has no status bar, so
// "-showscores" is no command there and the alias of that name runs; with
// a window the status bar's command comes first and just leaves the scores
// hidden. The same way, before the defaults, a dedicated host (which has no
// screen either) makes the screen's "viewsize" a word that does nothing, so
// the defaults set it without a complaint where it does not exist, and
// leaves out the settings saved by a game with a window: they are all the
// client's (bindings and its variables), which a dedicated host has not.
static const char *const korva_rc =
    "// A dedicated host has no screen size to set and no client to take the\n"
    "// saved settings: there the alias runs, makes \"viewsize\" an empty alias\n"
    "// and leaves the saved settings out.\n"
    "alias savedcfg \"exec autoexec.cfg\"\n"
    "alias -showscores \"alias viewsize; alias savedcfg\"\n-showscores\n"
    "exec default.cfg\nsavedcfg\nmenu_main\nstuffcmds\n"
    "// Only a host with a window has the status bar's -showscores command. On a\n"
    "// dedicated host the alias of that name runs instead and starts the level.\n"
    "alias -showscores startdemos\n-showscores\n";

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleGameFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"korva.rc", std::vector<uint8_t>(korva_rc, korva_rc + strlen(korva_rc))},
        {"default.cfg", std::vector<uint8_t>(default_cfg, default_cfg + strlen(default_cfg))},
        {"gfx/palette.lmp", SamplePalette()},
        {"gfx/colormap.lmp", SampleColormap()},
        {"gfx.wad", SampleWad()},
    };
    for (const Picture &p : SampleLoosePictures()) files.push_back({p.name, BuildPicture(p.width, p.height, p.pixels)});
    for (const SampleSound &s : SampleSounds()) files.push_back({"sound/" + s.name, s.wav});
    files.push_back({"progs.dat", SampleProgs()});
    files.push_back({"maps/start.bsp", BspBuild(SampleMap())});
    files.push_back({"maps/second.bsp", BspBuild(SampleSecondMap())});
    files.push_back({SAMPLE_PLAYER_MODEL, AliasWrite(PlayerBody())});
    files.push_back({SAMPLE_GUN_MODEL, AliasWrite(GunView())});
    files.push_back({SAMPLE_HEALTH_MODEL, AliasWrite(HealthBox())});
    files.push_back({SAMPLE_SHELLS_MODEL, AliasWrite(ShellsBox())});
    files.push_back({SAMPLE_DRONE_MODEL, AliasWrite(Drone())});
    files.push_back({SAMPLE_LAMP_SPRITE, LampSprite()});
    const std::pair<const char *, std::vector<uint8_t>> sounds[] = {
        {SAMPLE_DOOR_SOUND, Rumble(700, 55, 5000)},
        {SAMPLE_LIFT_SOUND, Rumble(900, 80, 4000)},
        {SAMPLE_HEALTH_SOUND, Tone(250, 30, 12, 7000)},
        {SAMPLE_AMMO_SOUND, Tone(180, 18, 24, 7000)},
        {SAMPLE_GUN_SOUND, Bang(350, 12000)},
        {SAMPLE_EMPTY_SOUND, Bang(40, 5000)},
        {SAMPLE_STEP_SOUND, Bang(70, 3500)},
        {SAMPLE_DRONE_PAIN_SOUND, Tone(200, 20, 45, 7000)},
        {SAMPLE_DRONE_DEATH_SOUND, Tone(700, 25, 120, 9000)},
    };
    for (const auto &[name, wav] : sounds) files.push_back({std::string("sound/") + name, wav});
    // What the client plays for the temporary entities a game may send.
    const std::pair<const char *, std::vector<uint8_t>> effects[] = {
        {"wizard/hit.wav", Tone(150, 14, 30, 6000)}, {"hknight/hit.wav", Tone(150, 20, 40, 6000)},
        {"weapons/tink1.wav", Tone(60, 6, 8, 5000)},  {"weapons/ric1.wav", Tone(120, 8, 14, 5000)},
        {"weapons/ric2.wav", Tone(140, 9, 16, 5000)}, {"weapons/ric3.wav", Tone(160, 7, 13, 5000)},
        {"weapons/r_exp3.wav", Bang(800, 14000)},
    };
    for (const auto &[name, wav] : effects) files.push_back({std::string("sound/") + name, wav});
    return files;
}

bool WriteSampleGame(const std::string &dir) {
    PackWriter pak;
    for (const auto &[name, bytes] : SampleGameFiles()) pak.add(name, bytes);
    return MakeDirs(dir + "/vk1") && pak.write(dir + "/vk1/pak0.pak");
}
