/*
 * Makes a drawn pixel tell which picture or character it came from. The catalogue gives each
 * picture its own palette index, the palette carries that index in its red channel, and the glyphs
 * carry their character codes as pixels. ScreenEnv_StartGame writes all this into the game
 * directory and loads it, and StartScreen brings up 2-D drawing on top. The reading methods then
 * reverse the encoding: IndexAt turns a pixel into an index, and PictureAt, CharAt and TextAt
 * build on it.
 */
#include "support/screen_env.h"

#include <cstdlib>
#include <map>

#include "client/client.h"
#include "client/view.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/wad.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "lib/wad.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/render.h"
#include "ui/sbar.h"
#include "ui/screen.h"

namespace {

// Indexes no picture takes: black, the two glyph inks, the player-colour
// fills (16 k + 8) and the transparent colour.
bool Reserved(int i) { return i == 0 || i == SCREEN_INK || i == 255 || i % 16 == 8; }

// Hands out indexes in the order of adding, skipping reserved ones: the first seven pictures get 1
// to 7 and the eighth gets 9. Inserting a picture therefore shifts the indexes of those after it.
// Both lists share one numbering, so names can map an index back without knowing the list.
struct Catalogue {
    std::vector<Picture> wad, loose;
    std::map<int, std::string> names;
    int next = 1;

