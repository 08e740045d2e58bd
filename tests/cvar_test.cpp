// Console variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "support/core_env.h"

namespace {

// Registers three variables on a fresh core environment before each test, then changes them
// through the Cvar_ functions or through console text run by CoreEnv_Run. Results are read from
// the structs themselves, the lookup functions, the captured output, or the text Written collects
// from the archive writer.
cvar_t test_plain = {"test_plain", "1"};
// The third field marks the variable as archived, so it is the one Cvar_WriteVariables puts out.
cvar_t test_archived = {"test_archived", "abc", 1};
cvar_t test_other = {"test_other", "x"};

struct Cvar : testing::Test {
    void SetUp() override {
        CoreEnv_Init();
        Cvar_RegisterVariable(&test_plain);
        Cvar_RegisterVariable(&test_archived);
        // Registered last, which puts it at the head of cvar_list and makes it the first
        // completion for "test_".
        Cvar_RegisterVariable(&test_other);
    }
};

TEST_F(Cvar, RegistrationCopiesTheDefaultAndParsesIt) {
    EXPECT_STREQ(test_plain.string, "1");
    EXPECT_EQ(test_plain.value, 1.0f);
    EXPECT_EQ(Cvar_FindVar("test_plain"), &test_plain);
    EXPECT_EQ(Cvar_FindVar("TEST_PLAIN"), nullptr);  // names match exactly
    EXPECT_EQ(cvar_list, &test_other);               // newest first
}

TEST_F(Cvar, ValuesFollowTheTextParse) {
    struct Case {
        const char *text;
        float value;
    } cases[] = {{"abc", 0}, {"0x10", 16}, {"-.5", -0.5f}, {"1.2.3", 12.3f}, {"", 0}};
    for (const Case &c : cases) {
        Cvar_Set("test_plain", c.text);
        // The text is kept exactly as given even when it parses to 0, as "abc" does.
        EXPECT_STREQ(test_plain.string, c.text);
        EXPECT_FLOAT_EQ(test_plain.value, c.value) << c.text;
        EXPECT_FLOAT_EQ(Cvar_VariableValue("test_plain"), c.value) << c.text;
    }
    Cvar_SetValue("test_plain", 0.7f);
    // Numbers are stored as text with six decimals, so 0.7f gives "0.700000".
    EXPECT_STREQ(test_plain.string, "0.700000");
    Cvar_SetValue("test_plain", 1);
    EXPECT_STREQ(test_plain.string, "1.000000");
}

TEST_F(Cvar, SettingToItsOwnStringIsSafe) {
    // The new text is copied before the old one is freed.
    Cvar_Set("test_plain", "some longer text");
    for (int i = 0; i < 3; i++) Cvar_Set(test_plain.name, test_plain.string);
    EXPECT_STREQ(test_plain.string, "some longer text");
    // The string can look right while the heap around it is damaged, so the heap is checked too.
    Z_CheckHeap();
}

TEST_F(Cvar, UnknownNames) {
    // An unknown name gives an empty string, not null, so callers cannot tell it from an empty
    // variable.
    EXPECT_STREQ(Cvar_VariableString("no_such_var"), "");
    EXPECT_EQ(Cvar_VariableValue("no_such_var"), 0.0f);
    testing::internal::CaptureStdout();
    Cvar_Set("no_such_var", "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cvar_Set: variable no_such_var not found\n");
}

TEST_F(Cvar, RegisteringTwiceOrOverACommandIsRefused) {
    // Registration links the struct itself instead of a copy, so a registered variable has to
    // outlive the call; static storage provides that.
    static cvar_t dup = {"test_plain", "9"};
    static cvar_t cmd_named = {"echo", "1"};
    testing::internal::CaptureStdout();
    Cvar_RegisterVariable(&dup);
    Cvar_RegisterVariable(&cmd_named);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't register variable test_plain, allready defined\n"
              "Cvar_RegisterVariable: echo is a command\n");
    EXPECT_EQ(Cvar_FindVar("test_plain"), &test_plain);
    EXPECT_EQ(Cvar_FindVar("echo"), nullptr);
}

TEST_F(Cvar, Completion) {
    EXPECT_STREQ(Cvar_CompleteVariable("test_"), "test_other");  // most recent first
    EXPECT_STREQ(Cvar_CompleteVariable("test_a"), "test_archived");
    // An empty prefix would match every name, so it completes to nothing.
    EXPECT_EQ(Cvar_CompleteVariable(""), nullptr);
    EXPECT_EQ(Cvar_CompleteVariable("zzz"), nullptr);
}

TEST_F(Cvar, ConsoleFormShowsAndSets) {
    EXPECT_EQ(CoreEnv_Run("test_plain\n"), "\"test_plain\" is \"1\"\n");
    // The first argument is the value; further ones are dropped, and setting prints nothing.
    EXPECT_EQ(CoreEnv_Run("test_plain 5 ignored\n"), "");
    EXPECT_STREQ(test_plain.string, "5");
    EXPECT_EQ(CoreEnv_Run("Test_Plain\n"), "Unknown command \"Test_Plain\"\n");
}

// The buffer starts zeroed and the stream is closed before the return, so the flushed text is
// terminated and complete.
std::string Written() {
    char buf[1024] = {};
    FILE *f = fmemopen(buf, sizeof buf, "w");
    Cvar_WriteVariables(f);
    fclose(f);
    return buf;
}

TEST_F(Cvar, OnlyArchivedVariablesAreWritten) {
    EXPECT_EQ(Written(), "test_archived \"abc\"\n");
}

TEST_F(Cvar, WrittenValuesCannotInjectCommands) {
    // The value's own quotes are dropped on writing, so its semicolons stay inside the outer pair
    // and do not end the command.
    Cvar_Set("test_archived", "x\"; quit; \"");
    Cvar_Set("test_other", "ignored");
    EXPECT_EQ(Written(), "test_archived \"x; quit; \"\n");
    Cvar_Set("test_archived", "a\nquit");
    EXPECT_EQ(Written(), "test_archived \"aquit\"\n");
    // Read back as a script it sets the variable and runs nothing else.
    Cvar_Set("test_archived", "x\"; test_plain 7; \"");
    std::string script = Written();
    // Set to a known value, so that a 7 afterwards would reveal that the embedded command had run.
    Cvar_Set("test_plain", "1");
    EXPECT_EQ(CoreEnv_Run(script), "");
    EXPECT_STREQ(test_plain.string, "1");
    EXPECT_STREQ(test_archived.string, "x; test_plain 7; ");
}

}  // namespace
