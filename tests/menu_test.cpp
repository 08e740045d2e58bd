// The menu pages driven through the real key router: the commands they
// queue on the real command buffer, the variables they change, and the page
// and key_dest they leave behind; the save-slot scan over generated headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/keys.h"
#include "net/net.h"
#include "platform/video.h"
#include "server/server.h"
#include "lib/bytes.h"
#include "lib/pictures.h"
#include "lib/wad.h"
#include "support/core_start.h"
#include "support/key_core.h"
#include "ui/menu.h"
#include "ui/screen.h"

using Lines = std::vector<std::string>;

namespace {

// Variables the pages read and write; their owners are not started here.
cvar_t test_viewsize{"viewsize", "100"};
cvar_t test_gamma{"gamma", "1"};
cvar_t test_sensitivity{"mouse_linear_sensitivity", "3"};
cvar_t test_bgmvolume{"s_bgmvolume", "1"};
cvar_t test_volume{"s_volume", "0.7"};
cvar_t test_run{"cl_run", "0"};
cvar_t test_pitch{"mouse_speed_pitch", "0.022"};
cvar_t test_lookspring{"input_lookspring", "0"};
cvar_t test_lookstrafe{"input_lookstrafe", "0"};
cvar_t test_freelook{"input_freelook", "1"};
cvar_t test_name{"_cl_name", "player"};
cvar_t test_color{"_cl_color", "0"};

class Menus : public testing::Test {
protected:
    // A game directory with nothing but the sample pictures the pages draw.
    CoreScratch scratch;
    void SetUp() override {
        for (const Picture &p : SampleLoosePictures()) {
            std::string path = scratch.game() + "/" + p.name;
            MakeDirs(path.substr(0, path.rfind('/')));
            WriteFileBytes(path, BuildPicture(p.width, p.height, p.pixels));
        }
        scratch.StartFileSystem();
        KeyCore_Init();
        M_Init();
        KeyCore_Record({"map", "maxplayers", "disconnect", "load", "save", "connect", "listen", "stopdemo",
                        "name", "color"});
        for (cvar_t *v : {&test_viewsize, &test_gamma, &test_sensitivity, &test_bgmvolume, &test_volume,
                          &test_run, &test_pitch, &test_lookspring, &test_lookstrafe, &test_freelook,
                          &test_name, &test_color, &hostname, &coop, &teamplay, &skill, &fraglimit,
                          &timelimit})
            Cvar_RegisterVariable(v);
        vid.width = 320;
        vid.height = 200;
        cls.conn_state = CONN_DISCONNECTED;
        cls.demo_loop_index = -1;
        key_dest = KD_GAME;
    }
    static void Tap(int key) {
        Key_ProcessEvent(key, 1);
        Key_ProcessEvent(key, 0);
    }
    static void Taps(int key, int times) {
        for (int i = 0; i < times; i++) Tap(key);
    }
    static void Type(const char *text) {
        for (const char *p = text; *p; p++) Tap((unsigned char)*p);
    }
    static void Open(const char *command) { KeyCore_Run(va("%s\n", command)); }
    // The page as the player sees it: the state and who has the keys.
    static void ExpectPage(int state) {
        EXPECT_EQ(menu_state, state);
        EXPECT_EQ(key_dest, KD_MENU);
    }
    static void ExpectClosed() {
        EXPECT_EQ(menu_state, MENU_NONE);
        EXPECT_EQ(key_dest, KD_GAME);
    }
    static std::string Printed(const char *commands) {
        testing::internal::CaptureStdout();
        KeyCore_Run(commands);
        return testing::internal::GetCapturedStdout();
    }
};

// ------------------------------------------------------------------ frame

TEST_F(Menus, ConsoleCommandsOpenTheirPages) {
    struct Case {
        const char *command;
        int state;
    };
    const Case cases[] = {
        {"menu_main", MENU_MAIN},       {"menu_singleplayer", MENU_SINGLEPLAYER},
        {"menu_load", MENU_LOAD},       {"menu_multiplayer", MENU_MULTIPLAYER},
        {"menu_setup", MENU_SETUP},     {"menu_options", MENU_OPTIONS},
        {"menu_keys", MENU_KEYS},       {"help", MENU_HELP},
        {"menu_quit", MENU_QUIT},
    };
    for (const Case &c : cases) {
        key_dest = KD_GAME;
        menu_state = MENU_NONE;
        menu_enter_sound = 0;
        Open(c.command);
        EXPECT_EQ(menu_state, c.state) << c.command;
        EXPECT_EQ(key_dest, KD_MENU) << c.command;
        EXPECT_EQ(menu_enter_sound, 1) << c.command;
    }
}

TEST_F(Menus, ToggleMenuFromAPageGoesToMainThenCloses) {
    Open("menu_options");
    Open("togglemenu");
    ExpectPage(MENU_MAIN);
    Open("togglemenu");
    ExpectClosed();
    Open("togglemenu");
    ExpectPage(MENU_MAIN);
}

TEST_F(Menus, ToggleMenuWithTheConsoleDownClosesTheConsole) {
    cls.conn_state = CONN_CONNECTED;
    key_dest = KD_CONSOLE;
    Open("togglemenu");
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_EQ(menu_state, MENU_NONE);
}

TEST_F(Menus, EscapeOpensAndClosesTheMainMenuAndKeepsTheDemoLoop) {
    for (const char *name : {"d0", "d1", "d2"}) K_strcpy(cls.demo_loop_names[name[1] - '0'], name);
    cls.demo_loop_index = 2;
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MAIN);
    EXPECT_EQ(cls.demo_loop_index, -1);  // the loop stops after the current demo
    Tap(KEY_DOWN);
    Tap(KEY_ENTER);
    ExpectPage(MENU_MULTIPLAYER);
    Tap(KEY_SELECT);
    ExpectPage(MENU_MAIN);
    EXPECT_EQ(cls.demo_loop_index, -1);  // moving between pages keeps the saved index
    Tap(KEY_SELECT);
    ExpectClosed();
    // Restored, and the loop went on with that entry at once.
    EXPECT_EQ(cls.demo_loop_index, 3);
}

