// A scratch game tree and a core brought up over it the way Host_Init does,
// far enough for the file system, the console and the WAD loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CoreScratch {
    std::string root;  // removed again when the object goes

    CoreScratch();
    ~CoreScratch();
    CoreScratch(const CoreScratch &) = delete;
    CoreScratch &operator=(const CoreScratch &) = delete;

    std::string base() const { return root + "/base"; }
    std::string game(const std::string &name = "vk1") const { return base() + "/" + name; }
    // What SDL's preference path gives for a game directory (XDG_DATA_HOME points here).
    std::string writable(const std::string &name = "vk1") const { return root + "/xdg/Welkavar/Korva/" + name; }

    // The core environment, then COM_Init, with "-basedir" and basedir
    // (base() when empty) followed by args on the command line. Once per process.
    void StartFileSystem(const std::vector<std::string> &args = {}, const std::string &basedir = "");
};

std::string ReadText(const std::string &path);
