// The game options page: server settings and the level to start a listen
// server on.
#include <cstdio>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "renderer/draw.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/screen.h"

// Edits the settings of a new server and starts it on a chosen level. Game type, teamplay, skill
// and the limits are console variables, changed at once, while the player count, episode and level
// stay in menu_game_* variables until BeginGame queues the commands that use them.
// M_GameOptions_onKey moves the cursor or passes a step to M_GameOptions_change, and
// M_GameOptions_draw reads the values afresh each frame. Row numbers link game_row_y, the DrawRow
// calls and the switch in M_GameOptions_change, so they must be changed together.
constexpr int GAME_ROWS = 9;
constexpr double WARNING_SECONDS = 5.0;

// The map is the name handed to the "map" command; the title is only shown.
struct menu_level_t {
    const char *map;
    const char *title;
};

// A run of level_count neighbouring entries in the set's level array, starting at index
// first_level. {"Chapels of Ash", 9, 7} covers indices 9 to 15, e2m1 to e2m7.
struct menu_episode_t {
    const char *title;
    int first_level;
    int level_count;
};

// Points into the static tables below and owns nothing.
struct menu_level_set_t {
    const menu_level_t *levels;
    int level_count;
    const menu_episode_t *episodes;
    int episode_count;
};

// The episodes find levels by position, so inserting one here shifts first_level for every later
// episode.
static const menu_level_t base_levels[] = {
    {"start", "Entrance Halls"},
    {"e1m1", "Rusted Outpost"}, {"e1m2", "Flooded Depot"}, {"e1m3", "Iron Cistern"},
    {"e1m4", "Sunken Relay"}, {"e1m5", "Pump House"}, {"e1m6", "Cold Storage"},
    {"e1m7", "Broken Conveyor"}, {"e1m8", "Signal Tower"},
    {"e2m1", "Bone Orchard"}, {"e2m2", "Chapel of Ash"}, {"e2m3", "Silent Cloister"},
    {"e2m4", "Ember Crypt"}, {"e2m5", "Hollow Vault"}, {"e2m6", "Lantern Maze"},
    {"e2m7", "The Reliquary"},
    {"e3m1", "Glass Marsh"}, {"e3m2", "Drowned Library"}, {"e3m3", "Moss Keep"},
    {"e3m4", "Fever Wells"}, {"e3m5", "Thorn Gallery"}, {"e3m6", "Mirror Pools"},
    {"e3m7", "Gate of Reeds"},
    {"e4m1", "Salt Citadel"}, {"e4m2", "Ashen Steps"}, {"e4m3", "Howling Spire"},
    {"e4m4", "Black Aqueduct"}, {"e4m5", "Cinder Forge"}, {"e4m6", "Stone Choir"},
    {"e4m7", "Veiled Bastion"}, {"e4m8", "Throne of Dust"},
    {"end", "The Last Gate"},
    {"dm1", "Pillar Yard"}, {"dm2", "Twin Pits"}, {"dm3", "Crossfire Hall"},
    {"dm4", "Grated Arena"}, {"dm5", "Split Tower"}, {"dm6", "Furnace Ring"},
};

// Each episode starts where the one before ends, and the last ends at 32 + 6 = 38, the length of
// base_levels. Keep the runs inside the array, as CurrentLevel checks nothing beyond level_count.
static const menu_episode_t base_episodes[] = {
    {"Welcome to Korva", 0, 1}, {"Rust and Water", 1, 8}, {"Chapels of Ash", 9, 7},
    {"The Glass Marsh", 16, 7}, {"The Salt Citadel", 23, 8}, {"The Last Gate", 31, 1},
    {"Duel Grounds", 32, 6},
};

