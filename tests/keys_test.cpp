// Key names, bindings through the real command buffer, routing by key_dest,
// the console line editor and the chat line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
#include "platform/video.h"
#include "support/key_core.h"
#include "ui/menu.h"

using Lines = std::vector<std::string>;

namespace {

// Fixture for the key layer. Keys go straight to Key_ProcessEvent, without SDL; the commands they
// queue are read back from the log, and the console's edit line and the chat buffer are examined
// directly.
class Keys : public testing::Test {
protected:
    void SetUp() override {
        KeyCore_Init();
        // Besides the test's own names, this lists the real commands that chat lines and the pause
        // hotkeys produce, so that they end up in the log.
        KeyCore_Record({"rec", "+act", "-act", "say", "say_team", "god", "impulse"});
        cls.conn_state = CONN_CONNECTED;
        key_dest = KD_GAME;
    }
    static void Press(int key) { Key_ProcessEvent(key, 1); }
    static void Release(int key) { Key_ProcessEvent(key, 0); }
    static void Tap(int key) {
        Press(key);
        Release(key);
    }
    // The cast keeps bytes above 127 from becoming negative key numbers, which Key_ProcessEvent
    // ignores.
    static void Type(const char *text) {
        for (const char *p = text; *p; p++) Tap((unsigned char)*p);
    }
    // Returns the line up to the cursor, including the "]" prompt in the first column. Text behind
    // the cursor isn't part of the result.
    static std::string Edit() { return std::string(key_lines[edit_line], key_linepos); }
    static std::string Printed(const char *commands) {
        testing::internal::CaptureStdout();
        KeyCore_Run(commands);
        return testing::internal::GetCapturedStdout();
    }
};

// ------------------------------------------------------------------- names

TEST_F(Keys, NamesAndNumbersFollowTheTable) {
    struct Case {
        int keynum;
        const char *name;
    };
    // Printable characters name themselves; other keys take their name from the table. -1 has its
    // own answer, and numbers without a name, such as 157 or the out-of-range 256, share another
    // one. Note that wheel up is 184 and wheel down 183.
    const Case cases[] = {
        {-1, "<KEY NOT FOUND>"}, {'a', "a"}, {'!', "!"}, {'~', "~"}, {';', ";"},
        {KEY_TAB, "TAB"}, {KEY_ENTER, "ENTER"}, {KEY_ESCAPE, "ESCAPE"}, {KEY_SPACE, "SPACE"},
        {KEY_BACKSPACE, "BACKSPACE"}, {KEY_PAUSE, "PAUSE"}, {KEY_SHIFT, "SHIFT"},
        {145, "F1"}, {156, "F12"}, {KEY_END, "END"}, {178, "MOUSE1"}, {182, "MOUSE5"},
        {185, "JOY1"}, {216, "JOY32"}, {217, "AUX1"}, {248, "AUX32"},
        {160, "KP_HOME"}, {169, "KP_ENTER"}, {174, "KP_PLUS"},
        {184, "MWHEELUP"}, {183, "MWHEELDOWN"},
        {249, "SELECT"}, {250, "START"}, {251, "LEFT"}, {252, "RIGHT"}, {253, "DOWN"}, {254, "UP"},
        {0, "<UNKNOWN KEYNUM>"}, {10, "<UNKNOWN KEYNUM>"}, {157, "<UNKNOWN KEYNUM>"},
        {177, "<UNKNOWN KEYNUM>"}, {255, "<UNKNOWN KEYNUM>"}, {256, "<UNKNOWN KEYNUM>"},
    };
    for (const Case &c : cases) EXPECT_STREQ(Key_KeynumToName(c.keynum), c.name) << c.keynum;
}

TEST_F(Keys, NameLookupIgnoresCaseAndReadsSingleBytesUnsigned) {
    EXPECT_EQ(Key_LookupKeyName("select"), KEY_SELECT);
    EXPECT_EQ(Key_LookupKeyName("MWheelUp"), KEY_MWHEELUP);
    EXPECT_EQ(Key_LookupKeyName("semicolon"), ';');
    // Key_LookupKeyName searches the name table alone. Key_NameToKeynum, tested below, deals with
    // one-character strings itself and falls back on the table for longer names.
    EXPECT_EQ(Key_LookupKeyName("a"), -1);  // single characters are not table names
    EXPECT_EQ(Key_LookupKeyName("F13"), -1);

    EXPECT_EQ(Key_NameToKeynum(nullptr), -1);
    EXPECT_EQ(Key_NameToKeynum(""), -1);
    EXPECT_EQ(Key_NameToKeynum("a"), 'a');
    // Where char is signed this byte is -56, which used as an index would land in front of
    // key_bindings.
    EXPECT_EQ(Key_NameToKeynum("\xc8"), 200);  // never a negative index
    EXPECT_EQ(Key_NameToKeynum("\xff"), 255);
    // JOY1 is 185, so JOY3 is 187, and the case of the name doesn't matter.
    EXPECT_EQ(Key_NameToKeynum("joy3"), 187);
    EXPECT_EQ(Key_NameToKeynum("nokey"), -1);
}

// ---------------------------------------------------------------- bindings

TEST_F(Keys, AssignBindingRejectsKeysOutsideTheTableAndCutsLongText) {
    // None of these may write to the table; the loop below finds each entry still null.
    for (int bad : {-1, -200, 256, 1000}) Key_AssignBinding(bad, "rec x");
    for (char *b : key_bindings) EXPECT_EQ(b, nullptr);

    std::string big(2000, 'x');
    Key_AssignBinding(200, big.c_str());
    ASSERT_NE(key_bindings[200], nullptr);
    EXPECT_EQ(strlen(key_bindings[200]), size_t(KEY_BINDING_MAX));
    Key_AssignBinding(200, "rec y");
    EXPECT_STREQ(key_bindings[200], "rec y");
    // The argument is the very string being replaced. Freeing the old text before copying the new
    // one would read freed memory.
    Key_AssignBinding(200, key_bindings[200]);  // its own text
    EXPECT_STREQ(key_bindings[200], "rec y");
}

TEST_F(Keys, BindUnbindAndUnbindallThroughTheCommandBuffer) {
    // The quotes keep "rec one two" together as a single argument, and both the line break and the
    // semicolon separate commands.
    KeyCore_Run("bind k \"rec one two\"\nbind SPACE \"+act\"; bind MOUSE1 rec\n");
    EXPECT_STREQ(key_bindings['k'], "rec one two");
    EXPECT_STREQ(key_bindings[KEY_SPACE], "+act");
    EXPECT_STREQ(key_bindings[KEY_MOUSE1], "rec");

    EXPECT_EQ(Printed("bind k\n"), "\"k\" = \"rec one two\"\n");
    // The reply repeats the key name as it was typed, not the table's "SPACE".
    EXPECT_EQ(Printed("bind space\n"), "\"space\" = \"+act\"\n");
    EXPECT_EQ(Printed("bind j\n"), "\"j\" is not bound\n");
    // Unbinding stores an empty text instead of null, so the key is reported as bound to nothing,
    // unlike j above, which was never bound.
    EXPECT_EQ(Printed("unbind k\nbind k\n"), "\"k\" = \"\"\n");
    EXPECT_STREQ(key_bindings['k'], "");

    KeyCore_Run("unbindall\n");
    EXPECT_STREQ(key_bindings[KEY_SPACE], "");
    EXPECT_STREQ(key_bindings[KEY_MOUSE1], "");
    EXPECT_EQ(key_bindings['j'], nullptr);  // never bound stays never bound
}

TEST_F(Keys, BindAndUnbindRefuseBadUse) {
    EXPECT_EQ(Printed("bind\n"), "bind <key> [command] : attach a command to a key\n");
    // Without quotes the command is two arguments, which is refused as a whole instead of binding
    // just the first word.
    EXPECT_EQ(Printed("bind k rec one\n"), "bind <key> [command] : attach a command to a key\n");
    EXPECT_EQ(key_bindings['k'], nullptr);
    EXPECT_EQ(Printed("bind nokey rec\n"), "\"nokey\" isn't a valid key\n");
    EXPECT_EQ(Printed("unbind\n"), "unbind <key> : remove commands from a key\n");
    EXPECT_EQ(Printed("unbind nokey\n"), "\"nokey\" isn't a valid key\n");
    EXPECT_EQ(Printed("bind \"\" rec\n"), "\"\" isn't a valid key\n");
}

TEST_F(Keys, EscapeAndSelectCannotBeBound) {
    // All three lines are ignored without a message, including the last, which only asks for the
    // current binding.
    EXPECT_EQ(Printed("bind escape rec\nbind SELECT rec\nbind Select\n"), "");
    EXPECT_EQ(key_bindings[KEY_ESCAPE], nullptr);
    EXPECT_EQ(key_bindings[KEY_SELECT], nullptr);
}

TEST_F(Keys, BindingTextIsCutAt1023Characters) {
    std::string cmd = "bind k \"rec " + std::string(1100, 'z') + "\"";
    // Runs the line directly, past the command buffer, whose own line limit could cut the text
    // first. The text is 4 + 1100 = 1104 characters, so the binding must lose the last 81.
    Cmd_ExecuteString(cmd.c_str(), SRC_LOCAL);
    ASSERT_NE(key_bindings['k'], nullptr);
    EXPECT_EQ(strlen(key_bindings['k']), size_t(KEY_BINDING_MAX));
}

// ------------------------------------------------------------ configuration

static std::string SaveBindings() {
    FILE *f = tmpfile();
    Key_SaveBindings(f);
    // After the write the file position equals the length of the output, which gives the size of
    // the buffer. The rewind is also what allows reading from a stream that was just written.
    std::string text(size_t(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    fclose(f);
    return text;
}

TEST_F(Keys, SavedBindingsAreOneBindLinePerBoundKeyAfterUnbindall) {
    // The quoted ";" is taken as a key name and not as a separator. The key q ends up with an
    // empty text and must not appear in the file.
    KeyCore_Run("bind k \"rec a; rec b\"\nbind \";\" rec\nbind space +act\nbind f1 rec\n"
                "bind q rec\nunbind q\n");
    Key_AssignBinding(0, "rec unnamed");  // no name: written as the engine names it
    // The lines follow the key numbers: 0, 32 for SPACE, 59 for ";", 107 for k and 145 for F1. The
    // leading unbindall clears whatever was bound before the file is executed.
    EXPECT_EQ(SaveBindings(),
              "unbindall\n"
              "bind \"<UNKNOWN KEYNUM>\" \"rec unnamed\"\n"
              "bind \"SPACE\" \"+act\"\n"
              "bind \";\" \"rec\"\n"
              "bind \"k\" \"rec a; rec b\"\n"
              "bind \"F1\" \"rec\"\n");
}

TEST_F(Keys, SavedConfigurationRestoresTheSameBindings) {
    // The texts and key names hold characters that mean something to the command parser, such as ;
    // { ' : and //, so quoting has to carry them through. SEMICOLON and ";" are the same key, so
    // "rec last" replaces "rec semi".
    KeyCore_Run("bind k \"rec a; rec b\"\nbind \";\" \"rec semi\"\nbind SPACE +act\nbind MOUSE2 \"rec {x} 'y' :z\"\n"
                "bind JOY32 rec\nbind AUX1 rec\nbind KP_ENTER \"rec //not a comment\"\nbind ~ rec\n"
                "bind ' rec\nbind : rec\nbind { rec\nbind BACKSPACE rec\nbind SEMICOLON \"rec last\"\n");
    std::vector<std::string> saved;
    // Null and empty are stored alike, since a saved file can't tell them apart: neither is
    // written.
    for (char *b : key_bindings) saved.push_back(b ? b : "");
    std::string config = SaveBindings();

    // Changes one binding, adds one and removes two, so the configuration has to undo each kind of
    // difference. The binding of x goes away only through the file's unbindall.
    KeyCore_Run("bind k other\nbind x rec\nunbind SPACE\nunbind MOUSE2\n");
    KeyCore_Run(config.c_str());
    for (int i = 0; i < KEY_COUNT; i++)
        EXPECT_EQ(key_bindings[i] ? key_bindings[i] : "", saved[size_t(i)]) << Key_KeynumToName(i);
    EXPECT_EQ(SaveBindings(), config);
}

TEST_F(Keys, HostConfigurationFileRestoresTheSameBindings) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/korva-keys-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Host_WriteConfigFile puts its file in this directory, so the test writes to a directory of
    // its own.
    snprintf(com_writableGamedir, sizeof com_writableGamedir, "%s", dir);
    KeyCore_Run("bind a +act\nbind UP \"rec up; rec again\"\nbind , rec\n");
    std::string before = SaveBindings();
    Host_WriteConfigFile();

    std::string path = std::string(dir) + "/autoexec.cfg";
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
    // rmdir removes only an empty directory, so the file goes first.
    remove(path.c_str());
    rmdir(dir);

    // Clears the bindings and adds a stray one, so that a match below can only come from the
    // file's text.
    KeyCore_Run("unbindall\nbind b rec\n");
    KeyCore_Run(text.c_str());
    EXPECT_EQ(SaveBindings(), before);
}

// A binding can come from a server's stuffed text; written back raw, a quote
// in it would end the value and run the rest when the file is executed.
TEST_F(Keys, BindingsThatCannotBeQuotedSafelyAreNotWritten) {
    KeyCore_Run("bind k x\";rec;\"\n");
    // Confirms that the quotes and semicolons really got into the binding; without them the rest
    // of the test would prove nothing.
    ASSERT_STREQ(key_bindings['k'], "x\";rec;\"");
    // Here it is the key's name that can't be quoted, while the line break in the next binding
    // would end its line early.
    Key_AssignBinding('"', "rec quote-key");
    Key_AssignBinding('n', "rec a\nrec b");
    // One ordinary binding shows that only the offending ones are left out, not the whole list.
    KeyCore_Run("bind m \"rec kept\"\n");

    testing::internal::CaptureStdout();
    std::string config = SaveBindings();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(config, "unbindall\nbind \"m\" \"rec kept\"\n");
    EXPECT_NE(printed.find("not saved"), std::string::npos);

    // Executing the file may bind keys but must not run rec by itself, so the log has to stay
    // empty.
    KeyCore_Run(config.c_str());
    EXPECT_TRUE(KeyCore_TakeLog().empty());
}

// ----------------------------------------------------------------- routing

TEST_F(Keys, ButtonBindingQueuesKeyNumberAndItsReleaseTwin) {
    // A binding that starts with + gets the key's number added, 107 for k, and on release the same
    // text is queued with - in its place.
    KeyCore_Run("bind k +act\nbind j \"rec plain\"\n");
    Press('k');
    Press('k');  // autorepeat in a connected game is dropped
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"+act 107"}));
    key_dest = KD_CONSOLE;  // the console opens while the key is held
    // The release command runs although the console now has the keys. Without it the button would
    // stay held in the game.
    Release('k');
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"-act 107"}));
    key_dest = KD_GAME;
    Tap('j');
    // A plain binding runs on the press; the release adds nothing to the log.
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec plain"}));
}