TEST_F(Menus, PagesWithoutANumberIgnoreKeysAndDrawNothing) {
    key_dest = KD_MENU;
    for (int state : {7, 9, 17, 1000, -3}) {
        menu_state = state;
        Tap(KEY_ENTER);
        Tap(KEY_ESCAPE);
        M_Draw();
        EXPECT_EQ(menu_state, state);
        EXPECT_EQ(key_dest, KD_MENU);
    }
    EXPECT_TRUE(KeyCore_TakeLog().empty());
}

TEST_F(Menus, PlayerTranslationReplacesShirtAndPantsRanges) {
    byte table[256];
    M_BuildPlayerTranslation(32, 208, table);
    for (int i = 0; i < 256; i++) {
        int expected = i;
        if (i >= 16 && i < 32) expected = 32 + (i - 16);
        if (i >= 96 && i < 112) expected = 208 + 15 - (i - 96);
        EXPECT_EQ(table[i], expected) << i;
    }
}

// Every page drawn at two screen widths, with the tables at their limits:
// full-length names without an end, long bindings and an open quit box.
TEST_F(Menus, EveryPageDrawsAtBothWidths) {
    hostCacheCount = HOSTCACHESIZE;
    for (int i = 0; i < HOSTCACHESIZE; i++) {
        memset(&hostcache[i], 'a' + (HOSTCACHESIZE - i), sizeof hostcache[i]);
        hostcache[i].maxUsers = i & 1;
    }
    for (int k = 0; k < KEY_COUNT; k += 7) Key_AssignBinding(k, "+attack and more text than fits");
    memset(menu_return_reason, 'r', sizeof menu_return_reason - 1);
    const int pages[] = {MENU_MAIN, MENU_SINGLEPLAYER, MENU_LOAD, MENU_SAVE, MENU_MULTIPLAYER,
                         MENU_SETUP, MENU_OPTIONS, MENU_KEYS, MENU_HELP, MENU_LANCONFIG,
                         MENU_GAMEOPTIONS, MENU_SERVERLIST};
    for (int width : {320, 640}) {
        vid.width = width;
        for (int page : pages) {
            key_dest = KD_MENU;
            menu_state = page;
            scr_con_current = page & 1 ? 100.0f : 0.0f;
            M_Draw();
            EXPECT_EQ(menu_state, page);
        }
        key_dest = KD_MENU;
        menu_state = MENU_OPTIONS;
        Open("menu_quit");
        M_Draw();
        EXPECT_EQ(menu_state, MENU_QUIT);  // the page beneath was drawn and the quit page restored
        EXPECT_EQ(menu_skip_background, 0);
        Tap('n');
        ExpectPage(MENU_OPTIONS);
    }
}

// --------------------------------------------------- main and single player

TEST_F(Menus, MainMenuCursorWrapsBothWays) {
    Open("menu_main");
    Tap(KEY_UPARROW);  // from single player up to quit
    Tap(KEY_ENTER);
    ExpectPage(MENU_QUIT);
    Tap('n');
    ExpectPage(MENU_MAIN);
    Tap(KEY_DOWNARROW);  // quit down to single player
    Tap(KEY_START);
    ExpectPage(MENU_SINGLEPLAYER);
}

