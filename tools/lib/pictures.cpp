// Picture drawing and the pictures of "gfx.wad": the status bar, its digits,
// faces and icons, the loading disc, the tile and the screen's warning icons.
#include "lib/pictures.h"

#include <cmath>
#include <cstdlib>

// Both sides are widened before the multiplication, so the pixel count is not worked out in int.
// Pixels lie row by row, which at and set rely on.
Picture::Picture(std::string n, int w, int h, uint8_t fill)
    : name(std::move(n)), width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

// Outside the picture reads as transparent, so a caller cannot tell a miss from a transparent
// pixel.
uint8_t Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return TRANSPARENT_INDEX;
    return pixels[size_t(y) * width + x];
}

// The one place where drawing is clipped: the other drawing methods end here, so shapes may hang
// over an edge or start at negative coordinates.
void Picture::set(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = colour;
}

// Covers x to x + w - 1 and y to y + h - 1; a zero or negative size draws nothing.
void Picture::fill_rect(int x, int y, int w, int h, uint8_t colour) {
    for (int r = y; r < y + h; r++)
        for (int c = x; c < x + w; c++) set(c, r, colour);
}

void Picture::frame(uint8_t colour) {
    fill_rect(0, 0, width, 1, colour);
    fill_rect(0, height - 1, width, 1, colour);
    fill_rect(0, 0, 1, height, colour);
    fill_rect(width - 1, 0, 1, height, colour);
}

// Later strips win: the dark edges go on last, so the top right and bottom left corners come out
// dark, and a box one pixel high is wholly dark.
void Picture::bevel(int x, int y, int w, int h, uint8_t light, uint8_t face, uint8_t dark) {
    fill_rect(x, y, w, h, face);
    fill_rect(x, y, w, 1, light);
    fill_rect(x, y, 1, h, light);
    fill_rect(x, y + h - 1, w, 1, dark);
    fill_rect(x + w - 1, y, 1, h, dark);
}

// A pixel is inked when its centre, half a pixel in from its corner, lies within r. A
// whole-numbered centre therefore sits between pixels: disc(12, 12, 1.5) inks just the 2 x 2 block
// 11-12, since the next pixel out gives 1.5² + 0.5² = 2.5, more than 2.25.
void Picture::disc(float cx, float cy, float r, uint8_t colour) {
    for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); y++)
        for (int x = int(std::floor(cx - r)); x <= int(std::ceil(cx + r)); x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) set(x, y, colour);
        }
}

// One pixel per step along the longer axis, so the line has no gaps, and both ends are drawn. From
// (6,7) to (10,9) takes 4 steps through (7,8), (8,8) and (9,9), as lround takes halves away from
// zero. Equal ends give 0 steps and a single pixel.
void Picture::line(int x0, int y0, int x1, int y1, uint8_t colour) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; i++) {
        float t = steps ? float(i) / float(steps) : 0;
        set(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), colour);
    }
}

// Inked glyph pixels become scale x scale squares and the rest is left as it was, so the
// background shows through. The cast to uint8_t keeps characters above 127 from turning into
// negative cell numbers.
void Picture::text(int x, int y, const std::string &s, uint8_t colour, int scale) {
    for (size_t i = 0; i < s.size(); i++)
        for (int gy = 0; gy < 8; gy++)
            for (int gx = 0; gx < 8; gx++)
                if (SampleGlyphPixel(uint8_t(s[i]), gx, gy))
                    fill_rect(x + (int(i) * 8 + gx) * scale, y + gy * scale, scale, scale, colour);
}

// The shadow is drawn for the whole string first so that no letter's shadow falls on its
// neighbour's ink. The ink then loses one shade per glyph row: at scale 2, rows 0-1 take shade 15
// and rows 14-15 take shade 8.
void Picture::shaded_text(int x, int y, const std::string &s, int ramp, int scale) {
    int drop = scale > 2 ? 2 : 1;
    text(x + drop, y + drop, s, Shade(RAMP_GREY, 0), scale);
    for (size_t i = 0; i < s.size(); i++)
        for (int py = 0; py < 8 * scale; py++)
            for (int px = 0; px < 8 * scale; px++)
                if (SampleGlyphPixel(uint8_t(s[i]), px / scale, py / scale))
                    set(x + int(i) * 8 * scale + px, y + py, Shade(ramp, 15 - py * 7 / (7 * scale)));
}

// Text wider than the picture gets a negative x and loses pixels on both sides through the
// clipping in set.
void Picture::centred_text(int y, const std::string &s, int ramp, int scale) {
    shaded_text((width - TextWidth(s, scale)) / 2, y, s, ramp, scale);
}