static const menu_level_t tarne_levels[] = {
    {"start", "Tarne Landing"},
    {"vos1m1", "Harbour Locks"}, {"vos1m2", "Lighthouse Rock"}, {"vos1m3", "Kelp Caverns"},
    {"vos1m4", "Tidal Mill"}, {"vos1m5", "Smugglers' Pass"}, {"vos1m6", "Wreck Yard"},
    {"vos1m7", "Storm Breakwater"},
    {"vos2m1", "Trench Gate"}, {"vos2m2", "Pressure Halls"}, {"vos2m3", "Brine Works"},
    {"vos2m4", "Abyssal Lift"}, {"vos2m5", "Coral Labyrinth"}, {"vos2m6", "Sunless Dock"},
    {"vos2m7", "Leviathan Pit"}, {"vos2m8", "Deep Engine"},
    {"ctf1", "Twin Banners"},
};

// The runs end at 16 + 1 = 17, the length of tarne_levels.
static const menu_episode_t tarne_episodes[] = {
    {"Welcome to Tarne", 0, 1}, {"The Tarne Coast", 1, 7}, {"The Tarne Depths", 8, 8},
    {"Capture the Flag", 16, 1},
};

static const menu_level_t glimvane_levels[] = {
    {"start", "Glimvane Crossing"},
    {"zun1m1", "Lantern Road"}, {"zun1m2", "Moth Garden"}, {"zun1m3", "Wickmaker's Hall"},
    {"zun1m4", "Candle Bridge"}, {"zun1m5", "Smoke Orchard"},
    {"zun2m1", "Shard Quarry"}, {"zun2m2", "Prism Mines"}, {"zun2m3", "Glare Terraces"},
    {"zun2m4", "Splinter Keep"}, {"zun2m5", "Facet Bridge"}, {"zun2m6", "Crystal Wound"},
    {"zun3m1", "Eclipse Stair"}, {"zun3m2", "Dim Observatory"}, {"zun3m3", "Umbral Works"},
    {"zun3m4", "Hollow Sun Core"},
    {"zunend", "The Final Glimmer"},
    {"zundm1", "Shard Arena"},
};

// The runs end at 17 + 1 = 18, the length of glimvane_levels.
static const menu_episode_t glimvane_episodes[] = {
    {"Welcome to Glimvane", 0, 1}, {"The Lantern Vale", 1, 5}, {"The Shard Fields", 6, 6},
    {"The Hollow Sun", 12, 4}, {"Glimvane's End", 16, 1}, {"Glimvane Duel", 17, 1},
};

// Takes both counts from the array types, so they follow the tables when entries are added or
// removed.
template <int L, int E>
static constexpr menu_level_set_t LevelSet(const menu_level_t (&levels)[L], const menu_episode_t (&episodes)[E]) {
    return {levels, L, episodes, E};
}

// CurrentSet picks from this array by fixed index, so the order matters.
static const menu_level_set_t level_sets[] = {
    LevelSet(base_levels, base_episodes),
    LevelSet(tarne_levels, tarne_episodes),
    LevelSet(glimvane_levels, glimvane_episodes),
};
// These stop the build when a level table changes size, a reminder to adjust its episodes. They do
// not check the episode runs themselves.
static_assert(sizeof base_levels / sizeof base_levels[0] == 38, "base set levels");
static_assert(sizeof tarne_levels / sizeof tarne_levels[0] == 17, "tarne set levels");
static_assert(sizeof glimvane_levels / sizeof glimvane_levels[0] == 18, "glimvane set levels");

static int menu_game_cursor;
int menu_game_maxplayers;
int menu_game_episode;
int menu_game_level;
byte menu_game_warning;
static double menu_game_warning_time;

// Canvas y of each row; the gaps set the begin line and the episode and level rows apart from the
// settings.
static const int game_row_y[GAME_ROWS] = {40, 56, 64, 72, 80, 88, 96, 112, 120};

// glimvane is tested first and wins if both flags are set.
static const menu_level_set_t *CurrentSet() {
    if (glimvane) return &level_sets[2];
    if (tarne) return &level_sets[1];
    return &level_sets[0];
}

