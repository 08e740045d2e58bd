// Runs a fuzz target without libFuzzer: its seeds, then a fixed number of
// seeded mutations of them, then any files named on the command line.
//   replay [--runs N] [--seed S] [--write-seeds DIR] [FILE...]
// --write-seeds writes the seeds as a starting corpus for the libFuzzer build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

struct Rng {
    uint64_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

const char *const interesting[] = {"\"", "//", "\n", ";", "{", "}", ":", "\xFF", "\x00", "\xA0", "+", "-"};

std::string Mutate(std::string s, Rng &rng) {
    int edits = 1 + (int)rng.Below(8);
    for (int e = 0; e < edits; e++) {
        size_t at = s.empty() ? 0 : rng.Below((uint32_t)s.size() + 1);
        switch (rng.Below(6)) {
            case 0:  // flip a bit
                if (!s.empty()) s[at % s.size()] ^= (char)(1 << rng.Below(8));
                break;
            case 1:  // random byte
                s.insert(at, 1, (char)rng.Below(256));
                break;
            case 2: {  // a byte that matters to the parsers
                const char *tok = interesting[rng.Below(sizeof interesting / sizeof *interesting)];
                s.insert(at, tok, tok[0] ? strlen(tok) : 1);
                break;
            }
            case 3:  // truncate
                s.resize(at);
                break;
            case 4:  // erase a run
                if (at < s.size()) s.erase(at, 1 + rng.Below(16));
                break;
            case 5: {  // duplicate a run
                if (at < s.size()) s.insert(at, s.substr(at, 1 + rng.Below(64)));
                break;
            }
        }
    }
    return s;
}

void Run(const std::string &input) {
    LLVMFuzzerTestOneInput((const uint8_t *)input.data(), input.size());
}

}  // namespace

int main(int argc, char **argv) {
    long runs = 2000;
    uint64_t seed = 0x6B6F727661ull;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = strtol(argv[++i], nullptr, 10);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = strtoull(argv[++i], nullptr, 10);
        } else if (!strcmp(argv[i], "--write-seeds") && i + 1 < argc) {
            std::string dir = argv[++i];
            std::vector<std::string> seeds = FuzzSeeds();
            for (size_t n = 0; n < seeds.size(); n++) {
                std::ofstream out(dir + "/seed" + std::to_string(n), std::ios::binary);
                out << seeds[n];
            }
            return 0;
        } else {
            files.push_back(argv[i]);
        }
    }

    std::vector<std::string> seeds = FuzzSeeds();
    for (const std::string &s : seeds) Run(s);
    Rng rng{seed ? seed : 1};
    for (long n = 0; n < runs; n++) {
        std::string input = seeds[rng.Below((uint32_t)seeds.size())];
        // Chains of mutations reach further from the seeds than single ones.
        int depth = 1 + (int)rng.Below(4);
        for (int d = 0; d < depth; d++) input = Mutate(input, rng);
        Run(input);
    }
    for (const std::string &path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        Run(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Standard error: a target may have sent standard output to /dev/null.
    fprintf(stderr, "%zu seeds, %ld mutations, %zu files: no invariant broken\n", seeds.size(), runs, files.size());
    return 0;
}