// Returns a copy, so changing it does not touch the list. The first of several equal names wins,
// and an unknown name gives a default Picture rather than an error.
Picture FindPicture(const std::vector<Picture> &pictures, const std::string &name) {
    for (const Picture &p : pictures)
        if (p.name == name) return p;
    return Picture();
}

// A hash of position and seed with no stored state, so the same pixel gets the same value on each
// run. The arithmetic is unsigned because it is meant to wrap, which signed integers may not do.
uint32_t PictureNoise(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

namespace {

// A metal panel with grain, in the brown ramp.
void Panel(Picture &p, int x, int y, int w, int h) {
    // The grain picks shades 5 to 7 from the picture's own coordinates, so bars with a panel at
    // the same place share the same grain.
    for (int r = y; r < y + h; r++)
        for (int c = x; c < x + w; c++) p.set(c, r, Shade(RAMP_BROWN, 5 + int(PictureNoise(c, r, 7) % 3)));
    p.fill_rect(x, y, w, 1, Shade(RAMP_BROWN, 10));
    p.fill_rect(x, y + h - 1, w, 1, Shade(RAMP_BROWN, 2));
}

// A recessed slot: dark inside, shadowed above and lit below.
void Recess(Picture &p, int x, int y, int w, int h) {
    // The light and dark arguments of bevel are exchanged, which turns a raised box into a hollow
    // one.
    p.bevel(x, y, w, h, Shade(RAMP_BROWN, 1), Shade(RAMP_BROWN, 3), Shade(RAMP_BROWN, 9));
}

void Rivet(Picture &p, int x, int y) {
    p.set(x, y, Shade(RAMP_BROWN, 12));
    p.set(x + 1, y + 1, Shade(RAMP_BROWN, 2));
}

Picture StatusBar(const char *name) {
    Picture p(name, 320, 24, 0);
    Panel(p, 0, 0, 320, 24);
    struct Slot {
        int x, w;
    };
    // Three pairs of a 24-wide slot and a 72-wide one, the latter as wide as three of the digits
    // AddDigits makes. They leave plain panel at x 96-111 and 208-223.
    for (Slot s : {Slot{0, 24}, Slot{24, 72}, Slot{112, 24}, Slot{136, 72}, Slot{224, 24}, Slot{248, 72}})
        Recess(p, s.x, 0, s.w, 24);
    // Two columns of rivets in each of the two gaps between the slots; moving a slot means moving
    // these too.
    for (int x : {100, 106, 212, 218}) {
        Rivet(p, x, 4);
        Rivet(p, x, 18);
    }
    return p;
}

Picture InventoryBar(const char *name) {
    Picture p(name, 320, 24, 0);
    Panel(p, 0, 0, 320, 24);
    // The ammunition counts along the top, with a coloured mark for each kind.
    const uint8_t marks[4] = {Shade(RAMP_RED, 12), Shade(RAMP_GREY, 11), Shade(RAMP_ORANGE, 12),
                              Shade(RAMP_BLUE, 13)};
    // Each count takes 48 pixels: the mark at 3-5 and the slot at 8-37, then the same again from
    // 48, 96 and 144.
    for (int i = 0; i < 4; i++) {
        Recess(p, 48 * i + 8, 0, 30, 8);
        p.fill_rect(48 * i + 3, 2, 3, 4, marks[i]);
    }
    // The lower row is seven 24-wide slots up to x 168, a stretch of bare panel, six 16-wide slots
    // from 192 to 288, and a last one that reaches the right edge at 320.
    for (int i = 0; i < 7; i++) Recess(p, 24 * i, 8, 24, 16);
    for (int i = 0; i < 6; i++) Recess(p, 192 + 16 * i, 8, 16, 16);
    Recess(p, 288, 8, 32, 16);
    return p;
}

Picture ScoreBar() {
    Picture p("scorebar", 320, 24, 0);
    Panel(p, 0, 0, 320, 24);
    Recess(p, 4, 2, 312, 20);
    return p;
}

// A big status-bar character: the glyph three times its size, outlined in black.
Picture BigGlyph(const std::string &name, int width, char c, int ramp) {
    Picture p(name, width, 24, TRANSPARENT_INDEX);
    // At three times the size, columns 1-5 are 15 pixels wide and start 3 pixels into the glyph,
    // hence the 15 and the 3. Width 24 gives x0 = 1 and ink at 4-18; width 16 gives x0 = -3 and
    // ink at 0-14, with the empty-looking margin cut off by clipping.
    int x0 = (width - 15) / 2 - 3;  // glyph columns 1-5 land in the middle
    std::string s(1, c);
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) p.text(x0 + dx, 1 + dy, s, Shade(RAMP_GREY, 0), 3);
    // The coloured glyph covers the middle of the nine black copies, leaving a one-pixel rim. Each
    // glyph row is one shade darker, from 15 down to 8; the last of the 24 pixel rows would land
    // at y 24 and is clipped.
    for (int py = 0; py < 24; py++)
        for (int px = 0; px < 24; px++)
            if (SampleGlyphPixel(uint8_t(c), px / 3, py / 3)) p.set(x0 + px, 1 + py, Shade(ramp, 15 - py / 3));
    return p;
}

void AddDigits(std::vector<Picture> &out) {
    const char *sets[2] = {"num_", "anum_"};
    const int ramps[2] = {RAMP_YELLOW, RAMP_FIRE};
    // Both sets hold the same eleven characters under different prefixes, such as "num_7" and
    // "anum_7"; the colon and slash exist in the first set's colours alone.
    for (int set = 0; set < 2; set++) {
        for (int d = 0; d < 10; d++)
            out.push_back(BigGlyph(std::string(sets[set]) + char('0' + d), 24, char('0' + d), ramps[set]));
        out.push_back(BigGlyph(std::string(sets[set]) + "minus", 24, '-', ramps[set]));
    }
    out.push_back(BigGlyph("num_colon", 16, ':', RAMP_YELLOW));
    out.push_back(BigGlyph("num_slash", 16, '/', RAMP_YELLOW));
}

// ------------------------------------------------------------------ faces

enum FaceLook { FACE_PLAIN, FACE_PAIN, FACE_GHOST, FACE_GOLD, FACE_GOLD_GHOST, FACE_RAGE };

// The player's face at health level 1 (healthy) to 5 (nearly dead).
Picture Face(const std::string &name, int level, FaceLook look) {
    Picture p(name, 24, 24, TRANSPARENT_INDEX);
    int ramp = look == FACE_GOLD || look == FACE_GOLD_GHOST ? RAMP_YELLOW : look == FACE_RAGE ? RAMP_BLUE : RAMP_PEACH;
    bool ghost = look == FACE_GHOST || look == FACE_GOLD_GHOST;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            // An ellipse centred on (12, 13) with radii 9.5 and 11; d is 0 at the centre and 1 on
            // the outline.
            float dx = (x + 0.5f - 12) / 9.5f, dy = (y + 0.5f - 13) / 11;
            float d = dx * dx + dy * dy;
            if (d > 1) continue;
            if (ghost && (x + y) % 2) continue;  // half there
            // Shading falls from 13 at the centre towards the rim, with 2 added at the upper left
            // as a highlight. Damage darkens it in steps: the integer division takes off 0 at
            // levels 1-2, 1 at levels 3-4 and 2 at level 5. The result stays within 5 to 15.
            int shade = 13 - int(d * 6) + (dx < -0.3f && dy < -0.2f ? 2 : 0) - (level - 1) / 2;
            p.set(x, y, Shade(ramp, shade));
        }
    // Hair, then brows that sink as the face takes damage.
    for (int x = 5; x < 19; x++) p.fill_rect(x, 2 + (x < 7 || x > 16), 1, 3, Shade(RAMP_BROWN, 4));
    uint8_t brow = Shade(RAMP_BROWN, 3);
    if (look == FACE_RAGE) {
        p.line(6, 7, 10, 9, brow);
        p.line(17, 7, 13, 9, brow);
    } else {
        // The comparison adds 1 as a number, so at levels 4 and 5 the brows sit one row lower.
        p.fill_rect(6, 7 + (level > 3), 4, 1, brow);
        p.fill_rect(14, 7 + (level > 3), 4, 1, brow);
    }
    // Eyes: open, or squeezed shut in pain.
    if (look == FACE_GHOST || look == FACE_GOLD_GHOST) {
        p.fill_rect(5, 9, 6, 3, Shade(RAMP_GREY, 1));  // dark glasses
        p.fill_rect(13, 9, 6, 3, Shade(RAMP_GREY, 1));
        p.fill_rect(11, 10, 2, 1, Shade(RAMP_GREY, 1));
    } else if (look == FACE_PAIN || level == 5) {
        // Level 5 shuts the eyes even on a plain face; the glasses are tested earlier and so hide
        // the eyes at any level.
        p.fill_rect(6, 10, 4, 1, Shade(RAMP_GREY, 1));
        p.fill_rect(14, 10, 4, 1, Shade(RAMP_GREY, 1));
    } else {
        uint8_t white = look == FACE_RAGE ? Shade(RAMP_FIRE, 15) : Shade(RAMP_GREY, 15);
        p.fill_rect(6, 9, 4, 3, white);
        p.fill_rect(14, 9, 4, 3, white);
        // From level 3 both pupils move one pixel towards the nose, left from 7 to 8 and right
        // from 15 to 14. They stay within the whites, at 6-9 and 14-17.
        p.fill_rect(7 + (level > 2), 10, 2, 2, Shade(RAMP_SLATE, 3));
        p.fill_rect(15 - (level > 2), 10, 2, 2, Shade(RAMP_SLATE, 3));
    }
    p.fill_rect(11, 12, 2, 4, Shade(ramp, 8));  // nose
    // The mouth goes from a grin to a grimace; pain opens it.
    uint8_t lips = Shade(RAMP_RED, 7);
    // y grows downwards, so mouth corners at row 17 turn up from the lip line at 18 and corners at
    // row 19 turn down. Level 2 lifts one corner, level 3 none, and levels 4 and 5 drop both.
    if (look == FACE_PAIN) {
        p.disc(12, 19, 2.6f, Shade(RAMP_RED, 3));
    } else if (level <= 1 || look == FACE_GOLD) {
        p.fill_rect(8, 18, 8, 1, lips);
        p.set(7, 17, lips);
        p.set(16, 17, lips);
        p.fill_rect(9, 19, 6, 1, Shade(RAMP_GREY, 14));
    } else if (level == 2) {
        p.fill_rect(8, 18, 8, 1, lips);
        p.set(16, 17, lips);
    } else if (level == 3) {
        p.fill_rect(8, 18, 8, 1, lips);
    } else {
        p.fill_rect(9, 18, 6, 1, lips);
        p.set(8, 19, lips);
        p.set(15, 19, lips);
    }
    // Bruises and blood.
    uint8_t blood = Shade(RAMP_RED, 11);
    // These tests are not exclusive: damage adds up, so level 5 shows the bruise and all three
    // streaks. They come after the features so that the blood runs over them.
    if (level >= 3) p.fill_rect(17, 13, 3, 2, Shade(RAMP_MAUVE, 6));
    if (level >= 4) p.line(6, 3, 5, 13, blood);
    if (level >= 5) {
        p.line(14, 4, 16, 9, blood);
        p.line(8, 16, 7, 21, blood);
    }
    if (look == FACE_GOLD || look == FACE_GOLD_GHOST)
        for (int a = 0; a < 16; a++) {
            // Sixteen dots at 22.5 degree steps around the head form a ring. The lowest, at a = 4,
            // lands on y 24 and is clipped.
            float t = float(a) * 6.2832f / 16;
            p.set(12 + int(std::lround(11.4f * std::cos(t))), 13 + int(std::lround(11 * std::sin(t))),
                  Shade(RAMP_YELLOW, 15));
        }
    return p;
}

