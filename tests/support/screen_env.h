// A game for the screen, status-bar and menu tests: every picture the screen,
// the bar and the menus load, each filled with a palette index of its own, in
// a palette whose red byte is the index, so a pixel read back names the
// picture drawn there. Text ink and player-colour fills keep indexes no picture uses.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/pictures.h"
#include "support/core_start.h"
#include "support/gl_window.h"

// Characters are drawn in one ink; a glyph's top row holds its code in
// binary (bit k at column k) and its second row is solid, so a cell read
// back tells which character was drawn there.
constexpr int SCREEN_INK = 15;
std::vector<uint8_t> ScreenConchars();

// Every picture lump the screen and the status bar take from "gfx.wad",
// base game and both mission packs, with their usual sizes.
const std::vector<Picture> &ScreenWadPictures();
// The picture files they and the menus load by path ("gfx/pause.lmp",
// "gfx/mainmenu.lmp" ...).
const std::vector<Picture> &ScreenLoosePictures();
// The picture (lump name or path) filled with the palette index; "" for none.
std::string ScreenPictureName(int index);

// Writes palette, colour map, "gfx.wad" and the loose pictures of that game
// into the scratch game directory, starts the file system with args and
// loads the WAD, palette and colour map as host start-up does.
void ScreenEnv_StartGame(CoreScratch &scratch, const std::vector<std::string> &args = {});

// The screen over a real window; fixtures choose the window size in their
// constructor (320 x 200 unless changed).
class ScreenDrawTest : public GlWindowTest {
protected:
    CoreScratch scratch;

    ScreenDrawTest() {
        window_width = 320;
        window_height = 200;
    }
    // The game above, then video size, 2-D drawing, the console, the screen
    // and the status bar in the host's order.
    void StartScreen(const std::vector<std::string> &args = {});
    // R_setup2D over the window with the screen's size, the window cleared black.
    void Begin2D();

public:
    // Palette index of the pixel at screen position (x, y), y counted
    // downwards; -1 when the colour is no palette entry (a blend).
    int IndexAt(int x, int y);
    // The picture showing at (x, y): its name, "" over black, "?" otherwise.
    std::string PictureAt(int x, int y);
    // The character drawn with its cell at (x, y); -1 for none (a space draws nothing).
    int CharAt(int x, int y);
    // The characters of the cells from (x, y) rightwards, '_' where none is.
    std::string TextAt(int x, int y, int count);
};

// A fixture on a screen smaller than the 320 x 200 layout of the menus and
// the status bar.
template <class Fixture>
class OnSmallScreen : public Fixture {
protected:
    OnSmallScreen() {
        this->window_width = 240;
        this->window_height = 160;
    }
};
