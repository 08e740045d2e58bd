// Shared by every fuzz target: the libFuzzer entry point each target file
// defines, and the seed inputs it offers to the replay program and as a
// starting corpus.
#pragma once

#include <csetjmp>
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

// ------------------------------------------------------------ fatal errors
//
// Bad input may end in the engine's fatal error: Sys_Error ("Error: %s" and
// exit 1), or Host_Error, which becomes Sys_Error before the host is up. The
// fuzz programs are linked with Sys_Error wrapped (-Wl,--wrap): while a
// FuzzGuard runs, it keeps the message and jumps back to the guard instead of
// ending the process, so one process goes on fuzzing and only crashes,
// hangs and sanitizer reports stop it. Outside a guard Sys_Error exits as
// usual. No object with a destructor may live on a frame the jump crosses.

extern jmp_buf fuzz_fatal_point;
extern int fuzz_fatal_armed;
extern char fuzz_fatal_message[1024];  // the last fatal error's text

// Runs fn(); false when it ended in a fatal error.
template <typename F>
bool FuzzGuard(F &&fn) {
    if (setjmp(fuzz_fatal_point)) {
        fuzz_fatal_armed = 0;
        return false;
    }
    fuzz_fatal_armed = 1;
    fn();
    fuzz_fatal_armed = 0;
    return true;
}

// ------------------------------------------------------- engine set-up
// (fuzz/support.cpp)

// The core the way host start-up brings it up, once per process: argument
// table (the program name, then args), byte order, memory of mem_mb MiB,
// command buffer, commands and the variables the loaders read. The host
// stays dedicated (no video), so loaders create no textures.
void FuzzCoreInit(int mem_mb, const std::vector<std::string> &args = {});

// Standard output goes to /dev/null from here on: loaders and the console
// print on every load, which would swamp the fuzzer's own output.
void FuzzSilence();

// A fresh scratch directory for files a target writes (removed at exit).
const std::string &FuzzScratchDir();
bool FuzzWriteFile(const std::string &path, const uint8_t *data, size_t size);

inline std::string FuzzText(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A copy of the input on the hunk, for loaders whose data must live there;
// the bytes after it are marked unreadable for the address sanitizer, so a
// read past the file is still seen. Call FuzzHunkRelease before the hunk
// memory is freed.
uint8_t *FuzzHunkCopy(const uint8_t *data, size_t size, const char *name);
void FuzzHunkRelease();