TEST_F(Menus, MainMenuItemsOpenTheirPages) {
    const int pages[] = {MENU_SINGLEPLAYER, MENU_MULTIPLAYER, MENU_OPTIONS, MENU_HELP, MENU_QUIT};
    for (int item = 0; item < 5; item++) {
        Open("menu_main");
        Taps(KEY_DOWN, item);
        Tap(item & 1 ? int('A') : int(KEY_KP_ENTER));
        ExpectPage(pages[item]);
        Open("menu_main");
        Taps(KEY_UP, item);  // back to the first item for the next round
    }
}

TEST_F(Menus, NewGameWithoutALocalServerStartsAtOnce) {
    Open("menu_singleplayer");
    Tap(KEY_JOY1);
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_EQ(menu_state, MENU_SINGLEPLAYER);  // left as it was, not drawn while the game has the keys
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"maxplayers 1", "map start"}));
}

TEST_F(Menus, SinglePlayerItemsAndBack) {
    Open("menu_singleplayer");
    Tap(KEY_DOWN);
    Tap(KEY_ENTER);
    ExpectPage(MENU_LOAD);
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_SINGLEPLAYER);
    Tap(KEY_DOWN);
    Tap(KEY_ENTER);  // save without a local game does nothing
    ExpectPage(MENU_SINGLEPLAYER);
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MAIN);
}

TEST_F(Menus, SavePageOpensOnlyInALocalSinglePlayerGameOutsideIntermissions) {
    struct Case {
        int active, intermission, maxclients, opens;
    };
    const Case cases[] = {
        {1, IM_NONE, 1, 1},   {0, IM_NONE, 1, 0},      {1, IM_NONE, 4, 0},
        {1, IM_SCORES, 1, 0}, {1, IM_FINALE, 1, 0},    {1, IM_CUTSCENE, 1, 0},
    };
    for (const Case &c : cases) {
        key_dest = KD_GAME;
        menu_state = MENU_NONE;
        sv.active = c.active;
        cl.intermission_mode = c.intermission;
        svs.maxclients = c.maxclients;
        Open("menu_save");
        EXPECT_EQ(menu_state, c.opens ? MENU_SAVE : MENU_NONE) << c.active << c.intermission << c.maxclients;
        EXPECT_EQ(key_dest, c.opens ? KD_MENU : KD_GAME);
    }
}

// ------------------------------------------------------------ load and save

class SaveSlots : public Menus {
protected:
    void WriteSlot(int slot, const std::string &text) {
        std::string path = std::string(com_writableGamedir) + "/s" + std::to_string(slot) + ".sav";
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

TEST_F(SaveSlots, ScanShowsCommentsWithBlanksAndCutsThemAt39) {
    WriteSlot(0, "5\nstart_kills:0/12\n(rest of the game)\n");
    std::string long_comment = "The_Entrance_Halls_" + std::string(40, 'x');
    WriteSlot(3, "5\n" + long_comment + "\n");
    WriteSlot(5, "");                     // opens, so it is loadable, with nothing to show
    WriteSlot(7, "5\n");                  // no comment line
    WriteSlot(11, "not a number\n");      // the version is neither checked nor shown
    Open("menu_load");
    ExpectPage(MENU_LOAD);

    EXPECT_STREQ(menu_slot_text[0], "start kills:0/12");
    std::string shown = long_comment.substr(0, 39);
    for (char &c : shown)
        if (c == '_') c = ' ';
    EXPECT_EQ(std::string(menu_slot_text[3]), shown);
    EXPECT_STREQ(menu_slot_text[5], "");
    EXPECT_STREQ(menu_slot_text[7], "");
    EXPECT_STREQ(menu_slot_text[11], "not");  // the first word after a failed number
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) {
        bool used = i == 0 || i == 3 || i == 5 || i == 7 || i == 11;
        EXPECT_EQ(menu_slot_loadable[i], used ? 1 : 0) << i;
        if (!used) {
            EXPECT_STREQ(menu_slot_text[i], "--- UNUSED SLOT ---") << i;
        }
    }
}

TEST_F(SaveSlots, SlotsAreScannedAgainOnEveryEntry) {
    Open("menu_load");
    EXPECT_EQ(menu_slot_loadable[2], 0);
    WriteSlot(2, "5\nlater\n");
    M_Draw();
    EXPECT_EQ(menu_slot_loadable[2], 0);  // not while the page is shown
    Tap(KEY_ESCAPE);
    Open("menu_load");
    EXPECT_EQ(menu_slot_loadable[2], 1);
    EXPECT_STREQ(menu_slot_text[2], "later");
}

TEST_F(SaveSlots, LoadingAnEmptySlotKeepsThePageAndAUsedOneQueuesTheLoad) {
    WriteSlot(11, "5\nlast_slot\n");
    Open("menu_load");
    Tap(KEY_ENTER);  // slot 0 is empty
    ExpectPage(MENU_LOAD);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    Tap(KEY_UP);  // slot 0 up wraps to slot 11
    Tap(KEY_ENTER);
    ExpectClosed();
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"load s11"}));
}