TEST_F(Keys, LongestButtonBindingStillEndsItsLine) {
    // "+act " takes 5 characters, so the text fills a binding exactly to KEY_BINDING_MAX, and the
    // key number still has to be added after it.
    std::string binding = "+act " + std::string(KEY_BINDING_MAX - 5, 'w');
    Key_AssignBinding(KEY_UP, binding.c_str());
    KeyCore_Run("bind j \"rec next\"\n");
    Tap(KEY_UP);
    Tap('j');
    // The command line itself may be cut by the buffer's line limit, but it
    // keeps its end: the next key's command stays a command of its own.
    Lines log = KeyCore_TakeLog();
    // If the long line lost its line end, the following command would be swallowed by it and the
    // log would hold fewer than three entries.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 6), "+act w");
    EXPECT_EQ(log[1].substr(0, 6), "-act w");
    EXPECT_EQ(log[2], "rec next");
}

TEST_F(Keys, RoutingByKeyDestination) {
    // The four bindings cover a letter, a function key, the handheld's UP and ENTER, which take
    // different paths depending on who has the keys.
    KeyCore_Run("bind a \"rec a\"\nbind F1 \"rec f1\"\nbind UP \"rec up\"\nbind ENTER \"rec enter\"\n");
    struct Case {
        key_dest_t dest;
        conn_state_t conn;
        int forced_up;
        int key;
        bool binding_runs;
        const char *edit;  // console edit line afterwards
        const char *chat;
    };
    // Letters go to whoever has the keys, while F1 runs its binding even in the console and the
    // menu. KEY_UP is not KEY_UPARROW, which recalls history, so in the console it still runs its
    // binding; the chat line swallows it.
    const Case cases[] = {
        {KD_GAME, CONN_CONNECTED, 0, 'a', true, "]", ""},
        {KD_GAME, CONN_DISCONNECTED, 0, 'a', true, "]", ""},
        {KD_GAME, CONN_CONNECTED, 1, 'a', false, "]", ""},     // console forced up: no editing while connected
        {KD_GAME, CONN_DISCONNECTED, 1, 'a', false, "]a", ""},  // the forced-up console edits
        {KD_GAME, CONN_DISCONNECTED, 1, KEY_UP, true, "]", ""},  // not a console key
        {KD_CONSOLE, CONN_CONNECTED, 0, 'a', false, "]a", ""},
        {KD_CONSOLE, CONN_CONNECTED, 0, KEY_UP, true, "]", ""},
        {KD_CONSOLE, CONN_CONNECTED, 0, 145, true, "]", ""},
        {KD_MESSAGE, CONN_CONNECTED, 0, 'a', false, "]", "a"},
        {KD_MESSAGE, CONN_CONNECTED, 0, KEY_UP, false, "]", ""},
        {KD_MENU, CONN_CONNECTED, 0, 'a', false, "]", ""},
        {KD_MENU, CONN_CONNECTED, 0, 145, true, "]", ""},
        {KD_MENU, CONN_CONNECTED, 0, KEY_ENTER, false, "]", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dest " << c.dest << " key " << c.key);
        key_dest = c.dest;
        cls.conn_state = c.conn;
        con_forced_up = c.forced_up;
        // Position 1 lies just behind the prompt, so this empties the edit line and keeps the "]".
        // Together with the chat reset it stops one row's typing from showing up in the next.
        key_linepos = 1;
        key_lines[edit_line][1] = 0;
        chat_length = 0;
        chat_buffer[0] = 0;
        Tap(c.key);
        Lines log = KeyCore_TakeLog();
        EXPECT_EQ(!log.empty(), c.binding_runs);
        EXPECT_EQ(Edit(), c.edit);
        EXPECT_STREQ(chat_buffer, c.chat);
    }
}

TEST_F(Keys, EscapeAndSelectNeverRunBindingsOrReachTheEditors) {
    // bind refuses these two keys, so the test sets the table entries directly.
    Key_AssignBinding(KEY_ESCAPE, "rec esc");  // even if something got it bound
    Key_AssignBinding(KEY_SELECT, "+act");
    for (key_dest_t dest : {KD_GAME, KD_CONSOLE, KD_MENU}) {
        key_dest = dest;
        Tap(KEY_ESCAPE);
        Tap(KEY_SELECT);
        EXPECT_TRUE(KeyCore_TakeLog().empty());
        EXPECT_EQ(Edit(), "]");
    }
    key_dest = KD_MESSAGE;
    Type("hi");
    Tap(KEY_SELECT);  // cancels the chat line
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_STREQ(chat_buffer, "");
    EXPECT_TRUE(KeyCore_TakeLog().empty());
}

TEST_F(Keys, AltEnterIsDroppedAndPressesWhileCountingAreOnlyCounted) {
    KeyCore_Run("bind ENTER \"rec enter\"\nbind a \"rec a\"\n");
    Press(KEY_ALT);
    // ENTER is bound and would run its command on its own; with Alt held the press is dropped
    // instead of being passed on.
    Tap(KEY_ENTER);
    Release(KEY_ALT);
    EXPECT_TRUE(KeyCore_TakeLog().empty());

    // While the count is below zero, a key is recorded as the last press but runs nothing. The
    // press raises -2 to -1 and the release raises that to 0, so the next press is the first to
    // run its binding.
    key_count = -2;
    Press('a');
    EXPECT_EQ(key_count, -1);
    EXPECT_EQ(key_last_press, 'a');
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    Release('a');
    Tap('a');
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec a"}));
}

TEST_F(Keys, ConsoleKeysDuringDemoPlaybackOpenTheMenuInstead) {
    KeyCore_Run("bind a \"rec a\"\nbind UP \"rec up\"\n");
    cls.demo_playing = 1;
    Tap('a');
    EXPECT_EQ(key_dest, KD_MENU);
    EXPECT_EQ(menu_state, MENU_MAIN);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    // The letter has moved the keys to the menu, so they are handed back to the game before the
    // second case.
    key_dest = KD_GAME;
    Tap(KEY_UP);  // not a console key: its binding runs
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec up"}));
}

TEST_F(Keys, PauseHotkeysQueueTheirCommandAndThenTheBinding) {
    KeyCore_Run("bind UP \"rec up\"\nbind B \"rec b\"\n");
    Press(KEY_PAUSE);
    // While PAUSE is held, UP queues "god" and B queues "impulse 9", each ahead of the key's own
    // binding. Once PAUSE is released, the binding runs alone.
    Tap(KEY_UP);
    Tap('B');
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"god", "rec up", "impulse 9", "rec b"}));
    Release(KEY_PAUSE);
    Tap(KEY_UP);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec up"}));
}

