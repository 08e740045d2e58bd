// The loose pictures: console background, menu titles and item lists, the
// plaque, the framed-box pieces, the spinning cursor, the player figure,
// the help pages, and the pause, loading, intermission and finale pictures.
#include <cmath>

#include "lib/pictures.h"

namespace {

// The canvas is sized from the text: 16 pixels a character at scale 2, plus 4 pixels of margin on
// either side. "OPTIONS" gives 7 * 16 + 8 = 120 pixels, so a reworded title changes the picture's
// width.
Picture Title(const std::string &path, const std::string &text) {
    Picture p(path, TextWidth(text, 2) + 8, 24, TRANSPARENT_INDEX);
    p.shaded_text(4, 4, text, RAMP_YELLOW, 2);
    return p;
}

// Menu items, one every 20 pixels, in large letters.
Picture MenuList(const std::string &path, const std::vector<std::string> &items) {
    // The fixed width of 240 holds 15 characters at scale 2 (15 * 16). "SINGLE PLAYER" needs 208.
    // The height follows the number of items, so five items make a picture 100 pixels high.
    Picture p(path, 240, 20 * int(items.size()), TRANSPARENT_INDEX);
    for (size_t i = 0; i < items.size(); i++) p.shaded_text(0, int(i) * 20 + 2, items[i], RAMP_GREY, 2);
    return p;
}

Picture ConsoleBackground() {
    Picture p("gfx/conback.lmp", 320, 200, 0);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            int shade = 2 + y * 3 / 200 + int(PictureNoise(x, y, 11) % 2);
            bool seam = (x + y) % 40 == 0 || (x - y + 400) % 40 == 0;
            p.set(x, y, Shade(RAMP_SLATE, seam ? shade + 2 : shade));
        }
    p.fill_rect(0, 196, 320, 4, Shade(RAMP_YELLOW, 8));
    p.fill_rect(0, 195, 320, 1, Shade(RAMP_YELLOW, 13));
    p.centred_text(116, "KORVA", RAMP_YELLOW, 6);
    p.centred_text(168, "SAMPLE GAME", RAMP_GREY, 2);
    // Dim the title so the console's text stays readable over it.
    for (int y = 100; y < 186; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t c = p.at(x, y);
            if (RampOf(c) == RAMP_YELLOW || RampOf(c) == RAMP_GREY) p.set(x, y, Shade(RampOf(c), ShadeOf(c) - 7));
        }
    return p;
}

// The vertical plaque at the left of the menu pages.
Picture Plaque() {
    Picture p("gfx/kplaque.lmp", 32, 144, TRANSPARENT_INDEX);
    p.bevel(0, 0, 32, 144, Shade(RAMP_BROWN, 13), Shade(RAMP_BROWN, 8), Shade(RAMP_BROWN, 3));
    // Light and dark are swapped here, dark at the top left, which makes the inner panel look sunk
    // into the raised outer one.
    p.bevel(3, 3, 26, 138, Shade(RAMP_BROWN, 4), Shade(RAMP_BROWN, 6), Shade(RAMP_BROWN, 11));
    const char *letters = "KORVA";
    // Each letter is drawn as its own one-character string to stack them downwards, at rows 12,
    // 38, 64, 90 and 116. The count of 5 must match the length of the word.
    for (int i = 0; i < 5; i++) p.shaded_text(6, 12 + 26 * i, std::string(1, letters[i]), RAMP_YELLOW, 2);
    return p;
}

// A piece of the framed text box: column and row 0, 1 or 2 (start, middle, end).
Picture BoxPiece(const char *suffix, int column, int row, bool alternate) {
    int w = column == 1 ? 16 : 8;
    Picture p(std::string("gfx/box_") + suffix + ".lmp", w, 8, Shade(RAMP_SLATE, alternate ? 2 : 3));
    // Only the centre piece gets a dotted line on row 4. The alternate one starts at x 1 instead
    // of 0, so its dots fall in the gaps of the other's.
    if (column == 1 && row == 1)
        for (int x = alternate ? 1 : 0; x < w; x += 2) p.set(x, 4, Shade(RAMP_SLATE, 4));
    uint8_t light = Shade(RAMP_YELLOW, 11), dark = Shade(RAMP_BROWN, 6);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < w; x++) {
            bool outer = (column == 0 && x == 1) || (column == 2 && x == w - 2) || (row == 0 && y == 1) ||
                         (row == 2 && y == 6);
            bool rim = (column == 0 && x == 0) || (column == 2 && x == w - 1) || (row == 0 && y == 0) ||
                       (row == 2 && y == 7);
            // The rim is tested first because the two lines cross at the corners: in the top left
            // piece pixel (0, 1) meets both conditions and must be dark for the outline to stay
            // closed.
            if (rim) p.set(x, y, dark);
            else if (outer) p.set(x, y, light);
        }
    // Round the corners off.
    if (column != 1 && row != 1) p.set(column == 0 ? 0 : w - 1, row == 0 ? 0 : 7, TRANSPARENT_INDEX);
    return p;
}

