#include "lib/pack.h"

#include "lib/bytes.h"

std::vector<uint8_t> PackWriter::build() const {
    ByteBuffer b;
    b.bytes("PACK", 4);
    b.i32(0);  // directory offset, patched below
    b.i32(int32_t(entries.size() * 64));
    std::vector<int32_t> offsets;
    for (const PackEntry &e : entries) {
        offsets.push_back(int32_t(b.size()));
        b.bytes(e.data);
    }
    b.put32(4, int32_t(b.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        b.fixed(entries[i].name, 56);
        b.i32(offsets[i]);
        b.i32(int32_t(entries[i].data.size()));
    }
    return b.data;
}

bool PackWriter::write(const std::string &path) const { return WriteFileBytes(path, build()); }