TEST_F(Keys, PauseHotkeysToggleRendererVariables) {
    cvar_t draw_world{"r_draw_world", "1"};
    cvar_t lightmap_only{"r_lightmap_only", "0"};
    Cvar_RegisterVariable(&draw_world);
    Cvar_RegisterVariable(&lightmap_only);
    Press(KEY_PAUSE);
    Tap('L');
    Tap('R');
    // The hotkeys queue commands, so the queue is run before the values are compared.
    KeyCore_Run();
    EXPECT_EQ(draw_world.value, 0);
    EXPECT_EQ(lightmap_only.value, 1);
    // PAUSE is still held, so a second tap of each key flips both variables back to their starting
    // values.
    Tap('L');
    Tap('R');
    KeyCore_Run();
    EXPECT_EQ(draw_world.value, 1);
    EXPECT_EQ(lightmap_only.value, 0);
}

TEST_F(Keys, ReleaseAllForgetsHeldKeysWithoutReleaseCommands) {
    KeyCore_Run("bind k +act\n");
    Press('k');
    Press(KEY_SHIFT);
    // Drops the "+act 107" of the press, so that the check after Key_ReleaseAll sees only what
    // that call queued.
    KeyCore_TakeLog();
    Key_ReleaseAll();
    EXPECT_EQ(key_down['k'], 0);
    EXPECT_EQ(key_down[KEY_SHIFT], 0);
    EXPECT_EQ(key_repeats['k'], 0);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
    Press('k');  // a fresh press, not an autorepeat
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"+act 107"}));
}

