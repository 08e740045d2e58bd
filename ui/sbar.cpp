// The status bar at the bottom of the screen (inventory line, status line,
// score line), the deathmatch rankings and side list, the intermission
// screen and the finale picture, all drawn from the client's level record.
#include "ui/sbar.h"

#include <cstdarg>
#include <cstdio>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "ui/screen.h"

// Draws the player's state along the bottom of the screen and the score tables, reading cl afresh
// on each call. Sbar_Init has to run first, with the glimvane and tarne switches already settled,
// since they decide which pictures are loaded and the drawing code picks pictures by the same
// switches. Sbar_Draw then chooses its layers by sbar_lines: the inventory above 24 lines, the
// status or score line, and the side list. The rank order is kept in sbar_frag_order, which each
// table rebuilds through Sbar_SortScoreboard before reading it. Bar positions count from the top
// of the lowest 24 lines, so the inventory has negative y.
constexpr int SBAR_HEIGHT = 24;
constexpr int DIGIT_MINUS = 10;
constexpr int WEAPON_ROWS = 7;  // 0 held, 1 selected, 2-6 the pickup flash
constexpr int TARNE_WEAPON_BASE = 4096;  // the first mission-pack weapon's item bit

// Small-digit glyphs of the character set start here for '0'.
constexpr int SMALL_DIGIT_BASE = 18;
constexpr int CHAR_BRACKET_LEFT = 16;
constexpr int CHAR_BRACKET_RIGHT = 17;
constexpr int CHAR_RANK_MARK = 12;

int sbar_show_scores;
// Holds scoreboard slot numbers, highest frags first. The first sbar_frag_count entries are valid,
// as of the last sort.
int sbar_frag_order[SBAR_MAX_SCOREBOARD];
int sbar_frag_count;

// Pictures, loaded once by Sbar_Init; WAD pictures live for the whole run.
static pic_t *sbar_digits[2][11];
static pic_t *sbar_colon_pic, *sbar_slash_pic;
// The first index is the row that WeaponRow returns, the second the weapon.
static pic_t *sbar_weapon_pics[WEAPON_ROWS][8];
static pic_t *sbar_ammo_pics[4];
static pic_t *sbar_armor_pics[3];
static pic_t *sbar_item_pics[6];
static pic_t *sbar_sigil_pics[4];
static pic_t *sbar_face_pics[5][2];  // [health fifth][pain]
static pic_t *sbar_face_invis, *sbar_face_invuln, *sbar_face_invis_invuln, *sbar_face_quad;
static pic_t *sbar_status_pic, *sbar_inventory_pic, *sbar_score_pic;

static pic_t *sbar_glimvane_weapon_pics[WEAPON_ROWS][5];
static pic_t *sbar_glimvane_item_pics[2];

static pic_t *sbar_tarne_invbar_pics[2];
static pic_t *sbar_tarne_weapon_pics[5];
static pic_t *sbar_tarne_item_pics[2];
static pic_t *sbar_tarne_team_pic;
static pic_t *sbar_tarne_ammo_pics[3];