void AddFaces(std::vector<Picture> &out) {
    for (int f = 1; f <= 5; f++) {
        out.push_back(Face("face" + std::to_string(f), f, FACE_PLAIN));
        out.push_back(Face("face_p" + std::to_string(f), f, FACE_PAIN));
    }
    // The special faces are drawn at level 1 alone, so they carry no bruises or blood.
    out.push_back(Face("face_invis", 1, FACE_GHOST));
    out.push_back(Face("face_invul2", 1, FACE_GOLD));
    out.push_back(Face("face_inv2", 1, FACE_GOLD_GHOST));
    out.push_back(Face("face_quad", 1, FACE_RAGE));
}

// ---------------------------------------------------------------- weapons

// A weapon drawn side-on, muzzle to the right, in a 24 x 16 icon.
void DrawWeapon(Picture &p, const std::string &w, uint8_t metal, uint8_t dark, uint8_t wood) {
    // The caller supplies the colours, so one shape serves the plain, selected and flashing icons.
    // A name that matches no branch draws nothing and leaves a bare background, so a new weapon
    // name needs a branch here.
    if (w == "shotgun" || w == "sshotgun") {
        p.fill_rect(2, 8, 6, 4, wood);
        p.fill_rect(7, 7, 5, 3, dark);
        p.fill_rect(12, 7, 10, 1, metal);
        if (w == "sshotgun") p.fill_rect(12, 9, 10, 1, metal);
        p.fill_rect(9, 10, 2, 3, dark);
    } else if (w == "nailgun" || w == "snailgun") {
        bool super = w == "snailgun";
        p.fill_rect(3, 8, 4, 4, wood);
        p.fill_rect(6, 6, 9, 6, dark);
        p.disc(10.5f, 9, super ? 3.5f : 2.5f, metal);
        for (int b = 0; b < (super ? 4 : 1); b++) p.fill_rect(15, super ? 6 + 2 * b : 8, 7, 1, metal);
    } else if (w == "rlaunch" || w == "gren_prox" || w == "prox_gren" || w == "prox") {
        p.fill_rect(4, 9, 4, 4, wood);
        p.fill_rect(7, 6, 12, 6, dark);
        p.fill_rect(7, 6, 12, 1, metal);
        p.disc(20, 9, 2.5f, Shade(RAMP_OLIVE, 10));
    } else if (w == "srlaunch") {
        p.fill_rect(2, 5, 20, 6, dark);
        p.fill_rect(2, 5, 20, 1, metal);
        p.fill_rect(21, 4, 2, 8, metal);
        p.fill_rect(8, 11, 2, 3, dark);
        p.fill_rect(11, 3, 3, 2, metal);
    } else if (w == "lightng" || w == "laser" || w == "mjolnir") {
        p.fill_rect(3, 8, 6, 4, dark);
        p.fill_rect(9, 8, 8, 2, metal);
        for (int x = 10; x < 17; x += 3) p.fill_rect(x, 6, 1, 6, Shade(RAMP_ORANGE, 11));
        // Three strokes that share end points, so the bolt runs unbroken from the muzzle to the
        // last column, x 23.
        p.line(17, 9, 19, 6, Shade(RAMP_BLUE, 15));
        p.line(19, 6, 21, 11, Shade(RAMP_BLUE, 15));
        p.line(21, 11, 23, 8, Shade(RAMP_BLUE, 15));
    }
}

