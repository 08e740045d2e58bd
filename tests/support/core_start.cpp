#include "support/core_start.h"

#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmd.h"
#include "core/common.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/bytes.h"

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
    // The argument table keeps pointers into these for the process's life.
    static std::vector<std::string> words;
    static std::vector<const char *> argv;
    words = {"korva", "-basedir", basedir.empty() ? base() : basedir};
    words.insert(words.end(), args.begin(), args.end());
    argv.clear();
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    COM_InitArgv(int(words.size()), argv.data());

    static void *memory = malloc(HOST_MEMORY_SIZE);
    host_parms.base_dir = ".";
    host_parms.argc = com_argc;
    host_parms.argv = com_argv;
    host_parms.mem_base = memory;
    host_parms.mem_size = HOST_MEMORY_SIZE;
    Memory_Init(memory, HOST_MEMORY_SIZE);
    Cbuf_Init();
    Cmd_Init();
    COM_Init();
}

std::string ReadText(const std::string &path) {
    std::vector<uint8_t> b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}
