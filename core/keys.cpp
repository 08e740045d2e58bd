// Key names, bindings, the routing of key events, the console input line
// and the chat line.
#include "core/keys.h"

#include <cstdio>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "platform/video.h"
#include "ui/menu.h"
#include "ui/screen.h"

key_dest_t key_dest;
char *key_bindings[KEY_COUNT];  // written only by Key_AssignBinding
int key_down[KEY_COUNT];
int key_repeats[KEY_COUNT];  // presses since the last release
int key_last_press;
int key_count;

char key_lines[KEY_HISTORY_LINES][KEY_LINE_SIZE];
int edit_line;
int history_line;
int key_linepos;  // 1 (behind the prompt) to KEY_LINE_SIZE - 1

char chat_buffer[CHAT_MAX + 1];
int chat_length;
int team_message;

static int key_console_keys[KEY_COUNT];  // keys the console editor takes
static int key_menu_bound[KEY_COUNT];    // keys whose binding runs even in a menu

struct key_name_t {
    const char *name;
    int keynum;
};

// Searched in this order: by name for any entry, by number for the first
// entry carrying it.
static const key_name_t key_names[] = {
    {"SELECT", KEY_SELECT}, {"START", KEY_START}, {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT},
    {"DOWN", KEY_DOWN}, {"UP", KEY_UP},
    {"TAB", KEY_TAB}, {"ENTER", KEY_ENTER}, {"ESCAPE", KEY_ESCAPE}, {"SPACE", KEY_SPACE},
    {"BACKSPACE", KEY_BACKSPACE},
    {"COMMAND", KEY_COMMAND}, {"CAPSLOCK", KEY_CAPSLOCK}, {"POWER", KEY_POWER}, {"PAUSE", KEY_PAUSE},
    {"UPARROW", KEY_UPARROW}, {"DOWNARROW", KEY_DOWNARROW}, {"LEFTARROW", KEY_LEFTARROW},
    {"RIGHTARROW", KEY_RIGHTARROW},
    {"ALT", KEY_ALT}, {"CTRL", KEY_CTRL}, {"SHIFT", KEY_SHIFT},
    {"F1", 145}, {"F2", 146}, {"F3", 147}, {"F4", 148}, {"F5", 149}, {"F6", 150},
    {"F7", 151}, {"F8", 152}, {"F9", 153}, {"F10", 154}, {"F11", 155}, {"F12", 156},
    {"INS", KEY_INS}, {"DEL", KEY_DEL}, {"PGDN", KEY_PGDN}, {"PGUP", KEY_PGUP},
    {"HOME", KEY_HOME}, {"END", KEY_END},
    {"MOUSE1", 178}, {"MOUSE2", 179}, {"MOUSE3", 180}, {"MOUSE4", 181}, {"MOUSE5", 182},
    {"JOY1", 185}, {"JOY2", 186}, {"JOY3", 187}, {"JOY4", 188}, {"JOY5", 189}, {"JOY6", 190},
    {"JOY7", 191}, {"JOY8", 192}, {"JOY9", 193}, {"JOY10", 194}, {"JOY11", 195}, {"JOY12", 196},
    {"JOY13", 197}, {"JOY14", 198}, {"JOY15", 199}, {"JOY16", 200}, {"JOY17", 201},
    {"JOY18", 202}, {"JOY19", 203}, {"JOY20", 204}, {"JOY21", 205}, {"JOY22", 206},
    {"JOY23", 207}, {"JOY24", 208}, {"JOY25", 209}, {"JOY26", 210}, {"JOY27", 211},
    {"JOY28", 212}, {"JOY29", 213}, {"JOY30", 214}, {"JOY31", 215}, {"JOY32", 216},
    {"AUX1", 217}, {"AUX2", 218}, {"AUX3", 219}, {"AUX4", 220}, {"AUX5", 221}, {"AUX6", 222},
    {"AUX7", 223}, {"AUX8", 224}, {"AUX9", 225}, {"AUX10", 226}, {"AUX11", 227}, {"AUX12", 228},
    {"AUX13", 229}, {"AUX14", 230}, {"AUX15", 231}, {"AUX16", 232}, {"AUX17", 233},
    {"AUX18", 234}, {"AUX19", 235}, {"AUX20", 236}, {"AUX21", 237}, {"AUX22", 238},
    {"AUX23", 239}, {"AUX24", 240}, {"AUX25", 241}, {"AUX26", 242}, {"AUX27", 243},
    {"AUX28", 244}, {"AUX29", 245}, {"AUX30", 246}, {"AUX31", 247}, {"AUX32", 248},
    {"KP_HOME", 160}, {"KP_UPARROW", 161}, {"KP_PGUP", 162}, {"KP_LEFTARROW", 163},
    {"KP_5", 164}, {"KP_RIGHTARROW", 165}, {"KP_END", 166}, {"KP_DOWNARROW", 167},
    {"KP_PGDN", 168}, {"KP_ENTER", 169}, {"KP_INS", 170}, {"KP_DEL", 171},
    {"KP_SLASH", 172}, {"KP_MINUS", 173}, {"KP_PLUS", 174},
    {"MWHEELUP", KEY_MWHEELUP}, {"MWHEELDOWN", KEY_MWHEELDOWN},
    {"SEMICOLON", KEY_SEMICOLON},
    {nullptr, 0},
};
static_assert(sizeof key_names / sizeof key_names[0] == 128, "127 names and the end marker");

