#include "support/core_start.h"

#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/filesys.h"
#include "lib/bytes.h"
#include "support/core_env.h"

static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

CoreScratch::CoreScratch() {
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/korva-core-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) root = buf.data();
    MakeDirs(base());
    MakeDirs(root + "/xdg");
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
}

CoreScratch::~CoreScratch() {
    if (!root.empty()) nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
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
