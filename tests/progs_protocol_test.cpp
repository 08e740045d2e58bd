/*
 * Checks two lookups: the name found by indexing a table with an opcode, and whether a client's
 * command line is allowed.
 */
#include <gtest/gtest.h>

#include "server/protocol.h"
#include "support/core_env.h"

TEST(Protocol, OpcodeNamesFollowOpcodes) {
    EXPECT_STREQ(svc_strings[svc_bad], "svc_bad");
    // The obsolete opcode keeps its row, since dropping one would shift the names after it.
    EXPECT_STREQ(svc_strings[svc_spawnbinary], "OBSOLETE svc_spawnbinary");
    EXPECT_STREQ(svc_strings[svc_cutscene], "svc_cutscene");
}

TEST(Protocol, ClientCommandAllowList) {
    // The first word decides, matched whole and in either letter case: "god\tmode" passes as god,
    // "god;quit" stays one word and fails.
    struct Case {
        const char *line;
        bool allowed;
    } cases[] = {
        {"status", true},      {"StAtUs", true},        {"say hello there", true}, {"say_team go", true},
        {"GOD", true},         {"ban 1.2.3.4", true},   {"statusx", false},        {"pausable 1", false},
        {"godmode", false},    {"quit", false},         {"", false},               {"prespawn", true},
        {"spawn 1 2 3", true},
        // The word ends where the command tokenizer ends it.
        {" status", true},     {"god\tmode", true},     {"\"god\" 1", true},      {"status\nquit", true},
        {"god;quit", false},   {"\"god mode\"", false}, {"\n god", false},
    };
    CoreEnv_Init();
    for (const Case &t : cases) EXPECT_EQ(SV_IsClientCommandAllowed(t.line), t.allowed) << t.line;
}