    void add(std::vector<Picture> &list, const std::string &name, int w, int h) {
        while (Reserved(next)) next++;
        // 255 is reserved, so 254 is the last usable index. Stopping here keeps the index from
        // wrapping in uint8_t and two pictures from sharing a colour.
        if (next > 254) abort();  // more pictures than colours
        names[next] = name;
        list.push_back(Picture(name, w, h, uint8_t(next++)));
    }
};

// Takes seven indexes per weapon, two icons and five flash frames. The two calls below, with seven
// and five weapons, use 84 of the indexes.
void AddWeapons(Catalogue &c, const std::vector<const char *> &names) {
    for (const char *w : names) {
        c.add(c.wad, std::string("inv_") + w, 24, 16);
        c.add(c.wad, std::string("inv2_") + w, 24, 16);
        for (int flash = 1; flash <= 5; flash++) c.add(c.wad, "inva" + std::to_string(flash) + "_" + w, 24, 16);
    }
}

const Catalogue &Pictures() {
    // Built on first use and kept for the whole process, so the indexes written into the files
    // match those looked up later.
    static Catalogue c = [] {
        Catalogue c;
        c.add(c.wad, "disc", 24, 24);
        c.add(c.wad, "backtile", 64, 64);
        for (const char *s : {"ram", "net", "turtle"}) c.add(c.wad, s, 32, 32);
        for (const char *set : {"num_", "anum_"}) {
            for (int d = 0; d < 10; d++) c.add(c.wad, set + std::to_string(d), 24, 24);
            c.add(c.wad, std::string(set) + "minus", 24, 24);
        }
        c.add(c.wad, "num_colon", 16, 24);
        c.add(c.wad, "num_slash", 16, 24);
        AddWeapons(c, {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"});
        for (const char *s : {"sb_shells", "sb_nails", "sb_rocket", "sb_cells", "sb_armor1", "sb_armor2", "sb_armor3"})
            c.add(c.wad, s, 24, 24);
        for (const char *s : {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"})
            c.add(c.wad, s, 16, 16);
        for (int i = 1; i <= 4; i++) c.add(c.wad, "sb_sigil" + std::to_string(i), 8, 16);
        for (int f = 1; f <= 5; f++) {
            c.add(c.wad, "face" + std::to_string(f), 24, 24);
            c.add(c.wad, "face_p" + std::to_string(f), 24, 24);
        }
        for (const char *s : {"face_invis", "face_invul2", "face_inv2", "face_quad"}) c.add(c.wad, s, 24, 24);
        for (const char *s : {"sbar", "ibar", "scorebar"}) c.add(c.wad, s, 320, 24);
        // The mission packs.
        AddWeapons(c, {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"});
        for (const char *s : {"sb_wsuit", "sb_eshld", "vos_shield1", "vos_agrav1"}) c.add(c.wad, s, 16, 16);
        for (const char *s : {"vos_invbar1", "vos_invbar2"}) c.add(c.wad, s, 320, 24);
        for (const char *s : {"vos_lava", "vos_superlava", "vos_gren", "vos_multirock", "vos_plasma"})
            c.add(c.wad, s, 24, 16);
        c.add(c.wad, "vos_teambord", 24, 24);
        for (const char *s : {"vos_ammolava", "vos_ammomulti", "vos_ammoplasma"}) c.add(c.wad, s, 24, 24);

        c.add(c.loose, "gfx/pause.lmp", 128, 24);
        c.add(c.loose, "gfx/loading.lmp", 144, 24);
        c.add(c.loose, "gfx/ranking.lmp", 112, 24);
        c.add(c.loose, "gfx/complete.lmp", 192, 24);
        c.add(c.loose, "gfx/inter.lmp", 160, 144);
        c.add(c.loose, "gfx/finale.lmp", 288, 24);
        // A flat console background, so any pixel of it tells the console is there.
        c.add(c.loose, "gfx/conback.lmp", 320, 200);
        // The menus' pictures, at the sample game's sizes.
        for (const Picture &p : SampleLoosePictures()) {
            // A name already added above keeps its entry and size; adding it again would give one
            // file two indexes.
            bool taken = false;
            for (const Picture &q : c.loose) taken = taken || q.name == p.name;
            if (!taken) c.add(c.loose, p.name, p.width, p.height);
        }
        return c;
    }();
    return c;
}

std::vector<uint8_t> IndexPalette() {
    std::vector<uint8_t> pal(768);
    // Entry 0 stays black, which stands for nothing drawn. Green and blue follow from the index so
    // that IndexAt can check them: index 20 gives red 20, green 751 & 255 = 239 and blue 235.
    for (int i = 1; i < 256; i++) {
        pal[3 * i] = uint8_t(i);
        pal[3 * i + 1] = uint8_t((i * 37 + 11) & 255);
        pal[3 * i + 2] = uint8_t(255 - i);
    }
    return pal;
}

void WriteGameFile(CoreScratch &scratch, const std::string &path, const std::vector<uint8_t> &bytes) {
    std::string full = scratch.game() + "/" + path;
    MakeDirs(full.substr(0, full.rfind('/')));
    WriteFileBytes(full, bytes);
}

}  // namespace

std::vector<uint8_t> ScreenConchars() {
    std::vector<uint8_t> chars(128 * 128, 0);
    for (int ch = 0; ch < 256; ch++) {
        // The sheet has 16 x 16 cells of 8 x 8 pixels in rows of 128 bytes. 'A' (65) is in cell
        // row 4, column 1, so its cell starts at 4 * 8 * 128 + 8 = 4104.
        uint8_t *cell = &chars[size_t((ch >> 4) * 8 * 128 + (ch & 15) * 8)];
        for (int k = 0; k < 8; k++) {
            // For 'A', binary 1000001, columns 0 and 6 get ink.
            if (ch & (1 << k)) cell[k] = SCREEN_INK;
            cell[128 + k] = SCREEN_INK;
        }
    }
    return chars;
}

const std::vector<Picture> &ScreenWadPictures() { return Pictures().wad; }
const std::vector<Picture> &ScreenLoosePictures() { return Pictures().loose; }

std::string ScreenPictureName(int index) {
    auto it = Pictures().names.find(index);
    return it == Pictures().names.end() ? "" : it->second;
}

void ScreenEnv_StartGame(CoreScratch &scratch, const std::vector<std::string> &args) {
    WadWriter wad;
    wad.add("conchars", 'D', ScreenConchars());
    for (const Picture &p : ScreenWadPictures()) wad.add_picture(p.name, p.width, p.height, p.pixels);
    WriteGameFile(scratch, "gfx.wad", wad.build());
    WriteGameFile(scratch, "gfx/palette.lmp", IndexPalette());
    WriteGameFile(scratch, "gfx/colormap.lmp", SampleColormap());
    // The console background and the menus' pictures, then the screen's own.
    for (const Picture &p : SampleLoosePictures())
        WriteGameFile(scratch, p.name, BuildPicture(p.width, p.height, p.pixels));
    // Written second, so that where a name is in both sets the index-filled picture overwrites the
    // sample one.
    for (const Picture &p : ScreenLoosePictures())
        WriteGameFile(scratch, p.name, BuildPicture(p.width, p.height, p.pixels));

    scratch.StartFileSystem(args);
    W_LoadWadFile("gfx.wad");
    host_basepal = COM_LoadHunkFile("gfx/palette.lmp");
    host_colormap = COM_LoadHunkFile("gfx/colormap.lmp");
    VID_SetPalette(host_basepal);
}

void ScreenDrawTest::StartScreen(const std::vector<std::string> &args) {
    cls.conn_state = CONN_DISCONNECTED;
    // Start-up output is captured here and dropped at the end, which keeps it out of the test's
    // own output.
    testing::internal::CaptureStdout();
    ScreenEnv_StartGame(scratch, args);
    vid.width = window_width;
    vid.height = window_height;
    Draw_Init();
    Con_Init();
    // Frames rebuild the palette from the view's gamma; at 1 it stays the
    // palette the pictures' colours were chosen from.
    V_Init();
    Cvar_Set("gamma", "1");
    SCR_Init();
    Sbar_Init();
    testing::internal::GetCapturedStdout();
}

void ScreenDrawTest::Begin2D() {
    r_viewportX = r_viewportY = 0;
    r_viewportWidth = window_width;
    r_viewportHeight = window_height;
    R_setup2D();
    // Black reads back as index 0, for which PictureAt gives an empty name, so a test sees just
    // what it draws after this call.
    ClearTo(0, 0, 0, 1);
}

int ScreenDrawTest::IndexAt(int x, int y) {
    // Pixel counts rows from the bottom: in a window 200 high, screen row 0 is its row 199.
    std::array<int, 4> p = Pixel(x, window_height - 1 - y);
    int i = p[0];
    const uint8_t *rgba = reinterpret_cast<const uint8_t *>(&d_8to24table[i]);
    // Red has to be exact because it is taken as the index; green and blue may be off by 2. With
    // the palette above, red 20 needs green 237 to 241 and blue 233 to 237, which is how a blend
    // is told from a palette entry.
    if (std::abs(p[1] - rgba[1]) > 2 || std::abs(p[2] - rgba[2]) > 2) return -1;
    return i;
}

std::string ScreenDrawTest::PictureAt(int x, int y) {
    int i = IndexAt(x, y);
    if (i == 0) return "";
    if (i < 0) return "?";
    std::string name = ScreenPictureName(i);
    if (!name.empty()) return name;
    // A palette colour that belongs to no picture is named by number: text ink reads as "#15".
    name = std::to_string(i);
    name.insert(name.begin(), '#');
    return name;
}

int ScreenDrawTest::CharAt(int x, int y) {
    // The solid row is tested first, since without it an empty cell would read as code 0 and parts
    // of a picture as some character.
    for (int k = 0; k < 8; k++)
        if (IndexAt(x + k, y + 1) != SCREEN_INK) return -1;
    int code = 0;
    for (int k = 0; k < 8; k++)
        if (IndexAt(x + k, y) == SCREEN_INK) code |= 1 << k;
    return code;
}

std::string ScreenDrawTest::TextAt(int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        int c = CharAt(x + 8 * i, y);
        // Codes from 128 up keep their byte value, so they do not compare equal to the plain ASCII
        // letters.
        text += c < 0 ? '_' : char(c);
    }
    return text;
}