TEST_F(Keys, KeysOutsideTheTableAreIgnored) {
    int count = key_count;
    // Valid key numbers run from 0 to 255. These two lie just outside, and they aren't even
    // counted.
    Key_ProcessEvent(-1, 1);
    Key_ProcessEvent(256, 1);
    EXPECT_EQ(key_count, count);
}

// ------------------------------------------------------------ console line

TEST_F(Keys, ConsoleLineEntersTypedTextAndKeepsHistory) {
    key_dest = KD_CONSOLE;
    Type("rec hi");
    // Backspace removes the i, and the o then completes "rec ho".
    Tap(KEY_BACKSPACE);
    Type("o");
    EXPECT_EQ(Edit(), "]rec ho");
    testing::internal::CaptureStdout();
    Tap(KEY_ENTER);
    // The entered line is echoed with its prompt, while the command that runs comes without it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "]rec ho\n");
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec ho"}));
    EXPECT_EQ(Edit(), "]");

    // text behind the cursor is dropped when the line is entered
    Type("rec abc");
    // Two steps left from the end of "rec abc" put the cursor right behind the a, so "bc" is cut
    // off.
    Tap(KEY_LEFTARROW);
    Tap(KEY_LEFTARROW);
    testing::internal::CaptureStdout();
    Tap(KEY_ENTER);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"rec a"}));

    Tap(KEY_UPARROW);
    EXPECT_EQ(Edit(), "]rec a");
    Tap(KEY_UPARROW);
    EXPECT_EQ(Edit(), "]rec ho");
    Tap(KEY_DOWNARROW);
    EXPECT_EQ(Edit(), "]rec a");
    // Going down past the newest line returns to an empty edit line, and a further press stays
    // there.
    Tap(KEY_DOWNARROW);
    EXPECT_EQ(Edit(), "]");
    Tap(KEY_DOWNARROW);
    EXPECT_EQ(Edit(), "]");
}

