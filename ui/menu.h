// The menu system: full-screen pages on a 320-pixel canvas centred on the
// screen. Pages change the rest of the engine only by queueing console
// commands, setting console variables and changing key_dest. Main thread only.
#pragma once

#include "core/common.h"

struct pic_t;

// Values of menu_state; 7 and 9 name no page.
enum {
    MENU_NONE = 0,
    MENU_MAIN = 1,
    MENU_SINGLEPLAYER = 2,
    MENU_LOAD = 3,
    MENU_SAVE = 4,
    MENU_MULTIPLAYER = 5,
    MENU_SETUP = 6,
    MENU_OPTIONS = 8,
    MENU_KEYS = 10,
    MENU_HELP = 11,
    MENU_QUIT = 12,
    MENU_LANCONFIG = 13,
    MENU_GAMEOPTIONS = 14,
    MENU_SEARCH = 15,
    MENU_SERVERLIST = 16,
};

constexpr int MENU_REASON_SIZE = 32;
constexpr int MENU_SAVE_SLOTS = 12;
constexpr int MENU_SLOT_TEXT_SIZE = 40;

extern int menu_state;                // the current page; written by the pages and the datagram driver
extern byte menu_enter_sound;         // the next M_Draw plays the enter sound
extern byte menu_skip_background;     // the next M_Draw draws no background (quit over a page)
extern int menu_saved_demo_index;     // cls.demo_loop_index while the main menu is open
extern byte menu_return_on_error;     // a connect started from a page returns to it on failure
extern int menu_return_state;         // that page
extern char menu_return_reason[MENU_REASON_SIZE];  // the last failure; written by the datagram driver

// Which multiplayer item led to the TCP/IP page.
extern byte m_joiningGameFlag;
extern byte m_startingGameFlag;

// The save-slot list, read again on every entry of the load or save page.
extern char menu_slot_text[MENU_SAVE_SLOTS][MENU_SLOT_TEXT_SIZE];
extern int menu_slot_loadable[MENU_SAVE_SLOTS];

// The game options that outlive a visit of their page.
extern int menu_game_maxplayers;  // 0 until first set
extern int menu_game_episode;
extern int menu_game_level;
extern byte menu_game_warning;    // the box about more than 4 players is up

// ------------------------------------------------------------------ frame
void M_Init();
void M_Draw();
void M_Keydown(int key, int character);
void M_ToggleMenu_f();

// Canvas drawing: x is shifted by (vid.width - 320) >> 1, y is unchanged.
void M_DrawCharacter(int x, int y, int ch);
void M_DrawTextAlt(int x, int y, const char *text);
void M_DrawTextPlain(int x, int y, const char *text);
void M_DrawPic(int x, int y, const pic_t *pic);
void M_DrawTransPic(int x, int y, const pic_t *pic);
void M_DrawTransPicTranslate(int x, int y, const pic_t *pic, const byte *translation);
void M_DrawBox(int x, int y, int width, int lines);
void M_BuildPlayerTranslation(int top, int bottom, byte table[256]);

// Shared by the pages.
enum menu_key_group_t {
    MKEY_OTHER,
    MKEY_ACCEPT,
    MKEY_BACK,
    MKEY_UP,
    MKEY_DOWN,
    MKEY_LEFT,
    MKEY_RIGHT,
    MKEY_ERASE,
};
menu_key_group_t M_KeyGroup(int key);
void M_DrawSpinningDot(int x, int y);
void M_DrawBlinkingArrow(int x, int y);
void M_DrawTitle(const char *path);          // centred on the canvas at y 4
void M_DrawPlaqueAndTitle(const char *title);  // the plaque at (16, 4) and the title
void M_CloseMenus();                         // the game takes the keys back
// Up and down through count items with the move sound; false for other keys.
bool M_StepCursor(menu_key_group_t group, int *cursor, int count);
int M_WrapIndex(int index, int count);       // index brought into 0 .. count - 1
int M_VariableInt(const char *name);         // a variable's value truncated, saturated
// Formats a command whose %s sits between quotes; a quote or line end in the
// text would close the argument early and run the rest as its own command.
void M_QueueQuoted(const char *format, const char *text);

constexpr const char *MENU_SOUND_MOVE = "misc/menu1.wav";
constexpr const char *MENU_SOUND_ENTER = "misc/menu2.wav";
constexpr const char *MENU_SOUND_CHANGE = "misc/menu3.wav";

// ------------------------------------------------------------------ pages
void M_Main_enter();
void M_Main_draw();
void M_Main_onKey(int key);
void M_SinglePlayer_enter();
void M_SinglePlayer_draw();
void M_SinglePlayer_onKey(int key);
void M_Load_enter();
void M_Load_draw();
void M_Load_onKey(int key);
void M_Save_enter();
void M_Save_draw();
void M_Save_onKey(int key);
void M_ScanSaveSlots();

void M_MultiPlayer_enter();
void M_MultiPlayer_draw();
void M_MultiPlayer_onKey(int key);
void M_Setup_enter();
void M_Setup_draw();
void M_Setup_onKey(int key);
void M_LanConfig_enter();
void M_LanConfig_draw();
void M_LanConfig_onKey(int key);
void M_Search_enter();
void M_Search_draw();
void M_Search_onKey(int key);
void M_ServerList_enter();
void M_ServerList_draw();
void M_ServerList_onKey(int key);

void M_Options_enter();
void M_Options_draw();
void M_Options_onKey(int key);
void M_Options_adjust(int direction);
void M_Options_drawSlider(int y, float range);
void M_Options_drawToggle(int x, int y, int on);
void M_Keys_enter();
void M_Keys_draw();
void M_Keys_onKey(int key, int character);
void M_Keys_findBindings(const char *command, int keys[2]);
void M_Keys_unbind(const char *command);
void M_Help_enter();
void M_Help_draw();
void M_Help_onKey(int key);
void M_Quit_enter();
void M_Quit_draw();
void M_Quit_onKey(int key);

void M_GameOptions_enter();
void M_GameOptions_draw();
void M_GameOptions_onKey(int key);
void M_GameOptions_change(int direction);