TEST_F(SaveSlots, SavePageQueuesTheSaveWhateverTheSlotHolds) {
    sv.active = 1;
    svs.maxclients = 1;
    Open("menu_save");
    Taps(KEY_RIGHTARROW, 13);  // right and down step forward, wrapping after 11
    Tap(KEY_LEFT);
    Tap(KEY_DOWNARROW);
    Tap('A');
    ExpectClosed();
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"save s1"}));
    Open("menu_save");
    Tap(KEY_SELECT);
    ExpectPage(MENU_SINGLEPLAYER);
}

TEST_F(SaveSlots, ADirectoryTooLongForTheSlotNameShowsEveryoneUnused) {
    WriteSlot(0, "5\nsaved\n");
    K_strncpy(com_writableGamedir, std::string(505, 'd').c_str(), sizeof com_writableGamedir);
    Open("menu_load");
    for (int i = 0; i < MENU_SAVE_SLOTS; i++) {
        EXPECT_EQ(menu_slot_loadable[i], 0) << i;
        EXPECT_STREQ(menu_slot_text[i], "--- UNUSED SLOT ---") << i;
    }
}

// -------------------------------------------------------------- multiplayer

TEST_F(Menus, SetupAcceptedWithoutChangesQueuesNothing) {
    Open("menu_setup");
    Tap(KEY_ENTER);  // the cursor starts on accept
    ExpectPage(MENU_MULTIPLAYER);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    EXPECT_STREQ(hostname.string, "UNNAMED");
}

TEST_F(Menus, SetupEditsNamesAndColours) {
    Cvar_Set("_cl_color", "13");  // shirt 0, pants 13
    Open("menu_setup");
    Tap(KEY_DOWN);  // wraps to the host name
    Taps(KEY_BACKSPACE, 3);
    Type("er box");
    Tap(KEY_DOWN);
    Taps('Y', 20);  // more erases than characters
    Type("a\"b;quit");
    Tap(KEY_DOWN);
    Tap(KEY_LEFT);  // shirt 0 - 1 is 13
    Tap(KEY_DOWN);
    Tap(KEY_RIGHT);  // pants 13 + 1 is 0
    Tap(KEY_ENTER);  // and one more
    Tap(KEY_DOWN);
    Tap(KEY_ENTER);
    ExpectPage(MENU_MULTIPLAYER);
    // The quote would have ended the argument and run the rest as a command.
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"name ab;quit", "color 13 1"}));
    EXPECT_STREQ(hostname.string, "UNNAer box");
}

TEST_F(Menus, SetupFieldsHoldFifteenCharactersAndIgnoreTheButtonLetters) {
    Open("menu_setup");
    Taps(KEY_UP, 3);  // your name
    Taps(KEY_DEL, 6);
    Type("abcdefghijklmnopqrst");
    Tap('A');  // accept on a text row does nothing
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    Tap(KEY_ENTER);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"name abcdefghijklmno"}));
}

TEST_F(Menus, SetupBackDiscardsTheEdits) {
    Open("menu_setup");
    Taps(KEY_UP, 3);
    Type("zz");
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MULTIPLAYER);
    Open("menu_setup");  // the cursor stays on the name row
    Taps(KEY_DOWN, 3);
    Tap(KEY_ENTER);
    ExpectPage(MENU_MULTIPLAYER);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
}

class Lan : public Menus {
protected:
    int multi_cursor = 0;  // the multiplayer menu keeps its cursor between visits
    // The multiplayer item that leads to the TCP/IP page: 0 join, 1 new game.
    void EnterLan(int item) {
        Open("menu_multiplayer");
        Taps(KEY_DOWN, (item - multi_cursor + 3) % 3);
        multi_cursor = item;
        Tap(KEY_ENTER);
        ExpectPage(MENU_LANCONFIG);
    }
};

TEST_F(Lan, JoinTypesAnAddressAndConnectsReturningHereOnFailure) {
    strcpy(menu_return_reason, "No Response");
    EnterLan(0);
    EXPECT_EQ(menu_return_reason[0], 0);
    Type("10.0.0.1:26001");  // the cursor starts on the address row
    Taps(KEY_BACKSPACE, 6);
    Type("7");
    Tap(KEY_ENTER);
    ExpectClosed();
    EXPECT_EQ(menu_return_state, MENU_LANCONFIG);
    EXPECT_EQ(menu_return_on_error, 1);
    EXPECT_EQ(net_hostport, DEFAULTnet_hostport);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo", "connect 10.0.0.17"}));
}

TEST_F(Lan, AddressTakesTwentyOneCharactersAndTheAButtonConnects) {
    EnterLan(0);
    Type("abcdefghijklmnopqrstuvwxyz");
    Tap('A');
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo", "connect abcdefghijklmnopqrstu"}));
}