void AddWeaponSet(std::vector<Picture> &out, const std::vector<const char *> &names) {
    // Each name yields seven pictures: for "shotgun" these are "inv_shotgun", "inv2_shotgun" and
    // "inva1_shotgun" to "inva5_shotgun".
    for (const char *w : names) {
        Picture plain(std::string("inv_") + w, 24, 16, TRANSPARENT_INDEX);
        DrawWeapon(plain, w, Shade(RAMP_GREY, 11), Shade(RAMP_GREY, 6), Shade(RAMP_BROWN, 9));
        out.push_back(plain);
        // Selected: lit from behind in gold.
        Picture chosen(std::string("inv2_") + w, 24, 16, Shade(RAMP_YELLOW, 4));
        // The frame goes on before the weapon, so a part that reaches the edge is drawn over it.
        chosen.frame(Shade(RAMP_YELLOW, 12));
        DrawWeapon(chosen, w, Shade(RAMP_GREY, 15), Shade(RAMP_YELLOW, 9), Shade(RAMP_BROWN, 12));
        out.push_back(chosen);
        // Just picked up: the backing flashes through five shades.
        for (int flash = 1; flash <= 5; flash++) {
            // Backing shades run 5, 7, 9, 11, 13 for flashes 1 to 5.
            Picture f("inva" + std::to_string(flash) + "_" + w, 24, 16, Shade(RAMP_YELLOW, 3 + 2 * flash));
            DrawWeapon(f, w, Shade(RAMP_GREY, 15), Shade(RAMP_GREY, 3), Shade(RAMP_BROWN, 6));
            out.push_back(f);
        }
    }
}

