/*
 * Writes a test game to disk, starts the server over it in the test process, then drives that
 * server by level spawns and console text. SvEnv_Init comes first and leaves the host globals that
 * later spawns rely on. SvEnv_Spawn and SvEnv_Command both hand a small static body to
 * VmEnv_Catch, which takes one function and one untyped pointer, so their arguments travel through
 * that pointer. The sample functions rebuild the precache order, so tests can turn a model name
 * into a slot number.
 */
#include "support/sv_env.h"

#include <gtest/gtest.h>

#include "client/client.h"
#include "core/cmd.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/alias.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "net/net.h"
#include "server/progs.h"
#include "server/server.h"
#include "support/vm_env.h"

SvEnvGame SvEnv_SampleGame() {
    SvEnvGame game;
    game.progs = SampleProgs();
    game.maps = {{"start", SampleMap()}, {"second", SampleSecondMap()}};
    // The models and sounds its program precaches.
    for (auto &[name, bytes] : SampleGameFiles())
        if (name.rfind("progs/", 0) == 0 || name.rfind("sound/", 0) == 0) game.files.push_back({name, std::move(bytes)});
    return game;
}

std::vector<std::string> SvEnv_SampleModels() {
    std::vector<std::string> models = {"maps/start.bsp"};
    // Inline models are numbered from 1, so a map with two submodels gives "*1" and "*2", which
    // take slots 2 and 3 after the level itself.
    for (size_t i = 1; i <= SampleMap().submodels.size(); i++) models.push_back("*" + std::to_string(i));
    for (const char *name : SAMPLE_MODELS) models.push_back(name);
    return models;
}

std::vector<std::string> SvEnv_SampleSounds() { return {std::begin(SAMPLE_SOUNDS), std::end(SAMPLE_SOUNDS)}; }

// Slots count from 1 while the vector counts from 0, so "maps/start.bsp" at index 0 is slot 1. An
// unlisted name gives 0.
int SvEnv_SampleModelIndex(const std::string &name) {
    std::vector<std::string> models = SvEnv_SampleModels();
    for (size_t i = 0; i < models.size(); i++)
        if (models[i] == name) return int(i) + 1;
    return 0;
}

void SvEnv_WriteGame(const std::string &dir, const SvEnvGame &game) {
    MakeDirs(dir + "/maps");
    MakeDirs(dir + "/progs");
    WriteFileBytes(dir + "/progs.dat", game.progs);
    for (const auto &[name, spec] : game.maps) WriteFileBytes(dir + "/maps/" + name + ".bsp", BspBuild(spec));
    if (game.player_model) WriteFileBytes(dir + "/progs/player.mdl", AliasWrite(AliasCube()));
    for (const auto &[name, bytes] : game.files) {
        size_t slash = name.rfind('/');
        // Only the part before the last slash is created as a directory; a name without a slash
        // goes straight into dir.
        if (slash != std::string::npos) MakeDirs(dir + "/" + name.substr(0, slash));
        WriteFileBytes(dir + "/" + name, bytes);
    }
}

void SvEnv_Init(CoreScratch &scratch, const SvEnvGame &game, int maxclients) {
    SvEnv_WriteGame(scratch.game(), game);
    scratch.StartFileSystem({"-listen", std::to_string(maxclients)});
    Host_InitLocal();
    PR_Init();
    Mod_Init();
    NET_Init();
    SV_Init();
    // As at the end of start-up: what was allocated so far is permanent, and
    // Host_Error returns to the abort point from now on.
    Hunk_AllocName(0, "-HOST_HUNKLEVEL-");
    host_hunk_mark = Hunk_LowMark();
    host_initialized = 1;
}

// Holds only a pointer to the caller's string, which outlives the use because VmEnv_Catch runs the
// body before it returns.
struct SpawnContext {
    const std::string *map;
};

static void SpawnBody(void *context) { SV_SpawnServer(static_cast<SpawnContext *>(context)->map->c_str()); }

bool SvEnv_Spawn(const std::string &map, std::string *output) {
    SpawnContext context{&map};
    return VmEnv_Catch(SpawnBody, &context, output);
}

static void CommandBody(void *context) {
    Cbuf_AddText(static_cast<const std::string *>(context)->c_str());
    Cbuf_Execute();
}

std::string SvEnv_Command(const std::string &text) {
    std::string output;
    // The cast drops const only to fit the untyped pointer; CommandBody reads the string as const
    // again. The completion flag is ignored, so an error shows only in the returned text.
    VmEnv_Catch(CommandBody, const_cast<std::string *>(&text), &output);
    return output;
}
