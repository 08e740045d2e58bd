// The options page, the key-binding page, the help pictures and the quit
// confirmation.
#include <cstdio>
#include <cstdlib>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "renderer/draw.h"
#include "sound/sound.h"
#include "ui/menu.h"

// Runs four menu pages. The options page is driven by one table that gives each row its variable,
// step, limits and slider scale, and its draw and key functions share the row numbers. The key
// page searches the live bindings and keeps no copy; it takes a new key in two steps, where Accept
// sets menu_keys_grab and the next key event becomes a bind command. The quit page remembers what
// it was opened over, draws a covered menu page beneath itself and returns to it when the answer
// is no.
constexpr int OPTIONS_ROWS = 13;
constexpr int HELP_PAGES = 6;
// Must stay a power of two, because M_Quit_enter picks a message with the mask QUIT_MESSAGES - 1.
constexpr int QUIT_MESSAGES = 8;
constexpr int QUIT_LINES = 4;

static int menu_options_cursor;
static int menu_keys_cursor;
static byte menu_keys_grab;
static int menu_help_page;
static int menu_quit_prev_state;
static byte menu_quit_from_menu;
static int menu_quit_message;

// ---------------------------------------------------------------- options

enum option_kind_t { OPT_ACTION, OPT_SLIDER, OPT_SWITCH };

// One options row. A slider steps its variable by step per key and holds it
// in [low, high]; the knob sits at (value - origin) * scale. A switch shows
// "on" while the truncated value is not 0.
struct option_row_t {
    const char *label;
    option_kind_t kind;
    const char *variable;
    // A negative step makes the right key lower the value, as for gamma. Its scale is negative
    // too, so the knob still moves right.
    float step, low, high;
    // The origin is the value at the knob's left end. A viewsize of 75 stands at (75 - 30) / 90 =
    // 0.5, and a gamma of 0.75 at (0.75 - 1) * -2 = 0.5.
    float origin, scale;
};

static const option_row_t option_rows[OPTIONS_ROWS] = {
    {"    Customize controls", OPT_ACTION, nullptr, 0, 0, 0, 0, 0},
    {"         Go to console", OPT_ACTION, nullptr, 0, 0, 0, 0, 0},
    {"     Reset to defaults", OPT_ACTION, nullptr, 0, 0, 0, 0, 0},
    {"           Screen size", OPT_SLIDER, "viewsize", 10, 30, 120, 30, 1.0f / 90},
    {"            Brightness", OPT_SLIDER, "gamma", -0.05f, 0.5f, 1, 1, -2},
    {"           Mouse Speed", OPT_SLIDER, "mouse_linear_sensitivity", 0.5f, 1, 11, 1, 0.1f},
    {"       CD Music Volume", OPT_SLIDER, "s_bgmvolume", 0.1f, 0, 1, 0, 1},
    {"          Sound Volume", OPT_SLIDER, "s_volume", 0.1f, 0, 1, 0, 1},
    {"            Always Run", OPT_SWITCH, "cl_run", 0, 0, 0, 0, 0},
    {"          Invert Mouse", OPT_SWITCH, "mouse_speed_pitch", 0, 0, 0, 0, 0},
    {"            Lookspring", OPT_SWITCH, "input_lookspring", 0, 0, 0, 0, 0},
    {"            Lookstrafe", OPT_SWITCH, "input_lookstrafe", 0, 0, 0, 0, 0},
    {"              Freelook", OPT_SWITCH, "input_freelook", 0, 0, 0, 0, 0},
};
// Index of the Invert Mouse row in option_rows. It must follow when rows are added or moved, as
// must the row numbers 0 to 2 in M_Options_onKey.
constexpr int OPTION_INVERT_MOUSE = 9;

void M_Options_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_OPTIONS;
    menu_enter_sound = 1;
}

static int SwitchIsOn(int row) {
    // Inverted mouse is stored as a negative pitch speed.
    if (row == OPTION_INVERT_MOUSE) return Cvar_VariableValue(option_rows[row].variable) < 0;
    return M_VariableInt(option_rows[row].variable) != 0;
}

