// The sample game's two levels and their textures. Textures are patterns
// in the sample palette; lights are compiled into the light samples.
#include <cmath>
#include <cstdio>

#include "lib/pictures.h"
#include "lib/sample_game.h"

namespace {

// ------------------------------------------------------------- textures

struct Texels {
    // The texels lie row by row, so (x, y) is at y * w + x, and px keeps exactly w * h bytes from
    // construction on.
    int w, h;
    std::vector<uint8_t> px;
    Texels(int width, int height, uint8_t fill) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
    // Coordinates wrap round in both directions, so a pattern may draw past an edge and come out
    // on the other side. The size is added before the second remainder because % keeps the sign of
    // a negative number: with w = 64, x = -1 gives -1, then 63.
    void set(int x, int y, uint8_t c) { px[size_t((y % h + h) % h) * size_t(w) + size_t((x % w + w) % w)] = c; }
    uint8_t at(int x, int y) const { return px[size_t((y % h + h) % h) * size_t(w) + size_t((x % w + w) % w)]; }
};

// Gives 0 to spread - 1, so a spread of 2 adds at most one shade. The spread is a divisor and must
// be above zero.
int Grain(int x, int y, int seed, int spread) { return int(PictureNoise(x, y, seed) % uint32_t(spread)); }

BspTexture Texture(const std::string &name, const Texels &t) {
    BspTexture out;
    out.name = name;
    out.width = t.w;
    out.height = t.h;
    out.pixels = t.px;
    return out;
}

// Red-brown bricks, 16 x 8, every other row shifted by half a brick.
BspTexture Brick() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Odd rows are moved by 8 before the remainder is taken, so the joint at bx 15 falls
            // on x = 15 in row 0 and on x = 7 in row 1. The width is a multiple of 16 and the
            // number of rows is even, so the joints still line up where the texture repeats.
            int row = y / 8, bx = (x + (row % 2) * 8) % 16;
            // A shifted row touches five bricks, numbered 0 to 4, so row * 5 keeps the numbers of
            // different rows apart: row 1 ends at 9 and row 2 starts at 10. The number feeds the
            // noise below, which gives a whole brick one tone, while the grain varies by texel.
            int brick = (x + (row % 2) * 8) / 16 + row * 5;
            if (y % 8 == 7 || bx == 15) t.set(x, y, Shade(RAMP_GREY, 5 + Grain(x, y, 1, 2)));
            else t.set(x, y, Shade(RAMP_RED, 8 + int(PictureNoise(brick, row, 2) % 3) + Grain(x, y, 3, 2) - (y % 8 == 0)));
        }
    return Texture("brick", t);
}

// Floor tiles: a checker of light stone and brown squares with grout.
BspTexture Tiles() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Only the first row and column of each 32 x 32 square are grout. Repeated textures
            // therefore meet with a single line between them, not a double one.
            bool grout = x % 32 == 0 || y % 32 == 0;
            bool light = ((x / 32) + (y / 32)) % 2 == 0;
            uint8_t c = grout ? Shade(RAMP_GREY, 4)
                        : light ? Shade(RAMP_SKIN, 9 + Grain(x, y, 4, 2))
                                : Shade(RAMP_BROWN, 8 + Grain(x, y, 5, 2));
            t.set(x, y, c);
        }
    return Texture("tiles", t);
}

// Rough green-grey stone for the pool.
BspTexture Stone() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Noise on cells of 8 and of 4 texels is added up, 0 to 2 and 0 to 1, so patches of
            // two sizes overlap. With the grain the shade runs from 6 to 10.
            int blob = int(PictureNoise(x / 8, y / 8, 6) % 3) + int(PictureNoise(x / 4, y / 4, 7) % 2);
            t.set(x, y, Shade(RAMP_SAGE, 6 + blob + Grain(x, y, 8, 2)));
        }
    return Texture("stone", t);
}

// Blue-grey metal panels of 32 x 32, lit on top and left, riveted at the corners.
BspTexture Metal(const std::string &name, int ramp, int base) {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int px = x % 32, py = y % 32;
            int shade = base + Grain(x, y, 9, 2);
            // The tests run from weakest to strongest and the last match wins: at px = 0, py = 31
            // the dark edge replaces the lit one. With a base of 7 the lit edge is 11, the dark
            // edge 4 and a rivet 12.
            if (px == 0 || py == 0) shade = base + 4;
            if (px == 31 || py == 31) shade = base - 3;
            if ((px == 3 || px == 28) && (py == 3 || py == 28)) shade = base + 5;
            t.set(x, y, Shade(ramp, shade));
        }
    return Texture(name, t);
}

