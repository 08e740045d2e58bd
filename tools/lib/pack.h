// Writer for "PACK" archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name;  // '/'-separated; at most 55 characters fit the directory
    std::vector<uint8_t> data;
};

struct PackWriter {
    std::vector<PackEntry> entries;

    void add(const std::string &name, const std::vector<uint8_t> &data) { entries.push_back({name, data}); }
    void add_text(const std::string &name, const std::string &text) {
        entries.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
    // The archive: header, file data, then the directory of 64-byte entries.
    std::vector<uint8_t> build() const;
    bool write(const std::string &path) const;
};
