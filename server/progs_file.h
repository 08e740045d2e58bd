// The game program file "progs.dat": its on-disk records and the fixed word
// layout of the globals and entity variables that the engine reads and writes.
// Shared by the engine's loader and the program builder in tools/, so it
// depends on nothing but the standard integer types.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PROG_VERSION = 6;
// CRC of the layout of the system variables below; a program compiled against
// another layout is refused.
constexpr int PROG_SYSTEM_CRC = 5927;

typedef int32_t string_t;  // byte offset from pr_strings; 0 = no string
typedef int32_t func_t;    // index into the function table; 0 = none
typedef int32_t prog_entity_t;  // byte offset of an edict_t from sv.edicts; 0 = world

enum progs_type_t {
    PTYPE_VOID = 0,
    PTYPE_STRING = 1,
    PTYPE_FLOAT = 2,
    PTYPE_VECTOR = 3,
    PTYPE_ENTITY = 4,
    PTYPE_FIELD = 5,
    PTYPE_FUNCTION = 6,
    PTYPE_POINTER = 7,
};
constexpr int DEF_SAVEGLOBAL = 1 << 15;
constexpr int PTYPE_MASK = DEF_SAVEGLOBAL - 1;

// Words a value of the type occupies.
constexpr int PR_TypeSize(int type) { return (type & PTYPE_MASK) == PTYPE_VECTOR ? 3 : 1; }

constexpr int PROGS_HEADER_WORDS = 15;

struct progs_header_t {
    int32_t version;
    int32_t system_crc;
    int32_t statements_offset;
    int32_t statement_count;
    int32_t globaldefs_offset;
    int32_t globaldef_count;
    int32_t fielddefs_offset;
    int32_t fielddef_count;
    int32_t functions_offset;
    int32_t function_count;
    int32_t strings_offset;
    int32_t strings_size;
    int32_t globals_offset;
    int32_t global_count;
    int32_t entityfields;
};
static_assert(sizeof(progs_header_t) == PROGS_HEADER_WORDS * 4);

struct progs_statement_t {
    uint16_t op;
    int16_t a, b, c;
};
static_assert(sizeof(progs_statement_t) == 8);

struct progs_def_t {
    uint16_t type;  // progs_type_t, plus DEF_SAVEGLOBAL on saved globals
    uint16_t ofs;   // word index into the globals or the entity variables
    int32_t s_name;
};
static_assert(sizeof(progs_def_t) == 8);

constexpr int PROGS_MAX_PARMS = 8;

struct progs_function_t {
    int32_t first_statement;  // -n: builtin number n
    int32_t parm_start;
    int32_t locals;           // words from parm_start the function owns, parameters included
    int32_t profile;          // statements run in this function since load or "profile"
    int32_t s_name;
    int32_t s_file;
    int32_t numparms;
    uint8_t parm_size[PROGS_MAX_PARMS];
};
static_assert(sizeof(progs_function_t) == 36);

// ----------------------------------------------------------- fixed globals
// Word indexes of the call interface.
constexpr int OFS_NULL = 0;
constexpr int OFS_RETURN = 1;
constexpr int OFS_PARM0 = 4;  // parameter n starts at OFS_PARM0 + 3n
constexpr int OFS_PARM_STRIDE = 3;

