// The menu frame: the current page, opening and closing, the commands that
// open pages, the draw and key dispatches, and the canvas drawing helpers.
#include "ui/menu.h"

#include <cstdio>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "sound/sound.h"
#include "ui/screen.h"

// Keeps one current page in menu_state and sends each frame and key press to that page's draw and
// onKey functions. A page becomes current when its enter function sets menu_state and key_dest;
// M_Draw needs both to agree, while M_Keydown looks at menu_state alone. One-shot flags such as
// menu_enter_sound are raised by enter functions and cleared by the next M_Draw that gets past its
// first test. The pages draw through the canvas helpers here, which add the centring offset, and
// sort their keys with M_KeyGroup and M_StepCursor.
int menu_state;
byte menu_enter_sound;
byte menu_skip_background;
int menu_saved_demo_index;
byte menu_return_on_error;
int menu_return_state;
char menu_return_reason[MENU_REASON_SIZE];

// ------------------------------------------------------------------ canvas

static int CanvasOffset() { return (vid.width - 320) >> 1; }

void M_DrawCharacter(int x, int y, int ch) { Draw_Character(x + CanvasOffset(), y, ch); }

// Eight pixels per character. The cast to unsigned char keeps bytes above 127 from becoming
// negative glyph numbers where char is signed.
static void DrawText(int x, int y, const char *text, int glyph_base) {
    int cx = x + CanvasOffset();
    Draw_CharBegin();
    for (const char *p = text; *p; p++, cx += 8) Draw_Character(cx, y, (unsigned char)*p + glyph_base);
    Draw_CharEnd();
}

// Base 128 selects the second half of the glyph set: 'A' (65) is drawn as glyph 193.
void M_DrawTextAlt(int x, int y, const char *text) { DrawText(x, y, text, 128); }
void M_DrawTextPlain(int x, int y, const char *text) { DrawText(x, y, text, 0); }
void M_DrawPic(int x, int y, const pic_t *pic) { Draw_Pic(x + CanvasOffset(), y, pic); }
void M_DrawTransPic(int x, int y, const pic_t *pic) { Draw_TransPic(x + CanvasOffset(), y, pic); }

void M_DrawTransPicTranslate(int x, int y, const pic_t *pic, const byte *translation) {
    Draw_TransPicTranslate(x + CanvasOffset(), y, pic, translation);
}

// A picture 96 pixels wide lands at canvas x (320 - 96) / 2 = 112; M_DrawPic then adds the screen
// offset, so it must not be added here.
void M_DrawTitle(const char *path) {
    const pic_t *p = Draw_CachePic(path);
    M_DrawPic((320 - p->width) / 2, 4, p);
}

// One column of the box: top piece, a piece per line, bottom piece.
static void DrawBoxColumn(int x, int y, int lines, const char *top, const char *middle,
                          const char *middle_next, const char *bottom) {
    M_DrawTransPic(x, y, Draw_CachePic(top));
    // Pieces are 8 pixels apart, so the column spans lines + 2 pieces: with y 138 and 4 lines the
    // middles sit at 146 to 170 and the bottom at 178.
    for (int i = 0; i < lines; i++)
        M_DrawTransPic(x, y + 8 * (i + 1), Draw_CachePic(i == 0 ? middle : middle_next));
    M_DrawTransPic(x, y + 8 * (lines + 1), Draw_CachePic(bottom));
}

// The width counts 8-pixel characters between the side columns. Each middle column covers two, so
// an odd width is rounded up: 10 gives 5 columns, and 9 does as well.
void M_DrawBox(int x, int y, int width, int lines) {
    DrawBoxColumn(x, y, lines, "gfx/box_tl.lmp", "gfx/box_ml.lmp", "gfx/box_ml.lmp", "gfx/box_bl.lmp");
    int cx = x + 8;
    for (; width > 0; width -= 2, cx += 16)
        DrawBoxColumn(cx, y, lines, "gfx/box_tm.lmp", "gfx/box_mm.lmp", "gfx/box_mm2.lmp", "gfx/box_bm.lmp");
    DrawBoxColumn(cx, y, lines, "gfx/box_tr.lmp", "gfx/box_mr.lmp", "gfx/box_mr.lmp", "gfx/box_br.lmp");
}

