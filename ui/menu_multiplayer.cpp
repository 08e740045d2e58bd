// The multiplayer menu, player set-up, the TCP/IP page, the server search
// and the server list.
#include <cstdio>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "net/net.h"
#include "renderer/draw.h"
#include "sound/sound.h"
#include "ui/menu.h"

// Runs five menu pages, each with an enter function that takes the keys and sets menu_state, a
// draw function and a key function. The multiplayer page raises m_joiningGameFlag or
// m_startingGameFlag before it opens the TCP/IP page, which reads them to choose its rows and
// where Accept leads. Joining can go on to the search page, whose draw function drives the network
// poll and then opens the server list, or the TCP/IP page again when nothing was found. Set-up and
// TCP/IP edit private copies, which reach the rest of the program on Accept.
constexpr int MULTI_ITEMS = 3;
constexpr int SETUP_ROWS = 5;
constexpr int SETUP_FIELD_SIZE = 16;  // 15 characters and the end
constexpr int SETUP_COLOURS = 14;     // colour rows of the palette the player may wear
constexpr int LAN_ROWS = 3;
constexpr int LAN_PORT_DIGITS = 5;
constexpr int LAN_ADDRESS_SIZE = 22;  // 21 characters and the end
constexpr double SEARCH_MESSAGE_SECONDS = 3.0;

// M_MultiPlayer_enter clears both flags and M_MultiPlayer_onKey then raises one. The TCP/IP page
// relies on that, since it tests now one flag and now the other.
byte m_joiningGameFlag;
byte m_startingGameFlag;

static int menu_multi_cursor;

static int menu_setup_cursor = 4;
static char menu_setup_hostname[SETUP_FIELD_SIZE];
static char menu_setup_name[SETUP_FIELD_SIZE];
static int menu_setup_top;
static int menu_setup_bottom;
static int menu_setup_old_top;
static int menu_setup_old_bottom;

static int menu_lan_cursor = -1;  // placed on the first entry
// The last port that passed the range test. The text below it is what is being edited, and it is
// rewritten from this number after each key.
static int menu_lan_port;
static char menu_lan_port_text[LAN_PORT_DIGITS + 1];
static char menu_lan_join_address[LAN_ADDRESS_SIZE];

static byte menu_search_done;
static double menu_search_done_time;

static int menu_list_cursor;
static byte menu_list_sorted;

static int TextCursorCharacter() { return 10 + (int(realtime * 4) & 1); }

// Removes the last character of a text field.
static void EraseLast(char *text) {
    int n = K_strlen(text);
    if (n > 0) text[n - 1] = 0;
}

// Appends a typed character while the field holds fewer than limit.
static void AppendTyped(char *text, int limit, int key) {
    // The array must hold limit + 1 bytes, because the new end goes one past the character. With
    // limit 15 and 14 characters present, the key goes to index 14 and the end to 15, the last
    // byte of a 16-byte field.
    int n = K_strlen(text);
    if (n >= limit) return;
    text[n] = char(key);
    text[n + 1] = 0;
}

static bool IsTypedCharacter(int key) { return key >= 32 && key <= 127; }

// -------------------------------------------------------------- multiplayer

void M_MultiPlayer_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_MULTIPLAYER;
    menu_enter_sound = 1;
    m_joiningGameFlag = 0;
    m_startingGameFlag = 0;
}

void M_MultiPlayer_draw() {
    M_DrawPlaqueAndTitle("gfx/p_multi.lmp");
    M_DrawTransPic(72, 32, Draw_CachePic("gfx/mp_menu.lmp"));
    M_DrawSpinningDot(54, 32 + 20 * menu_multi_cursor);
}

void M_MultiPlayer_onKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_multi_cursor, MULTI_ITEMS)) return;
    if (group == MKEY_BACK) {
        M_Main_enter();
        return;
    }
    if (group != MKEY_ACCEPT) return;
    menu_enter_sound = 1;
    switch (menu_multi_cursor) {
    case 0:
        // Raised before the call, because M_LanConfig_enter picks its starting row from the flag.
        m_joiningGameFlag = 1;
        M_LanConfig_enter();
        break;
    case 1:
        m_startingGameFlag = 1;
        M_LanConfig_enter();
        break;
    case 2: M_Setup_enter(); break;
    }
}