// ------------------------------------------------------------ item icons

Picture Shells() {
    Picture p("sb_shells", 24, 24, TRANSPARENT_INDEX);
    for (int i = 0; i < 3; i++) {
        int x = 3 + 7 * i;
        p.bevel(x, 4, 5, 12, Shade(RAMP_RED, 14), Shade(RAMP_RED, 11), Shade(RAMP_RED, 6));
        p.bevel(x, 16, 5, 5, Shade(RAMP_YELLOW, 14), Shade(RAMP_YELLOW, 10), Shade(RAMP_YELLOW, 6));
    }
    return p;
}

Picture Nails() {
    Picture p("sb_nails", 24, 24, TRANSPARENT_INDEX);
    p.bevel(2, 12, 20, 10, Shade(RAMP_GREY, 10), Shade(RAMP_GREY, 7), Shade(RAMP_GREY, 3));
    // The step of 3 flips between even and odd x, so x % 2 staggers the nails by one row. Even
    // ones end at row 11, just above the box, and odd ones overlap its top edge.
    for (int x = 4; x < 21; x += 3) {
        p.fill_rect(x, 3 + x % 2, 1, 9, Shade(RAMP_GREY, 13));
        p.fill_rect(x - 1, 3 + x % 2, 3, 1, Shade(RAMP_GREY, 15));
    }
    return p;
}

