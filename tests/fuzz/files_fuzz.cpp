/*
 * Builds a scratch game directory, points the engine's base and user data paths into it before
 * starting the file system, and on later calls just returns the stored path.
 */
#include "files_fuzz.h"

#include <cstdlib>

#include "core/filesys.h"
#include "fuzz.h"

const std::string &FilesFuzzInit() {
    static std::string game;
    if (!game.empty()) return game;
    const std::string base = FuzzScratchDir() + "/base";
    game = base + "/vk1";
    FuzzWriteFile(game + "/.keep", nullptr, 0);
    // The writable directory comes from the user's data directory.
    setenv("XDG_DATA_HOME", (FuzzScratchDir() + "/xdg").c_str(), 1);
    FuzzCoreInit(32, {"-basedir", base});
    FuzzSilence();
    COM_Init();
    return game;
}
