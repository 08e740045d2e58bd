// Shared by every fuzz target: the libFuzzer entry point each target file
// defines, and the seed inputs it offers to the replay program and as a
// starting corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Hand-made inputs that reach the interesting paths; the replay program
// mutates them.
std::vector<std::string> FuzzSeeds();

// Stops the process with a message when an invariant breaks, so both the
// fuzzer and the replay program report it as a crash.
void FuzzCheck(bool ok, const char *what);
