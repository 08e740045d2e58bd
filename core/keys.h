// Key names, bindings, the routing of key events, the console input line
// and the chat line.
#pragma once

#include "core/common.h"

enum key_dest_t {
    KD_GAME = 0,
    KD_CONSOLE = 1,
    KD_MESSAGE = 2,
    KD_MENU = 3,
};

// Engine key numbers. Printable ASCII keys are their own codes; the
// handheld's A, B, X, Y, L and R buttons arrive as the letters A B X Y L R.
enum {
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_SEMICOLON = 59,
    KEY_BACKSPACE = 127,

    KEY_COMMAND = 128,
    KEY_CAPSLOCK = 129,
    KEY_POWER = 130,
    KEY_PAUSE = 131,
    KEY_UPARROW = 132,
    KEY_DOWNARROW = 133,
    KEY_LEFTARROW = 134,
    KEY_RIGHTARROW = 135,
    KEY_ALT = 136,
    KEY_CTRL = 137,
    KEY_SHIFT = 138,
    KEY_INS = 139,
    KEY_DEL = 140,
    KEY_PGDN = 141,
    KEY_PGUP = 142,
    KEY_HOME = 143,
    KEY_END = 144,
    KEY_F1 = 145,  // F1 to F12 are 145 to 156
    KEY_F12 = 156,
    KEY_KP_HOME = 160,
    KEY_KP_UPARROW = 161,
    KEY_KP_PGUP = 162,
    KEY_KP_LEFTARROW = 163,
    KEY_KP_5 = 164,
    KEY_KP_RIGHTARROW = 165,
    KEY_KP_END = 166,
    KEY_KP_DOWNARROW = 167,
    KEY_KP_PGDN = 168,
    KEY_KP_ENTER = 169,
    KEY_KP_INS = 170,
    KEY_KP_DEL = 171,
    KEY_KP_SLASH = 172,
    KEY_KP_MINUS = 173,
    KEY_KP_PLUS = 174,
    KEY_MOUSE1 = 178,
    KEY_MOUSE2 = 179,
    KEY_MOUSE3 = 180,
    KEY_MOUSE4 = 181,
    KEY_MOUSE5 = 182,
    KEY_MWHEELDOWN = 183,
    KEY_MWHEELUP = 184,
    KEY_JOY1 = 185,  // JOY1 to JOY32 are 185 to 216
    KEY_AUX1 = 217,  // AUX1 to AUX32 are 217 to 248

    KEY_SELECT = 249,
    KEY_START = 250,
    KEY_LEFT = 251,
    KEY_RIGHT = 252,
    KEY_DOWN = 253,
    KEY_UP = 254,
};

constexpr int KEY_COUNT = 256;
constexpr int KEY_HISTORY_LINES = 32;
constexpr int KEY_LINE_SIZE = 256;     // prompt, at most 254 characters, NUL
constexpr int KEY_BINDING_MAX = 1023;  // longer bindings are cut
constexpr int CHAT_MAX = 31;

extern key_dest_t key_dest;
extern char *key_bindings[KEY_COUNT];  // zone strings; null = never bound, "" = unbound
extern int key_down[KEY_COUNT];
extern int key_repeats[KEY_COUNT];
extern int key_last_press;
extern int key_count;  // a caller that waits for any key sets it negative

// The console input line and its history; each line begins with the prompt ']'.
extern char key_lines[KEY_HISTORY_LINES][KEY_LINE_SIZE];
extern int edit_line;
extern int history_line;
extern int key_linepos;

extern char chat_buffer[CHAT_MAX + 1];
extern int chat_length;
extern int team_message;

void Key_Init();
void Key_ProcessEvent(int key, int down);
void Key_ReleaseAll();
void Key_DispatchToDest(int key, int down);
void Key_ConsoleEdit(int key);
void Key_ChatEdit(int key);
int Key_LookupKeyName(const char *name);
int Key_NameToKeynum(const char *name);
const char *Key_KeynumToName(int keynum);
void Key_AssignBinding(int keynum, const char *binding);
void Key_SaveBindings(FILE *f);
