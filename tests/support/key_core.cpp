/*
 * Sets up commands and keys without a whole host, and records the command lines that reach
 * registered names in one log shared by the process.
 */
#include "support/key_core.h"

#include "core/cmd.h"
#include "core/keys.h"
#include "support/core_env.h"

static std::vector<std::string> key_core_log;

void KeyCore_Init() {
    CoreEnv_Init();
    Key_Init();
}

static void RecordLine() {
    std::string line;
    for (int i = 0; i < Cmd_Argc(); i++) {
        if (i) line += ' ';
        line += Cmd_Argv(i);
    }
    key_core_log.push_back(line);
}

void KeyCore_Record(const std::vector<const char *> &names) {
    for (const char *name : names) Cmd_AddCommand(name, RecordLine);
}

std::vector<std::string> &KeyCore_Log() { return key_core_log; }

void KeyCore_Run(const char *text) {
    Cbuf_AddText(text);
    Cbuf_Execute();
}

// Runs pending text first so its lines are included, then swaps the log out, leaving it empty for
// the next check.
std::vector<std::string> KeyCore_TakeLog() {
    KeyCore_Run();
    std::vector<std::string> out;
    out.swap(key_core_log);
    return out;
}