TEST_F(Lan, PortKeepsItsLastValidValue) {
    EnterLan(0);
    Tap(KEY_DOWN);  // address row down wraps to the port
    Taps(KEY_BACKSPACE, 5);
    Type("7x0-00");  // only digits reach the port
    Type("0");       // 70000 is too big: 7000 stays
    Tap(KEY_UP);     // port up wraps to the address
    Type("h");
    Tap(KEY_ENTER);
    EXPECT_EQ(net_hostport, 7000);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo", "connect h"}));

    // The next entry starts again from the default port; the address stays.
    EnterLan(0);
    Tap(KEY_ENTER);
    EXPECT_EQ(net_hostport, DEFAULTnet_hostport);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo", "connect h"}));
}

TEST_F(Lan, NewGameSkipsTheJoinRowAndGoesOnToGameOptions) {
    EnterLan(1);  // the cursor starts on OK
    Tap(KEY_DOWN);  // OK down to the port row
    Tap(KEY_UP);    // port up to OK
    Tap(KEY_ENTER);
    ExpectPage(MENU_GAMEOPTIONS);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo"}));

    // A cursor left on the join row moves to OK when a new game is started.
    EnterLan(0);
    Tap(KEY_DOWN);
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MULTIPLAYER);
    EnterLan(1);
    Tap(KEY_ENTER);
    ExpectPage(MENU_GAMEOPTIONS);
}

TEST_F(Lan, SearchThatFindsNothingReturnsAfterThreeSeconds) {
    EnterLan(0);
    Tap(KEY_UP);  // address up to the search row
    Tap(KEY_ENTER);
    ExpectPage(MENU_SEARCH);
    EXPECT_EQ(slistSilent, 1);
    EXPECT_EQ(slistLocal, 0);
    EXPECT_EQ(slistInProgress, 1);
    Tap(KEY_ESCAPE);  // the search page ignores every key
    ExpectPage(MENU_SEARCH);

    slistInProgress = 0;  // the search ends with nothing found
    realtime = 10;
    M_Draw();
    ExpectPage(MENU_SEARCH);
    realtime = 12.9;
    M_Draw();
    ExpectPage(MENU_SEARCH);
    realtime = 13.1;
    M_Draw();
    ExpectPage(MENU_LANCONFIG);
}

TEST_F(Lan, ServerListIsSortedAndConnectsToTheChosenEntry) {
    EnterLan(0);
    Tap(KEY_UP);
    Tap(KEY_ENTER);
    slistInProgress = 0;
    hostCacheCount = 2;
    strcpy(hostcache[0].name, "b");
    strcpy(hostcache[0].connectName, "host-b");
    strcpy(hostcache[1].name, "a");
    strcpy(hostcache[1].connectName, "host-a");
    M_Draw();
    ExpectPage(MENU_SERVERLIST);
    M_Draw();
    EXPECT_STREQ(hostcache[0].name, "a");
    Tap(KEY_RIGHT);
    Tap(KEY_DOWN);  // wraps over the two entries
    Tap(KEY_ENTER);
    ExpectClosed();
    EXPECT_EQ(menu_return_state, MENU_SERVERLIST);
    EXPECT_EQ(menu_return_on_error, 1);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"stopdemo", "connect host-a"}));
}

TEST_F(Lan, ServerListEmptiedUnderThePageConnectsNowhere) {
    hostCacheCount = 1;
    strcpy(hostcache[0].connectName, "gone");
    M_ServerList_enter();
    Tap(KEY_DOWN);
    hostCacheCount = 0;  // a search from the console emptied the table
    for (int key : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_ENTER}) Tap(key);
    M_Draw();
    ExpectPage(MENU_SERVERLIST);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    Tap(KEY_SPACE);
    ExpectPage(MENU_SEARCH);
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_SEARCH);
}

TEST_F(Lan, ServerListBackReturnsToTheLanPage) {
    M_ServerList_enter();
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_LANCONFIG);
}

// ------------------------------------------------------------------ options