static bool ValidKey(int keynum) { return keynum >= 0 && keynum < KEY_COUNT; }

// ------------------------------------------------------------------ names

int Key_LookupKeyName(const char *name) {
    for (const key_name_t *kn = key_names; kn->name; kn++)
        if (!K_strcasecmp(name, kn->name)) return kn->keynum;
    return -1;
}

int Key_NameToKeynum(const char *name) {
    if (!name || !name[0]) return -1;
    // Read the byte unsigned: a signed char would give a negative index.
    if (!name[1]) return (unsigned char)name[0];
    return Key_LookupKeyName(name);
}

// The table's name for a key, or null when it has none.
static const char *TableName(int keynum) {
    for (const key_name_t *kn = key_names; kn->name; kn++)
        if (kn->keynum == keynum) return kn->name;
    return nullptr;
}

const char *Key_KeynumToName(int keynum) {
    static char single[2];
    if (keynum == -1) return "<KEY NOT FOUND>";
    if (keynum > 32 && keynum < 127) {
        single[0] = char(keynum);
        single[1] = 0;
        return single;
    }
    const char *name = TableName(keynum);
    return name ? name : "<UNKNOWN KEYNUM>";
}

// --------------------------------------------------------------- bindings

void Key_AssignBinding(int keynum, const char *binding) {
    if (!ValidKey(keynum) || !binding) return;
    // Copied before the old text is freed: the caller may pass that very text.
    int length = K_strlen(binding);
    if (length > KEY_BINDING_MAX) length = KEY_BINDING_MAX;
    char *copy = (char *)Z_Malloc(length + 1);
    K_memcpy(copy, binding, length);
    copy[length] = 0;
    if (key_bindings[keynum]) Z_Free(key_bindings[keynum]);
    key_bindings[keynum] = copy;
}

// Queues one command line whole: a line cut by a full buffer must never lose
// its end and run into the text queued after it.
static void QueueLine(const char *format, const char *text, int number) {
    char line[KEY_BINDING_MAX + 32];
    int n = snprintf(line, sizeof line, format, text, number);
    if (n < 0) return;
    if (n >= int(sizeof line)) line[sizeof line - 2] = '\n';
    Cbuf_AddText(line);
}

// A button command gets the key number behind it, so that the button knows
// which key holds it.
static void RunBinding(int key) {
    const char *b = key_bindings[key];
    if (!b) return;
    if (b[0] == '+')
        QueueLine("%s %i\n", b, key);
    else
        QueueLine("%s\n", b, 0);
}