// Sixteen entries from base: forward below 128, reversed from 128 on.
static void TranslateRange(byte table[256], int first, int base) {
    // With first 16, base 32 fills entries 16..31 with 32..47, while base 128 fills them with 143
    // down to 128.
    for (int i = 0; i < 16; i++) table[first + i] = byte(base < 128 ? base + i : base + 15 - i);
}

// Starts from the identity, so only entries 16..31 and 96..111 are recoloured. The two arguments
// are first palette indices, not row numbers: 48 gives 48..63, but 3 would give 3..18.
void M_BuildPlayerTranslation(int top, int bottom, byte table[256]) {
    for (int i = 0; i < 256; i++) table[i] = byte(i);
    TranslateRange(table, 16, top);
    TranslateRange(table, 96, bottom);
}

void M_DrawSpinningDot(int x, int y) {
    // Ten frames a second over pictures 1 to 6: at host_time 1.5 this is 15 % 6 + 1 = 4.
    int frame = int(host_time * 10) % 6 + 1;
    M_DrawTransPic(x, y, Draw_CachePic(va("gfx/menudot%i.lmp", frame)));
}

// Alternates glyphs 12 and 13 four times a second, on realtime rather than the host_time of the
// dot.
void M_DrawBlinkingArrow(int x, int y) { M_DrawCharacter(x, y, 12 + (int(realtime * 4) & 1)); }

// ------------------------------------------------------------ page helpers

void M_DrawPlaqueAndTitle(const char *title) {
    M_DrawTransPic(16, 4, Draw_CachePic("gfx/kplaque.lmp"));
    M_DrawTitle(title);
}

void M_CloseMenus() {
    key_dest = KD_GAME;
    menu_state = MENU_NONE;
}

// True means the key is used up and the caller should stop. Up from item 0 of 5 gives -1, which
// wraps to 4.
bool M_StepCursor(menu_key_group_t group, int *cursor, int count) {
    if (group != MKEY_UP && group != MKEY_DOWN) return false;
    S_LocalSound(MENU_SOUND_MOVE);
    *cursor = M_WrapIndex(*cursor + (group == MKEY_UP ? -1 : 1), count);
    return true;
}

menu_key_group_t M_KeyGroup(int key) {
    switch (key) {
    case KEY_ENTER:
    case 'A':
    case KEY_KP_ENTER:
    case KEY_JOY1:
    case KEY_START: return MKEY_ACCEPT;
    case KEY_ESCAPE:
    case KEY_SELECT: return MKEY_BACK;
    case KEY_UPARROW:
    case KEY_UP: return MKEY_UP;
    case KEY_DOWNARROW:
    case KEY_DOWN: return MKEY_DOWN;
    case KEY_LEFTARROW:
    case KEY_LEFT: return MKEY_LEFT;
    case KEY_RIGHTARROW:
    case KEY_RIGHT: return MKEY_RIGHT;
    case 'Y':
    case KEY_BACKSPACE:
    case KEY_DEL:
    case KEY_JOY1 + 2: return MKEY_ERASE;  // the key named "JOY3"
    default: return MKEY_OTHER;
    }
}

// The remainder keeps the sign of the index, hence the correction: -1 with count 12 becomes 11.
// The first test avoids dividing by zero.
int M_WrapIndex(int index, int count) {
    if (count <= 0) return 0;
    index %= count;
    return index < 0 ? index + count : index;
}

int M_VariableInt(const char *name) { return K_SaturateInt(Cvar_VariableValue(name)); }

void M_QueueQuoted(const char *format, const char *text) {
    char clean[1024];
    int n = 0;
    // At most 1023 characters are kept and the rest is dropped silently; skipped characters take
    // no room. With a full buffer, line has 76 characters left for the fixed part of the format,
    // which must fit or its closing quote and line end are cut.
    for (const char *p = text; *p && n < int(sizeof clean) - 1; p++)
        if (*p != '"' && *p != '\n') clean[n++] = *p;
    clean[n] = 0;
    char line[1100];
    snprintf(line, sizeof line, format, clean);
    Cbuf_AddText(line);
}

// ---------------------------------------------------------------- dispatch

