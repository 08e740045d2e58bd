/*
 * Runs a game program as a child process and collects its exit status and both output streams
 * under a deadline. A ScratchDir supplies the default working directory and the XDG_DATA_HOME of
 * the run and deletes its tree when destroyed, so it has to outlive the run. RunEngine forks,
 * drains two pipes in a poll loop and fills an EngineResult, which ExpectCleanRun can then judge.
 * The other helpers prepare scripts and files for a run or pick values out of its text.
 */
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/display.h"

#ifndef KORVA_ENGINE_GLES2
#define KORVA_ENGINE_GLES2 "engine-gles2"
#endif

static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// FTW_DEPTH visits a directory after its contents, since remove fails on one that is not empty.
// FTW_PHYS does not follow symbolic links, so the link goes and its target stays.
bool RemoveTree(const std::string &path) { return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0; }

ScratchDir::ScratchDir() {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/korva-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a mutable copy with its own terminating zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path = buf.data();
    mkdir(sub("xdg").c_str(), 0755);
}

ScratchDir::~ScratchDir() {
    // Any value of KORVA_KEEP_SCRATCH, even 0, leaves the tree in place.
    if (!path.empty() && !getenv("KORVA_KEEP_SCRATCH")) RemoveTree(path);
}

std::string ScratchDir::writable(const std::string &game) const { return path + "/xdg/Welkavar/Korva/" + game; }

std::string WaitLines(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "wait\n";
    return s;
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Text after the last newline still counts as a line, but a final newline adds no empty
        // one: "a\nb" and "a\nb\n" both give two lines.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool ScratchDir::putWritable(const std::string &file, const std::vector<uint8_t> &bytes, const std::string &game) const {
    std::string full = writable(game) + "/" + file;
    return MakeDirs(full.substr(0, full.rfind('/'))) && WriteFileBytes(full, bytes);
}

void ExpectCleanRun(const EngineResult &r) {
    // A fatal assertion returns from this function only, so the calling test carries on after a
    // timeout.
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

std::string ProgramTestName(const std::string &program) {
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so a bare program name is
    // compared whole.
    return program.substr(program.rfind('/') + 1) == "engine-gles1" ? "gles1" : "gles2";
}

bool WriteSampleGameTo(const std::string &dir) { return WriteSampleGame(dir); }

bool PrintedOrigin(const std::string &out, size_t from, float origin[3], size_t *end) {
    size_t at = out.find("\norigin", from);
    if (at == std::string::npos) return false;
    at = out.find('\'', at);
    if (at == std::string::npos) return false;
    const char *p = out.c_str() + at + 1;
    for (int k = 0; k < 3; k++) {
        char *next = nullptr;
        origin[k] = strtof(p, &next);
        // strtof skips the blanks before a number itself; an unmoved pointer means that no number
        // was there.
        if (next == p) return false;
        p = next;
    }
    *end = size_t(p - out.c_str());
    return true;
}

EngineResult RunEngine(const ScratchDir &scratch, const std::vector<std::string> &args, const EngineOptions &options) {
    EngineResult result;
    std::string program = options.program.empty() ? KORVA_ENGINE_GLES2 : options.program;
    std::string cwd = options.cwd.empty() ? scratch.path : options.cwd;

    // A client run stops without video, and video needs a display: on one,
    // runs get SDL's X11 driver (dedicated runs use neither).
    const char *video_driver = TestDisplayAvailable() ? "x11" : "dummy";

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) return result;
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }

    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("XDG_DATA_HOME", scratch.sub("xdg").c_str(), 1);
        setenv("SDL_VIDEODRIVER", video_driver, 1);
        // The final 0 keeps a driver already set in the environment. The options come afterwards,
        // so they can override or remove each of the variables set here.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        for (const auto &kv : options.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        for (const std::string &name : options.unset) unsetenv(name.c_str());
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, which the caller sees as status 127. _exit avoids
        // flushing stdio buffers copied from the test process a second time.
        _exit(127);
    }
    // The parent has to drop its write ends, or the reads would not see end of file once the child
    // is gone and the loop would last until the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    bool asked_to_quit = false;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        int n = poll(fds, 2, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (int i = 0; i < 2; i++) {
            // A hang-up can arrive without POLLIN, so it leads to a read too; the read returning 0
            // is what closes that pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, size_t(got));
                if (i == 0 && options.on_output) options.on_output(result.out);
                // SIGTERM is sent once at most, and the loop goes on collecting what the program
                // prints while quitting, still under the same deadline.
                if (i == 0 && !asked_to_quit && options.quit_when && options.quit_when(result.out)) {
                    kill(pid, SIGTERM);
                    asked_to_quit = true;
                }
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can be drained alone.
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    for (auto &fd : fds)
        if (fd.fd >= 0) close(fd.fd);

    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and keeps the initial -1.
    if (!result.timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}
