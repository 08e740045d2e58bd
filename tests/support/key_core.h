// A core with memory, the command buffer, commands and the key tables, and a
// recorder that logs every command line it is given.
#pragma once

#include <string>
#include <vector>

// The core environment (support/core_env.h) and then Key_Init, as the host orders them.
void KeyCore_Init();

// Registers each name as a command that appends its whole line (the words
// joined by single blanks) to KeyCore_Log().
void KeyCore_Record(const std::vector<const char *> &names);
std::vector<std::string> &KeyCore_Log();

// Queues the text and runs the command buffer until it is empty.
void KeyCore_Run(const char *text = "");

// Returns what the command buffer holds by running it into the log.
std::vector<std::string> KeyCore_TakeLog();