TEST_F(Keys, HistorySkipsEmptyLinesAndLosesTheOldest) {
    key_dest = KD_CONSOLE;
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 33; i++) {
        Type(("rec " + std::to_string(i)).c_str());
        Tap(KEY_ENTER);
        if (i == 5) Tap(KEY_ENTER);  // an empty line in the history
    }
    testing::internal::GetCapturedStdout();
    KeyCore_TakeLog();
    std::vector<std::string> seen;
    // Forty presses are more than the history can hold, so the last ones check that recall stops
    // at the oldest line instead of wrapping round.
    for (int i = 0; i < 40; i++) {
        Tap(KEY_UPARROW);
        seen.push_back(Edit());
    }
    EXPECT_EQ(seen[0], "]rec 33");
    EXPECT_EQ(seen[1], "]rec 32");
    // 34 lines went into 32 slots: lines 1 and 2 were overwritten and line
    // 3's slot is the edit line now; the oldest left is line 4, where recall
    // stops. The empty line is skipped.
    EXPECT_EQ(seen[29], "]rec 4");
    EXPECT_EQ(seen[30], "]rec 4");
    EXPECT_EQ(seen[39], "]rec 4");
}

TEST_F(Keys, LineHoldsAtMost254CharactersAndAutorepeatKeepsDeleting) {
    key_dest = KD_CONSOLE;
    for (int i = 0; i < 300; i++) Tap('x');
    // The position counts the prompt as well: 1 + 254 = 255.
    EXPECT_EQ(key_linepos, 255);
    EXPECT_EQ(strlen(key_lines[edit_line]), 255u);
    // Repeats without a release are accepted here, unlike bindings in a connected game. Deleting
    // stops at position 1, so the prompt survives.
    for (int i = 0; i < 300; i++) Press(KEY_BACKSPACE);  // held: autorepeats
    EXPECT_EQ(key_linepos, 1);
    Release(KEY_BACKSPACE);
}

