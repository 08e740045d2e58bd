// Writer for "WAD2" lump files such as "gfx.wad".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WadLump {
    std::string name;  // at most 16 characters
    char type;         // 'B' marks a picture
    std::vector<uint8_t> data;
};

struct WadWriter {
    std::vector<WadLump> lumps;

    void add(const std::string &name, char type, const std::vector<uint8_t> &data) {
        lumps.push_back({name, type, data});
    }
    // A picture lump: width, height, then width x height palette indices.
    void add_picture(const std::string &name, int width, int height, const std::vector<uint8_t> &pixels);
    std::vector<uint8_t> build() const;
};

// A picture in the loose-file format of "gfx/*.lmp": the same layout as a picture lump.
std::vector<uint8_t> BuildPicture(int width, int height, const std::vector<uint8_t> &pixels);
