// The status bar, rankings, intermission and finale drawn into a real window
// and read back: every picture has a colour of its own (support/screen_env.h),
// so each check names the picture, fill colour or character at a place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "platform/video.h"
#include "support/screen_env.h"
#include "ui/sbar.h"
#include "ui/screen.h"

namespace {

struct Player {
    const char *name;
    int frags;
    int colors;
};

class StatusBar : public ScreenDrawTest {
protected:
    std::vector<scoreboard_entry_t> board;

    void Start(const std::vector<std::string> &args = {}) {
        StartScreen(args);
        if (IsSkipped() || HasFatalFailure()) return;
        cl.max_clients = 1;
        cl.view_entity = 1;
        cl.stats[STAT_HEALTH] = 100;
        cl.client_time = 100;
        sbar_lines = 48;
        scr_con_current = 0;
    }
    void Players(const std::vector<Player> &players) {
        board.assign(players.size(), scoreboard_entry_t{});
        for (size_t i = 0; i < players.size(); i++) {
            snprintf(board[i].name, sizeof board[i].name, "%s", players[i].name);
            board[i].frags = players[i].frags;
            board[i].colors = players[i].colors;
        }
        cl.scoreboard = board.data();
        cl.max_clients = int(board.size());
    }
    void Draw() {
        Begin2D();
        Sbar_Draw();
    }
    // The bar's own coordinates: the status line's top at y 0, centred on 320 pixels.
    std::string BarPicture(int x, int y) { return PictureAt(((vid.width - 320) >> 1) + x, vid.height - 24 + y); }
    // The picture in a number cell (0 to 2) of a big number at bar x.
    std::string Digit(int x, int cell) { return BarPicture(x + 24 * cell + 12, 12); }
    std::string Face() { return BarPicture(124, 12); }
    void DrawIntermission(int seconds, int found, int secrets, int killed, int monsters) {
        cl.completed_time = seconds;
        cl.stats[STAT_FOUND_SECRETS] = found;
        cl.stats[STAT_TOTAL_SECRETS] = secrets;
        cl.stats[STAT_KILLED_MONSTERS] = killed;
        cl.stats[STAT_TOTAL_MONSTERS] = monsters;
        Begin2D();
        Sbar_DrawIntermission();
    }
};

#define START(...)                                 \
    do {                                           \
        Start(__VA_ARGS__);                        \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)

// -------------------------------------------------------------- status line

TEST_F(StatusBar, FaceFollowsHealthPowersAndPain) {
    START();
    struct Case {
        int health, items;
        float pain_until;
        const char *face;
    };
    for (Case c : {Case{100, 0, 0, "face1"}, Case{250, 0, 0, "face1"}, Case{99, 0, 0, "face1"},
                   Case{79, 0, 0, "face2"}, Case{40, 0, 0, "face3"}, Case{20, 0, 0, "face4"},
                   Case{19, 0, 0, "face5"}, Case{1, 0, 0, "face5"}, Case{50, 0, 100.0f, "face_p3"},
                   Case{50, 0, 99.9f, "face3"}, Case{100, ITEM_INVIS | ITEM_INVULN | ITEM_QUAD, 0, "face_inv2"},
                   Case{100, ITEM_QUAD | ITEM_INVIS, 0, "face_quad"}, Case{100, ITEM_INVIS, 0, "face_invis"},
                   Case{100, ITEM_INVULN, 100.5f, "face_invul2"}}) {
        cl.stats[STAT_HEALTH] = c.health;
        cl.items = c.items;
        cl.pain_face_until = c.pain_until;
        Draw();
        EXPECT_EQ(Face(), c.face) << c.health << " " << c.items << " " << c.pain_until;
    }
}

TEST_F(StatusBar, BigNumbersShowTheirLastThreeDigitsRightAligned) {
    START();
    struct Case {
        int armour;
        std::vector<std::string> cells;
    };
    for (const Case &c : {Case{1234, {"num_2", "num_3", "num_4"}}, Case{26, {"sbar", "num_2", "num_6"}},
                          Case{25, {"sbar", "anum_2", "anum_5"}}, Case{-5, {"sbar", "anum_minus", "anum_5"}},
                          Case{-123, {"anum_1", "anum_2", "anum_3"}}, Case{0, {"sbar", "sbar", "anum_0"}}}) {
        cl.stats[STAT_ARMOR] = c.armour;
        Draw();
        for (int cell = 0; cell < 3; cell++) EXPECT_EQ(Digit(24, cell), c.cells[size_t(cell)]) << c.armour << " cell " << cell;
    }

    // Health: alternate at 25 and below; ammunition at 10 and below.
    cl.stats[STAT_ARMOR] = 0;
    cl.stats[STAT_HEALTH] = 25;
    cl.stats[STAT_CURRENT_AMMO] = 11;
    Draw();
    EXPECT_EQ(Digit(136, 2), "anum_5");
    EXPECT_EQ(Digit(248, 1), "num_1");
    cl.stats[STAT_HEALTH] = 26;
    cl.stats[STAT_CURRENT_AMMO] = 10;
    Draw();
    EXPECT_EQ(Digit(136, 2), "num_6");
    EXPECT_EQ(Digit(248, 1), "anum_1");
}

TEST_F(StatusBar, InvulnerabilityShows666AndTheDisc) {
    START();
    cl.items = ITEM_INVULN | ITEM_ARMOR3;
    cl.stats[STAT_ARMOR] = 200;
    Draw();
    for (int cell = 0; cell < 3; cell++) EXPECT_EQ(Digit(24, cell), "anum_6");
    EXPECT_EQ(BarPicture(12, 12), "disc");
}

TEST_F(StatusBar, ArmourAndAmmunitionPicturesTakeTheFirstMatch) {
    START();
    struct Case {
        int items;
        const char *armour, *ammo;
    };
    for (Case c : {Case{ITEM_ARMOR1 | ITEM_ARMOR3 | ITEM_SHELLS | ITEM_CELLS, "sb_armor3", "sb_shells"},
                   Case{ITEM_ARMOR1 | ITEM_ARMOR2 | ITEM_NAILS | ITEM_ROCKET, "sb_armor2", "sb_nails"},
                   Case{ITEM_ARMOR1 | ITEM_CELLS, "sb_armor1", "sb_cells"},
                   Case{ITEM_ROCKET, "sbar", "sb_rocket"}, Case{0, "sbar", "sbar"}}) {
        cl.items = c.items;
        Draw();
        EXPECT_EQ(BarPicture(12, 12), c.armour) << c.items;
        EXPECT_EQ(BarPicture(236, 12), c.ammo) << c.items;
    }
}

// ------------------------------------------------------------ inventory

TEST_F(StatusBar, WeaponsFlashForASecondAfterPickupThenShowSelection) {
    START();
    cl.client_time = 10;
    cl.items = ITEM_SHOTGUN | ITEM_SHOTGUN << 1 | ITEM_SHOTGUN << 2 | ITEM_SHOTGUN << 3 | ITEM_LIGHTNG;
    cl.item_pickup_times[0] = 9.65f;  // 0.35 s ago: flash step 3, row 5
    cl.item_pickup_times[1] = 9.0f;   // a second ago: no longer flashing
    cl.item_pickup_times[2] = 2.0f;
    cl.item_pickup_times[3] = 10.5f;  // ahead of the clock: shown as held
    cl.item_pickup_times[6] = 9.95f;  // just now: row 2
    cl.stats[STAT_ACTIVE_WEAPON] = ITEM_SHOTGUN << 2;
    Draw();
    auto weapon = [&](int i) { return BarPicture(24 * i + 12, -8); };
    EXPECT_EQ(weapon(0), "inva4_shotgun");
    EXPECT_EQ(weapon(1), "inv_sshotgun");
    EXPECT_EQ(weapon(2), "inv2_nailgun");
    EXPECT_EQ(weapon(3), "inv_snailgun");
    EXPECT_EQ(weapon(4), "ibar");
    EXPECT_EQ(weapon(6), "inva1_lightng");
}

TEST_F(StatusBar, AmmunitionCountsItemsAndSigils) {
    START();
    cl.stats[STAT_SHELLS] = 123;
    cl.stats[STAT_NAILS] = 5;
    cl.stats[STAT_CELLS] = 1000;  // only the first three characters of "%3i"
    cl.items = 1 << 17 | 1 << 20 | 1 << 22 | 1 << 28 | 1 << 31;
    Draw();
    // Small digits are the glyphs from 18 up, in the inventory line's top row.
    auto count = [&](int i, int k) { return CharAt((6 * i + 1) * 8 - 2 + 8 * k + 4, vid.height - 48); };
    EXPECT_EQ(count(0, 0), 18 + 1);
    EXPECT_EQ(count(0, 2), 18 + 3);
    EXPECT_EQ(count(1, 0), -1);
    EXPECT_EQ(count(1, 1), -1);
    EXPECT_EQ(count(1, 2), 18 + 5);
    EXPECT_EQ(count(3, 2), 18 + 0);
    auto item = [&](int i) { return BarPicture(192 + 16 * i + 8, -8); };
    EXPECT_EQ(item(0), "sb_key1");
    EXPECT_EQ(item(1), "ibar");
    EXPECT_EQ(item(3), "sb_invuln");
    EXPECT_EQ(item(5), "sb_quad");
    EXPECT_EQ(BarPicture(292, -8), "sb_sigil1");
    EXPECT_EQ(BarPicture(300, -8), "ibar");
    EXPECT_EQ(BarPicture(316, -8), "sb_sigil4");
}

TEST_F(StatusBar, LinesFollowSbarLinesAndTheScoreLineReplacesThem) {
    START();
    struct Case {
        int lines, show_scores, health;
        const char *inventory, *status;
    };
    for (Case c : {Case{48, 0, 100, "ibar", "sbar"}, Case{24, 0, 100, "", "sbar"}, Case{0, 0, 100, "", ""},
                   Case{0, 1, 100, "", "scorebar"}, Case{0, 0, 0, "", "scorebar"},
                   Case{48, 0, -5, "ibar", "scorebar"}}) {
        sbar_lines = c.lines;
        sbar_show_scores = c.show_scores;
        cl.stats[STAT_HEALTH] = c.health;
        Draw();
        EXPECT_EQ(BarPicture(100, -21), c.inventory) << c.lines << " " << c.show_scores << " " << c.health;
        EXPECT_EQ(BarPicture(100, 2), c.status) << c.lines << " " << c.show_scores << " " << c.health;
    }

    // The console over the whole screen hides the bar.
    sbar_lines = 48;
    scr_con_current = float(vid.height);
    Draw();
    EXPECT_EQ(BarPicture(100, -21), "");
    EXPECT_EQ(BarPicture(100, 2), "");
}

TEST_F(StatusBar, ScoreLineCountsTimeAndTitle) {
    START();
    sbar_show_scores = 1;
    cl.stats[STAT_KILLED_MONSTERS] = 7;
    cl.stats[STAT_TOTAL_MONSTERS] = 123;
    cl.stats[STAT_FOUND_SECRETS] = 1;
    cl.stats[STAT_TOTAL_SECRETS] = 2;
    cl.client_time = 125.9;
    snprintf(cl.level_title, sizeof cl.level_title, "%s", "Box");
    Draw();
    int top = vid.height - 24;
    EXPECT_EQ(TextAt(8, top + 4, 17), "Monsters:__7_/123");
    EXPECT_EQ(TextAt(8, top + 12, 17), "Secrets_:__1_/__2");
    EXPECT_EQ(TextAt(184, top + 4, 12), "Time_:__2:05");
    EXPECT_EQ(TextAt(232 - 4 * 3, top + 12, 3), "Box");
}

TEST_F(StatusBar, FourBestFragsInTheInventoryOfAMultiplayerGame) {
    START();
    Players({{"a", 3, 0x12}, {"b", 7, 0x34}, {"", 50, 0}, {"d", 7, 0x56}, {"e", -2, 0x78}, {"f", 1, 0x9A}});
    cl.view_entity = 4;  // "d"
    Draw();
    // Equal frags keep slot order: b, d, a, f; e is fifth and not shown.
    struct Entry {
        int x, shirt, pants;
        const char *frags;
    };
    for (Entry e : {Entry{184, 0x38, 0x48, "__7"}, Entry{216, 0x58, 0x68, "__7"}, Entry{248, 0x18, 0x28, "__3"},
                    Entry{280, 0x98, 0xA8, "__1"}}) {
        EXPECT_EQ(IndexAt(e.x + 12, vid.height - 46), e.shirt) << e.x;
        EXPECT_EQ(IndexAt(e.x + 12, vid.height - 41), e.pants) << e.x;
        EXPECT_EQ(TextAt(e.x + 12, vid.height - 48, 3), e.frags) << e.x;
    }
    EXPECT_EQ(CharAt(216 + 6, vid.height - 48), 16);
    // Only its right half is clear of the last frag digit it overlaps.
    EXPECT_EQ(CharAt(216 + 32, vid.height - 48) >> 4, 17 >> 4);
    EXPECT_EQ(CharAt(184 + 6, vid.height - 48), -1);

    // A single-player game shows none.
    cl.max_clients = 1;
    Draw();
    EXPECT_EQ(BarPicture(196, -23), "ibar");
}

// ------------------------------------------------------------- mission packs

TEST_F(StatusBar, GlimvaneExtraWeaponsKeysAndItems) {
    START({"-glimvane"});
    cl.client_time = 10;
    cl.items = 1 << 23 | 1 << 7 | 1 << 16 | 1 << 17 | 1 << 18 | 1 << 24 | 1 << 25;
    cl.stats[STAT_ACTIVE_WEAPON] = 1 << 7;
    Draw();
    EXPECT_EQ(BarPicture(188, -8), "inv_laser");
    EXPECT_EQ(BarPicture(212, -8), "inv2_mjolnir");
    EXPECT_EQ(BarPicture(108, -8), "inv_prox");  // no grenade launcher: the proximity gun alone
    EXPECT_EQ(BarPicture(196, -4), "inv_laser");  // the keys are not in the inventory line
    EXPECT_EQ(BarPicture(296, -8), "sb_wsuit");
    EXPECT_EQ(BarPicture(312, -8), "sb_eshld");
    EXPECT_EQ(BarPicture(216, 5), "sb_key1");
    EXPECT_EQ(BarPicture(216, 22), "sb_key2");

    struct Case {
        float launcher_pickup;
        int active;
        const char *shown;
    };
    // The grenade launcher (bit 4) and the proximity gun (bit 16) share one place.
    for (Case c : {Case{2, 0, "inv_prox_gren"}, Case{9.75f, 0, "inva3_gren_prox"}, Case{2, 1 << 4, "inv2_gren_prox"},
                   Case{2, 1 << 16, "inv2_prox_gren"}}) {
        cl.items = 1 << 4 | 1 << 16;
        cl.item_pickup_times[4] = c.launcher_pickup;
        cl.item_pickup_times[16] = 2;
        cl.stats[STAT_ACTIVE_WEAPON] = c.active;
        Draw();
        EXPECT_EQ(BarPicture(108, -8), c.shown) << c.launcher_pickup << " " << c.active;
    }
}

TEST_F(StatusBar, TarneBarsWeaponsItemsArmourAndAmmunition) {
    START({"-tarne"});
    cl.stats[STAT_ACTIVE_WEAPON] = 4096 << 2;
    cl.items = 1 << 28 | 1 << 29 | 1 << 30 | 1 << 23 | 1 << 24 | ITEM_ARMOR3 | 1 << 27 | ITEM_SHELLS;
    Draw();
    EXPECT_EQ(BarPicture(100, -21), "vos_invbar1");
    EXPECT_EQ(BarPicture(108, -8), "vos_gren");
    EXPECT_EQ(BarPicture(84, -8), "vos_invbar1");
    EXPECT_EQ(BarPicture(292, -8), "vos_shield1");  // instead of the first sigil
    EXPECT_EQ(BarPicture(312, -8), "vos_agrav1");
    EXPECT_EQ(BarPicture(12, 12), "sb_armor2");  // bit 24; the base game's armour bits mean nothing here
    EXPECT_EQ(BarPicture(236, 12), "sb_nails");   // bit 8 is the pack's second ammunition

    cl.stats[STAT_ACTIVE_WEAPON] = 64;
    cl.items = 1 << 27;
    Draw();
    EXPECT_EQ(BarPicture(100, -21), "vos_invbar2");
    EXPECT_EQ(BarPicture(236, 12), "vos_ammomulti");
    EXPECT_EQ(BarPicture(12, 12), "sbar");
}

TEST_F(StatusBar, TarneTeamFaceShowsTheLocalPlayersColoursAndFrags) {
    START({"-tarne"});
    Players({{"me", 12, 0x03}, {"you", 4, 0x25}});
    teamplay.value = 4;
    Draw();
    int top = vid.height - 24;
    EXPECT_EQ(IndexAt(114, top + 4), 8);  // shirt 0
    EXPECT_EQ(IndexAt(114, top + 19), 0x38);
    // With the shirt colour 8 the frags are small digits, blanks skipped.
    EXPECT_EQ(CharAt(113, top + 3), -1);
    EXPECT_EQ(CharAt(120, top + 3), 18 + 1);
    EXPECT_EQ(CharAt(127, top + 3), 18 + 2);

    cl.view_entity = 2;
    Draw();
    EXPECT_EQ(IndexAt(114, top + 4), 0x28);
    EXPECT_EQ(CharAt(127, top + 3), '4');

    // Not a team game, or a view that follows no player: the ordinary face.
    for (auto [teams, view] : {std::pair{7.0f, 2}, std::pair{3.0f, 2}, std::pair{4.0f, 0}, std::pair{4.0f, 3}}) {
        teamplay.value = teams;
        cl.view_entity = view;
        Draw();
        EXPECT_EQ(Face(), "face1") << teams << " " << view;
    }
}

// --------------------------------------------------------- deathmatch lists

template <int W, int H>
class StatusBarOn : public StatusBar {
protected:
    StatusBarOn() {
        window_width = W;
        window_height = H;
    }
};
using WideStatusBar = StatusBarOn<640, 480>;
using MidStatusBar = StatusBarOn<480, 272>;

TEST_F(WideStatusBar, DeathmatchSideListAroundTheLocalPlayer) {
    START();
    cl.game_type = GAMETYPE_DEATHMATCH;
    Players({{"a", 1, 0x10}, {"b", 9, 0x20}, {"c", 5, 0x30}, {"d", 5, 0x40}, {"e", 0, 0x50}, {"f", 2, 0x60},
             {"g", 3, 0x70}, {"h", 4, 0x80}});
    cl.view_entity = 6;  // "f", sixth in the order b c d h g f a e
    Draw();
    // Six lines' worth of bar: the list starts three places above the local
    // player, as late as still fills it, and stops 8 pixels above the bottom.
    int y = vid.height - 48;
    for (int shirt : {0x40, 0x80, 0x70, 0x60, 0x10}) {
        EXPECT_EQ(IndexAt(330, y + 2), shirt + 8) << y;
        y += 8;
    }
    EXPECT_EQ(PictureAt(330, y + 2), "backtile") << "the sixth line is never drawn";
    EXPECT_EQ(CharAt(324, vid.height - 24), 16);
    EXPECT_EQ(CharAt(356, vid.height - 24), 17);
    EXPECT_EQ(TextAt(372, vid.height - 24, 1), "f");
    EXPECT_EQ(TextAt(332, vid.height - 24, 3), "__2");
    // In a deathmatch the bar is not centred; the rest of its width is tiled.
    EXPECT_EQ(PictureAt(100, vid.height - 2), "sbar");
    EXPECT_EQ(PictureAt(600, vid.height - 40), "backtile");
}

TEST_F(MidStatusBar, NoSideListBelow512Pixels) {
    START();
    cl.game_type = GAMETYPE_DEATHMATCH;
    Players({{"a", 1, 0x10}, {"b", 9, 0x20}});
    Draw();
    EXPECT_EQ(PictureAt(330, vid.height - 46), "backtile");
    EXPECT_EQ(PictureAt(100, vid.height - 2), "sbar");
}

TEST_F(StatusBar, RankingOverlayInADeathmatchScoreLine) {
    START();
    cl.game_type = GAMETYPE_DEATHMATCH;
    Players({{"low", -1, 0x11}, {"high", 20, 0x22}});
    cl.view_entity = 1;
    sbar_show_scores = 1;
    Draw();
    EXPECT_EQ(PictureAt(160, 20), "gfx/ranking.lmp");
    EXPECT_EQ(IndexAt(90, 41), 0x28);
    EXPECT_EQ(IndexAt(90, 45), 0x28);
    EXPECT_EQ(TextAt(88, 40, 3), "_20");
    EXPECT_EQ(TextAt(144, 40, 4), "high");
    EXPECT_EQ(IndexAt(90, 51), 0x18);
    EXPECT_EQ(TextAt(88, 50, 3), "_-1");
    EXPECT_EQ(CharAt(72, 50), 12);  // the local player
    EXPECT_EQ(CharAt(72, 40), -1);
}

// ----------------------------------------------------- intermission, finale

TEST_F(StatusBar, IntermissionShowsTimeSecretsAndMonsters) {
    START();
    DrawIntermission(125, 3, 7, 12, 345);
    EXPECT_EQ(PictureAt(100, 36), "gfx/complete.lmp");
    EXPECT_EQ(PictureAt(20, 100), "gfx/inter.lmp");
    EXPECT_EQ(PictureAt(220, 76), "num_2");
    EXPECT_EQ(PictureAt(196, 76), "");
    EXPECT_EQ(PictureAt(240, 76), "num_colon");
    EXPECT_EQ(PictureAt(260, 76), "num_0");
    EXPECT_EQ(PictureAt(278, 76), "num_5");
    EXPECT_EQ(PictureAt(220, 116), "num_3");
    EXPECT_EQ(PictureAt(240, 116), "num_slash");
    EXPECT_EQ(PictureAt(300, 116), "num_7");
    for (auto [x, digit] : {std::pair{196, "num_1"}, {220, "num_2"}, {252, "num_3"}, {276, "num_4"}, {300, "num_5"}})
        EXPECT_EQ(PictureAt(x, 156), digit) << x;

    // A clock gone negative still draws real digits.
    cl.completed_time = -125;
    Begin2D();
    Sbar_DrawIntermission();
    EXPECT_EQ(PictureAt(196, 76), "num_minus");
    EXPECT_EQ(PictureAt(278, 76), "num_5");

    // A deathmatch shows the rankings instead.
    cl.game_type = GAMETYPE_DEATHMATCH;
    Players({{"a", 1, 0}});
    Begin2D();
    Sbar_DrawIntermission();
    EXPECT_EQ(PictureAt(160, 20), "gfx/ranking.lmp");
    EXPECT_EQ(PictureAt(200, 36), "");
    EXPECT_EQ(PictureAt(20, 100), "");
}

TEST_F(StatusBar, FinalePictureIsCentred) {
    START();
    Begin2D();
    Sbar_DrawFinale();
    EXPECT_EQ(PictureAt(16, 16), "gfx/finale.lmp");
    EXPECT_EQ(PictureAt(303, 39), "gfx/finale.lmp");
    EXPECT_EQ(PictureAt(15, 16), "");
    EXPECT_EQ(PictureAt(16, 15), "");
}

// A screen smaller than the 320 x 200 layout: the bar and the intermission
// are cut at its edges and everything else keeps its place.
using NarrowStatusBar = OnSmallScreen<StatusBar>;

TEST_F(NarrowStatusBar, BarAndIntermissionAreCutAtTheEdges) {
    START();
    cl.stats[STAT_ARMOR] = 123;
    cl.stats[STAT_CURRENT_AMMO] = 456;
    Draw();
    // The bar sits 40 pixels left of the screen: the armour cells at -16, 8 and 32.
    EXPECT_EQ(PictureAt(0, 148), "num_1");
    EXPECT_EQ(PictureAt(8, 148), "num_2");
    EXPECT_EQ(PictureAt(32, 148), "num_3");
    EXPECT_EQ(Face(), "face1");
    // The ammunition cells at 208, 232 (cut) and 256 (off the screen).
    EXPECT_EQ(PictureAt(208, 148), "num_4");
    EXPECT_EQ(PictureAt(239, 148), "num_5");

    // The level-completed picture and the monsters' row reach below the bottom.
    DrawIntermission(0, 0, 0, 7, 9);
    EXPECT_EQ(PictureAt(20, 159), "gfx/inter.lmp");
    EXPECT_EQ(PictureAt(210, 159), "num_7");
    EXPECT_EQ(PictureAt(234, 150), "num_slash");
}

}  // namespace