// A metal grating in the olive ramp.
BspTexture Grate() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Two sets of diagonals, each 2 texels wide in every 8, cross to make the grating.
            // Adding 64 keeps x - y from going negative, where the remainder would be negative too
            // and pass the < 2 test; as a multiple of 8 it doesn't move the bars.
            bool bar = (x + y) % 8 < 2 || (x - y + 64) % 8 < 2;
            t.set(x, y, bar ? Shade(RAMP_OLIVE, 10 + Grain(x, y, 10, 2)) : Shade(RAMP_OLIVE, 3));
        }
    return Texture("grate", t);
}

// Vertical wooden planks.
BspTexture Wood() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int plank = x / 16;
            bool seam = x % 16 == 0;
            // The wave is rounded to -2 to 2, and each plank starts it 13 rows further on so that
            // neighbours don't match. With the plank's own tone of 0 or 1 the shade stays within 7
            // to 12.
            int grain = int(std::lround(2 * std::sin((y + plank * 13) * 0.3 + (x % 16) * 0.7)));
            t.set(x, y, seam ? Shade(RAMP_BROWN, 3) : Shade(RAMP_BROWN, 9 + grain + int(PictureNoise(plank, 0, 11) % 2)));
        }
    return Texture("wood", t);
}

// Pale plaster for ceilings.
BspTexture Plaster() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) t.set(x, y, Shade(RAMP_SKIN, 8 + Grain(x, y, 12, 3)));
    return Texture("plaster", t);
}

// The door: metal with a yellow and black band along its foot.
BspTexture Door() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int shade = 8 + Grain(x, y, 13, 2) + (y % 16 == 0) * 3 - (y % 16 == 15) * 3;
            // Each step paints over the one before: metal, then the striped band, then the dark
            // side edges, which must come last to cut through the band. The stripes change every 6
            // texels along x + y: on row 48, x = 5 gives 53 / 6 = 8, grey, and x = 6 gives 9,
            // yellow.
            t.set(x, y, Shade(RAMP_SLATE, shade));
            if (y >= 48 && y < 60) t.set(x, y, (x + y) / 6 % 2 ? Shade(RAMP_YELLOW, 12) : Shade(RAMP_GREY, 2));
            if (x == 0 || x == 63) t.set(x, y, Shade(RAMP_SLATE, 4));
        }
    return Texture("door", t);
}

// The lift's top: mustard plates with a cross brace.
BspTexture LiftTexture() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Both diagonals are 5 texels wide across a row, the second one running where x + y is
            // 63. The rim is tested first below, so it covers the ends of the brace.
            bool brace = std::abs(x - y) < 3 || std::abs(x + y - 63) < 3;
            bool rim = x < 3 || y < 3 || x > 60 || y > 60;
            t.set(x, y, Shade(RAMP_MUSTARD, rim ? 13 : brace ? 11 : 7 + Grain(x, y, 14, 2)));
        }
    return Texture("lift", t);
}

// The exit pad glows: rings of the full-bright fire ramp.
BspTexture ExitPad() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // The absolute sine of the distance from (32, 32) peaks about every 9 texels (pi /
            // 0.35), which makes the rings. Shades run from 8 to 15.
            float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32)));
            t.set(x, y, Shade(RAMP_FIRE, 8 + int(std::lround(7 * std::fabs(std::sin(d * 0.35f))))));
        }
    return Texture("exitpad", t);
}

// The star is part of the name, and the pool brush in SampleMap must ask for it in the same form.
// The two waves add up to between -2 and 2, so with the grain the shade stays within 3 to 10.
BspTexture Water() {
    Texels t(64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            float wave = std::sin(x * 0.2f + std::sin(y * 0.15f) * 2) + std::sin(y * 0.3f);
            t.set(x, y, Shade(RAMP_BLUE, 6 + int(std::lround(wave * 1.5f)) + Grain(x, y, 15, 2)));
        }
    return Texture("*water", t);
}