TEST_F(Keys, TabCompletesCommandsBeforeVariablesNewestFirst) {
    // Registration order matters here: "zz" matches both commands, and zz_new wins because it was
    // added last. "vv" matches a command and a variable, and the command wins.
    KeyCore_Record({"zz_old", "zz_new", "vv_cmd"});
    cvar_t var_one{"vv_var", "0"};
    cvar_t var_two{"ww_first", "0"};
    cvar_t var_three{"ww_second", "0"};
    Cvar_RegisterVariable(&var_one);
    Cvar_RegisterVariable(&var_two);
    Cvar_RegisterVariable(&var_three);
    key_dest = KD_CONSOLE;

    struct Case {
        const char *typed;
        const char *after;
    };
    // A match is completed with a space behind it, ready for an argument. Without a match, or with
    // nothing typed, the line stays as it was.
    const Case cases[] = {
        {"zz", "]zz_new "}, {"zz_o", "]zz_old "}, {"vv", "]vv_cmd "}, {"vv_v", "]vv_var "},
        {"ww", "]ww_second "}, {"ZZ", "]ZZ"},  // completion is case-sensitive
        {"nomatch", "]nomatch"}, {"", "]"},
    };
    for (const Case &c : cases) {
        key_linepos = 1;
        key_lines[edit_line][1] = 0;
        Type(c.typed);
        Tap(KEY_TAB);
        EXPECT_EQ(Edit(), c.after) << c.typed;
    }
}

