#include "lib/pictures.h"

Picture::Picture(std::string n, int w, int h, uint8_t fill)
    : name(std::move(n)), width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

void Picture::fill_rect(int x, int y, int w, int h, uint8_t colour) {
    for (int r = y; r < y + h; r++)
        for (int c = x; c < x + w; c++)
            if (r >= 0 && r < height && c >= 0 && c < width) pixels[size_t(r) * width + c] = colour;
}

void Picture::frame(uint8_t colour) {
    fill_rect(0, 0, width, 1, colour);
    fill_rect(0, height - 1, width, 1, colour);
    fill_rect(0, 0, 1, height, colour);
    fill_rect(width - 1, 0, 1, height, colour);
}

// A glyph is a 6 x 6 pattern inside its 8 x 8 cell, fixed by the character
// code, so every character looks different and a space is empty.
bool SampleGlyphPixel(int c, int x, int y) {
    c &= 255;
    if ((c & 127) <= 32 || x < 1 || x > 6 || y < 1 || y > 6) return false;
    uint32_t h = uint32_t(c) * 2654435761u;
    int column = x <= 3 ? x - 1 : 6 - x;  // mirrored, like letters
    uint32_t bit = uint32_t((y - 1) * 3 + column);
    return ((h >> (bit % 29)) & 1) || column == 0;
}

std::vector<uint8_t> SampleConchars() {
    std::vector<uint8_t> chars(128 * 128, 0);
    for (int c = 0; c < 256; c++) {
        int cx = (c & 15) * 8, cy = (c >> 4) * 8;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (SampleGlyphPixel(c, x, y)) chars[(cy + y) * 128 + cx + x] = c >= 128 ? 111 : 15;
    }
    return chars;
}

void Picture::text(int x, int y, const std::string &s, uint8_t colour) {
    for (size_t i = 0; i < s.size(); i++)
        for (int gy = 0; gy < 8; gy++)
            for (int gx = 0; gx < 8; gx++)
                if (SampleGlyphPixel(uint8_t(s[i]), gx, gy)) fill_rect(x + int(i) * 8 + gx, y + gy, 1, 1, colour);
}

static Picture Labelled(const std::string &name, int w, int h, uint8_t back, uint8_t ink, const std::string &label) {
    Picture p(name, w, h, back);
    p.frame(ink);
    p.text((w - 8 * int(label.size())) / 2, (h - 8) / 2, label, ink);
    return p;
}

