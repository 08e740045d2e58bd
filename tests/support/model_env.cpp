/*
 * Loads models from bytes that tests supply and reports how the load went, including loads that
 * end in Host_Error. A ModelScratch comes first, since it starts the file system and the model
 * table. Files written with Put are then loaded directly or through ModelEnv_CatchLoad, and the
 * refusal check compares global counters from before and after such a caught load. Damage makes
 * broken input, and RunInChild confines a crash to a forked process.
 */
#include "support/model_env.h"

#include <gtest/gtest.h>

#include "client/client.h"
#include "core/zone.h"
#include "lib/bytes.h"
#include "models/model.h"
#include "support/client_env.h"

ModelScratch::ModelScratch() {
    MakeDirs(game());
    StartFileSystem();
    Mod_Init();
}

void ModelScratch::Put(const std::string &name, const std::vector<uint8_t> &bytes) {
    WriteFileBytes(game() + "/" + name, bytes);
}

model_t *ModelScratch::Load(const std::string &name, const std::vector<uint8_t> &bytes) {
    Put(name, bytes);
    return Mod_ForName(name.c_str(), 1);
}

namespace {

// LoadCaught takes no arguments, so the name and the crash flag reach it through these globals,
// set just before the catch.
std::string catch_name;
int catch_crash;
void LoadCaught() { Mod_ForName(catch_name.c_str(), catch_crash); }

}  // namespace

CaughtLoad ModelEnv_CatchLoad(const std::string &name, int crash) {
    // With a client, Host_Error returns to it instead of ending the program.
    if (cls.conn_state == CONN_DEDICATED) cls.conn_state = CONN_DISCONNECTED;
    catch_name = name;
    catch_crash = crash;
    CaughtLoad r;
    r.printed = ClientEnv_Catch(LoadCaught, &r.ended);
    return r;
}

bool ModelEnv_HoldsNothing(const model_t *m) {
    const void *pointers[] = {m->submodels, m->planes,      m->leaves,       m->vertices,   m->edges,
                              m->nodes,     m->texinfos,    m->surfaces,     m->surfaceedges, m->clipnodes,
                              m->marksurfaces, m->textures, m->visibility,   m->lightdata,  m->entitytext,
                              m->cache.data, m->hulls[0].clipnodes, m->hulls[1].clipnodes, m->hulls[0].planes};
    for (const void *p : pointers)
        if (p) return false;
    return m->loadneeded == 1 && m->kind == 0 && m->numframes == 0 && m->numsurfaces == 0 && m->numleaves == 0 &&
           m->numtextures == 0 && m->flags == 0 && m->maxs[0] == 0;
}

void ModelEnv_ExpectRefused(const std::string &name, const std::string &message) {
    model_t *m = Mod_lookupName(name.c_str());
    // Taken after Mod_lookupName, so a record that the lookup itself adds counts as known and only
    // growth during the load fails the checks.
    int known = mod_numknown, mark = Hunk_LowMark();
    CaughtLoad r = ModelEnv_CatchLoad(name);
    EXPECT_TRUE(r.ended);
    EXPECT_NE(r.printed.find("Host_Error: " + message + "\n"), std::string::npos) << r.printed;
    EXPECT_TRUE(ModelEnv_HoldsNothing(m));
    EXPECT_EQ(mod_numknown, known);
    EXPECT_EQ(Hunk_LowMark(), mark);
}

#include <sys/wait.h>
#include <unistd.h>

ChildResult RunInChild(void (*fn)(const char *arg), const char *arg) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    // Text still buffered at the fork would be copied into the child and could be printed by both
    // processes.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        fn(arg);
        fflush(stdout);
        fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and
        // stdio's flush with them, hence the two calls above.
        _exit(0);
    }
    // read reports the end only when no write end is open; the parent's own copy would keep the
    // loop below waiting forever.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, (size_t)n);
    close(fds[0]);
    // Waiting comes after draining the pipe: a child with more output than the pipe holds would
    // block, and neither process would go on.
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<uint8_t> Damage(const std::vector<uint8_t> &file, uint32_t seed, int edits) {
    std::vector<uint8_t> out = file;
    // A xorshift state of zero would stay zero; the 32-bit seed cannot cancel the constant's upper
    // half, so the state starts nonzero.
    uint64_t state = 0x9e3779b97f4a7c15ull ^ seed;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    };
    static const uint32_t words[] = {0, 1, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0x8000u, 0xffffu, 0x7fffu, 1024, 8193};
    for (int e = 0; e < edits && !out.empty(); e++) {
        size_t at = next() % out.size();
        if (next() & 1) {
            out[at] ^= uint8_t(1 << (next() % 8));
        } else {
            uint32_t v = words[next() % (sizeof words / sizeof *words)];
            // Rounds down to a word start: offset 9 becomes 8 and bytes 8 to 11 are written, low
            // byte first. In a 10-byte file the loop stops after byte 9.
            at &= ~size_t(3);
            for (int i = 0; i < 4 && at + i < out.size(); i++) out[at + i] = uint8_t(v >> (8 * i));
        }
    }
    return out;
}
