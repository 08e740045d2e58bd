// The client/server protocol: message opcodes, update bits, temporary-entity
// kinds, stat indexes and the client command allow-list. The one definition
// shared by the server, the client and demo playback.
#pragma once

#include "core/common.h"

constexpr int GAME_PROTOCOL_VERSION = 15;

// ------------------------------------------------- server to client opcodes
constexpr int svc_bad = 0;
constexpr int svc_nop = 1;
constexpr int svc_disconnect = 2;
constexpr int svc_updatestat = 3;  // byte stat, long value
constexpr int svc_version = 4;     // long protocol
constexpr int svc_setview = 5;     // short entity
constexpr int svc_sound = 6;
constexpr int svc_time = 7;         // float server time
constexpr int svc_print = 8;        // string
constexpr int svc_stufftext = 9;    // string for the client's command buffer
constexpr int svc_setangle = 10;    // angle pitch, yaw, roll
constexpr int svc_serverinfo = 11;
constexpr int svc_lightstyle = 12;  // byte style, string pattern
constexpr int svc_updatename = 13;  // byte slot, string name
constexpr int svc_updatefrags = 14; // byte slot, short frags
constexpr int svc_clientdata = 15;
constexpr int svc_stopsound = 16;   // short entity * 8 + channel
constexpr int svc_updatecolors = 17;  // byte slot, byte colours
constexpr int svc_particle = 18;
constexpr int svc_damage = 19;
constexpr int svc_spawnstatic = 20;
constexpr int svc_spawnbinary = 21;  // obsolete; read as illegible
constexpr int svc_spawnbaseline = 22;
constexpr int svc_temp_entity = 23;
constexpr int svc_setpause = 24;
constexpr int svc_signonnum = 25;
constexpr int svc_centerprint = 26;
constexpr int svc_killedmonster = 27;
constexpr int svc_foundsecret = 28;
constexpr int svc_spawnstaticsound = 29;
constexpr int svc_intermission = 30;
constexpr int svc_finale = 31;
constexpr int svc_cdtrack = 32;
constexpr int svc_sellscreen = 33;
constexpr int svc_cutscene = 34;
constexpr int SVC_COUNT = 35;

// Printed names of the server opcodes, indexed by opcode.
constexpr const char *svc_strings[SVC_COUNT] = {
    "svc_bad",          "svc_nop",          "svc_disconnect",       "svc_updatestat",
    "svc_version",      "svc_setview",      "svc_sound",            "svc_time",
    "svc_print",        "svc_stufftext",    "svc_setangle",         "svc_serverinfo",
    "svc_lightstyle",   "svc_updatename",   "svc_updatefrags",      "svc_clientdata",
    "svc_stopsound",    "svc_updatecolors", "svc_particle",         "svc_damage",
    "svc_spawnstatic",  "OBSOLETE svc_spawnbinary", "svc_spawnbaseline", "svc_temp_entity",
    "svc_setpause",     "svc_signonnum",    "svc_centerprint",      "svc_killedmonster",
    "svc_foundsecret",  "svc_spawnstaticsound", "svc_intermission", "svc_finale",
    "svc_cdtrack",      "svc_sellscreen",   "svc_cutscene",
};

// ------------------------------------------------------ fast entity update
constexpr int EU_MORE_BITS = 0x0001;
constexpr int EU_ORIGIN_X = 0x0002;
constexpr int EU_ORIGIN_Y = 0x0004;
constexpr int EU_ORIGIN_Z = 0x0008;
constexpr int EU_ANGLE_YAW = 0x0010;
constexpr int EU_NO_LERP = 0x0020;
constexpr int EU_FRAME = 0x0040;
constexpr int EU_FAST_SIGNAL = 0x0080;  // set in the first byte: not an svc_ opcode
constexpr int EU_ANGLE_PITCH = 0x0100;
constexpr int EU_ANGLE_ROLL = 0x0200;
constexpr int EU_MODEL = 0x0400;
constexpr int EU_COLORMAP = 0x0800;
constexpr int EU_SKIN = 0x1000;
constexpr int EU_EFFECTS = 0x2000;
constexpr int EU_LONG_ENTITY = 0x4000;

// Entity effect bits (the EU_EFFECTS byte and the entity's effects field).
constexpr int EFFECT_PARTICLE_FIELD = 1;
constexpr int EFFECT_MUZZLE_FLASH = 2;
constexpr int EFFECT_BRIGHT_LIGHT = 4;
constexpr int EFFECT_DIM_LIGHT = 8;