// The chosen episode and level, held inside the set in force.
static const menu_episode_t *CurrentEpisode() {
    const menu_level_set_t *set = CurrentSet();
    // The wrapped index is stored back, so a choice left over from a larger set becomes valid:
    // episode 6 of the base set turns into 6 % 4 = 2 under tarne.
    menu_game_episode = M_WrapIndex(menu_game_episode, set->episode_count);
    return &set->episodes[menu_game_episode];
}

// The episode must be settled first, because its level_count bounds the level. In the base set,
// episode 2 and level 3 give index 9 + 3 = 12, e2m4.
static const menu_level_t *CurrentLevel() {
    const menu_episode_t *episode = CurrentEpisode();
    menu_game_level = M_WrapIndex(menu_game_level, episode->level_count);
    return &CurrentSet()->levels[episode->first_level + menu_game_level];
}

void M_GameOptions_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_GAMEOPTIONS;
    menu_enter_sound = 1;
    // An earlier choice is kept; only the initial 0 takes the server's current count. If that
    // count is 1, as after a single-player game, the next line raises it to the limit.
    if (menu_game_maxplayers == 0) menu_game_maxplayers = svs.maxclients;
    if (menu_game_maxplayers < 2) menu_game_maxplayers = svs.maxclientslimit;
}

// Values 3 to 6 have names only under tarne; elsewhere they read "Off", like 0 and unknown values.
static const char *TeamplayText(int value) {
    switch (value) {
    case 1: return "No Friendly Fire";
    case 2: return "Friendly Fire";
    default: break;
    }
    if (tarne) {
        switch (value) {
        case 3: return "Tag";
        case 4: return "Capture the Flag";
        case 5: return "One Flag CTF";
        case 6: return "Three Team CTF";
        default: break;
        }
    }
    return "Off";
}

// Anything outside 0 to 2, negative values included, reads as Nightmare.
static const char *SkillText(int value) {
    switch (value) {
    case 0: return "Easy difficulty";
    case 1: return "Normal difficulty";
    case 2: return "Hard difficulty";
    default: return "Nightmare difficulty";
    }
}

static const char *LimitText(int value, const char *unit) {
    return value == 0 ? "none" : va("%i %s", value, unit);
}

static void DrawRow(int row, const char *label, const char *value) {
    M_DrawTextAlt(0, game_row_y[row], label);
    M_DrawTextAlt(160, game_row_y[row], value);
}

static void DrawWarning() {
    static const char *const lines[4] = {
        "  More than 4 players   ",
        " requires using command ",
        "line parameters; please ",
        "   see techinfo.txt.    ",
    };
    // The box has no timer of its own; the first draw five seconds or more after it was raised
    // takes it down.
    if (realtime - menu_game_warning_time >= WARNING_SECONDS) {
        menu_game_warning = 0;
        return;
    }
    // The left border is 8 pixels wide, so the text starts at 64. Its 24 characters fill the box
    // width, and its lines fall on the middle pieces at y 146 to 170.
    M_DrawBox(56, 138, 24, 4);
    for (int i = 0; i < 4; i++) M_DrawTextAlt(64, 146 + 8 * i, lines[i]);
}

void M_GameOptions_draw() {
    M_DrawPlaqueAndTitle("gfx/p_multi.lmp");
    M_DrawBox(152, 32, 10, 1);
    M_DrawTextAlt(160, 40, "begin game");
    DrawRow(1, "      Max players", va("%i", menu_game_maxplayers));
    DrawRow(2, "        Game Type", M_VariableInt("coop") ? "Cooperative" : "Deathmatch");
    DrawRow(3, "        Teamplay", TeamplayText(M_VariableInt("teamplay")));
    DrawRow(4, "            Skill", SkillText(M_VariableInt("skill")));
    DrawRow(5, "       Frag Limit", LimitText(M_VariableInt("fraglimit"), "frags"));
    DrawRow(6, "       Time Limit", LimitText(M_VariableInt("timelimit"), "minutes"));
    const menu_level_t *level = CurrentLevel();
    DrawRow(7, "         Episode", CurrentEpisode()->title);
    DrawRow(8, "           Level", level->title);
    M_DrawTextAlt(160, 128, level->map);
    M_DrawBlinkingArrow(144, game_row_y[menu_game_cursor]);
    if (menu_game_warning) DrawWarning();
}

