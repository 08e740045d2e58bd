// Running the real program from tests, in a scratch directory of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct EngineResult {
    int status = -1;        // exit status; -1 when killed (see timed_out) or not started
    bool timed_out = false;
    std::string out, err;   // everything written to standard output and error
};

struct EngineOptions {
    std::string program;  // defaults to engine-gles2
    std::string cwd;      // defaults to the scratch directory
    std::vector<std::pair<std::string, std::string>> env;  // added to the environment
    std::vector<std::string> unset;                         // removed from it, after env
    double timeout_seconds = 60;
    // Called with everything written to standard output so far, each time
    // more arrives while the program runs: a test can act at a moment the
    // program announces (the program prints and flushes each console line).
    std::function<void(const std::string &out)> on_output;
    // Asked the same way; once it answers true the program is asked to quit
    // the way the system asks it (SIGTERM, which SDL turns into a quit
    // event): for a run that goes on where no script can end it.
    std::function<bool(const std::string &out)> quit_when;
};

// A scratch directory removed again when the object goes; XDG_DATA_HOME is
// pointed into it so the writable directory never touches the user's files.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string sub(const std::string &name) const { return path + "/" + name; }
    // The writable directory SDL's preference path gives for a game directory.
    std::string writable(const std::string &game = "vk1") const;
    // A loose file in the writable directory, which the game searches before
    // its packs; false on an I/O error.
    bool putWritable(const std::string &path, const std::vector<uint8_t> &bytes,
                     const std::string &game = "vk1") const;
};

// Writes the sample game under dir (dir/vk1/pak0.pak ...).
bool WriteSampleGameTo(const std::string &dir);

EngineResult RunEngine(const ScratchDir &scratch, const std::vector<std::string> &args,
                       const EngineOptions &options = EngineOptions());

bool RemoveTree(const std::string &path);

// n lines of "wait", for a script that lets n frames pass.
std::string WaitLines(int n);

// The lines of a text, without their newlines.
std::vector<std::string> SplitLines(const std::string &text);

// The run ended by a quit (its own, or the one quit_when asked for), with
// nothing from the sanitizers (a gtest expectation; the output is shown
// when it fails).
void ExpectCleanRun(const EngineResult &r);

// "gles1" for the OpenGL ES 1.1 program, else "gles2": for the names of
// tests run on both programs.
std::string ProgramTestName(const std::string &program);

// The origin of the first entity print ("edict" command) at or after `from`
// in the program's output, origin         ' 64.0 192.0  24.0'; end is set
// past it. False when there is none.
bool PrintedOrigin(const std::string &out, size_t from, float origin[3], size_t *end);