// ------------------------------------------------------------ player set-up

static const int setup_arrow_y[SETUP_ROWS] = {40, 56, 80, 104, 140};

void M_Setup_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_SETUP;
    menu_enter_sound = 1;
    // These are copies, so typing changes nothing outside the page until AcceptSetup, and leaving
    // with the back key drops the edits.
    K_strncpy(menu_setup_name, Cvar_VariableString("_cl_name"), SETUP_FIELD_SIZE);
    K_strncpy(menu_setup_hostname, Cvar_VariableString("hostname"), SETUP_FIELD_SIZE);
    // One number packs both colours, the shirt above the low four bits and the pants in them: 77
    // gives 77 >> 4 = 4 for the shirt and 77 & 15 = 13 for the pants.
    int colour = M_VariableInt("_cl_color");
    menu_setup_top = menu_setup_old_top = colour >> 4;
    menu_setup_bottom = menu_setup_old_bottom = colour & 15;
}

static void DrawSetupField(int y, const char *label, const char *text) {
    M_DrawTextAlt(64, y, label);
    M_DrawBox(160, y - 8, 16, 1);
    M_DrawTextAlt(168, y, text);
}

void M_Setup_draw() {
    M_DrawPlaqueAndTitle("gfx/p_multi.lmp");
    DrawSetupField(40, "Hostname", menu_setup_hostname);
    DrawSetupField(56, "Your name", menu_setup_name);
    M_DrawTextAlt(64, 80, "Shirt color");
    M_DrawTextAlt(64, 104, "Pants color");
    M_DrawBox(64, 132, 14, 1);
    M_DrawTextAlt(72, 140, "Accept Changes");

    M_DrawTransPic(160, 64, Draw_CachePic("gfx/bigbox.lmp"));
    byte translation[256];
    // A colour stands for a run of 16 palette entries, so multiplying by 16 gives the run's first
    // entry: shirt 4 starts at 64. The unsaved values are used, which makes the picture a preview.
    M_BuildPlayerTranslation(menu_setup_top * 16, menu_setup_bottom * 16, translation);
    M_DrawTransPicTranslate(172, 72, Draw_CachePic("gfx/menuplyr.lmp"), translation);

    M_DrawBlinkingArrow(56, setup_arrow_y[menu_setup_cursor]);
    if (menu_setup_cursor == 0)
        M_DrawCharacter(168 + 8 * K_strlen(menu_setup_hostname), 40, TextCursorCharacter());
    if (menu_setup_cursor == 1)
        M_DrawCharacter(168 + 8 * K_strlen(menu_setup_name), 56, TextCursorCharacter());
}

// May leave a colour at -1 or 14; M_Setup_onKey wraps it as soon as SetupKey returns.
static void StepColour(int direction) {
    S_LocalSound(MENU_SOUND_CHANGE);
    if (menu_setup_cursor == 2) menu_setup_top += direction;
    if (menu_setup_cursor == 3) menu_setup_bottom += direction;
}

static void AcceptSetup() {
    // Values equal to the current ones are passed over. The name and the colours travel as
    // commands, while hostname is set directly.
    if (K_strcmp(menu_setup_name, Cvar_VariableString("_cl_name")))
        M_QueueQuoted("name \"%s\"\n", menu_setup_name);
    if (K_strcmp(menu_setup_hostname, Cvar_VariableString("hostname")))
        Cvar_Set("hostname", menu_setup_hostname);
    if (menu_setup_top != menu_setup_old_top || menu_setup_bottom != menu_setup_old_bottom)
        Cbuf_AddText(va("color %i %i\n", menu_setup_top, menu_setup_bottom));
    menu_enter_sound = 1;
    M_MultiPlayer_enter();
}

// Null on the colour rows and the accept row, which SetupKey tests for before it erases or types.
static char *SetupField() {
    if (menu_setup_cursor == 0) return menu_setup_hostname;
    if (menu_setup_cursor == 1) return menu_setup_name;
    return nullptr;
}

