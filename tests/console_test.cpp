// The console: text ring, wrapping, resizing, notify lines, the log and commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/keys.h"
#include "lib/bytes.h"
#include "platform/video.h"
#include "support/core_start.h"

namespace {

// Drives the console through its globals and reads the text ring back. Start sets the connection
// state and screen width before Con_Init, because the ring is sized from the width and keeps text
// just for a client. Print sends text through Con_Printf with standard output captured, and Line
// fetches a row from the ring with its padding removed. The tests then change the width, clock,
// key destination or connection state directly and call the resize, draw and command functions to
// see what they do to the ring, the notify times and the input line.
struct Console : testing::Test {
    CoreScratch scratch;

    // The console only keeps text for a program with a client.
    void Start(int width, const std::vector<std::string> &args = {}) {
        cls.conn_state = CONN_DISCONNECTED;
        vid.width = width;
        testing::internal::CaptureStdout();
        scratch.StartFileSystem(args);
        Con_Init();
        testing::internal::GetCapturedStdout();
    }

    // The text of a line, trailing blanks removed.
    static std::string Line(int line) {
        // Line numbers may run past the ring or below zero. The second modulo makes a negative
        // remainder usable: with 431 lines, -1 becomes 430.
        int slot = ((line % con_total_lines) + con_total_lines) % con_total_lines;
        std::string s(con_text + slot * con_line_width, size_t(con_line_width));
        // On a blank row the search returns npos, and npos + 1 wraps to 0, which gives an empty
        // string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    static void Print(const std::string &text) {
        testing::internal::CaptureStdout();
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        Con_Printf("%s", text.c_str());
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(Console, GeometryFollowsTheScreenWidth) {
    struct Case {
        int width, line_width, total_lines;
    };
    Start(0);
    // Columns are width / 8 - 2 and rows are 16384 / columns: 320 gives 38 and 431. Widths 23 and
    // 0 leave no column and fall back to 38, while 24 gives a single column.
    for (Case c : {Case{320, 38, 431}, Case{640, 78, 210}, Case{23, 38, 431}, Case{24, 1, 16384}, Case{0, 38, 431}}) {
        vid.width = c.width;
        Con_ResizeBuffer();
        EXPECT_EQ(con_line_width, c.line_width) << c.width;
        EXPECT_EQ(con_total_lines, c.total_lines) << c.width;
        EXPECT_EQ(con_current_line, con_total_lines - 1) << c.width;
    }
}

TEST_F(Console, InitialisationPrintsAndRegisters) {
    cls.conn_state = CONN_DISCONNECTED;
    // Repeats the steps of Start by hand, because Start throws the captured output away.
    testing::internal::CaptureStdout();
    scratch.StartFileSystem();
    Con_Init();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Console initialized.\n"), std::string::npos);
    EXPECT_TRUE(con_initialized);
    EXPECT_NE(Cvar_FindVar("con_notifytime"), nullptr);
    for (const char *name : {"toggleconsole", "messagemode", "messagemode2", "clear"})
        EXPECT_TRUE(Cmd_Exists(name)) << name;
    // Printed before the ring was live, so it is not kept.
    EXPECT_EQ(Line(con_current_line), "");
}

TEST_F(Console, WordsWrapAndOverlongWordsBreak) {
    Start(320);
    // The leading line break makes the columns count from 0. After 35 letters and a blank, the
    // ten-letter word would need 46 columns, more than the 38 available.
    Print("\n" + std::string(35, 'x'));
    int first = con_current_line;
    Print(" abcdefghij");
    // The blank stays at column 35; the word starts the next line.
    EXPECT_EQ(Line(first), std::string(35, 'x'));
    EXPECT_EQ(Line(first + 1), "abcdefghij");

    // A word longer than a row cannot be moved whole, so it is split: 38 + 12 = 50.
    Print("\n" + std::string(50, 'w') + "\n");
    EXPECT_EQ(Line(first + 2), std::string(38, 'w'));
    EXPECT_EQ(Line(first + 3), std::string(12, 'w'));
}

TEST_F(Console, CarriageReturnRewritesTheLine) {
    Start(320);
    Print("before\n");
    int line = con_current_line;
    // A line break does not open the next row until more text arrives, so the number rises by one
    // here. The return also blanks the row; otherwise "dec" would remain.
    Print("abc\rde\n");
    EXPECT_EQ(con_current_line, line + 1);
    EXPECT_EQ(Line(line + 1), "de");
    Print("next\n");
    EXPECT_EQ(Line(line + 2), "next");
}

TEST_F(Console, LeadingMarkerBytesColourTheText) {
    Start(320);
    // The marker is not stored; it sets the top bit of the letters in this print, so 'h' 0x68
    // becomes 0xE8. The later plain print shows that the colour does not carry over.
    Print("\x01hi\n");
    EXPECT_EQ(Line(con_current_line), "\xe8\xe9");
    Print("\x02ok\n");
    EXPECT_EQ(Line(con_current_line), "\xef\xeb");
    Print("plain\n");
    EXPECT_EQ(Line(con_current_line), "plain");
}

TEST_F(Console, PrintsAreCutAtTheFormattingBuffer) {
    Start(320);
    std::string longtext(5000, 'a');
    testing::internal::CaptureStdout();
    Con_Printf("%s", longtext.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // The formatting buffer holds 4096 bytes, one of them for the terminator.
    EXPECT_EQ(out, std::string(4095, 'a'));
}

TEST_F(Console, DeveloperPrintsNeedDeveloper) {
    Start(320);
    testing::internal::CaptureStdout();
    Con_DPrintf("hidden %d\n", 1);
    developer.value = 1;
    Con_DPrintf("shown %d\n", 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "shown 2\n");
}

TEST_F(Console, DedicatedProgramKeepsNoText) {
    Start(320);
    // Switched after Start, so the ring is already live and the unchanged line number comes from
    // the connection state alone.
    cls.conn_state = CONN_DEDICATED;
    int line = con_current_line;
    Print("server text\n");
    EXPECT_EQ(con_current_line, line);
}

TEST_F(Console, ResizeKeepsTheNewestLinesCut) {
    Start(640);
    // Number, colon and 70 letters make at most 74 characters, so each print fills exactly one of
    // the 78-column rows.
    for (int i = 0; i < 300; i++) Print(std::to_string(i) + ":" + std::string(70, char('a' + i % 26)) + "\n");
    // A nonzero time, so that the zero after the resize shows it was cleared.
    con_notify_times[0] = 5;
    vid.width = 320;
    Con_ResizeBuffer();
    EXPECT_EQ(con_line_width, 38);
    EXPECT_EQ(con_current_line, 430);
    // The old ring held 210 lines: lines 90 to 299 survive, the newest last.
    EXPECT_EQ(Line(430), ("299:" + std::string(70, char('a' + 299 % 26))).substr(0, 38));
    // The newest line sits at row 430, so the oldest of the 210 lines is 209 rows above it: 299 -
    // 209 = 90. The row above that was never filled.
    EXPECT_EQ(Line(430 - 209), ("90:" + std::string(70, char('a' + 90 % 26))).substr(0, 38));
    EXPECT_EQ(Line(430 - 210), "");
    EXPECT_EQ(con_notify_times[0], 0);

    // Growing again keeps what the narrow ring had, padded with blanks.
    vid.width = 640;
    Con_ResizeBuffer();
    // Characters cut by the narrow ring do not come back, so the row still holds 38 of them.
    EXPECT_EQ(Line(209), ("299:" + std::string(70, char('a' + 299 % 26))).substr(0, 38));
}

TEST_F(Console, TinyScreenDoesNotLoseTextOnEveryResize) {
    Start(16);
    Print("kept\n");
    int line = con_current_line;
    // Width 16 gives 16 / 8 - 2 = 0 columns, which falls back to 38. The resize must compare that
    // corrected width with the current one and find nothing to do.
    Con_ResizeBuffer();
    EXPECT_EQ(con_current_line, line);
    EXPECT_EQ(Line(line), "kept");
}

TEST_F(Console, ClearBlanksTheRing) {
    Start(320);
    Print("gone\n");
    Con_Clear_f();
    EXPECT_EQ(Line(con_current_line), "");
}

TEST_F(Console, NotifyLinesLastForTheNotifyTime) {
    Start(320);
    realtime = 100;
    Print("one\ntwo\n");
    // With a notify time of 0, lines printed at this very moment have age 0 and still show: two
    // rows of 8 pixels. A thousandth of a second later they are gone.
    Cvar_Set("con_notifytime", "0");
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 16);
    EXPECT_EQ(clearnotify, 0);

    // Cleared by hand so that the next check reflects this draw alone.
    con_notify_height = 0;
    realtime = 100.001;
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 0);

    // At time 102 the first two lines are 2 seconds old, within the 3 allowed, so with the new one
    // there are three rows, 24 pixels.
    Cvar_Set("con_notifytime", "3");
    realtime = 102;
    Print("three\n");
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 24);