// The spinning cursor: a gold disc with a bright spot going round.
Picture MenuDot(int frame) {
    Picture p("gfx/menudot" + std::to_string(frame) + ".lmp", 16, 16, TRANSPARENT_INDEX);
    // Later discs cover earlier ones: the radius 6 disc leaves a thin dark rim of the radius 7
    // one, and the small highlight sits up and left of the centre.
    p.disc(8, 8, 7, Shade(RAMP_BROWN, 4));
    p.disc(8, 8, 6, Shade(RAMP_YELLOW, 9));
    p.disc(7, 7, 3, Shade(RAMP_YELLOW, 13));
    // Frames count from 1 and are 60 degrees apart. Frame 1 puts the spot at (12.5, 8) and frame 4
    // opposite it at (3.5, 8); with y growing downwards it travels clockwise. A seventh frame
    // would repeat the first.
    float a = float(frame - 1) * 6.2832f / 6;
    p.disc(8 + 4.5f * std::cos(a), 8 + 4.5f * std::sin(a), 2, Shade(RAMP_GREY, 15));
    return p;
}

// The set-up page's player: shirt shades 16-31 and trouser shades 96-111,
// which the page recolours; nothing else may use those shades, or it takes
// the player's colours too.
Picture MenuPlayer() {
    Picture p("gfx/menuplyr.lmp", 48, 56, TRANSPARENT_INDEX);
    auto shaded = [&](int x, int y, int w, int h, int ramp) {
        for (int c = 0; c < w; c++) p.fill_rect(x + c, y, 1, h, Shade(ramp, 14 - c * 8 / w));
    };
    shaded(19, 2, 10, 10, RAMP_SKIN);        // head
    p.fill_rect(19, 2, 10, 3, Shade(RAMP_RUST, 6));  // hair
    p.fill_rect(21, 7, 2, 1, Shade(RAMP_GREY, 1));
    p.fill_rect(25, 7, 2, 1, Shade(RAMP_GREY, 1));
    shaded(14, 13, 20, 17, RAMP_BROWN);      // shirt
    shaded(9, 14, 5, 15, RAMP_BROWN);        // arms
    shaded(34, 14, 5, 15, RAMP_BROWN);
    shaded(9, 29, 5, 4, RAMP_SKIN);          // hands
    shaded(34, 29, 5, 4, RAMP_SKIN);
    p.fill_rect(14, 29, 20, 2, Shade(RAMP_GREY, 3));  // belt
    shaded(15, 31, 8, 19, RAMP_ORANGE);      // trousers
    shaded(25, 31, 8, 19, RAMP_ORANGE);
    p.fill_rect(14, 50, 9, 4, Shade(RAMP_GREY, 2));  // boots
    p.fill_rect(25, 50, 9, 4, Shade(RAMP_GREY, 2));
    return p;
}

// A raised frame with a sunken one 3 pixels inside it, made by giving the second bevel its dark
// colour as the light edge. The first bevel's face remains visible only as the 2-pixel band
// between them.
Picture BigBox() {
    Picture p("gfx/bigbox.lmp", 72, 72, TRANSPARENT_INDEX);
    p.bevel(0, 0, 72, 72, Shade(RAMP_YELLOW, 11), Shade(RAMP_SLATE, 2), Shade(RAMP_BROWN, 5));
    p.bevel(3, 3, 66, 66, Shade(RAMP_BROWN, 5), Shade(RAMP_SLATE, 3), Shade(RAMP_YELLOW, 9));
    return p;
}

// The level-completed labels, right-aligned before the numbers at x 160,
// one beside each row the intermission draws (64, 104 and 144 on screen).
Picture Intermission() {
    Picture p("gfx/inter.lmp", 160, 144, TRANSPARENT_INDEX);
    struct Row {
        int y;
        const char *label;
    };
    for (Row r : {Row{12, "TIME"}, Row{52, "SECRETS"}, Row{92, "KILLS"}})
        p.shaded_text(152 - TextWidth(r.label, 2), r.y, r.label, RAMP_YELLOW, 2);
    return p;
}