void M_Options_drawSlider(int y, float range) {
    if (!(range >= 0)) range = 0;  // negative or not a number
    if (range > 1) range = 1;
    M_DrawCharacter(212, y, 128);
    for (int i = 0; i < 10; i++) M_DrawCharacter(220 + 8 * i, y, 129);
    M_DrawCharacter(300, y, 130);
    // The knob travels from x 220 to 292, the first to the last of the ten middle cells; a range
    // of 0.5 puts it at 256.
    M_DrawCharacter(int(220 + 72 * range), y, 131);
}

void M_Options_drawToggle(int x, int y, int on) { M_DrawTextAlt(x, y, on ? "on" : "off"); }

void M_Options_draw() {
    M_DrawPlaqueAndTitle("gfx/p_option.lmp");
    for (int r = 0; r < OPTIONS_ROWS; r++) {
        const option_row_t *row = &option_rows[r];
        int y = 32 + 8 * r;
        M_DrawTextAlt(16, y, row->label);
        if (row->kind == OPT_SLIDER)
            M_Options_drawSlider(y, (Cvar_VariableValue(row->variable) - row->origin) * row->scale);
        else if (row->kind == OPT_SWITCH)
            M_Options_drawToggle(220, y, SwitchIsOn(r));
    }
    M_DrawBlinkingArrow(200, 32 + 8 * menu_options_cursor);
}

// Steps the current row. The direction matters for sliders alone: a switch flips either way, and
// an action row gives the sound and changes nothing.
void M_Options_adjust(int direction) {
    S_LocalSound(MENU_SOUND_CHANGE);
    const option_row_t *row = &option_rows[menu_options_cursor];
    if (row->kind == OPT_ACTION) return;
    if (row->kind == OPT_SWITCH) {
        // Inverting flips the sign and keeps the size, so the pitch speed survives being switched
        // twice. The other switches go by the truncated value, as the display does: 0.5 counts as
        // off and becomes 1.
        float value = Cvar_VariableValue(row->variable);
        if (menu_options_cursor == OPTION_INVERT_MOUSE)
            Cvar_SetValue(row->variable, -value);
        else
            Cvar_SetValue(row->variable, K_SaturateInt(value) == 0 ? 1.0f : 0.0f);
        return;
    }
    float value = Cvar_VariableValue(row->variable) + row->step * direction;
    // The result is held within the row's limits: a viewsize of 115 stepped up by 10 gives 125 and
    // is stored as 120.
    if (value < row->low) value = row->low;
    if (value > row->high) value = row->high;
    Cvar_SetValue(row->variable, value);
}

void M_Options_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_options_cursor, OPTIONS_ROWS)) return;
    switch (group) {
    case MKEY_BACK: M_Main_enter(); break;
    case MKEY_LEFT: M_Options_adjust(-1); break;
    case MKEY_RIGHT: M_Options_adjust(1); break;
    case MKEY_ACCEPT:
        menu_enter_sound = 1;
        switch (menu_options_cursor) {
        case 0: M_Keys_enter(); break;
        case 1:
            // Cleared first, so that Con_ToggleConsole_f runs with no menu page set.
            menu_state = MENU_NONE;
            Con_ToggleConsole_f();
            break;
        case 2: Cbuf_AddText("exec default.cfg\n"); break;
        // Rows from 3 on are sliders and switches, where Accept acts like the right key.
        default: M_Options_adjust(1); break;
        }
        break;
    default: break;
    }
}

// ------------------------------------------------------------ key bindings

struct bindable_action_t {
    const char *command;
    const char *label;
};

static const bindable_action_t bindable_actions[] = {
    {"+attack", "attack"},
    {"impulse 10", "change weapon"},
    {"+forward", "walk forward"},
    {"+back", "backpedal"},
    {"+moveleft", "step left"},
    {"+moveright", "step right"},
    {"+strafe", "sidestep"},
    {"+speed", "run"},
    {"+jump", "jump / swim up"},
    {"+moveup", "swim up"},
    {"+movedown", "swim down"},
    {"+left", "turn left"},
    {"+right", "turn right"},
    {"+lookup", "look up"},
    {"+lookdown", "look down"},
    {"centerview", "center view"},
    {"+mlook", "mouse look"},
    {"+klook", "keyboard look"},
    {"toggleconsole", "toggle console"},
};
constexpr int BINDABLE_ACTIONS = int(sizeof bindable_actions / sizeof bindable_actions[0]);
static_assert(BINDABLE_ACTIONS == 19, "the page lists 19 actions");

