// Writer for "WAD2" lump files such as "gfx.wad".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WadLump {
    std::string name;  // at most 16 characters (16 leave no NUL)
    char type;         // 'B' marks a picture
    std::vector<uint8_t> data;
    // Negative tests: the directory records these instead of where the data really is.
    bool fake_place = false;
    int32_t fake_offset = 0;
    int32_t fake_size = 0;
};

struct WadWriter {
    std::vector<WadLump> lumps;
    std::string magic = "WAD2";  // the first four bytes; anything else makes a bad file

    void add(const std::string &name, char type, const std::vector<uint8_t> &data) {
        lumps.push_back({name, type, data});
    }
    // A picture lump: width, height, then width x height palette indices.
    void add_picture(const std::string &name, int width, int height, const std::vector<uint8_t> &pixels);
    // A lump whose directory entry claims offset and size, with no data of its own.
    void add_fake(const std::string &name, char type, int32_t offset, int32_t size) {
        lumps.push_back({name, type, {}, true, offset, size});
    }
    std::vector<uint8_t> build() const;
};

// Header fields of a built file, for tests that patch or cut one.
constexpr size_t WAD_NUMLUMPS_AT = 4;
constexpr size_t WAD_DIROFS_AT = 8;

// A picture in the loose-file format of "gfx/*.lmp": the same layout as a picture lump.
std::vector<uint8_t> BuildPicture(int width, int height, const std::vector<uint8_t> &pixels);