TEST_F(Keys, PageKeysScrollTheConsoleWithinTheRing) {
    key_dest = KD_CONSOLE;
    con_total_lines = 431;
    vid.height = 200;  // 25 rows: the limit is 431 - 25 = 406
    con_backscroll = 0;
    Tap(KEY_PGDN);
    EXPECT_EQ(con_backscroll, 0);
    Tap(KEY_PGUP);
    Tap(KEY_MWHEELUP);
    // Page and wheel keys both move by two lines, so the two taps make 4.
    EXPECT_EQ(con_backscroll, 4);
    Tap(KEY_MWHEELDOWN);
    EXPECT_EQ(con_backscroll, 2);
    con_backscroll = 404;
    Tap(KEY_PGUP);
    // 404 + 2 would reach the limit of 406, so the position is held one below it.
    EXPECT_EQ(con_backscroll, 405);
    // 8000 / 8 = 1000 rows are more than the 431 lines, so the limit is negative. The position
    // must stay at 0 and not follow it below.
    vid.height = 8000;  // taller than the whole ring
    con_backscroll = 0;
    Tap(KEY_PGUP);
    EXPECT_EQ(con_backscroll, 0);
}

// --------------------------------------------------------------- chat line

TEST_F(Keys, ChatLineSendsSayAndSayTeam) {
    key_dest = KD_MESSAGE;
    Type("hello there");
    Tap(KEY_BACKSPACE);
    Tap(KEY_ENTER);
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"say hello ther"}));

    key_dest = KD_MESSAGE;
    // This flag alone makes the difference between say and say_team; the typing is handled the
    // same way.
    team_message = 1;
    Type("go");
    Tap(KEY_ENTER);
    EXPECT_EQ(KeyCore_TakeLog(), (Lines{"say_team go"}));
    // Sending empties the chat line, so the next message doesn't start with the old text.
    EXPECT_EQ(chat_length, 0);
}

TEST_F(Keys, ChatLineHolds31CharactersAndEscapeCancels) {
    key_dest = KD_MESSAGE;
    // Nine of the forty characters don't fit and are dropped; the text already typed isn't
    // disturbed.
    for (int i = 0; i < 40; i++) Tap('c');
    EXPECT_EQ(chat_length, CHAT_MAX);
    EXPECT_EQ(std::string(chat_buffer), std::string(31, 'c'));
    Tap(KEY_UP);  // other keys do nothing
    EXPECT_EQ(chat_length, CHAT_MAX);
    // Cancelling clears the text and returns the keys to the game, but queues no say command.
    Tap(KEY_ESCAPE);
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_EQ(chat_length, 0);
    EXPECT_TRUE(KeyCore_TakeLog().empty());
}

}  // namespace
