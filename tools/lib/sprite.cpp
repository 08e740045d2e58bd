/*
 * Turns a SpriteSpec into the bytes of a sprite file: a header, then the frames in order, each
 * followed by its images through PutImage. SpriteCentredImage prepares a one-colour image for such
 * a frame.
 */
#include "lib/sprite.h"

#include <algorithm>

#include "lib/bytes.h"

static void PutImage(ByteBuffer &b, const SpriteImage &img) {
    b.i32(img.origin[0]);
    b.i32(img.origin[1]);
    b.i32(img.width);
    b.i32(img.height);
    // Given pixels are written uncounted, so there must be width x height of them or all later
    // data shifts.
    if (img.pixels.empty()) b.data.insert(b.data.end(), (size_t)img.width * img.height, img.colour);
    else b.bytes(img.pixels);
}

std::vector<uint8_t> SpriteWrite(const SpriteSpec &s) {
    int width = s.width, height = s.height;
    for (const SpriteFrame &f : s.frames) {
        for (const SpriteImage &img : f.images) {
            // Tests the spec's width, not the local one, which stops being zero after the first
            // image.
            if (!s.width) width = std::max(width, img.width);
            if (!s.height) height = std::max(height, img.height);
        }
    }
    ByteBuffer b;
    b.bytes(SPRITE_MAGIC, 4);
    b.i32(s.version);
    b.i32(s.type);
    b.f32(s.radius);
    b.i32(width);
    b.i32(height);
    b.i32((int32_t)s.frames.size());
    b.f32(s.beamlength);
    b.i32(s.synctype);
    for (const SpriteFrame &f : s.frames) {
        b.i32(f.group ? 1 : SPRITE_FRAME_SINGLE);
        if (f.group) {
            b.i32((int32_t)f.images.size());
            // The count written comes from the images, so there must be as many intervals.
            for (float t : f.intervals) b.f32(t);
        }
        for (const SpriteImage &img : f.images) PutImage(b, img);
    }
    return b.data;
}

SpriteImage SpriteCentredImage(int width, int height, uint8_t colour) {
    SpriteImage img;
    img.origin[0] = -width / 2;
    img.origin[1] = height / 2;
    img.width = width;
    img.height = height;
    img.colour = colour;
    return img;
}