void M_Keys_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_KEYS;
    menu_enter_sound = 1;
}

// A binding belongs to an action when it begins with the action's command.
static bool BindingRuns(int keynum, const char *command, int length) {
    // A key bound to "+jump; +attack" is therefore found under jump and not under attack. The test
    // of b comes first because a key can have no binding string.
    const char *b = key_bindings[keynum];
    return b && !K_strncmp(b, command, length);
}

void M_Keys_findBindings(const char *command, int keys[2]) {
    // Goes through the key numbers upward and stops at two. A place left at -1 is free, and
    // keys[1] is filled after keys[0], so a caller can test keys[1] alone to learn that both are
    // taken.
    keys[0] = keys[1] = -1;
    int length = K_strlen(command);
    int found = 0;
    for (int j = 0; j < KEY_COUNT && found < 2; j++)
        if (BindingRuns(j, command, length)) keys[found++] = j;
}

void M_Keys_unbind(const char *command) {
    int length = K_strlen(command);
    // Walks the whole key table and not just the two keys the page shows, so a third key bound to
    // the same action is cleared as well.
    for (int j = 0; j < KEY_COUNT; j++)
        if (BindingRuns(j, command, length)) Key_AssignBinding(j, "");
}

void M_Keys_draw() {
    M_DrawTitle("gfx/ttl_cstm.lmp");
    if (menu_keys_grab)
        M_DrawTextAlt(12, 32, "Press a key or button for this action");
    else
        M_DrawTextAlt(18, 32, "Enter to change, backspace to clear");
    for (int i = 0; i < BINDABLE_ACTIONS; i++) {
        int y = 48 + 8 * i;
        M_DrawTextAlt(16, y, bindable_actions[i].label);
        int keys[2];
        M_Keys_findBindings(bindable_actions[i].command, keys);
        if (keys[0] == -1) {
            M_DrawTextAlt(140, y, "???");
            continue;
        }
        // The name comes from a buffer the next lookup reuses: measure it first.
        const char *name = Key_KeynumToName(keys[0]);
        int n = K_strlen(name);
        M_DrawTextAlt(140, y, name);
        if (keys[1] != -1) {
            // Characters are 8 pixels wide. A first name of 5 letters ends at 180, the "or" goes
            // to 148 + 40 = 188 and the second name to 172 + 40 = 212, which leaves one character
            // free on either side.
            M_DrawTextAlt(148 + 8 * n, y, "or");
            M_DrawTextAlt(172 + 8 * n, y, Key_KeynumToName(keys[1]));
        }
    }
    int y = 48 + 8 * menu_keys_cursor;
    if (menu_keys_grab)
        M_DrawCharacter(130, y, '=');
    else
        M_DrawBlinkingArrow(130, y);
}

static void BindGrabbedKey(int character) {
    S_LocalSound(MENU_SOUND_MOVE);
    // The grab ends with this key whether it is bound or not, so a cancelled grab needs no
    // clean-up of its own.
    menu_keys_grab = 0;
    // The escape and select keys cancel the grab.
    if (character <= 0 || character == KEY_SELECT || character == KEY_ESCAPE || character >= KEY_COUNT) return;
    char line[KEY_BINDING_MAX + 1];
    snprintf(line, sizeof line, "bind \"%s\" \"%s\"\n", Key_KeynumToName(character),
             bindable_actions[menu_keys_cursor].command);
    Cbuf_InsertText(line);
}

void M_Keys_onKey(int key, int character) {
    // While a grab is waiting the event goes straight to BindGrabbedKey, so keys that otherwise
    // move the cursor can be bound too.
    if (menu_keys_grab) {
        BindGrabbedKey(character);
        return;
    }
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_keys_cursor, BINDABLE_ACTIONS)) return;
    const char *command = bindable_actions[menu_keys_cursor].command;
    switch (group) {
    case MKEY_ACCEPT: {
        int keys[2];
        M_Keys_findBindings(command, keys);
        S_LocalSound(MENU_SOUND_ENTER);
        // A third key replaces both.
        if (keys[1] != -1) M_Keys_unbind(command);
        // Any clearing has been done by now, before the new key is known, so cancelling the grab
        // does not bring the old keys back.
        menu_keys_grab = 1;
        break;
    }
    case MKEY_ERASE:
        S_LocalSound(MENU_SOUND_ENTER);
        M_Keys_unbind(command);
        break;
    case MKEY_BACK: M_Options_enter(); break;
    default: break;
    }
}