// The globals the engine uses, at their fixed word indexes. Words not named
// here (0, 30, 37, 82) still belong to the layout.
struct progs_globals_t {
    int32_t pad0;
    float return_value[3];
    float parms[PROGS_MAX_PARMS][3];
    prog_entity_t self_entity;
    prog_entity_t other_entity;
    int32_t pad30;
    float server_time;
    float frame_time;
    float retouch_count;
    string_t map_name;
    float deathmatch_mode;
    float coop_mode;
    int32_t pad37;
    float server_flags;
    float total_secrets;
    float total_monsters;
    float found_secrets;
    float killed_monsters;
    float spawn_parms[16];
    float forward_vector[3];
    float up_vector[3];
    float right_vector[3];
    float trace_all_solid;
    float trace_start_solid;
    float trace_fraction;
    float trace_end_pos[3];
    float trace_plane_normal[3];
    float trace_plane_dist;
    prog_entity_t trace_ent;
    float trace_in_open;
    float trace_in_water;
    prog_entity_t msg_target;
    int32_t pad82;
    func_t start_frame_fn;
    func_t player_pre_think_fn;
    func_t player_post_think_fn;
    func_t client_kill_fn;
    func_t client_connect_fn;
    func_t client_place_fn;
    func_t client_disconnect_fn;
    func_t new_parms_fn;
    func_t change_parms_fn;
};
constexpr int PROGS_SYSTEM_GLOBALS = 92;
static_assert(sizeof(progs_globals_t) == PROGS_SYSTEM_GLOBALS * 4);
static_assert(offsetof(progs_globals_t, self_entity) == 28 * 4);
static_assert(offsetof(progs_globals_t, server_time) == 31 * 4);
static_assert(offsetof(progs_globals_t, spawn_parms) == 43 * 4);
static_assert(offsetof(progs_globals_t, trace_end_pos) == 71 * 4);
static_assert(offsetof(progs_globals_t, msg_target) == 81 * 4);
static_assert(offsetof(progs_globals_t, start_frame_fn) == 83 * 4);

// ------------------------------------------------------ fixed entity words
// The entity variables the engine uses, at their fixed word indexes; a
// program's own fields follow word 100.
struct entity_vars_t {
    float model_index;
    float abs_mins[3];
    float abs_maxs[3];
    float local_time;
    float movetype;
    float solid;
    float origin[3];
    float old_origin[3];
    float velocity[3];
    float angles[3];
    float angular_velocity[3];
    float punch_angles[3];
    string_t classname;
    string_t model;
    float frame;
    float skin;
    float effects;
    float mins[3];
    float maxs[3];
    float size[3];
    func_t touch_fn;
    int32_t pad43;
    func_t think_fn;
    func_t blocked_fn;
    float next_think;
    prog_entity_t ground_entity;
    float health;
    float frags;
    float weapon;
    string_t weapon_model;
    float weapon_frame;
    float current_ammo;
    float ammo_shells;
    float ammo_nails;
    float ammo_rockets;
    float ammo_cells;
    float items;
    float take_damage;
    prog_entity_t chain;
    int32_t pad61;
    float view_offset[3];
    float button_attack;
    int32_t pad66;
    float button_jump;
    float impulse;
    float fix_angle;
    float view_angles[3];
    float ideal_pitch;
    string_t player_name;
    prog_entity_t enemy;
    float flags;
    float colormap;
    float team;
    int32_t pad79;
    float move_hold_time;
    int32_t pad81;
    float armor_value;
    float water_level;
    float water_type;
    float ideal_yaw;
    float yaw_speed;
    int32_t pad87;
    prog_entity_t goal_entity;
    float spawn_flags;
    int32_t pad90;
    int32_t pad91;
    float damage_taken;
    float damage_saved;
    prog_entity_t damage_source;
    prog_entity_t owner;
    float move_dir[3];
    string_t message;
    float sounds;
};
constexpr int PROGS_SYSTEM_FIELDS = 101;
static_assert(sizeof(entity_vars_t) == PROGS_SYSTEM_FIELDS * 4);
static_assert(offsetof(entity_vars_t, classname) == 28 * 4);
static_assert(offsetof(entity_vars_t, touch_fn) == 42 * 4);
static_assert(offsetof(entity_vars_t, think_fn) == 44 * 4);
static_assert(offsetof(entity_vars_t, view_offset) == 62 * 4);
static_assert(offsetof(entity_vars_t, player_name) == 74 * 4);
static_assert(offsetof(entity_vars_t, spawn_flags) == 89 * 4);
static_assert(offsetof(entity_vars_t, sounds) == 100 * 4);

#define PR_GLOBAL_WORD(member) int(offsetof(progs_globals_t, member) / 4)
#define PR_FIELD_WORD(member) int(offsetof(entity_vars_t, member) / 4)
