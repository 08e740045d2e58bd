// A scratch game tree and a core brought up over it the way Host_Init does,
// far enough for the file system, the console and the WAD loader.
#pragma once

#include <string>
#include <vector>

#include "support/engine_run.h"

// The scratch directory of the program runner, with XDG_DATA_HOME pointed
// into it for this process as well, so SDL's preference path lands there.
struct CoreScratch : ScratchDir {
    CoreScratch();

    std::string base() const { return sub("base"); }
    std::string game(const std::string &name = "vk1") const { return base() + "/" + name; }

    // The core environment, then COM_Init, with "-basedir" and basedir
    // (base() when empty) followed by args on the command line. Once per process.
    void StartFileSystem(const std::vector<std::string> &args = {}, const std::string &basedir = "");
};

std::string ReadText(const std::string &path);
