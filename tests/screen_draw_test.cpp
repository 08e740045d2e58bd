// Whole frames of SCR_UpdateScreen read back from a real window: which
// overlays a frame holds and where (the loading plaque over the tiles and the
// bar, the intermission and finale pictures that take the keys, the centre
// print's layout and reveal, the modal question, the frame rate and the
// statistics lines). Pictures are told apart by their colours (support/screen_env.h).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "models/model.h"
#include "platform/sdlw.h"
#include "platform/video.h"
#include "renderer/render.h"
#include "support/screen_env.h"
#include "ui/sbar.h"
#include "ui/screen.h"

namespace {

class ScreenFrame : public ScreenDrawTest {
protected:
    void Start() {
        StartScreen();
        if (IsSkipped() || HasFatalFailure()) return;
        Cvar_Set("crosshair", "1");  // the view's variable, off by default
        cl.stats[STAT_HEALTH] = 100;
        cl.max_clients = 1;
        key_dest = KD_GAME;
    }
    // One frame over a cleared window; the presented picture is read back.
    void Frame(double dt = 0.02) {
        Begin2D();
        host_frametime = dt;
        realtime += dt;
        SCR_UpdateScreen();
    }
    static std::string Underscored(std::string text) {
        for (char &c : text)
            if (c == ' ') c = '_';
        return text;
    }
};

#define START()                                       \
    do {                                              \
        Start();                                      \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)

TEST_F(ScreenFrame, WithoutALevelTheConsoleCoversEverything) {
    START();
    Frame();
    // The console background, opaque over the whole screen.
    EXPECT_EQ(PictureAt(5, 5), "gfx/conback.lmp");
    EXPECT_EQ(PictureAt(300, 150), "gfx/conback.lmp");
    EXPECT_EQ(CharAt(160, 100), -1) << "the crosshair is under the console";
}

TEST_F(ScreenFrame, LoadingPlaqueFrameShowsThePictureTilesAndBar) {
    START();
    Cvar_Set("viewsize", "50");
    Frame();
    cls.conn_state = CONN_CONNECTED;
    cls.signon_stage = SIGNON_COMPLETE;
    Begin2D();
    SCR_BeginLoadingPlaque();
    // Centred above a 48-pixel bar: ((320 - 144) / 2, (200 - 48 - 24) / 2).
    EXPECT_EQ(PictureAt(88, 64), "gfx/loading.lmp");
    EXPECT_EQ(PictureAt(231, 87), "gfx/loading.lmp");
    // The view is 160 x 100 at (80, 26): tiles around it down to the bar.
    for (auto [x, y] : {std::pair{40, 76}, {290, 150}, {160, 10}, {160, 140}})
        EXPECT_EQ(PictureAt(x, y), "backtile") << x << "," << y;
    EXPECT_EQ(PictureAt(100, 155), "ibar");
    EXPECT_EQ(PictureAt(100, 178), "sbar");
    EXPECT_EQ(PictureAt(5, 5), "backtile") << "no console over the plaque";

    // Later frames are neither drawn nor presented.
    EXPECT_EQ(scr_disabled_for_loading, 1);
}

TEST_F(ScreenFrame, IntermissionPictureTakesTheFrameWhileTheGameHasTheKeys) {
    START();
    cl.intermission_mode = IM_SCORES;
    vid.recalculateView = 1;
    Frame();
    EXPECT_EQ(PictureAt(100, 36), "gfx/complete.lmp");
    EXPECT_EQ(PictureAt(20, 100), "gfx/inter.lmp");
    EXPECT_EQ(CharAt(160, 100), -1) << "no crosshair";
    EXPECT_EQ(PictureAt(5, 190), "gfx/inter.lmp") << "no console";

    // With the console's keys the ordinary overlays come back, console last.
    key_dest = KD_CONSOLE;
    Frame();
    EXPECT_EQ(PictureAt(300, 10), "gfx/conback.lmp");
    EXPECT_NE(PictureAt(100, 36), "gfx/complete.lmp");
}

TEST_F(ScreenFrame, FinaleRevealsTheCentrePrintAtPrintSpeed) {
    START();
    cl.client_time = 0;
    SCR_CenterPrint("ABCDEFGHIJKL");
    cl.intermission_mode = IM_FINALE;
    cl.client_time = 1;  // eight characters a second, plus the first at once
    Frame();
    EXPECT_EQ(PictureAt(20, 20), "gfx/finale.lmp");
    EXPECT_EQ(TextAt(112, 70, 12), "ABCDEFGHI___");

    cl.client_time = 0.5;
    Frame();
    EXPECT_EQ(TextAt(112, 70, 12), "ABCDE_______");

    // The menu's keys: neither the picture nor the print.
    key_dest = KD_MENU;
    cl.client_time = 5;
    Frame();
    EXPECT_EQ(TextAt(112, 70, 12), "____________");
    EXPECT_NE(PictureAt(20, 20), "gfx/finale.lmp");
}

TEST_F(ScreenFrame, CentrePrintLinesAreCentredAndCut) {
    START();
    cl.intermission_mode = IM_FINALE;  // a frame where the console is not drawn
    Cvar_Set("scr_printspeed", "100000");
    cl.client_time = 0;

    SCR_CenterPrint("a\nbb\nc\nd\ne");  // more than four lines start at y 48
    cl.client_time = 1;
    Frame();
    EXPECT_EQ(CharAt(156, 48), 'a');
    EXPECT_EQ(TextAt(152, 56, 2), "bb");
    EXPECT_EQ(CharAt(156, 80), 'e');

    SCR_CenterPrint("a\nb\nc\nd");  // four lines at 35 % of the height
    cl.client_time += 1;
    Frame();
    EXPECT_EQ(CharAt(156, 70), 'a');
    EXPECT_EQ(CharAt(156, 94), 'd');

    std::string sixty;
    for (int i = 0; i < 60; i++) sixty += char('A' + i % 26);
    SCR_CenterPrint((sixty + "\nnext").c_str());
    cl.client_time += 1;
    Frame();
    EXPECT_EQ(TextAt(0, 70, 40), sixty.substr(0, 40));
    EXPECT_EQ(TextAt(144, 78, 4), "next");
}

TEST_F(ScreenFrame, FrameRateAndStatisticsLines) {
    START();
    Cvar_Set("r_draw_fps", "1");
    Cvar_Set("r_drawstat", "1");
    host_unclamped_frametime = 0.02;
    r_stats.sprites = 5;
    r_stats.alias_models = 12;
    r_stats.brush_models = 3;
    r_stats.all_total[1] = 77;
    for (int path = 0; path < 3; path++) r_stats.normal[path][0] = 1234567;
    r_stats.normal_total[0] = 9999999;
    Frame();
    EXPECT_EQ(TextAt(240, 0, 9), "_50.0_fps");
    EXPECT_EQ(TextAt(0, 8, 30), "sprite___5_alias__12_brush___3");
    EXPECT_EQ(TextAt(0, 80, 25), "Surface_polys:_total___77");
    char line[64];
    snprintf(line, sizeof line, "normal     %4i (%4i %4i %4i)", 9999999, 1234567, 1234567, 1234567);
    EXPECT_EQ(TextAt(0, 40, 40), Underscored(std::string(line).substr(0, 39)) + "_") << "cut to 39 characters";

    host_unclamped_frametime = 0;
    Frame();
    EXPECT_EQ(TextAt(240, 0, 9), "__0.0_fps");
}

// ---------------------------------------------------- frames over a level

// A loaded level and a finished signon: the console goes up and the
// ordinary overlays show.
class LevelFrame : public ScreenFrame {
protected:
    void StartLevel() {
        Start();
        if (IsSkipped() || HasFatalFailure()) return;
        testing::internal::CaptureStdout();
        WriteFileBytes(scratch.game() + "/maps/box.bsp", BspBuild(BspBoxRoom()));
        Mod_Init();
        cl.world_model = Mod_ForName("maps/box.bsp", 1);
        testing::internal::GetCapturedStdout();
        cls.conn_state = CONN_CONNECTED;
        cls.signon_stage = SIGNON_COMPLETE;
        realtime = 100;
        cl.last_message_realtime = 100;
        Frame(1);  // the console slides up within the second
    }
};

#define START_LEVEL()                                 \
    do {                                              \
        StartLevel();                                 \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)

TEST_F(LevelFrame, CrosshairAndBarOverTheView) {
    START_LEVEL();
    EXPECT_EQ(con_forced_up, 0);
    EXPECT_EQ(scr_con_current, 0);
    cl.last_message_realtime = float(realtime + 1);
    Frame();
    // The view is 320 x 152: the crosshair at its centre.
    EXPECT_EQ(CharAt(160, 76), '+');
    EXPECT_EQ(PictureAt(100, 178), "sbar");
    EXPECT_EQ(PictureAt(100, 155), "ibar");
    Cvar_Set("crosshair", "0");
    Frame();
    EXPECT_EQ(CharAt(160, 76), -1);
}

TEST_F(LevelFrame, NetIconWhenMessagesStopUnlessADemoPlays) {
    START_LEVEL();
    Cvar_Set("crosshair", "0");
    cl.last_message_realtime = float(realtime);
    Frame(0.2);
    EXPECT_NE(PictureAt(80, 16), "net");
    Frame(0.2);  // 0.4 s without a message
    EXPECT_EQ(PictureAt(80, 16), "net");
    cls.demo_playing = 1;
    Frame();
    EXPECT_NE(PictureAt(80, 16), "net");
}

TEST_F(LevelFrame, TurtleFromTheThirdSlowFrame) {
    START_LEVEL();
    Cvar_Set("showturtle", "1");
    cl.last_message_realtime = float(realtime + 100);
    for (int frame = 1; frame <= 4; frame++) {
        cl.last_message_realtime = float(realtime + 100);
        Frame(0.1);
        EXPECT_EQ(PictureAt(16, 16) == "turtle", frame >= 3) << frame;
    }
    Frame(0.05);
    EXPECT_NE(PictureAt(16, 16), "turtle");
    Frame(0.1);
    EXPECT_NE(PictureAt(16, 16), "turtle") << "a fast frame starts the count again";
}

TEST_F(LevelFrame, PausePictureCentredAboveTheBar) {
    START_LEVEL();
    cl.last_message_realtime = float(realtime + 100);
    cl.paused = 1;
    Frame();
    // ((320 - 128) / 2, (200 - 48 - 24) / 2)
    EXPECT_EQ(PictureAt(96, 64), "gfx/pause.lmp");
    EXPECT_EQ(PictureAt(223, 87), "gfx/pause.lmp");
    Cvar_Set("showpause", "0");
    Frame();
    EXPECT_NE(PictureAt(100, 70), "gfx/pause.lmp");
}

TEST_F(LevelFrame, CentrePrintShowsForItsTimeWhileTheGameHasTheKeys) {
    START_LEVEL();
    Cvar_Set("crosshair", "0");
    cl.last_message_realtime = float(realtime + 100);
    SCR_CenterPrint("HELLO");
    Frame(0.5);
    EXPECT_EQ(TextAt(140, 70, 5), "HELLO");
    Frame(1.0);
    EXPECT_EQ(TextAt(140, 70, 5), "HELLO");
    Frame(0.6);  // past the two seconds
    EXPECT_EQ(TextAt(140, 70, 5), "_____");

    // Sent while the console has the keys: not drawn, and its time runs anyway.
    SCR_CenterPrint("HELLO");
    key_dest = KD_CONSOLE;
    Frame(1.5);
    EXPECT_NE(TextAt(140, 70, 5), "HELLO");
    key_dest = KD_GAME;
    Frame(0.1);
    Frame(0.6);
    EXPECT_EQ(TextAt(140, 70, 5), "_____");
}

TEST_F(LevelFrame, ConsoleSlidesDownOverTheViewWithItsKeys) {
    START_LEVEL();
    cl.last_message_realtime = float(realtime + 100);
    key_dest = KD_CONSOLE;
    Frame(0.25);  // a quarter of the height in a quarter second
    EXPECT_FLOAT_EQ(scr_con_current, 50);
    // Below three quarters of the screen the background is translucent over the view.
    EXPECT_EQ(PictureAt(5, 10), "?");
    Frame(1);
    EXPECT_FLOAT_EQ(scr_con_current, 100);
    EXPECT_EQ(PictureAt(5, 60), "?");
    EXPECT_EQ(PictureAt(100, 178), "sbar");
}

// ------------------------------------------------------------- modal frame

ScreenDrawTest *modal_fixture;
std::string modal_text_seen;
int modal_faded_index = -2;

// Looks at the presented dialog while the question waits, then answers it.
int AnswerAfterLooking(const SDL_Event *event) {
    if (event->type != SDL_USEREVENT) return 0;
    if (modal_faded_index == -2) {
        modal_text_seen = modal_fixture->TextAt(108, 70, 13);
        modal_faded_index = modal_fixture->IndexAt(5, 5);
    }
    Key_ProcessEvent(event->user.code, 1);
    return 1;
}

using ModalFrame = ScreenFrame;

TEST_F(ModalFrame, QuestionOverTheDarkenedScreen) {
    START();
    modal_fixture = this;
    sdlwContext->eventCallback = AnswerAfterLooking;
    Frame();
    ASSERT_EQ(PictureAt(5, 5), "gfx/conback.lmp");
    const int conback_index = IndexAt(5, 5);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = 'y';
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Begin2D();
    EXPECT_EQ(SCR_ModalMessage("Are you sure?\n"), 1);
    EXPECT_EQ(modal_text_seen, "Are_you_sure?");
    EXPECT_NE(modal_faded_index, conback_index) << "the screen behind is darkened";
    // The frame after the answer is the ordinary one again.
    EXPECT_EQ(TextAt(108, 70, 13), "_____________");
}

}  // namespace
