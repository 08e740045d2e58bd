// Engine set-up shared by the fuzz targets (see fuzz.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#endif
#ifdef FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"
#include "fuzz.h"

void FuzzCoreInit(int mem_mb, const std::vector<std::string> &args) {
    // Later calls return at once and their arguments are ignored: the first caller fixes the
    // memory size and the words.
    static bool done = false;
    if (done) return;
    done = true;
    // com_argv keeps pointers into these for the life of the process.
    static std::vector<std::string> words;
    static std::vector<const char *> pointers;
    words = {"fuzz"};
    words.insert(words.end(), args.begin(), args.end());
    // Pointers are taken only once words is complete, because growing the vector could move its
    // strings and leave them stale.
    for (const std::string &w : words) pointers.push_back(w.c_str());

    host_parms = host_parms_t{};
    host_parms.base_dir = ".";
    host_parms.mem_size = mem_mb << 20;
    host_parms.mem_base = malloc(size_t(host_parms.mem_size));
    COM_InitArgv(int(pointers.size()), pointers.data());
    host_parms.argc = com_argc;
    host_parms.argv = com_argv;
    COM_InstallByteOrder();
    Memory_Init(host_parms.mem_base, host_parms.mem_size);
    Cbuf_Init();
    Cmd_Init();
}

void FuzzSilence() {
    // Flushes first so that text already printed still reaches the old output. If /dev/null cannot
    // be opened, output stays as it was.
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

static void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzScratchDir(), ignored);
}

const std::string &FuzzScratchDir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/korva-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) FuzzCheck(false, "cannot make a scratch directory");
        dir = pattern;
        // Registered after dir is constructed, so at exit the handler runs before dir is destroyed
        // and can still read the path.
        atexit(RemoveScratch);
    }
    return dir;
}

bool FuzzWriteFile(const std::string &path, const uint8_t *data, size_t size) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may be written only there.
    bool ok = !size || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

static uint8_t *poisoned;
static constexpr size_t kGuard = 64;

// Lifts the poison from the last guard. Call it before the hunk memory is reused, or ordinary
// writes there would be reported.
void FuzzHunkRelease() {
    if (poisoned) ASAN_UNPOISON_MEMORY_REGION(poisoned, kGuard);
    poisoned = nullptr;
}

// Puts 64 guard bytes behind the copy: for 100 bytes of input, offsets 100 to 163 are poisoned.
// Only one guard exists at a time, so a new copy lifts the previous one.
uint8_t *FuzzHunkCopy(const uint8_t *data, size_t size, const char *name) {
    FuzzHunkRelease();
    uint8_t *p = static_cast<uint8_t *>(Hunk_AllocName(int(size + kGuard), name));
    memcpy(p, data, size);
    poisoned = p + size;
    ASAN_POISON_MEMORY_REGION(poisoned, kGuard);
    return p;
}