static void SetupKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_setup_cursor, SETUP_ROWS)) return;
    char *field = SetupField();
    bool colour_row = menu_setup_cursor == 2 || menu_setup_cursor == 3;
    switch (group) {
    case MKEY_LEFT:
    case MKEY_RIGHT:
        if (colour_row) StepColour(group == MKEY_LEFT ? -1 : 1);
        break;
    case MKEY_ACCEPT:
        if (colour_row) StepColour(1);
        if (menu_setup_cursor == 4) AcceptSetup();
        break;
    case MKEY_BACK: M_MultiPlayer_enter(); break;
    case MKEY_ERASE:
        if (field) EraseLast(field);
        break;
    default:
        if (field && IsTypedCharacter(key)) AppendTyped(field, SETUP_FIELD_SIZE - 1, key);
        break;
    }
}

void M_Setup_onKey(int key) {
    SetupKey(key);
    // Valid colours are 0 to 13. A step up from 13 gives 14, which becomes 0, and a step down from
    // 0 gives -1, which becomes 13.
    if (menu_setup_top >= SETUP_COLOURS) menu_setup_top = 0;
    if (menu_setup_top < 0) menu_setup_top = SETUP_COLOURS - 1;
    if (menu_setup_bottom >= SETUP_COLOURS) menu_setup_bottom = 0;
    if (menu_setup_bottom < 0) menu_setup_bottom = SETUP_COLOURS - 1;
}

// ------------------------------------------------------------------ TCP/IP

static const int lan_arrow_y[LAN_ROWS] = {72, 92, 124};

static void SetPortText() { snprintf(menu_lan_port_text, sizeof menu_lan_port_text, "%u", unsigned(menu_lan_port)); }

void M_LanConfig_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_LANCONFIG;
    menu_enter_sound = 1;
    // The first visit starts on the address row when joining and on OK for a new game. Later
    // visits keep the old row, except that a new game has no row 2 and is moved to row 1.
    if (menu_lan_cursor == -1) menu_lan_cursor = m_joiningGameFlag ? 2 : 1;
    if (m_startingGameFlag && menu_lan_cursor == 2) menu_lan_cursor = 1;
    // The port goes back to the default on each entry, also after a search that found nothing, so
    // a port typed earlier has to be typed again.
    menu_lan_port = DEFAULTnet_hostport;
    SetPortText();
    menu_return_on_error = 0;
    menu_return_reason[0] = 0;
}

static int LanBase() { return (320 - Draw_CachePic("gfx/p_multi.lmp")->width) / 2; }

void M_LanConfig_draw() {
    int base = LanBase();
    M_DrawTransPic(16, 4, Draw_CachePic("gfx/kplaque.lmp"));
    M_DrawPic(base, 4, Draw_CachePic("gfx/p_multi.lmp"));
    M_DrawTextAlt(base, 32, va("%s - %s", m_startingGameFlag ? "New Game" : "Join Game", "TCP/IP"));
    M_DrawTextAlt(base + 8, 52, "Address:");
    M_DrawTextAlt(base + 80, 52, my_tcpip_address);
    M_DrawTextAlt(base + 8, 72, "Port");
    M_DrawBox(base + 72, 64, 6, 1);
    M_DrawTextAlt(base + 80, 72, menu_lan_port_text);
    if (m_joiningGameFlag) {
        M_DrawTextAlt(base + 8, 92, "Search for local games...");
        M_DrawTextAlt(base + 8, 108, "Join game at:");
        M_DrawBox(base + 16, 116, 22, 1);
        M_DrawTextAlt(base + 24, 124, menu_lan_join_address);
    } else {
        M_DrawBox(base + 8, 84, 2, 1);
        M_DrawTextAlt(base + 16, 92, "OK");
    }
    int row = menu_lan_cursor < 0 ? 0 : menu_lan_cursor;  // placed by the first entry
    M_DrawBlinkingArrow(base, lan_arrow_y[row]);
    if (menu_lan_cursor == 0)
        M_DrawCharacter(base + 80 + 8 * K_strlen(menu_lan_port_text), 72, TextCursorCharacter());
    if (menu_lan_cursor == 2)
        M_DrawCharacter(base + 24 + 8 * K_strlen(menu_lan_join_address), 124, TextCursorCharacter());
    if (menu_return_reason[0]) M_DrawTextPlain(base + 8, 148, menu_return_reason);
}