    // The chat line adds one more row.
    con_notify_height = 0;
    key_dest = KD_MESSAGE;
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 32);

    // The lines are still young enough to show; resetting their times is what hides them.
    Con_ResetNotifyTimes();
    key_dest = KD_GAME;
    con_notify_height = 0;
    Con_DrawNotifyLines();
    EXPECT_EQ(con_notify_height, 0);
}

TEST_F(Console, InputLineOnAWideScreenStaysInsideItsBuffer) {
    Start(4096);  // 510 characters per line, wider than an input line
    key_dest = KD_CONSOLE;
    edit_line = 3;
    // The following row acts as a guard: a write past the end of row 3 would change its 'n' bytes.
    memset(key_lines[4], 'n', sizeof key_lines[4]);
    key_lines[3][0] = ']';
    for (int pos : {1, 100, 255}) {
        // Fills the columns between the prompt and pos; at pos 1 the length is 0 and the line is
        // just the prompt.
        memset(key_lines[3] + 1, 'e', size_t(pos - 1));
        key_lines[3][pos] = 0;
        key_linepos = pos;
        Con_DrawConsoleText(400, 1);
        EXPECT_EQ(key_lines[3][pos], 0);
        for (char c : key_lines[4]) ASSERT_EQ(c, 'n');
    }
    // Scrolls back much further than the ring has rows, combined with a very tall view.
    con_backscroll = 100000;
    Con_DrawConsoleText(4000, 1);
    EXPECT_EQ(con_visible_height, 4000);
}