// ------------------------------------------------------------------- help

void M_Help_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_HELP;
    menu_enter_sound = 1;
    menu_help_page = 0;
}

void M_Help_draw() { M_DrawPic(0, 0, Draw_CachePic(va("gfx/help%i.lmp", menu_help_page))); }

void M_Help_onKey(int key) {
    switch (M_KeyGroup(key)) {
    case MKEY_UP:
    case MKEY_RIGHT:
        menu_enter_sound = 1;
        // Stepping on from page 5 wraps to 0, and stepping back from 0 wraps to 5, which keeps the
        // picture name built in M_Help_draw between help0 and help5.
        menu_help_page = M_WrapIndex(menu_help_page + 1, HELP_PAGES);
        break;
    case MKEY_DOWN:
    case MKEY_LEFT:
        menu_enter_sound = 1;
        menu_help_page = M_WrapIndex(menu_help_page - 1, HELP_PAGES);
        break;
    case MKEY_BACK: M_Main_enter(); break;
    default: break;
    }
}

// ------------------------------------------------------------------- quit

static const char *const quit_messages[QUIT_MESSAGES][QUIT_LINES] = {
    {" Are you sure you want  ", "  to leave the fight?   ", "                        ", "  Y to quit, N to stay  "},
    {"  The halls grow quiet  ", "   when you are gone.   ", "                        ", "Press Y to go, N to stay"},
    {"   Quitting already?    ", " There is still a level ", "    left unexplored.    ", "Y: quit    N: keep going"},
    {"Your weapons are loaded ", "  and the exit is far.  ", "    Really quit now?    ", "      Press Y or N      "},
    {"   Rest your thumbs?    ", "   The game will wait   ", "    for your return.    ", "Y to quit, N to play on "},
    {"   Leave now and the    ", "monsters win this round.", "                        ", "Press Y to quit, N stay "},
    {"    One more level?     ", "Press N to keep playing ", "   or Y to return to    ", "the quiet of the desktop"},
    {"     Out of breath?     ", "  No shame in a break.  ", "                        ", "  Y to quit, N to stay  "},
};

void M_Quit_enter() {
    // Open means the page holds the keys; a stale page state alone is not.
    if (menu_state == MENU_QUIT && key_dest == KD_MENU) return;
    // The return above keeps MENU_QUIT from being stored here while a menu is open. Otherwise
    // M_Quit_draw would hand M_Draw the quit page as the page beneath, and it would go on drawing
    // itself without end.
    menu_quit_prev_state = menu_state;
    // Tells the two origins apart: over a menu, the old page is drawn beneath and comes back on
    // no; otherwise no closes the menus.
    menu_quit_from_menu = key_dest == KD_MENU;
    menu_quit_message = rand() & (QUIT_MESSAGES - 1);
    menu_state = MENU_QUIT;
    key_dest = KD_MENU;
    menu_enter_sound = 1;
}

void M_Quit_draw() {
    if (menu_quit_from_menu) {
        menu_skip_background = 1;
        // The state is changed just for this call, so that M_Draw draws the covered page, and is
        // put back before any key is handled.
        menu_state = menu_quit_prev_state;
        M_Draw();
        menu_state = MENU_QUIT;
        menu_skip_background = 0;  // in case the page beneath drew nothing
    }
    M_DrawBox(56, 76, 24, 4);
    for (int i = 0; i < QUIT_LINES; i++) M_DrawTextAlt(64, 84 + 8 * i, quit_messages[menu_quit_message][i]);
}

void M_Quit_onKey(int key) {
    switch (key) {
    case 'Y':
    case 'y':
    case 'A':
    case KEY_ENTER:
    case KEY_KP_ENTER:
    case KEY_START:
        // With the console holding the keys the quit command quits at once.
        key_dest = KD_CONSOLE;
        Host_QuitNow();
        return;
    case 'N':
    case 'n':
    case 'B':
    case KEY_ESCAPE:
    case KEY_SELECT:
        if (menu_quit_from_menu) {
            menu_state = menu_quit_prev_state;
            menu_enter_sound = 1;
        } else {
            M_CloseMenus();
        }
        break;
    default: break;
    }
}