void M_ToggleMenu_f() {
    menu_enter_sound = 1;
    if (key_dest == KD_MENU) {
        // From another page the toggle goes back to the main menu; only from the main menu does it
        // close.
        if (menu_state != MENU_MAIN) {
            M_Main_enter();
            return;
        }
        key_dest = KD_GAME;
        menu_state = MENU_NONE;
        return;
    }
    if (key_dest == KD_CONSOLE) {
        Con_ToggleConsole_f();
        return;
    }
    M_Main_enter();
}

// A new page needs a case here and in M_Keydown; a state without one draws nothing and ignores
// keys.
static void DrawPage() {
    switch (menu_state) {
    case MENU_MAIN: M_Main_draw(); break;
    case MENU_SINGLEPLAYER: M_SinglePlayer_draw(); break;
    case MENU_LOAD: M_Load_draw(); break;
    case MENU_SAVE: M_Save_draw(); break;
    case MENU_MULTIPLAYER: M_MultiPlayer_draw(); break;
    case MENU_SETUP: M_Setup_draw(); break;
    case MENU_OPTIONS: M_Options_draw(); break;
    case MENU_KEYS: M_Keys_draw(); break;
    case MENU_HELP: M_Help_draw(); break;
    case MENU_QUIT: M_Quit_draw(); break;
    case MENU_LANCONFIG: M_LanConfig_draw(); break;
    case MENU_GAMEOPTIONS: M_GameOptions_draw(); break;
    case MENU_SEARCH: M_Search_draw(); break;
    case MENU_SERVERLIST: M_ServerList_draw(); break;
    default: break;
    }
}

void M_Draw() {
    // Both tests are needed: StartNewGame hands the keys to the game but leaves menu_state on its
    // page.
    if (menu_state == MENU_NONE || key_dest != KD_MENU) return;
    if (menu_skip_background) {
        menu_skip_background = 0;
    } else if (scr_con_current != 0) {
        Draw_ConsoleBackground(vid.height);
        S_ExtraUpdate();
    } else {
        Draw_FadeScreen();
    }
    DrawPage();
    // Played after DrawPage, once the page has fetched its pictures. Several page changes before
    // one frame still give a single sound.
    if (menu_enter_sound) {
        S_LocalSound(MENU_SOUND_ENTER);
        menu_enter_sound = 0;
    }
    S_ExtraUpdate();
}

void M_Keydown(int key, int character) {
    switch (menu_state) {
    case MENU_MAIN: M_Main_onKey(key); break;
    case MENU_SINGLEPLAYER: M_SinglePlayer_onKey(key); break;
    case MENU_LOAD: M_Load_onKey(key); break;
    case MENU_SAVE: M_Save_onKey(key); break;
    case MENU_MULTIPLAYER: M_MultiPlayer_onKey(key); break;
    case MENU_SETUP: M_Setup_onKey(key); break;
    case MENU_OPTIONS: M_Options_onKey(key); break;
    case MENU_KEYS: M_Keys_onKey(key, character); break;
    case MENU_HELP: M_Help_onKey(key); break;
    case MENU_QUIT: M_Quit_onKey(key); break;
    case MENU_LANCONFIG: M_LanConfig_onKey(key); break;
    case MENU_GAMEOPTIONS: M_GameOptions_onKey(key); break;
    case MENU_SEARCH: M_Search_onKey(key); break;
    case MENU_SERVERLIST: M_ServerList_onKey(key); break;
    default: break;
    }
}

// The commands run the same enter functions as the menu items, so menu_save still meets the checks
// in M_Save_enter. The LAN, game options, search and server list pages get no command here.
void M_Init() {
    Cmd_AddCommand("togglemenu", M_ToggleMenu_f);
    Cmd_AddCommand("menu_main", M_Main_enter);
    Cmd_AddCommand("menu_singleplayer", M_SinglePlayer_enter);
    Cmd_AddCommand("menu_load", M_Load_enter);
    Cmd_AddCommand("menu_save", M_Save_enter);
    Cmd_AddCommand("menu_multiplayer", M_MultiPlayer_enter);
    Cmd_AddCommand("menu_setup", M_Setup_enter);
    Cmd_AddCommand("menu_options", M_Options_enter);
    Cmd_AddCommand("menu_keys", M_Keys_enter);
    Cmd_AddCommand("help", M_Help_enter);
    Cmd_AddCommand("menu_quit", M_Quit_enter);
}