// The word names a key as "bind" and "unbind" read it; prints the refusal.
static int BindKeyArgument(const char *word) {
    int keynum = Key_NameToKeynum(word);
    if (keynum == -1) Con_Printf("\"%s\" isn't a valid key\n", word);
    return keynum;
}

static void Key_Bind_f() {
    int argc = Cmd_Argc();
    if (argc != 2 && argc != 3) {
        Con_Printf("bind <key> [command] : attach a command to a key\n");
        return;
    }
    int keynum = BindKeyArgument(Cmd_Argv(1));
    if (keynum == -1) return;
    // These two always open the menu and cancel the chat line.
    if (keynum == KEY_ESCAPE || keynum == KEY_SELECT) return;
    if (argc == 2) {
        if (key_bindings[keynum])
            Con_Printf("\"%s\" = \"%s\"\n", Cmd_Argv(1), key_bindings[keynum]);
        else
            Con_Printf("\"%s\" is not bound\n", Cmd_Argv(1));
        return;
    }
    Key_AssignBinding(keynum, Cmd_Argv(2));
}

static void Key_Unbind_f() {
    if (Cmd_Argc() != 2) {
        Con_Printf("unbind <key> : remove commands from a key\n");
        return;
    }
    int keynum = BindKeyArgument(Cmd_Argv(1));
    if (keynum == -1) return;
    Key_AssignBinding(keynum, "");
}

static void Key_Unbindall_f() {
    for (int i = 0; i < KEY_COUNT; i++)
        if (key_bindings[i]) Key_AssignBinding(i, "");
}

// A quote inside a quoted value would end it early and let the rest of the
// text run as commands when the configuration is executed; a line end would
// do the same. Such text cannot be written back faithfully, so it is left out.
static bool SavableText(const char *text) {
    for (const char *p = text; *p; p++)
        if (*p == '"' || *p == '\n' || *p == '\r') return false;
    return true;
}

void Key_SaveBindings(FILE *f) {
    fprintf(f, "unbindall\n");
    for (int i = 0; i < KEY_COUNT; i++) {
        const char *b = key_bindings[i];
        if (!b || !b[0]) continue;
        const char *name = Key_KeynumToName(i);
        if (!SavableText(name) || !SavableText(b)) {
            Con_Printf("Key_SaveBindings: binding of key %i not saved\n", i);
            continue;
        }
        fprintf(f, "bind \"%s\" \"%s\"\n", name, b);
    }
}

// ------------------------------------------------------------ console line

static char *EditLine() { return key_lines[edit_line]; }

static void ResetLine(char *line) {
    line[0] = ']';
    line[1] = 0;
}

// Copies a whole line, prompt included, into the edit line, cut to fit;
// the cursor goes to its end.
static void SetEditLine(const char *text) {
    char *line = EditLine();
    int n = 0;
    while (n < KEY_LINE_SIZE - 1 && text[n]) {
        line[n] = text[n];
        n++;
    }
    line[n] = 0;
    if (n == 0) ResetLine(line);
    key_linepos = n == 0 ? 1 : n;
}

static void CompleteEditLine() {
    char *line = EditLine();
    line[key_linepos] = 0;
    if (!line[1]) return;
    const char *match = Cmd_CompleteCommand(line + 1);
    if (!match) match = Cvar_CompleteVariable(line + 1);
    if (!match) return;
    char text[KEY_LINE_SIZE];
    snprintf(text, sizeof text, "]%s ", match);
    SetEditLine(text);
}

static void EnterEditLine() {
    char *line = EditLine();
    line[key_linepos] = 0;  // text behind the cursor was erased
    QueueLine("%s\n", line + 1, 0);
    Con_Printf("%s\n", line);
    edit_line = (edit_line + 1) % KEY_HISTORY_LINES;
    history_line = edit_line;
    ResetLine(EditLine());
    key_linepos = 1;
    // The command may take a while (a level load): show the line first.
    if (cls.conn_state == CONN_DISCONNECTED) SCR_UpdateScreen();
}