Picture Rocket() {
    Picture p("sb_rocket", 24, 24, TRANSPARENT_INDEX);
    p.bevel(9, 6, 6, 13, Shade(RAMP_GREY, 13), Shade(RAMP_GREY, 9), Shade(RAMP_GREY, 4));
    // The nose widens downwards in pairs of rows: (y + 1) / 2 gives half-widths 1, 1, 2, 2, 3, so
    // the last row is 6 wide and meets the body at x 9-14.
    for (int y = 1; y < 6; y++) p.fill_rect(12 - (y + 1) / 2, y, 2 * ((y + 1) / 2), 1, Shade(RAMP_RED, 12));
    p.fill_rect(6, 15, 3, 6, Shade(RAMP_RED, 9));
    p.fill_rect(15, 15, 3, 6, Shade(RAMP_RED, 9));
    p.fill_rect(10, 19, 4, 3, Shade(RAMP_FIRE, 15));
    return p;
}

Picture Cells() {
    Picture p("sb_cells", 24, 24, TRANSPARENT_INDEX);
    p.bevel(4, 5, 16, 17, Shade(RAMP_BLUE, 12), Shade(RAMP_BLUE, 8), Shade(RAMP_BLUE, 4));
    p.fill_rect(9, 2, 6, 3, Shade(RAMP_GREY, 11));
    uint8_t bolt = Shade(RAMP_YELLOW, 15);
    p.line(14, 7, 9, 14, bolt);
    p.line(9, 14, 15, 13, bolt);
    p.line(15, 13, 10, 20, bolt);
    return p;
}

Picture Armour(int kind) {
    const int ramps[3] = {RAMP_SAGE, RAMP_YELLOW, RAMP_RED};
    // kind must be 1 to 3, as it indexes the table directly.
    int ramp = ramps[kind - 1];
    Picture p("sb_armor" + std::to_string(kind), 24, 24, TRANSPARENT_INDEX);
    for (int y = 2; y < 23; y++) {
        // Straight sides down to row 14, then a taper: the half-width is 10 at row 14, 6 at row 18
        // and 2 at row 22, never 0, so each row has pixels.
        int half = y < 14 ? 10 : 10 - (y - 14) * 10 / 9;
        for (int x = 12 - half; x < 12 + half; x++) {
            bool edge = x == 12 - half || x == 12 + half - 1 || y == 2;
            // Inside the bright edge the shade drops from 12 at the left to 7 at the right; the +
            // 1 in the divisor keeps it above 0 for any half-width.
            p.set(x, y, edge ? Shade(ramp, 15) : Shade(ramp, 12 - (x - 12 + half) * 6 / (2 * half + 1)));
        }
    }
    // One dark band per kind, at rows 7, 11 and 15, tells the three apart by more than colour.
    for (int k = 0; k < kind; k++) p.fill_rect(7, 7 + 4 * k, 10, 2, Shade(RAMP_GREY, 2));
    return p;
}

Picture Key(const char *name, int ramp) {
    Picture p(name, 16, 16, TRANSPARENT_INDEX);
    p.disc(4.5f, 7.5f, 3.5f, Shade(ramp, 13));
    // Drawing with the transparent index cuts a hole, so this has to follow the larger disc.
    p.disc(4.5f, 7.5f, 1.5f, TRANSPARENT_INDEX);
    p.fill_rect(8, 7, 7, 2, Shade(ramp, 11));
    p.fill_rect(11, 9, 1, 3, Shade(ramp, 11));
    p.fill_rect(13, 9, 2, 4, Shade(ramp, 11));
    return p;
}

Picture LetterIcon(const std::string &name, int size_w, int size_h, int ramp, const std::string &label) {
    Picture p(name, size_w, size_h, TRANSPARENT_INDEX);
    // The radius comes from the shorter side so the disc fits an icon that is not square.
    p.disc(size_w / 2.0f, size_h / 2.0f, std::min(size_w, size_h) / 2.0f, Shade(ramp, 6));
    p.shaded_text((size_w - TextWidth(label)) / 2, (size_h - 8) / 2 + 1, label, ramp);
    return p;
}