TEST_F(Menus, OptionsSlidersStepAndHoldTheirLimits) {
    struct Case {
        cvar_t *variable;
        int row;
        const char *start;
        int key;
        float expected;
    };
    const Case cases[] = {
        {&test_viewsize, 3, "120", KEY_RIGHT, 120},   {&test_viewsize, 3, "100", KEY_LEFTARROW, 90},
        {&test_viewsize, 3, "35", KEY_LEFT, 30},      {&test_gamma, 4, "0.5", KEY_RIGHT, 0.5f},
        {&test_gamma, 4, "0.8", KEY_RIGHTARROW, 0.75f}, {&test_gamma, 4, "0.98", KEY_LEFT, 1},
        {&test_sensitivity, 5, "11", KEY_RIGHT, 11},  {&test_sensitivity, 5, "3", KEY_LEFT, 2.5f},
        {&test_bgmvolume, 6, "0", KEY_LEFT, 0},       {&test_bgmvolume, 6, "0.5", KEY_ENTER, 0.6f},
        {&test_volume, 7, "1", KEY_RIGHT, 1},         {&test_volume, 7, "0.05", KEY_LEFT, 0},
    };
    for (const Case &c : cases) {
        Cvar_Set(c.variable->name, c.start);
        Open("menu_options");  // the cursor is kept between visits: row 0 here
        Taps(KEY_DOWN, c.row);
        Tap(c.key);
        EXPECT_NEAR(c.variable->value, c.expected, 1e-5) << c.variable->name << " from " << c.start;
        ExpectPage(MENU_OPTIONS);
        Taps(KEY_UP, c.row);
        Tap(KEY_ESCAPE);
    }
}

TEST_F(Menus, OptionsSwitchesToggle) {
    Open("menu_options");
    Taps(KEY_DOWN, 8);
    Tap(KEY_RIGHT);
    EXPECT_EQ(test_run.value, 1);
    Tap(KEY_LEFT);
    EXPECT_EQ(test_run.value, 0);
    Cvar_Set("cl_run", "0.5");  // shown as off: the truncated value is 0
    Tap(KEY_ENTER);
    EXPECT_EQ(test_run.value, 1);

    Tap(KEY_DOWN);  // invert mouse flips the pitch speed's sign
    Tap(KEY_ENTER);
    EXPECT_FLOAT_EQ(test_pitch.value, -0.022f);
    Tap(KEY_LEFT);
    EXPECT_FLOAT_EQ(test_pitch.value, 0.022f);

    Tap(KEY_DOWN);
    Tap(KEY_RIGHT);
    EXPECT_EQ(test_lookspring.value, 1);
    Tap(KEY_DOWN);
    Tap(KEY_RIGHT);
    EXPECT_EQ(test_lookstrafe.value, 1);
    Tap(KEY_DOWN);
    Tap(KEY_RIGHT);
    EXPECT_EQ(test_freelook.value, 0);
}

TEST_F(Menus, OptionsActionRows) {
    Open("menu_options");
    Tap(KEY_LEFT);  // left on "Customize controls" changes nothing
    ExpectPage(MENU_OPTIONS);
    Tap(KEY_ENTER);
    ExpectPage(MENU_KEYS);
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_OPTIONS);

    Taps(KEY_DOWN, 2);
    Tap(KEY_ENTER);
    EXPECT_NE(Printed("").find("couldn't exec default.cfg"), std::string::npos);
    ExpectPage(MENU_OPTIONS);

    Tap(KEY_UP);
    Tap(KEY_ENTER);  // go to console
    EXPECT_EQ(menu_state, MENU_NONE);
    EXPECT_EQ(key_dest, KD_CONSOLE);

    Open("menu_options");
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MAIN);
}

// -------------------------------------------------------------- key binding

class KeyPage : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        Open("menu_keys");  // the cursor is on "attack"
    }
    static std::vector<int> Keys(const char *command) {
        int keys[2];
        M_Keys_findBindings(command, keys);
        return {keys[0], keys[1]};
    }
};

TEST_F(KeyPage, AcceptThenAKeyBindsIt) {
    Tap(KEY_ENTER);
    Tap('k');
    KeyCore_Run();
    EXPECT_STREQ(key_bindings['k'], "+attack");
    EXPECT_EQ(Keys("+attack"), (std::vector<int>{'k', -1}));
    ExpectPage(MENU_KEYS);

    // The grab is over: 'A' accepts again and the button itself is bound.
    Tap('A');
    Tap('A');
    KeyCore_Run();
    EXPECT_EQ(Keys("+attack"), (std::vector<int>{'A', 'k'}));
}

TEST_F(KeyPage, BindingAThirdKeyReplacesBoth) {
    Key_AssignBinding('j', "+attack");
    Key_AssignBinding(KEY_MOUSE1, "+attack");
    Tap(KEY_KP_ENTER);  // two already: both go
    EXPECT_STREQ(key_bindings['j'], "");
    EXPECT_STREQ(key_bindings[KEY_MOUSE1], "");
    Tap(KEY_SPACE);
    KeyCore_Run();
    EXPECT_EQ(Keys("+attack"), (std::vector<int>{KEY_SPACE, -1}));
}

TEST_F(KeyPage, EscapeOrSelectWhileGrabbingBindsNothing) {
    Key_AssignBinding('j', "+attack");
    for (int cancel : {KEY_ESCAPE, KEY_SELECT}) {
        Tap(KEY_ENTER);
        Tap(cancel);
        KeyCore_Run();
        ExpectPage(MENU_KEYS);  // the cancel ends the grab only
        EXPECT_EQ(Keys("+attack"), (std::vector<int>{'j', -1}));
    }
    EXPECT_EQ(key_bindings[KEY_ESCAPE], nullptr);
}

