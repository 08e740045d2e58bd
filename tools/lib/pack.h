// Writer for "PACK" archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name;  // '/'-separated; at most 56 characters fit the directory (56 leave no NUL)
    std::vector<uint8_t> data;
    // Negative tests: the directory records these instead of where the data really is.
    bool fake_place = false;
    int32_t fake_offset = 0;
    int32_t fake_length = 0;
};

struct PackWriter {
    std::vector<PackEntry> entries;
    std::string magic = "PACK";  // the first four bytes; anything else makes a bad archive

    void add(const std::string &name, const std::vector<uint8_t> &data) { entries.push_back({name, data}); }
    void add_text(const std::string &name, const std::string &text) {
        entries.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
    // An entry whose directory record claims offset and length, with no data of its own.
    void add_fake(const std::string &name, int32_t offset, int32_t length) {
        entries.push_back({name, {}, true, offset, length});
    }
    // The archive: header, file data, then the directory of 64-byte entries.
    std::vector<uint8_t> build() const;
    bool write(const std::string &path) const;
};

// Header fields of a built archive, for tests that patch or cut one.
constexpr size_t PACK_DIROFS_AT = 4;
constexpr size_t PACK_DIRLEN_AT = 8;
