// The main menu, the single-player menu and the load and save pages.
#include <cstdio>

#include "client/client.h"
#include "core/cmd.h"
#include "core/filesys.h"
#include "core/keys.h"
#include "renderer/draw.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/screen.h"

// Runs the main menu, the single-player menu and the twelve-slot load and save pages, each moved
// to by its enter function. Opening the main menu from outside the menus parks the demo loop, and
// backing out of it restores the loop. The load and save pages share a cursor and a slot list that
// is read from disk on entry, and they act by queueing "load" or "save" with the slot's name.
constexpr int MAIN_ITEMS = 5;
constexpr int SINGLE_ITEMS = 3;

// The cursors are never reset, so each page reopens on the item last chosen.
static int menu_main_cursor;
static int menu_single_cursor;
static int menu_slot_cursor;  // shared by the load and save pages

char menu_slot_text[MENU_SAVE_SLOTS][MENU_SLOT_TEXT_SIZE];
int menu_slot_loadable[MENU_SAVE_SLOTS];

// -------------------------------------------------------------- main menu

void M_Main_enter() {
    // Only an entry from outside may save the index. Coming back from another page,
    // demo_loop_index is already -1, and saving that would lose the real value.
    if (key_dest != KD_MENU) {
        // The attract loop finishes its current demo and then stops.
        menu_saved_demo_index = cls.demo_loop_index;
        cls.demo_loop_index = -1;
    }
    menu_state = MENU_MAIN;
    key_dest = KD_MENU;
    menu_enter_sound = 1;
}

void M_Main_draw() {
    M_DrawPlaqueAndTitle("gfx/ttl_main.lmp");
    M_DrawTransPic(72, 32, Draw_CachePic("gfx/mainmenu.lmp"));
    // Items are 20 pixels apart: cursor 3 puts the dot at y 92.
    M_DrawSpinningDot(54, 32 + 20 * menu_main_cursor);
}

static void LeaveMainMenu() {
    M_CloseMenus();
    cls.demo_loop_index = menu_saved_demo_index;
    // The loop restarts only if it was on (not -1), no demo is still playing and there is no
    // connection.
    if (cls.demo_loop_index != -1 && !cls.demo_playing && cls.conn_state != CONN_CONNECTED)
        CL_PlayNextStartDemo();
}

void M_Main_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_main_cursor, MAIN_ITEMS)) return;
    if (group == MKEY_BACK) {
        LeaveMainMenu();
        return;
    }
    if (group != MKEY_ACCEPT) return;
    menu_enter_sound = 1;
    switch (menu_main_cursor) {
    case 0: M_SinglePlayer_enter(); break;
    case 1: M_MultiPlayer_enter(); break;
    case 2: M_Options_enter(); break;
    case 3: M_Help_enter(); break;
    case 4: M_Quit_enter(); break;
    }
}

// ---------------------------------------------------------- single player

void M_SinglePlayer_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_SINGLEPLAYER;
    menu_enter_sound = 1;
}

void M_SinglePlayer_draw() {
    M_DrawPlaqueAndTitle("gfx/ttl_sgl.lmp");
    M_DrawTransPic(72, 32, Draw_CachePic("gfx/sp_menu.lmp"));
    M_DrawSpinningDot(54, 32 + 20 * menu_single_cursor);
}

static void StartNewGame() {
    // The question is asked only when a running game would be lost; a refusal leaves the page open
    // with nothing queued.
    if (sv.active && !SCR_ModalMessage("Are you sure you want to\nstart a new game?\n")) return;
    // The page stays in menu_state; it is not drawn while the game has the keys.
    key_dest = KD_GAME;
    if (sv.active) Cbuf_AddText("disconnect\n");
    Cbuf_AddText("maxplayers 1\n");
    Cbuf_AddText("map start\n");
}

void M_SinglePlayer_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_single_cursor, SINGLE_ITEMS)) return;
    if (group == MKEY_BACK) {
        M_Main_enter();
        return;
    }
    if (group != MKEY_ACCEPT) return;
    menu_enter_sound = 1;
    switch (menu_single_cursor) {
    case 0: StartNewGame(); break;
    case 1: M_Load_enter(); break;
    // M_Save_enter may refuse, in which case this page stays, though its enter sound still plays.
    case 2: M_Save_enter(); break;
    }
}