Picture Suit() {
    Picture p("sb_suit", 16, 16, TRANSPARENT_INDEX);
    p.disc(8, 7, 6.5f, Shade(RAMP_OLIVE, 11));
    p.bevel(4, 5, 8, 5, Shade(RAMP_BLUE, 14), Shade(RAMP_BLUE, 9), Shade(RAMP_BLUE, 5));
    p.fill_rect(3, 13, 10, 3, Shade(RAMP_OLIVE, 8));
    return p;
}

Picture Ring() {
    Picture p("sb_invis", 16, 16, TRANSPARENT_INDEX);
    p.disc(8, 9, 6, Shade(RAMP_GREY, 12));
    // The inner disc clears the middle to leave a band; the stone comes afterwards so that the
    // hole cannot cut into it.
    p.disc(8, 9, 4, TRANSPARENT_INDEX);
    p.disc(8, 3.5f, 2.5f, Shade(RAMP_MAUVE, 6));
    return p;
}

Picture Star() {
    Picture p("sb_invuln", 16, 16, TRANSPARENT_INDEX);
    uint8_t c = Shade(RAMP_RED, 13);
    int px[5], py[5];
    for (int i = 0; i < 5; i++) {
        // Starts at minus a quarter turn, which points up because y grows downwards, so the first
        // tip is (8, 1). The others follow at 72 degree steps.
        float a = -1.5708f + float(i) * 6.2832f / 5;
        px[i] = 8 + int(std::lround(7 * std::cos(a)));
        py[i] = 8 + int(std::lround(7 * std::sin(a)));
    }
    // Joining each tip to the next but one, 0-2, 1-3, 2-4, 3-0 and 4-1, draws a five-pointed star;
    // joining neighbours would draw a pentagon.
    for (int i = 0; i < 5; i++) p.line(px[i], py[i], px[(i + 2) % 5], py[(i + 2) % 5], c);
    return p;
}

Picture Sigil(int n) {
    Picture p("sb_sigil" + std::to_string(n), 8, 16, TRANSPARENT_INDEX);
    uint8_t c = Shade(RAMP_FIRE, 13);
    p.fill_rect(3, 1, 2, 14, c);
    // Any number other than 1 to 3 gets the crossed strokes; AddItems passes 1 to 4.
    switch (n) {
    case 1: p.line(1, 3, 6, 6, c); break;
    case 2: p.line(1, 6, 6, 3, c); p.line(1, 10, 6, 13, c); break;
    case 3: p.fill_rect(1, 7, 6, 2, c); break;
    default: p.line(1, 2, 6, 13, c); p.line(6, 2, 1, 13, c); break;
    }
    return p;
}

void AddItems(std::vector<Picture> &out) {
    out.push_back(Shells());
    out.push_back(Nails());
    out.push_back(Rocket());
    out.push_back(Cells());
    for (int k = 1; k <= 3; k++) out.push_back(Armour(k));
    out.push_back(Key("sb_key1", RAMP_GREY));
    out.push_back(Key("sb_key2", RAMP_YELLOW));
    out.push_back(Ring());
    out.push_back(Star());
    out.push_back(Suit());
    out.push_back(LetterIcon("sb_quad", 16, 16, RAMP_BLUE, "Q"));
    for (int n = 1; n <= 4; n++) out.push_back(Sigil(n));
}