static void AddStatusBarLumps(std::vector<Picture> &out) {
    const char *digits[2] = {"num_", "anum_"};
    for (int set = 0; set < 2; set++) {
        for (int d = 0; d < 10; d++)
            out.push_back(Labelled(std::string(digits[set]) + char('0' + d), 24, 24, 255, set ? 111 : 15,
                                   std::string(1, char('0' + d))));
        out.push_back(Labelled(std::string(digits[set]) + "minus", 24, 24, 255, set ? 111 : 15, "-"));
    }
    out.push_back(Labelled("num_colon", 24, 24, 255, 15, ":"));
    out.push_back(Labelled("num_slash", 24, 24, 255, 15, "/"));
    const char *weapons[] = {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"};
    for (const char *w : weapons) {
        out.push_back(Labelled(std::string("inv_") + w, 24, 16, 32, 47, "w"));
        out.push_back(Labelled(std::string("inv2_") + w, 24, 16, 48, 63, "W"));
        for (int flash = 1; flash <= 5; flash++)
            out.push_back(Labelled("inva" + std::to_string(flash) + "_" + w, 24, 16, 192, 207, "*"));
    }
    for (const char *s : {"sb_shells", "sb_nails", "sb_rocket", "sb_cells", "sb_armor1", "sb_armor2", "sb_armor3",
                          "sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad", "sb_sigil1",
                          "sb_sigil2", "sb_sigil3", "sb_sigil4"})
        out.push_back(Labelled(s, 24, 24, 64, 79, std::string(1, s[3])));
    for (int f = 1; f <= 5; f++) {
        out.push_back(Labelled("face" + std::to_string(f), 24, 24, 160 + f, 15, std::to_string(f)));
        out.push_back(Labelled("face_p" + std::to_string(f), 24, 24, 64 + f, 15, std::to_string(f)));
    }
    for (const char *s : {"face_invis", "face_invul2", "face_inv2", "face_quad"})
        out.push_back(Labelled(s, 24, 24, 208, 15, "F"));
    for (const char *s : {"sbar", "ibar", "scorebar"}) out.push_back(Labelled(s, 320, 24, 20, 31, ""));
}

// The two mission packs' status-bar pictures, looked up only when their
// flag is given; one sample "gfx.wad" serves both packs and the base game.
static void AddMissionPackLumps(std::vector<Picture> &out) {
    for (const char *w : {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"}) {
        out.push_back(Labelled(std::string("inv_") + w, 24, 16, 32, 47, "g"));
        out.push_back(Labelled(std::string("inv2_") + w, 24, 16, 48, 63, "G"));
        for (int flash = 1; flash <= 5; flash++)
            out.push_back(Labelled("inva" + std::to_string(flash) + "_" + w, 24, 16, 192, 207, "*"));
    }
    for (const char *s : {"sb_wsuit", "sb_eshld", "vos_shield1", "vos_agrav1"})
        out.push_back(Labelled(s, 16, 16, 64, 79, std::string(1, s[3])));
    for (const char *s : {"vos_invbar1", "vos_invbar2"}) out.push_back(Labelled(s, 320, 24, 20, 47, ""));
    for (const char *s : {"vos_lava", "vos_superlava", "vos_gren", "vos_multirock", "vos_plasma"})
        out.push_back(Labelled(s, 24, 16, 48, 63, "V"));
    out.push_back(Labelled("vos_teambord", 24, 24, 255, 15, ""));
    for (const char *s : {"vos_ammolava", "vos_ammomulti", "vos_ammoplasma"})
        out.push_back(Labelled(s, 24, 24, 64, 79, std::string(1, s[7])));
}

std::vector<Picture> SampleWadPictures() {
    std::vector<Picture> out;
    Picture disc("disc", 24, 24, 255);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            int dx = x - 12, dy = y - 12, d2 = dx * dx + dy * dy;
            if (d2 < 144 && d2 >= 16) disc.fill_rect(x, y, 1, 1, 15);
        }
    out.push_back(disc);
    Picture tile("backtile", 64, 64, 2);
    for (int y = 0; y < 64; y += 8)
        for (int x = (y / 8 % 2) * 8; x < 64; x += 16) tile.fill_rect(x, y, 8, 8, 5);
    out.push_back(tile);
    out.push_back(Labelled("ram", 32, 32, 64, 79, "RAM"));
    out.push_back(Labelled("net", 32, 32, 208, 223, "NET"));
    out.push_back(Labelled("turtle", 32, 32, 48, 63, "T"));
    AddStatusBarLumps(out);
    AddMissionPackLumps(out);
    return out;
}

// The setup menu's player: the shirt range above, the pants range below.
static Picture MenuPlayer() {
    Picture p("gfx/menuplyr.lmp", 48, 56, 255);
    p.fill_rect(18, 2, 12, 10, 10 * 16 + 8);  // head
    for (int i = 0; i < 16; i++) p.fill_rect(12, 12 + i, 24, 1, uint8_t(16 + i));
    for (int i = 0; i < 16; i++) {
        p.fill_rect(14, 28 + i * 26 / 16, 8, 2, uint8_t(96 + i));
        p.fill_rect(26, 28 + i * 26 / 16, 8, 2, uint8_t(96 + i));
    }
    return p;
}

static Picture MenuList(const std::string &path, const std::vector<std::string> &items) {
    Picture p(path, 240, 20 * int(items.size()), 255);
    for (size_t i = 0; i < items.size(); i++) {
        p.fill_rect(0, int(i) * 20 + 2, 232, 16, 3 * 16 + 4);
        p.text(8, int(i) * 20 + 6, items[i], 15);
    }
    return p;
}

std::vector<Picture> SampleLoosePictures() {
    std::vector<Picture> out;
    Picture conback("gfx/conback.lmp", 320, 200, 2 * 16 + 3);
    for (int y = 0; y < 200; y += 20) conback.fill_rect(0, y, 320, 2, 2 * 16 + 6);
    conback.text(88, 96, "KORVA SAMPLE GAME", 2 * 16 + 12);
    out.push_back(conback);
    out.push_back(MenuPlayer());
    out.push_back(Labelled("gfx/bigbox.lmp", 72, 72, 255, 31, ""));
    out.push_back(Labelled("gfx/kplaque.lmp", 32, 144, 3 * 16 + 4, 15, "K"));
    struct Title {
        const char *path, *text;
    };
    for (const Title &t : {Title{"gfx/ttl_main.lmp", "MAIN"}, Title{"gfx/ttl_sgl.lmp", "SINGLE PLAYER"},
                           Title{"gfx/ttl_cstm.lmp", "SETUP"}, Title{"gfx/p_multi.lmp", "MULTIPLAYER"},
                           Title{"gfx/p_load.lmp", "LOAD"}, Title{"gfx/p_save.lmp", "SAVE"},
                           Title{"gfx/p_option.lmp", "OPTIONS"}, Title{"gfx/pause.lmp", "PAUSED"},
                           Title{"gfx/loading.lmp", "LOADING"}, Title{"gfx/ranking.lmp", "RANKINGS"},
                           Title{"gfx/complete.lmp", "COMPLETED"}, Title{"gfx/finale.lmp", "THE END"}})
        out.push_back(Labelled(t.path, 8 * int(std::string(t.text).size()) + 16, 24, 255, 15, t.text));
    out.push_back(MenuList("gfx/mainmenu.lmp", {"SINGLE PLAYER", "MULTIPLAYER", "OPTIONS", "HELP", "QUIT"}));
    out.push_back(MenuList("gfx/sp_menu.lmp", {"NEW GAME", "LOAD", "SAVE"}));
    out.push_back(MenuList("gfx/mp_menu.lmp", {"JOIN A GAME", "NEW GAME", "SETUP"}));
    out.push_back(Labelled("gfx/inter.lmp", 160, 144, 255, 15, "INTERMISSION"));
    const char *box[] = {"tl", "ml", "bl", "tm", "mm", "mm2", "bm", "tr", "mr", "br"};
    for (const char *b : box) {
        Picture p(std::string("gfx/box_") + b + ".lmp", 8, 8, 1 * 16 + 4);
        if (b[0] != 'm' || b[1] != 'm') p.frame(1 * 16 + 10);
        out.push_back(p);
    }
    for (int f = 1; f <= 6; f++) {
        Picture dot("gfx/menudot" + std::to_string(f) + ".lmp", 16, 16, 255);
        dot.fill_rect(5, 5, 6, 6, 12 * 16 + 15);
        dot.fill_rect(f * 2, 0, 3, 3, 15);
        out.push_back(dot);
    }
    for (int page = 0; page < 6; page++) {
        Picture help("gfx/help" + std::to_string(page) + ".lmp", 320, 200, 0);
        help.frame(15);
        help.text(104, 16, "HELP PAGE " + std::to_string(page), 15);
        out.push_back(help);
    }
    return out;
}