TEST_F(Console, CommandsMoveTheKeys) {
    Start(320);
    key_dest = KD_GAME;
    Con_ToggleConsole_f();
    EXPECT_EQ(key_dest, KD_CONSOLE);

    cls.conn_state = CONN_CONNECTED;
    // The prompt and five letters put the input position at 6. Closing the console must drop the
    // typed text but keep the prompt, which puts the position back at 1.
    strcpy(key_lines[edit_line], "]typed");
    key_linepos = 6;
    con_notify_times[2] = 1;
    Con_ToggleConsole_f();
    EXPECT_EQ(key_dest, KD_GAME);
    EXPECT_STREQ(key_lines[edit_line], "]");
    EXPECT_EQ(key_linepos, 1);
    EXPECT_EQ(con_notify_times[2], 0);

    // The team form runs first, so the plain form has a set flag to clear.
    Con_MessageMode2_f();
    EXPECT_EQ(key_dest, KD_MESSAGE);
    EXPECT_EQ(team_message, 1);
    Con_MessageMode_f();
    EXPECT_EQ(team_message, 0);
}

TEST_F(Console, CondebugRecreatesAndFillsTheLog) {
    std::string log = scratch.writable() + "/console.log";
    // Written before Start, because the log is recreated during start-up and the old text must be
    // gone afterwards.
    ASSERT_TRUE(WriteFileText(log, "from an earlier run\n"));
    Start(320, {"-condebug"});
    Print("hello log\n");
    Con_DPrintf("not for the log\n");
    // The start-up message reaches the log although the ring does not keep it; the developer print
    // is missing because developer is off.
    EXPECT_EQ(ReadText(log), "Console initialized.\nhello log\n");
}

TEST_F(Console, WithoutCondebugNoLogIsWritten) {
    Start(320);
    Print("hello\n");
    EXPECT_EQ(ReadText(scratch.writable() + "/console.log"), "");
}

}  // namespace