// The two mission packs' status-bar pictures, looked up only when their
// flag is given; one sample "gfx.wad" serves both packs and the base game.
void AddMissionPackLumps(std::vector<Picture> &out) {
    AddWeaponSet(out, {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"});
    out.push_back(LetterIcon("sb_wsuit", 16, 16, RAMP_SAGE, "W"));
    out.push_back(LetterIcon("sb_eshld", 16, 16, RAMP_SLATE, "E"));
    out.push_back(LetterIcon("vos_shield1", 16, 16, RAMP_BLUE, "S"));
    out.push_back(LetterIcon("vos_agrav1", 16, 16, RAMP_MAUVE, "G"));
    out.push_back(InventoryBar("vos_invbar1"));
    out.push_back(InventoryBar("vos_invbar2"));
    for (const char *s : {"vos_lava", "vos_superlava", "vos_gren", "vos_multirock", "vos_plasma"}) {
        Picture p(s, 24, 16, TRANSPARENT_INDEX);
        // The shape is asked for as "rlaunch" because DrawWeapon knows none of these names and
        // would draw nothing for them.
        DrawWeapon(p, "rlaunch", Shade(RAMP_FIRE, 14), Shade(RAMP_RUST, 8), Shade(RAMP_BROWN, 9));
        out.push_back(p);
    }
    Picture team("vos_teambord", 24, 24, TRANSPARENT_INDEX);
    team.frame(Shade(RAMP_YELLOW, 12));
    out.push_back(team);
    out.push_back(LetterIcon("vos_ammolava", 24, 24, RAMP_FIRE, "L"));
    out.push_back(LetterIcon("vos_ammomulti", 24, 24, RAMP_OLIVE, "M"));
    out.push_back(LetterIcon("vos_ammoplasma", 24, 24, RAMP_BLUE, "P"));
}

// ----------------------------------------------------- screen furniture

Picture Disc() {
    Picture p("disc", 24, 24, TRANSPARENT_INDEX);
    // The larger dark disc stays visible as a rim around the smaller one.
    p.disc(12, 12, 11.5f, Shade(RAMP_GREY, 2));
    p.disc(12, 12, 10.5f, Shade(RAMP_SLATE, 11));
    // Only pixels that still have the face colour are striped, which spares the rim and the
    // transparent corners. Adding 24 keeps the left side of % positive, as x - y can be as low as
    // -23. The hub has to come after this loop to cover the stripes.
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++)
            if (p.at(x, y) == Shade(RAMP_SLATE, 11) && (x - y + 24) % 12 < 3) p.set(x, y, Shade(RAMP_GREY, 15));
    p.disc(12, 12, 3, Shade(RAMP_GREY, 3));
    p.disc(12, 12, 1.5f, TRANSPARENT_INDEX);
    return p;
}

Picture BackTile() {
    Picture p("backtile", 64, 64, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Bricks are 32 x 16, and odd rows shift by half a brick: upright joints fall at x 0
            // and 32 in even rows, 16 and 48 in odd ones. The 64 x 64 tile holds two whole bricks
            // across and four rows down, so the pattern joins up when repeated.
            int row = y / 16, bx = (x + (row % 2) * 16) % 32;
            bool mortar = y % 16 == 0 || bx == 0;
            p.set(x, y, mortar ? Shade(RAMP_SLATE, 1) : Shade(RAMP_SLATE, 3 + int(PictureNoise(x, y, 3) % 2)));
        }
    return p;
}

Picture Warning(const char *name, int ramp, const std::string &label) {
    Picture p(name, 32, 32, TRANSPARENT_INDEX);
    p.bevel(1, 1, 30, 30, Shade(ramp, 15), Shade(ramp, 9), Shade(ramp, 4));
    // The black copy, one pixel right and down, must come first to lie under the white one as a
    // shadow.
    p.text((32 - TextWidth(label)) / 2 + 1, 13, label, Shade(RAMP_GREY, 0));
    p.text((32 - TextWidth(label)) / 2, 12, label, Shade(RAMP_GREY, 15));
    return p;
}

Picture Turtle() {
    Picture p("turtle", 32, 32, TRANSPARENT_INDEX);
    p.disc(26, 17, 3.5f, Shade(RAMP_SAGE, 12));                   // head
    for (int x : {8, 20}) p.fill_rect(x, 20, 4, 6, Shade(RAMP_SAGE, 10));  // legs
    for (int y = 8; y < 22; y++)
        for (int x = 4; x < 26; x++) {
            // The upper half of an ellipse centred on (15, 21); y < 21 cuts it flat below. Being
            // drawn last, the shell covers the near side of the head and the tops of the legs.
            // Dividing by 4 gives checks of 4 x 4 pixels.
            float dx = (x + 0.5f - 15) / 11, dy = (y + 0.5f - 21) / 12;
            if (dx * dx + dy * dy <= 1 && y < 21)
                p.set(x, y, (x / 4 + y / 4) % 2 ? Shade(RAMP_OLIVE, 11) : Shade(RAMP_OLIVE, 7));
        }
    return p;
}

}  // namespace

// Names must stay distinct across all these groups: FindPicture returns the first match, so a
// second picture with the same name would not be found.
std::vector<Picture> SampleWadPictures() {
    std::vector<Picture> out;
    out.push_back(Disc());
    out.push_back(BackTile());
    out.push_back(Warning("ram", RAMP_RED, "RAM"));
    out.push_back(Warning("net", RAMP_BLUE, "NET"));
    out.push_back(Turtle());
    AddDigits(out);
    AddWeaponSet(out, {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"});
    AddItems(out);
    AddFaces(out);
    out.push_back(StatusBar("sbar"));
    out.push_back(InventoryBar("ibar"));
    out.push_back(ScoreBar());
    AddMissionPackLumps(out);
    return out;
}