// ------------------------------------------------------------- help pages

struct HelpPage {
    const char *title;
    std::vector<std::string> lines;  // a leading '*' draws the line in gold
};

const HelpPage help_pages[6] = {
    {"HOW TO PLAY",
     {"*The Sample Hall",
      "",
      "Find the way out of the hall. Open",
      "the door by walking up to it, ride",
      "the lift to the gallery and step onto",
      "the glowing exit pad to reach the",
      "next level.",
      "",
      "The bar at the bottom shows, left to",
      "right: armour, your face, health, and",
      "the ammunition you carry. A first-aid",
      "box gives back health when you are",
      "hurt.",
      "",
      "Water slows you down: hold jump to",
      "swim up and to climb out at the edge."}},
    {"HANDHELD BUTTONS",
     {"*In the game",
      "D-pad up/down     walk forward / back",
      "D-pad left/right  turn",
      "L / R             step left / right",
      "A                 attack",
      "B                 hold to sidestep",
      "X                 hold to walk",
      "Y                 jump, swim up",
      "START             hold to see scores",
      "SELECT            menu",
      "",
      "*In the menus",
      "D-pad             move, change values",
      "A or START        choose",
      "SELECT            back",
      "Y                 erase a letter"}},
    {"KEYBOARD",
     {"*The keyboard plays the handheld's",
      "*buttons:",
      "Arrow keys        the d-pad",
      "Left Ctrl         A (attack)",
      "Left Alt          B (sidestep)",
      "Left Shift        X (walk)",
      "Space             Y (jump)",
      "Tab / Backspace   L / R (step)",
      "Enter / Escape    START / SELECT",
      "",
      "*And more keys:",
      "W S A D           walk and step",
      "Q / E             turn left / right",
      "R / C             swim up / down",
      "Mouse buttons     attack / jump",
      "` (backquote)     the console"}},
    {"HOTKEYS",
     {"*Hold PAUSE and press:",
      "UP                god mode",
      "DOWN              no clipping",
      "RIGHT             fly",
      "LEFT              monsters ignore you",
      "L                 world drawing",
      "R                 lightmaps only",
      "",
      "*Screen",
      "- and =           view size",
      "P                 pause",
      "F                 save a screenshot",
      "",
      "The game stops while a menu is open."}},
    {"CONSOLE AND FILES",
     {"The console shows what the engine",
      "says. Commands can be given on the",
      "command line, each after a '+':",
      "",
      "*  engine-gles2 +map start",
      "*  engine-gles2 +map second",
      "",
      "Settings are saved at the end of a",
      "game to autoexec.cfg in",
      "*  ~/.local/share/Welkavar/Korva/vk1",
      "beside saved games, demos and",
      "screenshots. Options > Reset to",
      "defaults runs default.cfg again.",
      "",
      "Use -winsize W H or -fullscreen to",
      "choose the window."}},
    {"ABOUT",
     {"*Korva sample game",
      "",
      "Everything in this game was made by",
      "the engine's own tools: the letters",
      "you are reading, the pictures, both",
      "levels, the sounds and the game",
      "program. korva-mkgame writes it all",
      "into a single pack file.",
      "",
      "*Levels",
      "start    The Sample Hall",
      "second   The Far Room",
      "",
      "*Have fun!"}},
};

// Characters are 8 pixels wide, so 37 of them take 296 pixels, the length of the rule under the
// title.
constexpr size_t HELP_COLUMNS = 37;

// Lines longer than the page are wrapped at a blank.
HelpPageText HelpRows(const HelpPage &h) {
    HelpPageText out{h.title, {}};
    for (std::string line : h.lines) {
        std::string prefix = !line.empty() && line[0] == '*' ? "*" : "";
        while (line.size() > HELP_COLUMNS + prefix.size()) {
            size_t cut = line.rfind(' ', HELP_COLUMNS + prefix.size());
            if (cut == std::string::npos || cut <= prefix.size()) cut = HELP_COLUMNS + prefix.size();
            out.rows.push_back(line.substr(0, cut));
            line = prefix + line.substr(line[cut] == ' ' ? cut + 1 : cut);
        }
        out.rows.push_back(line);
    }
    return out;
}