TEST_F(KeyPage, EraseUnbindsEveryKeyOfTheAction) {
    Tap(KEY_UP);  // attack up wraps to "toggle console"
    for (int key : {'t', 'u', 'v'}) Key_AssignBinding(key, "toggleconsole");
    Key_AssignBinding('w', "+attack");
    for (int erase : {int('Y'), int(KEY_BACKSPACE), int(KEY_DEL), KEY_JOY1 + 2}) {
        Key_AssignBinding('t', "toggleconsole");
        Tap(erase);
        EXPECT_EQ(Keys("toggleconsole"), (std::vector<int>{-1, -1})) << erase;
    }
    EXPECT_STREQ(key_bindings['u'], "");
    EXPECT_STREQ(key_bindings['w'], "+attack");
}

TEST_F(KeyPage, ABindingThatBeginsWithTheCommandCountsForIt) {
    Key_AssignBinding('q', "+mlookahead");
    Key_AssignBinding('b', "+mlook");
    Key_AssignBinding('z', "+mlook");
    EXPECT_EQ(Keys("+mlook"), (std::vector<int>{'b', 'q'}));  // lowest first, at most two
    EXPECT_EQ(Keys("+mlookahead"), (std::vector<int>{'q', -1}));
    M_Keys_unbind("+mlook");
    EXPECT_STREQ(key_bindings['q'], "");
}

TEST_F(KeyPage, CursorWrapsOverNineteenActionsAndBackLeaves) {
    Taps(KEY_DOWN, 19 + 1);  // one full turn and one more: "change weapon"
    Tap(KEY_ENTER);
    Tap('i');
    KeyCore_Run();
    EXPECT_STREQ(key_bindings['i'], "impulse 10");
    Tap(KEY_SELECT);
    ExpectPage(MENU_OPTIONS);
}

// ---------------------------------------------------------------- help, quit

TEST_F(Menus, HelpBackOpensTheMainMenu) {
    Open("help");
    for (int key : {KEY_UP, KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_LEFT}) {
        Tap(key);
        M_Draw();
        ExpectPage(MENU_HELP);
    }
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MAIN);
}

TEST_F(Menus, QuitFromTheGameReturnsToTheGameOnNo) {
    for (int no : {int('N'), int('n'), int('B'), int(KEY_ESCAPE), int(KEY_SELECT)}) {
        Open("menu_quit");
        ExpectPage(MENU_QUIT);
        Tap(KEY_DOWN);  // other keys do nothing
        ExpectPage(MENU_QUIT);
        Tap(no);
        ExpectClosed();
    }
}

TEST_F(Menus, QuitFromAPageReturnsToThatPage) {
    Open("menu_options");
    Open("menu_quit");
    ExpectPage(MENU_QUIT);
    Open("menu_quit");  // already open: nothing changes, the page to go back to stays
    Tap('n');
    ExpectPage(MENU_OPTIONS);
}

TEST_F(Menus, QuitPageLeftBehindByTheConsoleOpensAgain) {
    Open("menu_quit");
    key_dest = KD_GAME;  // another part took the keys without closing the page
    Open("menu_quit");
    ExpectPage(MENU_QUIT);
    Tap('n');
    ExpectClosed();
}

TEST_F(Menus, QuitYesQuitsTheProgram) {
    for (int yes : {int('Y'), int('y'), int('A'), int(KEY_ENTER), int(KEY_KP_ENTER), int(KEY_START)}) {
        EXPECT_EXIT(
            {
                Open("menu_quit");
                Tap(yes);
            },
            testing::ExitedWithCode(0), "")
            << yes;
    }
}

// ------------------------------------------------------------- game options

class GameOptions : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        svs.maxclients = 1;
        svs.maxclientslimit = 4;
        Enter();
    }
    static void Enter() { M_GameOptions_enter(); }
    // From the begin-game row down to a row and back after the keys.
    static void OnRow(int row, std::initializer_list<int> keys) {
        Taps(KEY_DOWN, row);
        for (int k : keys) Tap(k);
        Taps(KEY_UP, row);
    }
    static Lines Begin() {
        Tap(KEY_ENTER);
        return KeyCore_TakeLog();
    }
};