// The sky: clouds on the left half (index 0 lets the back layer through),
// a deep blue with a few stars on the right. Both halves wrap without a
// step: the clouds are waves of whole periods across the layer, summed
// rather than multiplied, since a product of waves cuts the clouds straight
// along the lines where one of its factors is zero, and the blue is one
// shade, since shade bands show as stripes across the sky.
BspTexture Sky() {
    Texels t(256, 128, 0);
    const float turn = 6.2831853f / 128;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            float c = std::sin(turn * x + 0.9f * std::sin(turn * 2 * y)) + 0.9f * std::sin(turn * (x + 2 * y) + 1) +
                      0.6f * std::sin(turn * (2 * x - y) + 2) + 0.3f * std::sin(turn * (3 * x + 4 * y) + 0.3f);
            t.set(x, y, c > 0.8f ? Shade(RAMP_GREY, 10 + int((c - 0.8f) * 6)) : 0);
            t.set(x + 128, y, Shade(RAMP_BLUE, 5));
            if (PictureNoise(x, y, 16) % 97 == 0) t.set(x + 128, y, Shade(RAMP_GREY, 15));
        }
    return Texture("sky1", t);
}

// Both levels take this whole list, and their rooms and brushes pick from it by name, so a surface
// with a new texture needs an entry here first.
std::vector<BspTexture> SampleTextures() {
    return {Brick(), Tiles(), Stone(), Metal("metal", RAMP_SLATE, 7), Grate(), Wood(), Plaster(), Door(),
            LiftTexture(), ExitPad(), Water(), Sky()};
}

// --------------------------------------------------------------- levels

BspBrush Brush(BspBox box, const std::string &texture, int contents = CONTENTS_SOLID) {
    BspBrush b;
    b.box = box;
    b.texture = texture;
    b.contents = contents;
    return b;
}

BspSubmodel Submodel(BspBox box, const std::string &texture, const std::string &classname, float rise = 0) {
    BspSubmodel m;
    m.brushes = {Brush(box, texture)};
    m.classname = classname;
    m.travel = {0, 0, rise};
    return m;
}

// The box and its textures go into two separate lists that are matched by index, so rooms should
// only be added through here.
void Room(BspMapSpec &m, BspBox box, const std::string &wall, const std::string &floor, const std::string &ceiling) {
    m.rooms.push_back(box);
    m.room_looks.push_back({wall, floor, ceiling});
}

// Numbers as an entity field's words.
std::string Words(const float *v, int n) {
    // %g drops needless zeros, so SAMPLE_START becomes "64 192 24". A float printed this way with
    // its leading space fits well within 32 characters.
    std::string text;
    for (int i = 0; i < n; i++) {
        char word[32];
        snprintf(word, sizeof word, "%s%g", i ? " " : "", double(v[i]));
        text += word;
    }
    return text;
}

// Keys and values are written as they stand between double quotes, so they must not contain a
// quote themselves. The blocks are simply joined to make a level's entity text.
std::string Entity(const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::string text = "{\n";
    for (const auto &[key, value] : pairs) text += "\"" + key + "\" \"" + value + "\"\n";
    return text + "}\n";
}

}  // namespace