Picture Help(int page) {
    const HelpPageText h = HelpRows(help_pages[page]);
    Picture p("gfx/help" + std::to_string(page) + ".lmp", 320, 200, 0);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) p.set(x, y, Shade(RAMP_SLATE, 2 + int(PictureNoise(x, y, 5) % 2)));
    p.bevel(0, 0, 320, 200, Shade(RAMP_YELLOW, 10), Shade(RAMP_SLATE, 3), Shade(RAMP_BROWN, 4));
    p.fill_rect(4, 4, 312, 192, Shade(RAMP_SLATE, 2));
    p.centred_text(8, h.title, RAMP_YELLOW, 2);
    p.fill_rect(12, 28, 296, 1, Shade(RAMP_YELLOW, 8));
    for (size_t i = 0; i < h.rows.size() && i < size_t(SAMPLE_HELP_ROWS); i++) {
        const std::string &line = h.rows[i];
        int y = 34 + 9 * int(i);
        bool gold = !line.empty() && line[0] == '*';
        std::string text = gold ? line.substr(1) : line;
        if (gold) {
            std::string alt = text;
            for (char &c : alt) c = char(uint8_t(c) | 128);
            p.text(9, y + 1, alt, Shade(RAMP_GREY, 0));
            p.text(8, y, alt, GLYPH_ALT_INK);
        } else {
            p.text(9, y + 1, text, Shade(RAMP_GREY, 0));
            p.text(8, y, text, GLYPH_INK);
        }
    }
    std::string footer = "Page " + std::to_string(page + 1) + " of 6   LEFT/RIGHT turns the page";
    p.text((320 - TextWidth(footer)) / 2, 186, footer, Shade(RAMP_SLATE, 11));
    return p;
}

}  // namespace

std::vector<HelpPageText> SampleHelpText() {
    std::vector<HelpPageText> pages;
    for (const HelpPage &h : help_pages) pages.push_back(HelpRows(h));
    return pages;
}

// Builds 42 pictures in a fixed order, each carrying its own path as its name.
std::vector<Picture> SampleLoosePictures() {
    std::vector<Picture> out;
    out.push_back(ConsoleBackground());
    out.push_back(MenuPlayer());
    out.push_back(BigBox());
    out.push_back(Plaque());
    struct Named {
        const char *path, *text;
    };
    for (const Named &t : {Named{"gfx/ttl_main.lmp", "MAIN MENU"}, Named{"gfx/ttl_sgl.lmp", "SINGLE PLAYER"},
                           Named{"gfx/ttl_cstm.lmp", "CONTROLS"}, Named{"gfx/p_multi.lmp", "MULTIPLAYER"},
                           Named{"gfx/p_load.lmp", "LOAD GAME"}, Named{"gfx/p_save.lmp", "SAVE GAME"},
                           Named{"gfx/p_option.lmp", "OPTIONS"}, Named{"gfx/pause.lmp", "PAUSED"},
                           Named{"gfx/loading.lmp", "LOADING"}, Named{"gfx/ranking.lmp", "RANKINGS"},
                           Named{"gfx/complete.lmp", "LEVEL COMPLETE"}, Named{"gfx/finale.lmp", "THE END"}})
        out.push_back(Title(t.path, t.text));
    out.push_back(MenuList("gfx/mainmenu.lmp", {"SINGLE PLAYER", "MULTIPLAYER", "OPTIONS", "HELP", "QUIT"}));
    out.push_back(MenuList("gfx/sp_menu.lmp", {"NEW GAME", "LOAD", "SAVE"}));
    out.push_back(MenuList("gfx/mp_menu.lmp", {"JOIN A GAME", "NEW GAME", "SETUP"}));
    out.push_back(Intermission());
    struct Piece {
        const char *suffix;
        int column, row;
        bool alternate;
    };
    // The suffix and the position are given separately and must agree, since the suffix only names
    // the file. "mm" and "mm2" share the centre position and differ by the alternate flag.
    for (const Piece &b : {Piece{"tl", 0, 0, false}, Piece{"ml", 0, 1, false}, Piece{"bl", 0, 2, false},
                           Piece{"tm", 1, 0, false}, Piece{"mm", 1, 1, false}, Piece{"mm2", 1, 1, true},
                           Piece{"bm", 1, 2, false}, Piece{"tr", 2, 0, false}, Piece{"mr", 2, 1, false},
                           Piece{"br", 2, 2, false}})
        out.push_back(BoxPiece(b.suffix, b.column, b.row, b.alternate));
    // Cursor frames are numbered from 1 but help pages from 0, in both the loops and the file
    // names.
    for (int f = 1; f <= 6; f++) out.push_back(MenuDot(f));
    for (int page = 0; page < 6; page++) out.push_back(Help(page));
    return out;
}
