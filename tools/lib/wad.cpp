/*
 * Lays out a lump file in memory: header, lump data, then the directory. The directory comes last
 * because its offsets are known only once the data is placed.
 */
#include "lib/wad.h"

#include "lib/bytes.h"

std::vector<uint8_t> BuildPicture(int width, int height, const std::vector<uint8_t> &pixels) {
    ByteBuffer b;
    b.i32(width);
    b.i32(height);
    b.bytes(pixels);
    return b.data;
}

void WadWriter::add_picture(const std::string &name, int width, int height, const std::vector<uint8_t> &pixels) {
    add(name, 'B', BuildPicture(width, height, pixels));
}

std::vector<uint8_t> WadWriter::build() const {
    ByteBuffer b;
    b.fixed(magic, 4);
    b.i32(int32_t(lumps.size()));
    b.i32(0);  // directory offset, patched below
    std::vector<int32_t> offsets;
    for (const WadLump &l : lumps) {
        offsets.push_back(int32_t(b.size()));
        b.bytes(l.data);
        // Padding aligns the next lump but isn't counted in the recorded size.
        b.pad_to(4);
    }
    // The directory starts here, so the header's placeholder can now be filled in.
    b.put32(WAD_DIROFS_AT, int32_t(b.size()));
    for (size_t i = 0; i < lumps.size(); i++) {
        const WadLump &l = lumps[i];
        // A fake lump's claims replace its real place and size.
        int32_t size = l.fake_place ? l.fake_size : int32_t(l.data.size());
        b.i32(l.fake_place ? l.fake_offset : offsets[i]);
        b.i32(size);
        b.i32(size);
        b.u8(uint8_t(lumps[i].type));
        b.u8(0);
        b.i16(0);
        b.fixed(lumps[i].name, 16);
    }
    return b.data;
}