BspMapSpec SampleMap() {
    BspMapSpec m;
    m.textures = SampleTextures();
    m.fill_texture = "brick";
    // The hall, open to the sky, with a sunken pool along its south side.
    Room(m, {{0, 0, 0}, {256, 256, 160}}, "brick", "tiles", "");
    Room(m, {{32, 16, -72}, {224, 112, 0}}, "stone", "stone", "");
    m.brushes.push_back(Brush({{32, 16, -72}, {224, 112, -8}}, "*water", CONTENTS_WATER));
    m.brushes.push_back(Brush({{0, 0, 160}, {256, 256, 176}}, "sky1", CONTENTS_SKY));
    // North through the door: the gallery room, its stairs up the west wall and
    // the gallery along the north wall, reached by the stairs or the lift.
    // The player steps up at most 18 and is 32 wide, so the steps rise 16 and
    // their treads are 32 deep; they start a player's width from the south
    // wall, to be walked at from the front, and climb north to the wall,
    // where one more step east leads onto the gallery.
    Room(m, {{160, 256, 0}, {224, 288, 112}}, "metal", "metal", "metal");
    Room(m, {{64, 288, 0}, {384, 544, 256}}, "metal", "grate", "plaster");
    m.brushes.push_back(Brush({{128, 448, 0}, {384, 544, 128}}, "metal"));
    for (int i = 0; i < 7; i++)
        m.brushes.push_back(Brush({{64, 320 + 32.0f * i, 0}, {128, 352 + 32.0f * i, 16.0f * (i + 1)}}, "wood"));
    m.brushes.push_back(Brush({{320, 480, 128}, {368, 528, 130}}, "exitpad"));
    // East through a passage: the store room.
    Room(m, {{256, 160, 0}, {288, 224, 112}}, "wood", "wood", "wood");
    Room(m, {{288, 96, 0}, {480, 256, 128}}, "wood", "tiles", "plaster");

    m.submodels = {
        Submodel({{160, 264, 0}, {224, 280, 112}}, "door", "func_door", SAMPLE_DOOR_TRAVEL),
        Submodel({{304, 384, 0}, {368, 448, 8}}, "lift", "func_plat", SAMPLE_LIFT_TRAVEL),
        Submodel({{320, 480, 130}, {368, 528, 200}}, "exitpad", "trigger_changelevel"),
    };
    // Light samples of 124 and more show the texture at full brightness.
    m.lights = {
        {{128, 128, 150}, 95, 420}, {{64, 244, 110}, 75, 240},  {{192, 230, 96}, 45, 200},
        {{224, 320, 200}, 80, 360}, {{96, 420, 220}, 60, 300},  {{224, 530, 190}, 80, 260},
        {{272, 192, 90}, 50, 160},  {{468, 176, 100}, 85, 300}, {{128, 64, -20}, 50, 200},
        {{192, 272, 96}, 45, 160},  {{150, 330, 110}, 60, 240}, {{336, 352, 64}, 60, 200},
    };
    m.light = 14;
    m.inside = {{64, 192, 24}, {224, 400, 24}, {384, 176, 24}};
    m.entities = Entity({{"classname", "worldspawn"}, {"message", "The Sample Hall"}, {"sounds", "2"}}) +
                 Entity({{"classname", "info_player_start"}, {"origin", Words(SAMPLE_START, 3)},
                         {"angle", Words(&SAMPLE_START_YAW, 1)}}) +
                 Entity({{"classname", "func_door"}, {"model", "*1"}}) +
                 Entity({{"classname", "func_plat"}, {"model", "*2"}}) +
                 Entity({{"classname", "trigger_changelevel"}, {"model", "*3"}, {"map", "second"}}) +
                 Entity({{"classname", "item_health"}, {"origin", "432 128 8"}}) +
                 Entity({{"classname", "item_shells"}, {"origin", "440 224 8"}}) +
                 Entity({{"classname", "item_shells"}, {"origin", "352 320 8"}}) +
                 Entity({{"classname", "monster_drone"}, {"origin", "384 208 24"}, {"angle", "180"}}) +
                 Entity({{"classname", "light_lamp"}, {"origin", "64 248 110"}}) +
                 Entity({{"classname", "light_lamp"}, {"origin", "224 538 190"}}) +
                 Entity({{"classname", "light_lamp"}, {"origin", "472 176 100"}});
    return m;
}

BspMapSpec SampleSecondMap() {
    BspMapSpec m;
    m.textures = SampleTextures();
    m.fill_texture = "stone";
    // One room under the sky with four pillars and the pad that leads back.
    Room(m, {{0, 0, 0}, {384, 320, 192}}, "brick", "tiles", "");
    m.brushes.push_back(Brush({{0, 0, 192}, {384, 320, 208}}, "sky1", CONTENTS_SKY));
    // The pillars span x = 112 to 144 and 240 to 272, from floor to sky. The 64 units between
    // their rows, y = 128 to 192, leave a clear aisle from the player start to the pad.
    for (float x : {112.0f, 240.0f})
        for (float y : {96.0f, 192.0f}) m.brushes.push_back(Brush({{x, y, 0}, {x + 32, y + 32, 192}}, "metal"));
    m.brushes.push_back(Brush({{320, 128, 0}, {368, 176, 2}}, "exitpad"));
    // Submodel numbers start again in each level, so this exit is "*1" although the one in
    // SampleMap is "*3".
    m.submodels = {Submodel({{320, 128, 2}, {368, 176, 72}}, "exitpad", "trigger_changelevel")};
    m.lights = {{{64, 160, 170}, 90, 400}, {{320, 160, 170}, 90, 400}, {{192, 40, 120}, 55, 260}};
    m.light = 18;
    m.inside = {{48, 160, 24}};
    m.entities = Entity({{"classname", "worldspawn"}, {"message", "The Far Room"}, {"sounds", "2"}}) +
                 Entity({{"classname", "info_player_start"}, {"origin", "48 160 24"}, {"angle", "0"}}) +
                 Entity({{"classname", "trigger_changelevel"}, {"model", "*1"}, {"map", "start"}}) +
                 Entity({{"classname", "item_health"}, {"origin", "192 280 8"}});
    return m;
}