static void AcceptLan() {
    // Accept on the port row does nothing. On the other rows the port is copied to net_hostport
    // before the next page or the connect command can need it.
    if (menu_lan_cursor == 0) return;
    menu_enter_sound = 1;
    Cbuf_AddText("stopdemo\n");
    net_hostport = menu_lan_port;
    if (menu_lan_cursor == 1) {
        if (m_startingGameFlag)
            M_GameOptions_enter();
        else
            M_Search_enter();
        return;
    }
    // The page to come back to is recorded before the connect command is queued, so it is in place
    // whenever that command runs.
    menu_return_state = MENU_LANCONFIG;
    menu_return_on_error = 1;
    M_CloseMenus();
    M_QueueQuoted("connect \"%s\"\n", menu_lan_join_address);
}

static void LanKey(int key) {
    menu_key_group_t group = M_KeyGroup(key);
    if (M_StepCursor(group, &menu_lan_cursor, LAN_ROWS)) return;
    switch (group) {
    case MKEY_BACK: M_MultiPlayer_enter(); break;
    case MKEY_ERASE:
        if (menu_lan_cursor == 0) EraseLast(menu_lan_port_text);
        if (menu_lan_cursor == 2) EraseLast(menu_lan_join_address);
        break;
    case MKEY_ACCEPT: AcceptLan(); break;
    default:
        if (!IsTypedCharacter(key)) break;
        if (menu_lan_cursor == 2) AppendTyped(menu_lan_join_address, LAN_ADDRESS_SIZE - 1, key);
        if (menu_lan_cursor == 0 && key >= '0' && key <= '9') AppendTyped(menu_lan_port_text, LAN_PORT_DIGITS, key);
        break;
    }
}

void M_LanConfig_onKey(int key) {
    LanKey(key);
    // A new game has no join row.
    if (m_startingGameFlag && menu_lan_cursor == 2)
        menu_lan_cursor = key == KEY_UPARROW || key == KEY_UP ? 1 : 0;
    // A number out of range is undone by rewriting the text from the last good port: 7000 with a 0
    // typed reads 70000, fails the test, and the field shows 7000 again.
    int port = K_atoi(menu_lan_port_text);
    if (port >= 0 && port < 65536) menu_lan_port = port;
    SetPortText();
}

// ------------------------------------------------------------------ search

void M_Search_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_SEARCH;
    menu_enter_sound = 0;
    slistSilent = 1;
    slistLocal = 0;
    // Cleared for each search, so that M_Search_draw notes the end of this one and not of the
    // last.
    menu_search_done = 0;
    NET_Slist_f();
}

void M_Search_draw() {
    M_DrawTitle("gfx/p_multi.lmp");
    M_DrawBox(108, 32, 12, 1);
    M_DrawTextAlt(116, 40, "Searching...");
    // The search is polled from here, once per drawn frame, and the lines below are not reached
    // until it has ended.
    if (slistInProgress) {
        NET_Poll();
        return;
    }
    if (!menu_search_done) {
        menu_search_done = 1;
        menu_search_done_time = realtime;
    }
    // Found servers open the list at once. Otherwise the message stays for three seconds: a search
    // that ends at realtime 100 returns to the TCP/IP page with the first frame at 103 or later.
    if (hostCacheCount > 0) {
        M_ServerList_enter();
        return;
    }
    M_DrawTextPlain(72, 64, "No Korva servers found");
    if (realtime - menu_search_done_time >= SEARCH_MESSAGE_SECONDS) M_LanConfig_enter();
}

void M_Search_onKey(int) {}

// ------------------------------------------------------------- server list

// The entries that the table really holds.
static int ListCount() {
    // The count is held within 0 to HOSTCACHESIZE, so loops bounded by it stay inside hostcache.
    if (hostCacheCount < 0) return 0;
    return hostCacheCount < HOSTCACHESIZE ? hostCacheCount : HOSTCACHESIZE;
}