static void HistoryBack() {
    do {
        history_line = (history_line + KEY_HISTORY_LINES - 1) % KEY_HISTORY_LINES;
    } while (history_line != edit_line && !key_lines[history_line][1]);
    if (history_line == edit_line) history_line = (edit_line + 1) % KEY_HISTORY_LINES;
    SetEditLine(key_lines[history_line]);
}

static void HistoryForward() {
    if (history_line == edit_line) return;
    do {
        history_line = (history_line + 1) % KEY_HISTORY_LINES;
    } while (history_line != edit_line && !key_lines[history_line][1]);
    if (history_line == edit_line) {
        ResetLine(EditLine());
        key_linepos = 1;
    } else {
        SetEditLine(key_lines[history_line]);
    }
}

static void ScrollBack(int lines) {
    con_backscroll += lines;
    int limit = con_total_lines - vid.height / 8;
    if (lines > 0 && con_backscroll >= limit) con_backscroll = limit - 1;
    // A screen taller than the whole ring would put the limit below zero.
    if (con_backscroll < 0) con_backscroll = 0;
}

void Key_ConsoleEdit(int key) {
    if (key >= 32 && key <= 126) {
        if (key_linepos < KEY_LINE_SIZE - 1) {
            EditLine()[key_linepos++] = char(key);
            EditLine()[key_linepos] = 0;
        }
        return;
    }
    switch (key) {
    case KEY_TAB: CompleteEditLine(); break;
    case KEY_ENTER: EnterEditLine(); break;
    case KEY_BACKSPACE:
    case KEY_LEFTARROW:
        if (key_linepos > 1) key_linepos--;
        break;
    case KEY_UPARROW: HistoryBack(); break;
    case KEY_DOWNARROW: HistoryForward(); break;
    case KEY_PGDN:
    case KEY_MWHEELDOWN: ScrollBack(-2); break;
    case KEY_PGUP:
    case KEY_MWHEELUP: ScrollBack(2); break;
    default: break;
    }
}

// --------------------------------------------------------------- chat line

static void CloseChat() {
    key_dest = KD_GAME;
    chat_length = 0;
    chat_buffer[0] = 0;
}

void Key_ChatEdit(int key) {
    if (key == KEY_ENTER) {
        QueueLine(team_message ? "say_team \"%s\"\n" : "say \"%s\"\n", chat_buffer, 0);
        CloseChat();
        return;
    }
    if (key == KEY_ESCAPE || key == KEY_SELECT) {
        CloseChat();
        return;
    }
    if (key >= 32 && key <= 126) {
        if (chat_length < CHAT_MAX) {
            chat_buffer[chat_length++] = char(key);
            chat_buffer[chat_length] = 0;
        }
        return;
    }
    if (key == KEY_BACKSPACE && chat_length > 0) chat_buffer[--chat_length] = 0;
}

// ----------------------------------------------------------------- routing

void Key_DispatchToDest(int key, int down) {
    switch (key_dest) {
    case KD_CONSOLE: Key_ConsoleEdit(key); break;
    case KD_GAME:
        if (cls.conn_state == CONN_DISCONNECTED) Key_ConsoleEdit(key);
        break;
    case KD_MESSAGE: Key_ChatEdit(key); break;
    case KD_MENU: M_Keydown(key, down ? key : -1); break;
    }
}

// While PAUSE is held some presses also queue a command (developer keys).
static void PauseHotkey(int key) {
    const char *text = nullptr;
    switch (key) {
    case 'B': text = "impulse 9\n"; break;
    case 'X': text = "impulse -1\n"; break;
    case 'Y': text = "impulse 11\n"; break;
    case 'L':
        text = Cvar_VariableValue("r_draw_world") != 0 ? "r_draw_world 0\n" : "r_draw_world 1\n";
        break;
    case 'R':
        text = Cvar_VariableValue("r_lightmap_only") == 0 ? "r_lightmap_only 1\n" : "r_lightmap_only 0\n";
        break;
    case KEY_START: text = "cheats 1\n"; break;
    case KEY_LEFT: text = "notarget\n"; break;
    case KEY_RIGHT: text = "fly\n"; break;
    case KEY_DOWN: text = "noclip\n"; break;
    case KEY_UP: text = "god\n"; break;
    default: break;
    }
    if (text) Cbuf_AddText(text);
}