// ---------------------------------------------------------- load and save

static void ScanSlot(int slot) {
    char *text = menu_slot_text[slot];
    // Set to unused first, so every early return below leaves the slot with valid text and not
    // loadable.
    K_strncpy(text, "--- UNUSED SLOT ---", MENU_SLOT_TEXT_SIZE);
    menu_slot_loadable[slot] = 0;

    char path[512];
    int n = snprintf(path, sizeof path, "%s/s%i.sav", com_writableGamedir, slot);
    // A cut path would name some other file.
    if (n < 0 || n >= int(sizeof path)) return;
    FILE *f = fopen(path, "rb");
    if (!f) return;
    // The first line holds the version, which the list does not show.
    char comment[80] = "";
    // The suppressed version number counts as no assignment, so only EOF signals failure there.
    // The width 79 leaves room for the terminating zero. A file without a readable comment gives
    // an empty line but still counts as loadable.
    if (fscanf(f, "%*i\n") == EOF || fscanf(f, "%79s\n", comment) != 1) comment[0] = 0;
    fclose(f);

    K_strncpy(text, comment, MENU_SLOT_TEXT_SIZE);
    // The save writes blanks as '_' so that the comment reads back as one word.
    for (char *p = text; *p; p++)
        if (*p == '_') *p = ' ';
    menu_slot_loadable[slot] = 1;
}

void M_ScanSaveSlots() {
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) ScanSlot(i);
}

static void OpenSlotPage(int state) {
    menu_enter_sound = 1;
    menu_state = state;
    key_dest = KD_MENU;
    M_ScanSaveSlots();
}

void M_Load_enter() { OpenSlotPage(MENU_LOAD); }

void M_Save_enter() {
    // Saving needs a server running here, no intermission and a single client slot. Otherwise
    // nothing changes, and the page or game in front stays.
    if (!sv.active || cl.intermission_mode != IM_NONE || svs.maxclients != 1) return;
    OpenSlotPage(MENU_SAVE);
}

static void DrawSlots(const char *title) {
    M_DrawTitle(title);
    // The rows run from y 32 for slot 0 to 120 for slot 11.
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) M_DrawTextAlt(16, 32 + 8 * i, menu_slot_text[i]);
    M_DrawBlinkingArrow(8, 32 + 8 * menu_slot_cursor);
}

void M_Load_draw() { DrawSlots("gfx/p_load.lmp"); }
void M_Save_draw() { DrawSlots("gfx/p_save.lmp"); }

// The keys both slot pages share; true when the key was taken.
static bool SlotPageKey(menu_key_group_t group) {
    switch (group) {
    case MKEY_UP:
    case MKEY_LEFT:
    case MKEY_DOWN:
    case MKEY_RIGHT: {
        S_LocalSound(MENU_SOUND_MOVE);
        // Left and right act as up and down here, since the list has nothing to adjust sideways.
        // Up from slot 0 wraps to 11.
        int step = group == MKEY_UP || group == MKEY_LEFT ? -1 : 1;
        menu_slot_cursor = M_WrapIndex(menu_slot_cursor + step, MENU_SAVE_SLOTS);
        return true;
    }
    case MKEY_BACK: M_SinglePlayer_enter(); return true;
    default: return false;
    }
}

void M_Load_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (SlotPageKey(group) || group != MKEY_ACCEPT) return;
    S_LocalSound(MENU_SOUND_ENTER);
    // An unused slot gives the sound but keeps the page open.
    if (!menu_slot_loadable[menu_slot_cursor]) return;
    M_CloseMenus();
    SCR_BeginLoadingPlaque();
    // Slot 4 queues "load s4", matching the s4.sav that ScanSlot read.
    Cbuf_AddText(va("load s%i\n", menu_slot_cursor));
}

void M_Save_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    // Unlike loading, an unused slot is accepted, and a used one is chosen without a question
    // here.
    if (SlotPageKey(group) || group != MKEY_ACCEPT) return;
    M_CloseMenus();
    Cbuf_AddText(va("save s%i\n", menu_slot_cursor));
}