// -------------------------------------------------------------- client data
constexpr int CD_VIEW_HEIGHT = 0x0001;
constexpr int CD_IDEAL_PITCH = 0x0002;
constexpr int CD_PUNCH_PITCH = 0x0004;  // CD_PUNCH_PITCH << axis for x, y, z
constexpr int CD_PUNCH_YAW = 0x0008;
constexpr int CD_PUNCH_ROLL = 0x0010;
constexpr int CD_VELOCITY_X = 0x0020;  // CD_VELOCITY_X << axis for x, y, z
constexpr int CD_VELOCITY_Y = 0x0040;
constexpr int CD_VELOCITY_Z = 0x0080;
constexpr int CD_ITEMS = 0x0200;  // always set
constexpr int CD_ON_GROUND = 0x0400;
constexpr int CD_IN_WATER = 0x0800;
constexpr int CD_WEAPON_FRAME = 0x1000;
constexpr int CD_ARMOR = 0x2000;
constexpr int CD_WEAPON_MODEL = 0x4000;  // always set

constexpr int DEFAULT_VIEW_HEIGHT = 22;

// ------------------------------------------------------------- sound event
constexpr int SOUNDF_VOLUME = 0x01;
constexpr int SOUNDF_ATTENUATION = 0x02;
constexpr int DEFAULT_SOUND_VOLUME = 255;
constexpr float DEFAULT_SOUND_ATTENUATION = 1.0f;

// ------------------------------------------------------------- server info
constexpr int GAMETYPE_COOP = 0;
constexpr int GAMETYPE_DEATHMATCH = 1;

// ------------------------------------------------------ temporary entities
constexpr int TENT_SPIKE = 0;
constexpr int TENT_SUPERSPIKE = 1;
constexpr int TENT_GUNSHOT = 2;
constexpr int TENT_EXPLOSION = 3;
constexpr int TENT_TAR_EXPLOSION = 4;
constexpr int TENT_LIGHTNING1 = 5;
constexpr int TENT_LIGHTNING2 = 6;
constexpr int TENT_WIZARD_SPIKE = 7;
constexpr int TENT_KNIGHT_SPIKE = 8;
constexpr int TENT_LIGHTNING3 = 9;
constexpr int TENT_LAVA_SPLASH = 10;
constexpr int TENT_TELEPORT = 11;
constexpr int TENT_COLOR_EXPLOSION = 12;
constexpr int TENT_BEAM = 13;

// ------------------------------------------------------------------- stats
constexpr int STAT_COUNT = 32;  // valid indexes are 0..31
constexpr int STAT_HEALTH = 0;
constexpr int STAT_WEAPON_MODEL = 2;
constexpr int STAT_CURRENT_AMMO = 3;
constexpr int STAT_ARMOR = 4;
constexpr int STAT_WEAPON_FRAME = 5;
constexpr int STAT_SHELLS = 6;
constexpr int STAT_NAILS = 7;
constexpr int STAT_ROCKETS = 8;
constexpr int STAT_CELLS = 9;
constexpr int STAT_ACTIVE_WEAPON = 10;
constexpr int STAT_TOTAL_SECRETS = 11;
constexpr int STAT_TOTAL_MONSTERS = 12;
constexpr int STAT_FOUND_SECRETS = 13;
constexpr int STAT_KILLED_MONSTERS = 14;

// ------------------------------------------------- client to server opcodes
constexpr int clc_bad = 0;
constexpr int clc_nop = 1;
constexpr int clc_disconnect = 2;
constexpr int clc_move = 3;
constexpr int clc_command = 4;  // string command line

// Move-command button bits.
constexpr int BUTTON_ATTACK = 1;
constexpr int BUTTON_JUMP = 2;

// ------------------------------------------------- client command allow-list
// The words a client's string command may begin with to run on the server.
constexpr int CLIENT_COMMAND_COUNT = 19;
constexpr const char *client_commands_allowed[CLIENT_COMMAND_COUNT] = {
    "status", "god",   "notarget", "fly",   "name",  "noclip", "say",     "say_team", "tell", "color",
    "kill",   "pause", "spawn",    "begin", "prespawn", "kick", "ping",   "give",     "ban",
};

// True when the line's first word, taken as Cmd_ExecuteString takes it (the
// tokenizer's blanks, quotes and line end), equals an allowed word ignoring
// case; a word that only begins with one is refused. Leaves the line's words
// in Cmd_Argv.
bool SV_IsClientCommandAllowed(const char *line);
