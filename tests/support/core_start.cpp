/*
 * Creates the scratch tree and sets its environment variable on construction, so both are in place
 * before StartFileSystem brings up the core and then the file system over it.
 */
#include "support/core_start.h"

#include <cstdlib>

#include "core/filesys.h"
#include "lib/bytes.h"
#include "support/core_env.h"

CoreScratch::CoreScratch() {
    MakeDirs(base());
    setenv("XDG_DATA_HOME", sub("xdg").c_str(), 1);
}

void CoreScratch::StartFileSystem(const std::vector<std::string> &args, const std::string &basedir) {
    std::vector<std::string> words = {"-basedir", basedir.empty() ? base() : basedir};
    words.insert(words.end(), args.begin(), args.end());
    CoreEnv_Init(words);
    COM_Init();
}

std::string ReadText(const std::string &path) {
    std::vector<uint8_t> b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}