TEST_F(GameOptions, MaxPlayersStartsFromTheServerAndHoldsTheLimitWithAWarning) {
    ExpectPage(MENU_GAMEOPTIONS);
    EXPECT_EQ(menu_game_maxplayers, 4);  // one client is too few: the limit is taken
    realtime = 50;
    OnRow(1, {KEY_RIGHT});
    EXPECT_EQ(menu_game_maxplayers, 4);
    EXPECT_EQ(menu_game_warning, 1);
    realtime = 54.9;
    M_Draw();
    EXPECT_EQ(menu_game_warning, 1);
    realtime = 55.1;
    M_Draw();
    EXPECT_EQ(menu_game_warning, 0);

    OnRow(1, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT});
    EXPECT_EQ(menu_game_maxplayers, 2);
    OnRow(1, {KEY_ENTER});
    EXPECT_EQ(menu_game_maxplayers, 3);
    EXPECT_EQ(Begin(), (Lines{"listen 0", "maxplayers 3", "map start"}));
}

TEST_F(GameOptions, VariablesWrapAtTheirLimits) {
    struct Case {
        const char *name;
        int row;
        const char *start;
        int key;
        float expected;
    };
    const Case cases[] = {
        {"coop", 2, "0", KEY_LEFT, 1},        {"coop", 2, "1", KEY_RIGHT, 0},
        {"teamplay", 3, "2", KEY_RIGHT, 0},   {"teamplay", 3, "0", KEY_LEFT, 2},
        {"skill", 4, "3", KEY_RIGHT, 0},      {"skill", 4, "0", KEY_LEFT, 3},
        {"skill", 4, "1", KEY_ENTER, 2},      {"fraglimit", 5, "100", KEY_RIGHT, 0},
        {"fraglimit", 5, "0", KEY_LEFT, 100}, {"fraglimit", 5, "20", KEY_LEFT, 10},
        {"timelimit", 6, "0", KEY_LEFT, 60},  {"timelimit", 6, "60", KEY_RIGHT, 0},
        {"timelimit", 6, "5", KEY_RIGHT, 10},
    };
    for (const Case &c : cases) {
        Cvar_Set(c.name, c.start);
        OnRow(c.row, {c.key});
        EXPECT_EQ(Cvar_VariableValue(c.name), c.expected) << c.name << " from " << c.start;
    }
    tarne = 1;
    Cvar_Set("teamplay", "2");
    OnRow(3, {KEY_RIGHT});
    EXPECT_EQ(teamplay.value, 3);
    Cvar_Set("teamplay", "0");
    OnRow(3, {KEY_LEFT});
    EXPECT_EQ(teamplay.value, 6);
}

TEST_F(GameOptions, EpisodeChangeResetsTheLevelAndBeginStartsThatMap) {
    OnRow(8, {KEY_RIGHT});  // the first episode has one level: it wraps onto itself
    EXPECT_EQ(Begin(), (Lines{"listen 0", "maxplayers 4", "map start"}));
    OnRow(7, {KEY_RIGHT});
    OnRow(8, {KEY_LEFT});  // the second episode's eight levels wrap to the last
    EXPECT_EQ(Begin(), (Lines{"listen 0", "maxplayers 4", "map e1m8"}));
    OnRow(7, {KEY_RIGHT, KEY_LEFT});
    EXPECT_EQ(menu_game_level, 0);
    OnRow(8, {KEY_RIGHT});
    EXPECT_EQ(Begin(), (Lines{"listen 0", "maxplayers 4", "map e1m2"}));
    OnRow(7, {KEY_LEFT, KEY_LEFT});  // wraps to the last episode
    sv.active = 1;
    EXPECT_EQ(Begin(), (Lines{"disconnect", "listen 0", "maxplayers 4", "map dm1"}));
    ExpectPage(MENU_GAMEOPTIONS);  // the loading that follows takes the keys
}

TEST_F(GameOptions, MissionPacksBringTheirOwnTables) {
    struct Case {
        byte tarne, glimvane;
        int episodes;
        const char *first_of_second, *last;
    };
    const Case cases[] = {
        {0, 0, 7, "e1m1", "dm6"},
        {1, 0, 4, "vos1m1", "ctf1"},
        {0, 1, 6, "zun1m1", "zundm1"},
        {1, 1, 6, "zun1m1", "zundm1"},  // the second pack wins
    };
    for (const Case &c : cases) {
        tarne = c.tarne;
        glimvane = c.glimvane;
        menu_game_episode = 0;
        menu_game_level = 0;
        OnRow(7, {KEY_RIGHT});
        EXPECT_EQ(Begin().back(), std::string("map ") + c.first_of_second);
        OnRow(7, {KEY_LEFT, KEY_LEFT});
        OnRow(8, {KEY_LEFT});
        EXPECT_EQ(Begin().back(), std::string("map ") + c.last);
        EXPECT_EQ(menu_game_episode, c.episodes - 1);
    }
}

TEST_F(GameOptions, BeginRowIgnoresLeftAndRightAndBackLeaves) {
    Tap(KEY_LEFT);
    Tap(KEY_RIGHT);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    Tap(KEY_ESCAPE);
    ExpectPage(MENU_MULTIPLAYER);
}

}  // namespace
