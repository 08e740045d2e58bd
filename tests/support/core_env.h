// Brings the engine core up inside a test process the way host start-up
// does: the 16 MiB block, the argument table, memory, the command buffer,
// the built-in commands and the byte-order functions. The benchmarks use it too.
#pragma once

#include <string>
#include <vector>

// Only the first call of a process does the work; later calls return at once
// and their arguments are ignored. args are the words after the program
// name, e.g. {"-zone", "64"}. host_parms is filled as the host would.
void CoreEnv_Init(const std::vector<std::string> &args = {});

// Queues text on the command buffer (tests only: it needs GoogleTest), runs it until it is empty or a "wait"
// ran, and returns what was printed to standard output meanwhile.
std::string CoreEnv_Run(const std::string &text);