static const char *const weapon_names[7] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                            "rlaunch", "srlaunch", "lightng"};
static const char *const glimvane_weapon_names[5] = {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"};

// ------------------------------------------------------------ start-up

static pic_t *WadPic(const char *fmt, ...) K_PRINTF(1, 2);
static pic_t *WadPic(const char *fmt, ...) {
    char name[32];
    va_list ap;
    va_start(ap, fmt);
    // A longer name would be cut to 31 characters and still ended; the longest one built here,
    // inva5_prox_gren, has 15.
    vsnprintf(name, sizeof name, fmt, ap);
    va_end(ap);
    return Draw_loadPicFromWad(name);
}

// Row 0 "inv_", row 1 "inv2_", rows 2-6 "inva1_" to "inva5_", for the
// first count columns.
template <int N>
static void LoadWeaponRows(pic_t *(&table)[WEAPON_ROWS][N], const char *const *names, int count) {
    // The count may be below N: the base table has eight columns and is given seven names. Flash
    // pictures 1 to 5 go to rows 2 to 6, the numbers WeaponRow gives for a flash.
    for (int i = 0; i < count; i++) table[0][i] = WadPic("inv_%s", names[i]);
    for (int i = 0; i < count; i++) table[1][i] = WadPic("inv2_%s", names[i]);
    for (int flash = 1; flash <= 5; flash++)
        for (int i = 0; i < count; i++) table[1 + flash][i] = WadPic("inva%i_%s", flash, names[i]);
}

static void LoadBasePictures() {
    for (int i = 0; i < 10; i++) {
        sbar_digits[0][i] = WadPic("num_%i", i);
        sbar_digits[1][i] = WadPic("anum_%i", i);
    }
    sbar_digits[0][DIGIT_MINUS] = Draw_loadPicFromWad("num_minus");
    sbar_digits[1][DIGIT_MINUS] = Draw_loadPicFromWad("anum_minus");
    sbar_colon_pic = Draw_loadPicFromWad("num_colon");
    sbar_slash_pic = Draw_loadPicFromWad("num_slash");

    LoadWeaponRows(sbar_weapon_pics, weapon_names, 7);

    const char *ammo[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
    for (int i = 0; i < 4; i++) sbar_ammo_pics[i] = Draw_loadPicFromWad(ammo[i]);
    for (int i = 0; i < 3; i++) sbar_armor_pics[i] = WadPic("sb_armor%i", i + 1);
    const char *items[6] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
    for (int i = 0; i < 6; i++) sbar_item_pics[i] = Draw_loadPicFromWad(items[i]);
    for (int i = 0; i < 4; i++) sbar_sigil_pics[i] = WadPic("sb_sigil%i", i + 1);

    for (int i = 0; i < 5; i++) {
        // The table runs against the picture numbers: face5 goes to index 0, for the lowest
        // health, and face1 to index 4. That lets DrawFace use health / 20 as the index.
        sbar_face_pics[i][0] = WadPic("face%i", 5 - i);
        sbar_face_pics[i][1] = WadPic("face_p%i", 5 - i);
    }
    sbar_face_invis = Draw_loadPicFromWad("face_invis");
    sbar_face_invuln = Draw_loadPicFromWad("face_invul2");
    sbar_face_invis_invuln = Draw_loadPicFromWad("face_inv2");
    sbar_face_quad = Draw_loadPicFromWad("face_quad");

    sbar_status_pic = Draw_loadPicFromWad("sbar");
    sbar_inventory_pic = Draw_loadPicFromWad("ibar");
    sbar_score_pic = Draw_loadPicFromWad("scorebar");
}

static void LoadTarnePictures() {
    sbar_tarne_invbar_pics[0] = Draw_loadPicFromWad("vos_invbar1");
    sbar_tarne_invbar_pics[1] = Draw_loadPicFromWad("vos_invbar2");
    const char *weapons[5] = {"vos_lava", "vos_superlava", "vos_gren", "vos_multirock", "vos_plasma"};
    for (int i = 0; i < 5; i++) sbar_tarne_weapon_pics[i] = Draw_loadPicFromWad(weapons[i]);
    sbar_tarne_item_pics[0] = Draw_loadPicFromWad("vos_shield1");
    sbar_tarne_item_pics[1] = Draw_loadPicFromWad("vos_agrav1");
    sbar_tarne_team_pic = Draw_loadPicFromWad("vos_teambord");
    const char *ammo[3] = {"vos_ammolava", "vos_ammomulti", "vos_ammoplasma"};
    for (int i = 0; i < 3; i++) sbar_tarne_ammo_pics[i] = Draw_loadPicFromWad(ammo[i]);
}

// Follows the plus and minus command convention: a bound key runs the first on press and the
// second on release, so the scores show while it is held.
static void Sbar_ShowScoresDown_f() { sbar_show_scores = 1; }
static void Sbar_ShowScoresUp_f() { sbar_show_scores = 0; }

void Sbar_Init() {
    LoadBasePictures();
    if (glimvane) {
        LoadWeaponRows(sbar_glimvane_weapon_pics, glimvane_weapon_names, 5);
        sbar_glimvane_item_pics[0] = Draw_loadPicFromWad("sb_wsuit");
        sbar_glimvane_item_pics[1] = Draw_loadPicFromWad("sb_eshld");
    }
    if (tarne) LoadTarnePictures();
    Cmd_AddCommand("+showscores", Sbar_ShowScoresDown_f);
    Cmd_AddCommand("-showscores", Sbar_ShowScoresUp_f);
}

// Has nothing to do, because Sbar_Draw keeps no record of changes and draws its layers anew on
// each call.
void Sbar_Changed() {}

// ---------------------------------------------------------- primitives

static int Sbar_XOffset() { return cl.game_type == GAMETYPE_DEATHMATCH ? 0 : (vid.width - 320) >> 1; }

// Positions are relative to the bar, which is centred except in deathmatch, where it stands at the
// left edge and leaves x 324 onward to the side list. At width 640 the centred offset is (640 -
// 320) >> 1 = 160.
static void Sbar_DrawPic(int x, int y, const pic_t *pic) {
    Draw_Pic(Sbar_XOffset() + x, vid.height - SBAR_HEIGHT + y, pic);
}

static void Sbar_DrawCharacter(int x, int y, int ch) {
    // The extra 4 pixels apply to characters and not to pictures or strings: a character given x 6
    // lands 10 pixels into the bar.
    Draw_Character(Sbar_XOffset() + x + 4, vid.height - SBAR_HEIGHT + y, ch);
}

static void Sbar_DrawString(int x, int y, const char *text) {
    Draw_String(Sbar_XOffset() + x, vid.height - SBAR_HEIGHT + y, text);
}

// The last three characters of the value, right-aligned in three cells of 24 pixels.
static void DrawBigNumber(int x, int y, int value, pic_t *const digits[11]) {
    // For 7 the text has one character and x moves 48 pixels, to the third cell. For -5 it moves
    // 24, and the minus comes from index 10. 1234 loses its first character and shows 234. Sixteen
    // bytes hold the longest int with its sign and end.
    char text[16];
    int length = snprintf(text, sizeof text, "%i", value);
    const char *p = text;
    if (length > 3) p += length - 3;
    if (length < 3) x += 24 * (3 - length);
    for (; *p; p++, x += 24) Draw_TransPic(x, y, digits[*p == '-' ? DIGIT_MINUS : *p - '0']);
}

static void Sbar_DrawNumber(int x, int value, int alternate) {
    // Callers ask for the alternate digits when a value is low, such as health of 25 or less.
    DrawBigNumber(Sbar_XOffset() + x, vid.height - SBAR_HEIGHT, value, sbar_digits[alternate ? 1 : 0]);
}

static void Sbar_DrawIntermissionNumber(int x, int y, int value) { DrawBigNumber(x, y, value, sbar_digits[0]); }

// "%3i" of the value; only its first three characters are ever drawn.
static void FormatThree(char text[16], int value) {
    // A number of more than three digits loses its tail here, and not its head as in
    // DrawBigNumber: the callers draw 1234 as 123.
    snprintf(text, 16, "%3i", value);
}

// The shirt is in the high four bits of the colour byte and the pants in the low four. Both
// results point to entry 8 of the colour's run of 16: 0x4D gives 64 + 8 = 72 for the shirt and 208
// + 8 = 216 for the pants.
static int ShirtColour(int colors) { return (colors & 0xF0) + 8; }
static int PantsColour(int colors) { return ((colors & 0x0F) << 4) + 8; }

// The scoreboard entry of the local player, or null when the view follows
// something that has none.
static const scoreboard_entry_t *LocalPlayerEntry() {
    // Player entities are numbered from 1 and scoreboard slots from 0.
    int slot = cl.view_entity - 1;
    if (!cl.scoreboard || slot < 0 || slot >= cl.max_clients) return nullptr;
    return &cl.scoreboard[slot];
}

// Shifts an unsigned 1, because the fourth sigil uses bit 31, which is the sign bit of an int.
static int Bit(int n) { return int(1u << n); }

// ------------------------------------------------------------ frag order

void Sbar_SortScoreboard() {
    sbar_frag_count = 0;
    // Without a scoreboard there are no slots and the count ends at 0. The cap below keeps the
    // writes inside sbar_frag_order, and slots with an empty name are left out.
    int slots = cl.scoreboard ? cl.max_clients : 0;
    if (slots > SBAR_MAX_SCOREBOARD) slots = SBAR_MAX_SCOREBOARD;
    for (int i = 0; i < slots; i++)
        if (cl.scoreboard[i].name[0]) sbar_frag_order[sbar_frag_count++] = i;

    // A bubble sort, highest first. The strict comparison leaves ties in slot order: with 3, 7 and
    // 7 frags in slots 0, 1 and 2, slot 0 moves down past both and the order becomes 1, 2, 0.
    for (int i = 0; i < sbar_frag_count; i++)
        for (int j = 0; j < sbar_frag_count - 1 - i; j++)
            if (cl.scoreboard[sbar_frag_order[j]].frags < cl.scoreboard[sbar_frag_order[j + 1]].frags) {
                int k = sbar_frag_order[j];
                sbar_frag_order[j] = sbar_frag_order[j + 1];
                sbar_frag_order[j + 1] = k;
            }
}

// A name from the scoreboard, kept inside its record even when the record
// holds no terminator.
static void EntryName(char out[32], const scoreboard_entry_t *s) { K_strncpy(out, s->name, 32); }

// ---------------------------------------------------------- inventory

// The picture row of a weapon by its item bit: a one-second flash after the
// pickup, then the selected or the plain picture.
static int WeaponRow(int bit) {
    // The time since the pickup in tenths of a second. After 0.37 seconds it is 3.7, which gives 3
    // % 5 + 2 = row 5; after 0.62 it is 6.2, which gives row 3. The five flash pictures thus run
    // twice in the second.
    double flash = (cl.client_time - double(cl.item_pickup_times[bit])) * 10;
    // A pickup time ahead of the clock shows the weapon as held, not flashing.
    if (flash >= 0 && flash < 10) return int(flash) % 5 + 2;
    return cl.stats[STAT_ACTIVE_WEAPON] == Bit(bit) ? 1 : 0;
}

static void DrawGlimvaneWeapons() {
    // Item bits in drawing order. Bit 4 has to come before bit 16, because the last case reads
    // launcher_flashing, which the case before it sets.
    static const int bits[4] = {23, 7, 4, 16};
    int launcher_flashing = 0;
    for (int i = 0; i < 4; i++) {
        if (!(cl.items & Bit(bits[i]))) continue;
        int row = WeaponRow(bits[i]);
        switch (i) {
        case 0: Sbar_DrawPic(176, -16, sbar_glimvane_weapon_pics[row][0]); break;
        case 1: Sbar_DrawPic(200, -16, sbar_glimvane_weapon_pics[row][1]); break;
        // DrawInventory has already drawn the base picture for bit 4 at x 96. With both weapons
        // held, this case draws over it when the launcher is selected or flashing, and leaves a
        // plain launcher to the next case.
        case 2:
            // The grenade launcher shares its place with the proximity gun.
            if ((cl.items & Bit(16)) && row != 0) {
                launcher_flashing = 1;
                Sbar_DrawPic(96, -16, sbar_glimvane_weapon_pics[row][2]);
            }
            break;
        // Column 4 shows the proximity gun alone and column 3 the gun sharing the place with the
        // launcher. If the launcher was drawn above, nothing is drawn over it, so the launcher
        // wins when both flash.
        case 3:
            if (!(cl.items & Bit(4)))
                Sbar_DrawPic(96, -16, sbar_glimvane_weapon_pics[row][4]);
            else if (!launcher_flashing)
                Sbar_DrawPic(96, -16, sbar_glimvane_weapon_pics[row][3]);
            break;
        }
    }
}

static void DrawAmmoCounts() {
    for (int i = 0; i < 4; i++) {
        char text[16];
        // The four ammo stats must follow STAT_SHELLS in the order of the pictures. The counts
        // stand 48 pixels apart: for i = 1 the first digit is given x (6 + 1) * 8 - 2 = 54.
        FormatThree(text, cl.stats[STAT_SHELLS + i]);
        for (int k = 0; k < 3; k++)
            if (text[k] != ' ')
                Sbar_DrawCharacter((6 * i + 1) * 8 - 2 + 8 * k, -24, SMALL_DIGIT_BASE + text[k] - '0');
    }
}

static void DrawInventoryItems() {
    for (int i = 0; i < 6; i++) {
        // Bits 17 to 22 run in the order in which LoadBasePictures fills sbar_item_pics, so i
        // picks both the bit and the picture.
        if (!(cl.items & Bit(17 + i))) continue;
        if (glimvane && i < 2) continue;  // the keys sit on the status line
        Sbar_DrawPic(192 + 16 * i, -16, sbar_item_pics[i]);
    }
    if (glimvane) {
        if (cl.items & Bit(24)) Sbar_DrawPic(288, -16, sbar_glimvane_item_pics[0]);
        if (cl.items & Bit(25)) Sbar_DrawPic(304, -16, sbar_glimvane_item_pics[1]);
    }
    // Here bits 29 and 30 stand for two items of their own. The sigils use bits 28 to 31 and the
    // same stretch of the bar, so the two sets exclude each other.
    if (tarne) {
        if (cl.items & Bit(29)) Sbar_DrawPic(288, -16, sbar_tarne_item_pics[0]);
        if (cl.items & Bit(30)) Sbar_DrawPic(304, -16, sbar_tarne_item_pics[1]);
    } else {
        for (int i = 0; i < 4; i++)
            if (cl.items & Bit(28 + i)) Sbar_DrawPic(288 + 8 * i, -16, sbar_sigil_pics[i]);
    }
}

// The four best frag counts beside the items in a multiplayer game.
static void DrawInventoryFrags() {
    Sbar_SortScoreboard();
    int count = sbar_frag_count < 4 ? sbar_frag_count : 4;
    int x = 184;
    int xofs = Sbar_XOffset();
    for (int i = 0; i < count; i++) {
        int slot = sbar_frag_order[i];
        const scoreboard_entry_t *s = &cl.scoreboard[slot];
        if (!s->name[0]) continue;
        // Draw_Fill takes screen positions, so the bar offset is added by hand here, while
        // Sbar_DrawCharacter adds it by itself.
        Draw_Fill(xofs + x + 10, vid.height - 47, 28, 4, ShirtColour(s->colors));
        Draw_Fill(xofs + x + 10, vid.height - 43, 28, 3, PantsColour(s->colors));
        char text[16];
        FormatThree(text, s->frags);
        for (int k = 0; k < 3; k++) Sbar_DrawCharacter(x + 8 + 8 * k, -24, byte(text[k]));
        if (slot == cl.view_entity - 1) {
            Sbar_DrawCharacter(x + 2, -24, CHAR_BRACKET_LEFT);
            Sbar_DrawCharacter(x + 28, -24, CHAR_BRACKET_RIGHT);
        }
        // Four entries of 32 pixels starting at 184 end at 312, inside the 320 pixels of the bar.
        x += 32;
    }
}

static void DrawInventory() {
    if (tarne)
        Sbar_DrawPic(0, -24, sbar_tarne_invbar_pics[cl.stats[STAT_ACTIVE_WEAPON] >= TARNE_WEAPON_BASE ? 0 : 1]);
    else
        Sbar_DrawPic(0, -24, sbar_inventory_pic);

    // For these seven weapons i is the item bit, the picture column and the place in the row, 24
    // pixels apart.
    for (int i = 0; i < 7; i++)
        if (cl.items & Bit(i)) Sbar_DrawPic(24 * i, -16, sbar_weapon_pics[WeaponRow(i)][i]);
    if (glimvane) DrawGlimvaneWeapons();
    // The stat holds the weapon's bit and not an index. 16384 equals 4096 << 2, so i is 2 and the
    // picture goes to 48 + 48 = 96, the place of base weapon 4, which has been drawn before.
    if (tarne && cl.stats[STAT_ACTIVE_WEAPON] >= TARNE_WEAPON_BASE)
        for (int i = 0; i < 5; i++)
            if (cl.stats[STAT_ACTIVE_WEAPON] == (TARNE_WEAPON_BASE << i))
                Sbar_DrawPic(48 + 24 * i, -16, sbar_tarne_weapon_pics[i]);

    DrawAmmoCounts();
    DrawInventoryItems();
    if (cl.max_clients != 1) DrawInventoryFrags();
}

// ---------------------------------------------------------- score line

void Sbar_RankingOverlay() {
    // Worked out from the screen and not from Sbar_XOffset, so the table is centred in deathmatch
    // too, where the bar is not.
    int ofs = (vid.width - 320) >> 1;
    pic_t *pic = Draw_CachePic("gfx/ranking.lmp");
    Draw_Pic(ofs + (320 - pic->width) / 2, 8, pic);

    Sbar_SortScoreboard();
    int y = 40;
    for (int i = 0; i < sbar_frag_count; i++) {
        int slot = sbar_frag_order[i];
        const scoreboard_entry_t *s = &cl.scoreboard[slot];
        if (!s->name[0]) continue;
        Draw_Fill(ofs + 80, y, 40, 4, ShirtColour(s->colors));
        Draw_Fill(ofs + 80, y + 4, 40, 4, PantsColour(s->colors));
        char text[16];
        FormatThree(text, s->frags);
        for (int k = 0; k < 3; k++) Draw_Character(ofs + 88 + 8 * k, y, byte(text[k]));
        if (slot == cl.view_entity - 1) Draw_Character(ofs + 72, y, CHAR_RANK_MARK);
        char name[32];
        EntryName(name, s);
        Draw_String(ofs + 144, y, name);
        y += 10;
    }
}

static void DrawScoreLine() {
    Sbar_DrawPic(0, 0, sbar_score_pic);

    char text[64];
    snprintf(text, sizeof text, "Monsters:%3i /%3i", cl.stats[STAT_KILLED_MONSTERS], cl.stats[STAT_TOTAL_MONSTERS]);
    Sbar_DrawString(8, 4, text);
    snprintf(text, sizeof text, "Secrets :%3i /%3i", cl.stats[STAT_FOUND_SECRETS], cl.stats[STAT_TOTAL_SECRETS]);
    Sbar_DrawString(8, 12, text);

    // The two digits of the seconds are printed separately to keep the zero in the tens place: a
    // clock of 125.5 gives 2 minutes and 5 seconds, shown as 2:05.
    int minutes = K_SaturateInt(cl.client_time / 60);
    int seconds = K_SaturateInt(cl.client_time - 60.0 * minutes);
    snprintf(text, sizeof text, "Time :%3i:%i%i", minutes, seconds / 10, seconds % 10);
    Sbar_DrawString(184, 4, text);

    char title[sizeof cl.level_title];
    K_strncpy(title, cl.level_title, int(sizeof title));
    // Centres the title on x 232, as half of an 8-pixel character is 4: a title of 20 characters
    // starts at 152.
    Sbar_DrawString(232 - 4 * K_strlen(title), 12, title);

    if (cl.game_type == GAMETYPE_DEATHMATCH) Sbar_RankingOverlay();
}

// --------------------------------------------------------- status line

static void DrawArmour() {
    // Invulnerability replaces both the armour count and its picture, whatever armour is worn.
    if (cl.items & ITEM_INVULN) {
        Sbar_DrawNumber(24, 666, 1);
        Sbar_DrawPic(0, 0, draw_disc);
        return;
    }
    int armour = cl.stats[STAT_ARMOR];
    Sbar_DrawNumber(24, armour, armour <= 25);
    // Strongest first.
    const int base[3] = {ITEM_ARMOR3, ITEM_ARMOR2, ITEM_ARMOR1};
    const int pack[3] = {Bit(25), Bit(24), Bit(23)};
    // The tarne armour bits differ from the base ones, but both lists run strongest first, so one
    // loop serves them. It stops at the first bit held, and i = 0 maps to picture 2.
    const int *bits = tarne ? pack : base;
    for (int i = 0; i < 3; i++)
        if (cl.items & bits[i]) {
            Sbar_DrawPic(0, 0, sbar_armor_pics[2 - i]);
            break;
        }
}

// In a team game of the first mission pack the face shows the player's
// team colours and frags. Returns 0 when that face does not apply.
static int DrawTeamFace() {
    // On 0 DrawFace goes on to the ordinary face; on 1 it draws nothing more.
    if (!tarne || cl.max_clients == 1 || teamplay.value <= 3 || teamplay.value >= 7) return 0;
    const scoreboard_entry_t *s = LocalPlayerEntry();
    if (!s) return 0;

    int xofs = Sbar_XOffset();
    int shirt = ShirtColour(s->colors);
    Sbar_DrawPic(112, 0, sbar_tarne_team_pic);
    Draw_Fill(xofs + 113, vid.height - 21, 22, 9, shirt);
    Draw_Fill(xofs + 113, vid.height - 12, 22, 9, PantsColour(s->colors));

    char text[16];
    FormatThree(text, s->frags);
    for (int k = 0; k < 3; k++) {
        int x = 109 + 7 * k;
        // Shirt colour 0 comes out of ShirtColour as 8, and there the small-digit glyphs replace
        // the plain characters. Blanks must then be skipped, since 18 + 32 - 48 would pick glyph
        // 2.
        if (shirt != 8)
            Sbar_DrawCharacter(x, 3, byte(text[k]));
        else if (text[k] != ' ')
            Sbar_DrawCharacter(x, 3, SMALL_DIGIT_BASE + text[k] - '0');
    }
    return 1;
}

static void DrawFace() {
    if (DrawTeamFace()) return;
    const pic_t *pic;
    // The pair of powers is tested first, then quad, then the single powers. Quad therefore hides
    // either power alone but not both together.
    int powers = cl.items & (ITEM_INVIS | ITEM_INVULN);
    if (powers == (ITEM_INVIS | ITEM_INVULN)) {
        pic = sbar_face_invis_invuln;
    } else if (cl.items & ITEM_QUAD) {
        pic = sbar_face_quad;
    } else if (cl.items & ITEM_INVIS) {
        pic = sbar_face_invis;
    } else if (cl.items & ITEM_INVULN) {
        pic = sbar_face_invuln;
    } else {
        int health = cl.stats[STAT_HEALTH];
        // Health 57 gives 57 / 20 = 2. From 100 up the index is held at 4, the last face, and
        // negative health is raised to 0.
        int f = health >= 100 ? 4 : health / 20;
        if (f < 0) f = 0;
        int pain = cl.client_time <= double(cl.pain_face_until);
        pic = sbar_face_pics[f][pain];
    }
    Sbar_DrawPic(112, 0, pic);
}

static const pic_t *AmmoPic() {
    if (!tarne) {
        const int bits[4] = {ITEM_SHELLS, ITEM_NAILS, ITEM_ROCKET, ITEM_CELLS};
        for (int i = 0; i < 4; i++)
            if (cl.items & bits[i]) return sbar_ammo_pics[i];
        return nullptr;
    }
    // Bits 7 to 10 mark the four base kinds of ammo here and 26 to 28 three more; the first bit
    // found decides.
    for (int i = 0; i < 4; i++)
        if (cl.items & Bit(7 + i)) return sbar_ammo_pics[i];
    for (int i = 0; i < 3; i++)
        if (cl.items & Bit(26 + i)) return sbar_tarne_ammo_pics[i];
    return nullptr;
}

static void DrawStatusLine() {
    // The background goes first, because the icons, face and numbers are drawn on top of it.
    Sbar_DrawPic(0, 0, sbar_status_pic);
    if (glimvane) {
        if (cl.items & Bit(17)) Sbar_DrawPic(209, 3, sbar_item_pics[0]);
        if (cl.items & Bit(18)) Sbar_DrawPic(209, 12, sbar_item_pics[1]);
    }
    DrawArmour();
    DrawFace();
    int health = cl.stats[STAT_HEALTH];
    Sbar_DrawNumber(136, health, health <= 25);
    // A null picture means that no ammo kind is marked, and the place then stays empty.
    if (const pic_t *ammo = AmmoPic()) Sbar_DrawPic(224, 0, ammo);
    int current = cl.stats[STAT_CURRENT_AMMO];
    Sbar_DrawNumber(248, current, current <= 10);
}

// ----------------------------------------------------------- side list

// On a wide deathmatch screen, the frags around the local player's place.
static void DrawSideList() {
    if (vid.width < 512 || cl.game_type != GAMETYPE_DEATHMATCH || sbar_lines <= 0) return;
    Sbar_SortScoreboard();
    int lines = sbar_lines / 8;
    if (lines < 3) return;

    int start = 0;
    for (int i = 0; i < sbar_frag_count; i++)
        if (sbar_frag_order[i] == cl.view_entity - 1) {
            // Starts half the list height above the player: with 48 lines, rank index 7 gives 7 -
            // 3 = 4. When the view follows no listed player, start stays 0.
            start = i - sbar_lines / 16;
            break;
        }
    // The order of the two limits matters. With 3 players and 6 lines the first gives -3 and the
    // second lifts it to 0; the other way round start would stay negative and index before the
    // array.
    if (start > sbar_frag_count - lines) start = sbar_frag_count - lines;
    if (start < 0) start = 0;

    int y = vid.height - sbar_lines;
    for (int i = start; i < sbar_frag_count && y < vid.height - 8; i++) {
        int slot = sbar_frag_order[i];
        const scoreboard_entry_t *s = &cl.scoreboard[slot];
        if (!s->name[0]) continue;
        Draw_Fill(324, y + 1, 40, 3, ShirtColour(s->colors));
        Draw_Fill(324, y + 4, 40, 4, PantsColour(s->colors));
        char text[16];
        FormatThree(text, s->frags);
        for (int k = 0; k < 3; k++) Draw_Character(332 + 8 * k, y, byte(text[k]));
        if (slot == cl.view_entity - 1) {
            Draw_Character(324, y, CHAR_BRACKET_LEFT);
            Draw_Character(356, y, CHAR_BRACKET_RIGHT);
        }
        char name[32];
        EntryName(name, s);
        Draw_String(372, y, name);
        y += 8;
    }
}

// ---------------------------------------------------------------- frame

void Sbar_Draw() {
    if (scr_con_current == float(vid.height)) return;  // the console covers the screen

    // The bar is 320 pixels wide, so a wider screen needs the strip beside it filled.
    if (sbar_lines > 0 && vid.width > 320) Draw_TileClear(0, vid.height - sbar_lines, vid.width, sbar_lines);
    if (sbar_lines > 24) DrawInventory();

    // Held scores or a dead player bring up the score line even when sbar_lines is 0, while the
    // status line needs room of its own.
    if (sbar_show_scores || cl.stats[STAT_HEALTH] <= 0)
        DrawScoreLine();
    else if (sbar_lines > 0)
        DrawStatusLine();

    DrawSideList();
}

// --------------------------------------------------- intermission, finale

void Sbar_DrawIntermission() {
    if (cl.game_type == GAMETYPE_DEATHMATCH) {
        Sbar_RankingOverlay();
        return;
    }
    Draw_Pic(64, 24, Draw_CachePic("gfx/complete.lmp"));
    Draw_TransPic(0, 56, Draw_CachePic("gfx/inter.lmp"));

    // The clock comes from the server; a negative one still picks real digits.
    int minutes = cl.completed_time / 60;
    // A time of 125 gives 2 minutes and 5 seconds. For -75 the division cuts toward zero to -1 and
    // leaves -15, whose sign is dropped below so that both digit indexes stay within 0 to 9.
    int seconds = cl.completed_time - 60 * minutes;
    if (seconds < 0) seconds = -seconds;
    Sbar_DrawIntermissionNumber(160, 64, minutes);
    Draw_TransPic(234, 64, sbar_colon_pic);
    Draw_TransPic(246, 64, sbar_digits[0][seconds / 10]);
    Draw_TransPic(266, 64, sbar_digits[0][seconds % 10]);

    Sbar_DrawIntermissionNumber(160, 104, cl.stats[STAT_FOUND_SECRETS]);
    Draw_TransPic(232, 104, sbar_slash_pic);
    Sbar_DrawIntermissionNumber(240, 104, cl.stats[STAT_TOTAL_SECRETS]);
    Sbar_DrawIntermissionNumber(160, 144, cl.stats[STAT_KILLED_MONSTERS]);
    Draw_TransPic(232, 144, sbar_slash_pic);
    Sbar_DrawIntermissionNumber(240, 144, cl.stats[STAT_TOTAL_MONSTERS]);
}

void Sbar_DrawFinale() {
    pic_t *pic = Draw_CachePic("gfx/finale.lmp");
    Draw_TransPic((vid.width - pic->width) / 2, 16, pic);
}
