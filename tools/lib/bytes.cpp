/*
 * Creates directories and reads or writes whole files; text goes through the byte writer, which
 * makes the parent directories before it opens the file.
 */
#include "lib/bytes.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

bool MakeDirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // "a/b" makes "a", then "a/b"; one that exists already is no failure.
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

static bool MakeParentDirs(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    return MakeDirs(path.substr(0, slash));
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (!MakeParentDirs(path)) return false;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its own failure
    // counts too.
    return fclose(f) == 0 && ok;
}

bool WriteFileText(const std::string &path, const std::string &text) {
    return WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    // A file that cannot be opened looks like an empty one.
    if (!f) return out;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return out;
}
