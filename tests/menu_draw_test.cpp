// The menu pages drawn into a real window and read back: each page's known
// picture at its place on the 320-pixel canvas, on screens of 320 and 640
// pixels (the canvas is centred), and the pages cut at the edges of a
// screen narrower than the canvas. Pictures are told apart by their
// colours (support/screen_env.h).
#include <gtest/gtest.h>

#include <string>

#include "core/keys.h"
#include "lib/pictures.h"
#include "platform/video.h"
#include "support/screen_env.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

constexpr int CENTRED = -1000;  // x of a title centred on the canvas

struct PagePicture {
    int page;
    const char *picture;
    int x, y;  // canvas position of the picture's top-left corner
};

// One picture per page, at the place its draw function gives it.
const PagePicture page_pictures[] = {
    {MENU_MAIN, "gfx/mainmenu.lmp", 72, 32},
    {MENU_SINGLEPLAYER, "gfx/sp_menu.lmp", 72, 32},
    {MENU_LOAD, "gfx/p_load.lmp", CENTRED, 4},
    {MENU_SAVE, "gfx/p_save.lmp", CENTRED, 4},
    {MENU_MULTIPLAYER, "gfx/mp_menu.lmp", 72, 32},
    {MENU_SETUP, "gfx/bigbox.lmp", 160, 64},
    {MENU_OPTIONS, "gfx/p_option.lmp", CENTRED, 4},
    {MENU_KEYS, "gfx/ttl_cstm.lmp", CENTRED, 4},
    {MENU_HELP, "gfx/help0.lmp", 0, 0},
    {MENU_QUIT, "gfx/box_tl.lmp", 56, 76},
    {MENU_LANCONFIG, "gfx/p_multi.lmp", CENTRED, 4},
    {MENU_GAMEOPTIONS, "gfx/box_tl.lmp", 152, 32},
    {MENU_SEARCH, "gfx/box_tl.lmp", 108, 32},
    {MENU_SERVERLIST, "gfx/p_multi.lmp", CENTRED, 4},
};

template <class Fixture>
class PageDrawing : public Fixture {
protected:
    // The page over a darkened, black screen.
    void Draw(int page) {
        key_dest = KD_MENU;
        menu_state = page;
        scr_con_current = 0;
        this->Begin2D();
        M_Draw();
    }
};

class MenuPages : public PageDrawing<ScreenDrawTest>, public testing::WithParamInterface<int> {
protected:
    MenuPages() {
        window_width = GetParam();
        window_height = 200;
    }
};

TEST_P(MenuPages, EachPageShowsItsPictureAtItsPlace) {
    StartScreen();
    if (IsSkipped() || HasFatalFailure()) return;
    const int ofs = (vid.width - 320) >> 1;
    for (const PagePicture &c : page_pictures) {
        SCOPED_TRACE(std::string(c.picture) + " on page " + std::to_string(c.page));
        Draw(c.page);
        int width = FindPicture(ScreenLoosePictures(), c.picture).width;
        int x = ofs + (c.x == CENTRED ? (320 - width) / 2 : c.x);
        EXPECT_EQ(PictureAt(x, c.y), c.picture);
        if (x > 0) {
            EXPECT_NE(PictureAt(x - 1, c.y), c.picture);
        }
        if (c.y > 0) {
            EXPECT_NE(PictureAt(x, c.y - 1), c.picture);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, MenuPages, testing::Values(320, 640),
                         [](const testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

// A screen narrower than the canvas puts the left of every page off it; the
// pages are cut there and the program goes on.
using NarrowMenus = PageDrawing<OnSmallScreen<ScreenDrawTest>>;

TEST_F(NarrowMenus, PagesAreCutAtTheEdges) {
    StartScreen();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const PagePicture &c : page_pictures) Draw(c.page);
    // The plaque at canvas x 16 is 40 pixels left of its place: its last 8 columns show.
    Draw(MENU_MAIN);
    EXPECT_EQ(PictureAt(0, 4), "gfx/kplaque.lmp");
    EXPECT_EQ(PictureAt(7, 147), "gfx/kplaque.lmp");
    EXPECT_NE(PictureAt(8, 4), "gfx/kplaque.lmp");
    EXPECT_EQ(PictureAt(32, 32), "gfx/mainmenu.lmp");
}

}  // namespace
