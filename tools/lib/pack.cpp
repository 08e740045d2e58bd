/*
 * Builds an archive in memory, then writes it whole; each data offset is noted as the data is
 * appended.
 */
#include "lib/pack.h"

#include "lib/bytes.h"

std::vector<uint8_t> PackWriter::build() const {
    ByteBuffer b;
    b.fixed(magic, 4);
    b.i32(0);  // directory offset, patched below
    b.i32(int32_t(entries.size() * 64));
    std::vector<int32_t> offsets;
    for (const PackEntry &e : entries) {
        offsets.push_back(int32_t(b.size()));
        b.bytes(e.data);
    }
    // The directory's start is known only here: after files of 10 and 5 bytes it is 12 + 15 = 27.
    b.put32(PACK_DIROFS_AT, int32_t(b.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        const PackEntry &e = entries[i];
        b.fixed(e.name, 56);
        b.i32(e.fake_place ? e.fake_offset : offsets[i]);
        b.i32(e.fake_place ? e.fake_length : int32_t(e.data.size()));
    }
    return b.data;
}

bool PackWriter::write(const std::string &path) const { return WriteFileBytes(path, build()); }