// value + step, wrapping to the other end past either limit.
static int StepWrapped(int value, int step, int high) {
    // Passing a limit jumps to the other end without carrying the excess over. With a high of 100,
    // 95 + 10 gives 0 and 5 - 10 gives 100.
    value += step;
    if (value > high) return 0;
    if (value < 0) return high;
    return value;
}

static void StepVariable(const char *name, int step, int high) {
    Cvar_SetValue(name, float(StepWrapped(M_VariableInt(name), step, high)));
}

void M_GameOptions_change(int d) {
    switch (menu_game_cursor) {
    case 1:
        menu_game_maxplayers += d;
        // The player count stops at its ends instead of wrapping like the other rows. With a limit
        // of 4, a step up from 4 stays at 4 and raises the warning, and another try restarts its
        // five seconds.
        if (menu_game_maxplayers > svs.maxclientslimit) {
            menu_game_maxplayers = svs.maxclientslimit;
            menu_game_warning = 1;
            menu_game_warning_time = realtime;
        }
        if (menu_game_maxplayers < 2) menu_game_maxplayers = 2;
        break;
    // With two states, either direction flips the value.
    case 2: Cvar_SetValue("coop", M_VariableInt("coop") ? 0.0f : 1.0f); break;
    // The upper end matches the names that TeamplayText knows with and without tarne.
    case 3: StepVariable("teamplay", d, tarne ? 6 : 2); break;
    case 4: StepVariable("skill", d, 3); break;
    case 5: StepVariable("fraglimit", 10 * d, 100); break;
    case 6: StepVariable("timelimit", 5 * d, 60); break;
    case 7:
        menu_game_episode = M_WrapIndex(menu_game_episode + d, CurrentSet()->episode_count);
        // The old level number belonged to another list, so the new episode starts at its first
        // level.
        menu_game_level = 0;
        break;
    case 8: menu_game_level = M_WrapIndex(menu_game_level + d, CurrentEpisode()->level_count); break;
    default: break;
    }
}

// The commands are queued in the order they should run: a running server is left first, and the
// player count is set before the map loads.
static void BeginGame() {
    if (sv.active) Cbuf_AddText("disconnect\n");
    Cbuf_AddText("listen 0\n");
    Cbuf_AddText(va("maxplayers %u\n", unsigned(menu_game_maxplayers)));
    SCR_BeginLoadingPlaque();
    // The loading that follows takes the keys; the page stays as it is.
    Cbuf_AddText(va("map %s\n", CurrentLevel()->map));
}

void M_GameOptions_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    // Up and down are used up here, so the switch sees only the other groups.
    if (M_StepCursor(group, &menu_game_cursor, GAME_ROWS)) return;
    switch (group) {
    case MKEY_ACCEPT:
        S_LocalSound(MENU_SOUND_ENTER);
        // On a setting row, accept acts as a step to the right, but with the enter sound.
        if (menu_game_cursor == 0)
            BeginGame();
        else
            M_GameOptions_change(1);
        break;
    case MKEY_BACK: M_MultiPlayer_enter(); break;
    case MKEY_LEFT:
    case MKEY_RIGHT:
        // The begin line has nothing to step, so left and right stay silent there.
        if (menu_game_cursor == 0) break;
        S_LocalSound(MENU_SOUND_CHANGE);
        M_GameOptions_change(group == MKEY_LEFT ? -1 : 1);
        break;
    default: break;
    }
}