static void RouteKey(int key) {
    switch (key_dest) {
    case KD_MENU:
        if (key_menu_bound[key])
            RunBinding(key);
        else
            Key_DispatchToDest(key, 1);
        break;
    case KD_CONSOLE:
        if (key_console_keys[key])
            Key_DispatchToDest(key, 1);
        else
            RunBinding(key);
        break;
    case KD_MESSAGE: Key_DispatchToDest(key, 1); break;
    case KD_GAME:
        if (con_forced_up && key_console_keys[key])
            Key_DispatchToDest(key, 1);
        else
            RunBinding(key);
        break;
    }
}

static void ReleaseKey(int key) {
    if (key == KEY_ESCAPE || key == KEY_SELECT) return;
    // Whoever has the keys now, a held button must still be let go.
    const char *b = key_bindings[key];
    if (b && b[0] == '+') QueueLine("-%s %i\n", b + 1, key);
}

void Key_ProcessEvent(int key, int down) {
    if (!ValidKey(key)) return;
    key_down[key] = down;
    key_last_press = key;
    key_count++;
    if (!down) key_repeats[key] = 0;
    if (key_count <= 0) return;  // only counted for a caller that waits for a key

    if (!down) {
        ReleaseKey(key);
        return;
    }
    key_repeats[key]++;
    if (key_repeats[key] > 1 && key_dest == KD_GAME && cls.conn_state == CONN_CONNECTED) return;
    if (key_down[KEY_ALT] && key == KEY_ENTER) return;
    if (key_down[KEY_SHIFT] && key == KEY_ESCAPE) {
        Con_ToggleConsole_f();
        return;
    }
    if (key == KEY_ESCAPE || key == KEY_SELECT) {
        switch (key_dest) {
        case KD_MESSAGE: Key_ChatEdit(key); break;
        case KD_GAME:
        case KD_CONSOLE: M_ToggleMenu_f(); break;
        case KD_MENU: M_Keydown(key, -1); break;
        }
        return;
    }
    if (cls.demo_playing && key_console_keys[key] && key_dest == KD_GAME) {
        M_ToggleMenu_f();
        return;
    }
    if (key_down[KEY_PAUSE]) PauseHotkey(key);
    RouteKey(key);
}

void Key_ReleaseAll() {
    for (int i = 0; i < KEY_COUNT; i++) {
        key_down[i] = 0;
        key_repeats[i] = 0;
    }
}

// ------------------------------------------------------------------ set-up

void Key_Init() {
    for (int i = 0; i < KEY_HISTORY_LINES; i++) ResetLine(key_lines[i]);
    key_linepos = 1;

    for (int i = 32; i < 128; i++) key_console_keys[i] = 1;
    static const int console_keys[] = {
        KEY_ENTER, KEY_TAB, KEY_LEFTARROW, KEY_RIGHTARROW, KEY_UPARROW, KEY_DOWNARROW,
        KEY_BACKSPACE, KEY_PGUP, KEY_PGDN, KEY_SHIFT, KEY_MWHEELUP, KEY_MWHEELDOWN,
    };
    for (int k : console_keys) key_console_keys[k] = 1;

    key_menu_bound[KEY_ESCAPE] = 1;
    for (int i = KEY_F1; i <= KEY_F12; i++) key_menu_bound[i] = 1;

    Cmd_AddCommand("bind", Key_Bind_f);
    Cmd_AddCommand("unbind", Key_Unbind_f);
    Cmd_AddCommand("unbindall", Key_Unbindall_f);
}