void M_ServerList_enter() {
    key_dest = KD_MENU;
    menu_state = MENU_SERVERLIST;
    menu_enter_sound = 1;
    menu_return_on_error = 0;
    menu_return_reason[0] = 0;
    menu_list_cursor = 0;
    menu_list_sorted = 0;
}

// Names are compared as bytes over the whole field, which a driver may fill
// to the last byte without an end.
static int CompareNames(const hostcache_entry_t *a, const hostcache_entry_t *b) {
    for (int i = 0; i < int(sizeof a->name); i++) {
        // Unsigned bytes put characters from 128 up after the plain ones, whether or not char is
        // signed. Two equal zero bytes end the comparison, as the rest of the field is not part of
        // the name.
        unsigned char ca = a->name[i], cb = b->name[i];
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) break;
    }
    return 0;
}

static void SortHostCache() {
    // An exchange sort in place: entry i is swapped with a later one whenever that has the smaller
    // name. C, A, B becomes A, C, B in the first round and A, B, C in the second. The shared table
    // itself is reordered, so an index taken before the sort may name another server afterwards.
    int count = ListCount();
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (CompareNames(&hostcache[j], &hostcache[i]) < 0) {
                hostcache_entry_t swap = hostcache[j];
                hostcache[j] = hostcache[i];
                hostcache[i] = swap;
            }
}

void M_ServerList_draw() {
    // Sorting once and not on each frame keeps the cursor on the same server while the page is
    // open.
    if (!menu_list_sorted) {
        SortHostCache();
        menu_list_sorted = 1;
    }
    M_DrawTitle("gfx/p_multi.lmp");
    for (int i = 0; i < ListCount(); i++) {
        const hostcache_entry_t *e = &hostcache[i];
        // The precision .15 stops reading a name after 15 bytes, so one that fills its field
        // without an end is not overrun. Even with two ten-digit counts the line has 54 characters
        // and fits.
        char line[64];
        if (e->maxUsers)
            snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u\n", e->name, e->map, unsigned(e->users),
                     unsigned(e->maxUsers));
        else
            snprintf(line, sizeof line, "%-15.15s %-15.15s\n", e->name, e->map);
        M_DrawTextAlt(16, 32 + 8 * i, line);
    }
    M_DrawBlinkingArrow(0, 32 + 8 * menu_list_cursor);
    if (menu_return_reason[0]) M_DrawTextPlain(16, 148, menu_return_reason);
}

static void ConnectToSelected() {
    S_LocalSound(MENU_SOUND_ENTER);
    menu_return_state = MENU_SERVERLIST;
    menu_return_on_error = 1;
    menu_list_sorted = 0;
    M_CloseMenus();
    // One byte more than the field, which leaves room for an end when connectName is filled to its
    // last byte.
    char name[sizeof hostcache[0].connectName + 1];
    K_strncpy(name, hostcache[menu_list_cursor].connectName, int(sizeof name));
    M_QueueQuoted("connect \"%s\"\n", name);
}

void M_ServerList_onKey(int key) {
    // A search started from the console may have emptied the table under the page.
    int count = ListCount();
    menu_list_cursor = count ? M_WrapIndex(menu_list_cursor, count) : 0;
    if (key == KEY_SPACE) {
        M_Search_enter();
        return;
    }
    switch (M_KeyGroup(key)) {
    case MKEY_UP:
    case MKEY_LEFT:
        S_LocalSound(MENU_SOUND_MOVE);
        menu_list_cursor = M_WrapIndex(menu_list_cursor - 1, count);
        break;
    case MKEY_DOWN:
    case MKEY_RIGHT:
        S_LocalSound(MENU_SOUND_MOVE);
        menu_list_cursor = M_WrapIndex(menu_list_cursor + 1, count);
        break;
    case MKEY_BACK: M_LanConfig_enter(); break;
    case MKEY_ACCEPT:
        if (count) ConnectToSelected();
        break;
    default: break;
    }
}
