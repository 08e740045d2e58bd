// The command buffer, commands and aliases, run through the real buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/bytes.h"
#include "support/core_env.h"
#include "support/core_start.h"

namespace {

// Feeds script text to the command buffer and compares what is printed, so most tests read like a
// console session. CoreEnv_Run queues its text, executes the buffer and returns the output; an
// empty text gives one more turn to whatever a wait left queued. Probe_f notes the words and the
// source it was run with in globals, which have to be cleared before a test counts on them. Later
// tests add script files, a connected client whose outgoing bytes can be read back, and command
// line words.
struct Cmd : testing::Test {
    void SetUp() override { CoreEnv_Init(); }
};

std::vector<std::string> seen;  // the words each run of "probe" saw
cmd_source_t seen_source;
std::string seen_args;

void Probe_f() {
    // Cmd_Args gives null when there are no arguments, and a std::string must not be built from
    // null.
    seen_args = Cmd_Args() ? Cmd_Args() : "(null)";
    std::string line;
    // The bar between words keeps a quoted word with a blank in it apart from two separate words.
    for (int i = 0; i < Cmd_Argc(); i++) line += (i ? "|" : "") + std::string(Cmd_Argv(i));
    seen.push_back(line);
    seen_source = cmd_source;
}

TEST_F(Cmd, SeparatorsAndQuotes) {
    // Echo puts a blank behind each word, the last one too, so the expected texts end in a blank
    // before the newline.
    EXPECT_EQ(CoreEnv_Run("echo a; echo b\n"), "a \nb \n");
    EXPECT_EQ(CoreEnv_Run("echo \"a;b\"\n"), "a;b \n");
    // The last command has neither a semicolon nor a newline behind it and still runs.
    EXPECT_EQ(CoreEnv_Run("echo \"x y\" z;echo w"), "x y z \nw \n");
    // A newline always ends the line, even inside quotes.
    EXPECT_EQ(CoreEnv_Run("echo \"a\nb\"\n"), "a \nUnknown command \"b\"\"\n");
    // The comment is dropped before echo sees its words, which leaves just the newline.
    EXPECT_EQ(CoreEnv_Run("echo // comment\n"), "\n");
}

TEST_F(Cmd, WaitSplitsTheBufferAcrossFrames) {
    // What stands behind the wait stays queued for the next run. The third run then shows that it
    // was used up and not repeated.
    EXPECT_EQ(CoreEnv_Run("echo 1; echo 2; wait; echo 3\n"), "1 \n2 \n");
    EXPECT_EQ(CoreEnv_Run(""), "3 \n");
    EXPECT_EQ(CoreEnv_Run(""), "");
}

TEST_F(Cmd, AliasesMatchAnyCaseButVariablesDoNot) {
    static cvar_t lower = {"lowervar", "v"};
    Cvar_RegisterVariable(&lower);
    EXPECT_EQ(CoreEnv_Run("alias myalias \"echo hi\"\nMyAlias\nMYALIAS\n"), "hi \nhi \n");
    // A name in another case finds no variable and falls through to the unknown command line.
    EXPECT_EQ(CoreEnv_Run("LOWERVAR\nlowervar\n"), "Unknown command \"LOWERVAR\"\n\"lowervar\" is \"v\"\n");
    // Commands ignore case too.
    EXPECT_EQ(CoreEnv_Run("ECHO up\n"), "up \n");
}

TEST_F(Cmd, AliasDefinitionAndListing) {
    // An alias without a text is a valid one that does nothing; it must not be reported as
    // unknown.
    EXPECT_EQ(CoreEnv_Run("alias empty\nempty\n"), "");
    // The newest alias is listed first. Each text is stored with a blank after every word and its
    // own newline, and the listing adds another newline, hence the empty lines.
    EXPECT_EQ(CoreEnv_Run("alias two echo one two\nalias\n"),
              "Current alias commands:\ntwo : echo one two \n\nempty : \n\n");
    // Replacing is by exact name; a different case makes a second alias.
    EXPECT_EQ(CoreEnv_Run("alias two echo new\ntwo\n"), "new \n");
    // The name has to fit into 32 bytes with its closing NUL, so 31 characters are the most it can
    // have.
    std::string long_name(32, 'n');
    EXPECT_EQ(CoreEnv_Run("alias " + long_name + " echo x\n"), "Alias name is too long\n");
    std::string ok_name(31, 'n');
    EXPECT_EQ(CoreEnv_Run("alias " + ok_name + " echo ok\n" + ok_name + "\n"), "ok \n");
}

TEST_F(Cmd, AliasValueIsCutToTheWorkBuffer) {
    std::string words;
    // The limit of 80 words leaves 77 of these 79, and 77 * 21 = 1617 characters are still far
    // more than the work buffer holds. So it is the buffer that cuts the text, not the word limit.
    for (int i = 0; i < 79; i++) words += " " + std::string(20, 'a' + i % 26);
    // Straight to the executor: a buffered line would be cut first.
    Cmd_ExecuteString(("alias big echo" + words).c_str(), SRC_LOCAL);
    std::string out = CoreEnv_Run("alias\n");
    size_t start = out.find("big : ");
    ASSERT_NE(start, std::string::npos);
    size_t end = out.find('\n', start);
    // The 6 skips the name and the separator before the text. The newline found is the one the
    // listing adds.
    EXPECT_EQ(end - (start + 6), 1023u);  // no newline fitted behind 1023 characters
}

TEST_F(Cmd, VariablesGetAndSetFromScripts) {
    // Registration works on the caller's own object, as v.value shows below, so the variable must
    // outlive the test body and is static.
    static cvar_t v = {"scriptvar", "0"};
    Cvar_RegisterVariable(&v);
    EXPECT_EQ(CoreEnv_Run("scriptvar 12; scriptvar\n"), "\"scriptvar\" is \"12\"\n");
    EXPECT_EQ(v.value, 12.0f);
    EXPECT_EQ(CoreEnv_Run("scriptvar \"a b\"; scriptvar\n"), "\"scriptvar\" is \"a b\"\n");
}

TEST_F(Cmd, UnknownCommandContinuesWithTheNextLine) {
    EXPECT_EQ(CoreEnv_Run("nosuch 1 2\necho after\n"), "Unknown command \"nosuch\"\nafter \n");
}

TEST_F(Cmd, TokensArgsAndCheckParm) {
    Cmd_TokenizeString("first  second \"third word\" fourth\n");
    EXPECT_EQ(Cmd_Argc(), 4);
    EXPECT_STREQ(Cmd_Argv(0), "first");
    EXPECT_STREQ(Cmd_Argv(2), "third word");
    // An index outside the words, on either side, gives an empty string and not null, so callers
    // can compare without a check.
    EXPECT_STREQ(Cmd_Argv(5), "");
    EXPECT_STREQ(Cmd_Argv(-1), "");
    // The arguments are the raw rest of the line, with quotes and newline, while Cmd_Argv gives
    // the words without their quotes.
    EXPECT_STREQ(Cmd_Args(), "second \"third word\" fourth\n");
    EXPECT_EQ(Cmd_CheckParm("FOURTH"), 3);
    // The search starts behind the command's own name. That is what lets 0 stand for "not found".
    EXPECT_EQ(Cmd_CheckParm("first"), 0);
    Cmd_TokenizeString("one");
    EXPECT_EQ(Cmd_Args(), nullptr);
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would be one of them.
    Cmd_TokenizeString("a\xA0" "b\nc");
    EXPECT_EQ(Cmd_Argc(), 2);  // byte 0xA0 separates; the newline ends the line
    Cmd_TokenizeString("");
    EXPECT_EQ(Cmd_Argc(), 0);
}

TEST_F(Cmd, EightyFirstTokenIsDropped) {
    std::string line;
    // Words t0 to t84. The first 80 are kept, so t79 is the last, and the others go without a
    // message.
    for (int i = 0; i < 85; i++) line += "t" + std::to_string(i) + " ";
    Cmd_TokenizeString(line.c_str());
    EXPECT_EQ(Cmd_Argc(), 80);
    EXPECT_STREQ(Cmd_Argv(79), "t79");
}

TEST_F(Cmd, OverlongLineIsCutNotOverrun) {
    // A line holds 1023 characters, and "echo " takes 5 of them, which leaves 1018. The rest of
    // the long line is thrown away with it and does not run as a command of its own.
    std::string line = "echo " + std::string(3000, 'x') + "\necho next\n";
    std::string out = CoreEnv_Run(line);
    EXPECT_EQ(out, std::string(1018, 'x') + " \nnext \n");
}

TEST_F(Cmd, CommandsRegisterOnceAndFirstHandlerWins) {
    seen.clear();
    Cmd_AddCommand("probe", Probe_f);
    testing::internal::CaptureStdout();
    Cmd_AddCommand("probe", [] { seen.push_back("second handler"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cmd_AddCommand: probe already defined\n");
    EXPECT_TRUE(Cmd_Exists("probe"));
    // Looking a name up is exact about case, although running it is not: "PrObE" below reaches the
    // handler, which sees the word as it was typed.
    EXPECT_FALSE(Cmd_Exists("PROBE"));
    CoreEnv_Run("PrObE x \"y z\"\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"PrObE|x|y z"}));
    EXPECT_EQ(seen_source, SRC_LOCAL);
    // The source passed here is what the handler finds in cmd_source; lines from the buffer run as
    // SRC_LOCAL.
    Cmd_ExecuteString("probe", SRC_CLIENT);
    EXPECT_EQ(seen_source, SRC_CLIENT);
}

TEST_F(Cmd, CommandNameTakenByAVariableIsRefused) {
    static cvar_t taken = {"takenname", "1"};
    static cvar_t empty = {"emptyname", ""};
    Cvar_RegisterVariable(&taken);
    Cvar_RegisterVariable(&empty);
    testing::internal::CaptureStdout();
    Cmd_AddCommand("takenname", Probe_f);
    Cmd_AddCommand("emptyname", Probe_f);  // an empty value does not block it
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cmd_AddCommand: takenname already defined as a var\n");
    EXPECT_FALSE(Cmd_Exists("takenname"));
    EXPECT_TRUE(Cmd_Exists("emptyname"));
}

TEST_F(Cmd, Completion) {
    Cmd_AddCommand("zzfirst", Probe_f);
    Cmd_AddCommand("zzsecond", Probe_f);
    // Both names match, and the one registered last is found first. Completion needs the exact
    // case, unlike execution, and an empty prefix matches nothing.
    EXPECT_STREQ(Cmd_CompleteCommand("zz"), "zzsecond");
    EXPECT_STREQ(Cmd_CompleteCommand("ec"), "echo");
    EXPECT_EQ(Cmd_CompleteCommand(""), nullptr);
    EXPECT_EQ(Cmd_CompleteCommand("EC"), nullptr);
}

using CmdDeath = Cmd;

TEST_F(CmdDeath, LateRegistrationAndNullCheckParm) {
    // The statement runs in a child process, so host_initialized stays unchanged for the tests
    // that follow.
    EXPECT_EXIT(
        {
            host_initialized = 1;
            Cmd_AddCommand("late", Probe_f);
        },
        testing::ExitedWithCode(1), "Cmd_AddCommand after host_initialized");
    EXPECT_EXIT(Cmd_CheckParm(nullptr), testing::ExitedWithCode(1), "Cmd_CheckParm: NULL");
}

TEST_F(Cmd, AddTextOverflowDropsTheText) {
    std::string big(8191, 'a');
    testing::internal::CaptureStdout();
    Cbuf_AddText(big.c_str());  // leaves the one byte that must stay free
    Cbuf_AddText("x");
    // Refusal is all or nothing: no part of the text is queued, and each refused text prints one
    // line.
    Cbuf_AddText(std::string(8192, ';').c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Cbuf_AddText: overflow\nCbuf_AddText: overflow\n");
    // Only the first text was queued; its one long line runs cut.
    EXPECT_EQ(CoreEnv_Run(""), "Unknown command \"" + std::string(1023, 'a') + "\"\n");
}

TEST_F(Cmd, InsertOverflowIsDroppedNotFatal) {
    // A queued line, then an alias whose text cannot fit in front of it.
    std::string filler = "echo kept;" + std::string(8000, ';');
    // The alias line and the filler take 8015 bytes and fit. Once "huge;" is taken off, 8010 are
    // left, and the alias text of over 600 bytes would push them past the 8192 of the buffer.
    std::string value(600, 'x');
    CoreEnv_Run("alias huge \"echo " + value + "\"\n");
    Cbuf_AddText(("huge;" + filler).c_str());
    testing::internal::CaptureStdout();
    // Only the alias text is lost. The queue behind it is untouched and still prints "kept"; the
    // semicolons are empty commands.
    Cbuf_Execute();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cbuf_InsertText: overflow\nkept \n");
}

TEST_F(Cmd, InsertedTextRunsBeforeWhatWasQueued) {
    CoreEnv_Run("alias first \"echo one; echo two\"\n");
    // The text of an alias is put in front of the rest of the queue, so its commands run where its
    // name stood.
    EXPECT_EQ(CoreEnv_Run("first; echo three\n"), "one \ntwo \nthree \n");
    Cbuf_AddText("echo later\n");
    Cbuf_InsertText("echo sooner\n");
    EXPECT_EQ(CoreEnv_Run(""), "sooner \nlater \n");
}

TEST_F(Cmd, SelfQueueingAliasEndsInsteadOfHanging) {
    // Each run of the alias puts its own name back in front, so the queue never empties and only
    // the limit on one execution ends it.
    std::string out = CoreEnv_Run("alias loop \"loop\"\nloop\necho after\n");
    EXPECT_NE(out.find("Cbuf_Execute: runaway script, "), std::string::npos) << out;
    // The queue is usable again at once; a loop paced by "wait" is not runaway.
    EXPECT_EQ(CoreEnv_Run("echo fresh\n"), "fresh \n");
    CoreEnv_Run("alias tick \"echo t; wait; tick\"\n");
    // The wait ends this execution with "tick" still queued, so each run prints one line and the
    // limit is not reached.
    EXPECT_EQ(CoreEnv_Run("tick\n"), "t \n");
    EXPECT_EQ(CoreEnv_Run(""), "t \n");
}

TEST_F(Cmd, ExecOfAMissingFile) {
    // The search path reports the miss on standard output first.
    EXPECT_EQ(CoreEnv_Run("exec nosuchfile.cfg\n"), "FindFile: can't find nosuchfile.cfg\ncouldn't exec nosuchfile.cfg\n");
    EXPECT_EQ(CoreEnv_Run("exec\n"), "exec <filename> : execute a script file\n");
}

// What a script printed, without the search path's own lines.
std::string WithoutFindLines(const std::string &out) {
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // The newline belongs to the line, so kept lines are joined again unchanged. A last line
        // without one runs to the end of the text.
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start, so a line that has the
        // words further in is kept.
        if (line.rfind("FindFile: ", 0) != 0) kept += line;
        at = end;
    }
    return kept;
}

// inner.cfg has no newline at its end: its last line still ends there.
TEST(Exec, ScriptRunsInFrontOfTheQueueAndReleasesItsMemory) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.game() + "/outer.cfg", "echo outer1\nexec inner.cfg\necho outer2\n"));
    ASSERT_TRUE(WriteFileText(scratch.game() + "/inner.cfg", "echo inner; alias fromfile \"echo aliased\""));
    scratch.StartFileSystem();
    int mark = Hunk_LowMark();
    // Each script goes in front of what is queued: inner.cfg runs between the two lines of
    // outer.cfg, and "queued" waits for both. The alias that inner.cfg defines is still known
    // afterwards.
    std::string out = WithoutFindLines(CoreEnv_Run("exec outer.cfg; echo queued; fromfile\n"));
    EXPECT_EQ(out, "execing outer.cfg\nouter1 \nexecing inner.cfg\ninner \nouter2 \nqueued \naliased \n");
    // Both script texts were loaded during the run, one inside the other; an equal mark shows that
    // neither is still held.
    EXPECT_EQ(Hunk_LowMark(), mark);
    Hunk_Check();
}

TEST(Exec, ScriptThatExecsItselfEnds) {
    CoreScratch scratch;
    // Every run replaces its line with the same line, so the queue neither empties nor overflows,
    // and only the runaway limit can end it.
    ASSERT_TRUE(WriteFileText(scratch.game() + "/self.cfg", "exec self.cfg\n"));
    scratch.StartFileSystem();
    testing::internal::CaptureStdout();
    Cbuf_AddText("exec self.cfg\n");
    Cbuf_Execute();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Cbuf_Execute: runaway script, "), std::string::npos);
    EXPECT_EQ(CoreEnv_Run("echo alive\n"), "alive \n");
}

TEST_F(Cmd, EchoPrintsEachWordAndABlank) {
    EXPECT_EQ(CoreEnv_Run("echo\n"), "\n");
    EXPECT_EQ(CoreEnv_Run("echo a  b\n"), "a b \n");
}

TEST_F(Cmd, ForwardingNeedsAConnection) {
    cls.conn_state = CONN_DISCONNECTED;
    EXPECT_EQ(CoreEnv_Run("cmd say hi\n"), "Can't \"cmd\", not connected\n");
}

// A connected client outside a demo, with the reliable buffer placed over an array of its own, so
// that the tests can read the exact bytes queued and set how full it is.
struct Forward : Cmd {
    byte out[CL_RELIABLE_SIZE];
    void SetUp() override {
        // This override hides the one of the base class, so the core has to be started from here.
        Cmd::SetUp();
        cls.conn_state = CONN_CONNECTED;
        cls.demo_playing = 0;
        cls.reliable_out = sizebuf_t{};
        cls.reliable_out.data = out;
        cls.reliable_out.max_size = sizeof out;
    }
    // The length is given because each packet ends in a NUL; read as a C string, the bytes would
    // stop after the first packet.
    std::string Sent() const { return std::string((const char *)out, cls.reliable_out.cur_size); }
    // The string command as it goes out: opcode 4, the text, its NUL.
    static std::string Packet(const std::string &text) { return std::string(1, '\x04') + text + std::string(1, '\0'); }
};

TEST_F(Forward, CmdSendsItsArguments) {
    // The word "cmd" itself is not sent, only the rest of the line.
    CoreEnv_Run("cmd say hi\n");
    EXPECT_EQ(Sent(), Packet("say hi"));
}

TEST_F(Forward, OtherCommandsSendTheirNameToo) {
    Cmd_AddCommand("kill", Cmd_ForwardToServer);
    Cmd_AddCommand("say", Cmd_ForwardToServer);
    CoreEnv_Run("kill\n");
    // Without arguments a blank and a newline take their place behind the name.
    EXPECT_EQ(Sent(), Packet("kill \n"));
    cls.reliable_out.cur_size = 0;
    CoreEnv_Run("say \"hello there\" you\n");
    // The arguments are sent as typed, so the quotes are still there for the receiver to split the
    // words by.
    EXPECT_EQ(Sent(), Packet("say \"hello there\" you"));
}

// Lines forwarded in one frame wait in the reliable buffer together: one
// that does not fit whole is dropped with a line on the console, and what
// was queued before it goes out as it was.
TEST_F(Forward, ALineThatDoesNotFitIsDropped) {
    Cmd_AddCommand("say", Cmd_ForwardToServer);
    const std::string long_text(400, 'w');
    struct Case {
        const char *name;
        int queued;        // bytes already waiting
        std::string line;  // forwarded next
        bool fits;
    } cases[] = {
        // 1 opcode + "say " + 400 + NUL = 406 bytes each: the third is over.
        {"third of three long says", 2 * 406, "say " + long_text, false},
        {"fills the buffer exactly", CL_RELIABLE_SIZE - 406, "say " + long_text, true},
        {"one byte over", CL_RELIABLE_SIZE - 405, "say " + long_text, false},
        {"cmd sends no name", CL_RELIABLE_SIZE - 402, "cmd " + long_text, true},
        {"a bare word and its newline", CL_RELIABLE_SIZE - 5, "say", false},
        {"a full buffer", CL_RELIABLE_SIZE, "say a", false},
    };
    // With "cmd" a packet is 1 + 400 + 1 = 402 bytes. A bare "say" goes out as 1 + 5 + 1 = 7, its
    // blank and newline included, so 5 free bytes are too few.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A known filling, so that a changed byte in the queued part shows.
        memset(out, 'q', sizeof out);
        cls.reliable_out.cur_size = c.queued;
        std::string printed = CoreEnv_Run(c.line + "\n");
        if (c.fits) {
            EXPECT_EQ(printed, "");
            // Each case that fits is sized to use the last free byte, so the buffer must now be
            // full.
            EXPECT_EQ(cls.reliable_out.cur_size, CL_RELIABLE_SIZE);
            std::string text = c.line.rfind("cmd ", 0) == 0 ? c.line.substr(4) : c.line;
            EXPECT_EQ(Sent().substr(size_t(c.queued)), Packet(text));
        } else {
            std::string word = c.line.substr(0, c.line.find(' '));
            EXPECT_EQ(printed, "Cmd_ForwardToServer: \"" + word + "\" does not fit, dropped\n");
            // The size must not move at all: a packet written halfway would spoil everything
            // queued behind it.
            EXPECT_EQ(cls.reliable_out.cur_size, c.queued);
            EXPECT_EQ(Sent(), std::string(size_t(c.queued), 'q'));
        }
    }
}

// The three long lines of one frame, as a player types them.
TEST_F(Forward, ThreeLongSaysInOneFrameSendTwo) {
    Cmd_AddCommand("say", Cmd_ForwardToServer);
    const std::string line = "say " + std::string(400, 'w') + "\n";
    std::string printed = CoreEnv_Run(line + line + line);
    EXPECT_EQ(printed, "Cmd_ForwardToServer: \"say\" does not fit, dropped\n");
    std::string one = Packet("say " + std::string(400, 'w'));
    EXPECT_EQ(Sent(), one + one);
}

TEST_F(Forward, NothingIsSentDuringDemoPlayback) {
    cls.demo_playing = 1;
    // During a demo the line is swallowed without a word, whereas a client that is not connected
    // gets a message.
    EXPECT_EQ(CoreEnv_Run("cmd say hi\n"), "");
    EXPECT_EQ(cls.reliable_out.cur_size, 0);
}

TEST(StuffCmds, PlusWordsBecomeLinesEndingInABlank) {
    // A line runs from a plus to the next word that starts with a plus or a minus, so "-dedicated"
    // is not passed to the command.
    CoreEnv_Init({"+probe", "e1m1", "-dedicated"});
    Cmd_AddCommand("probe", Probe_f);
    seen.clear();
    CoreEnv_Run("stuffcmds\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"probe|e1m1"}));
    EXPECT_EQ(seen_args, "e1m1 ");  // the stuffed line was "probe e1m1 \n"
}

TEST(StuffCmds, EveryPlusStartsALineAndABarePlusIsEmpty) {
    // Words before the first plus are skipped. A minus ends the line even inside a word, so "b-c"
    // leaves only "b".
    CoreEnv_Init({"-x", "+echo", "a", "+echo", "b-c", "+"});
    EXPECT_EQ(CoreEnv_Run("stuffcmds\n"), "a \nb \n");
    // The command takes no arguments; with one it prints its usage and queues nothing.
    EXPECT_EQ(CoreEnv_Run("stuffcmds now\n"), "stuffcmds : execute command line parameters\n");
}

}  // namespace
