// The loading plaque over a real game: the host started as Host_Init starts
// it (without sound and input), the sample level signed on through the
// loopback by the real client, host frames drawn into a real window. The
// menus raise the plaque before the command they queue runs; when that
// command fails, the next frame must show the game or the console again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/chase.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "renderer/render.h"
#include "renderer/texture.h"
#include "server/progs.h"
#include "server/server.h"
#include "support/screen_env.h"
#include "support/sv_env.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

class Plaque : public ScreenDrawTest {
protected:
    // The screen's game with the sample game's program, maps, models and
    // sounds beside it, and the rest of the host brought up in its order.
    void StartHost() {
        SvEnv_WriteGame(scratch.game(), SvEnv_SampleGame());
        StartScreen();
        if (IsSkipped() || HasFatalFailure()) return;
        testing::internal::CaptureStdout();
        Host_InitLocal();
        Key_Init();
        M_Init();
        PR_Init();
        Mod_Init();
        NET_Init();
        SV_Init();
        R_initTextures();
        Chase_Init();
        R_Init();
        CL_Init();
        Hunk_AllocName(0, "-HOST_HUNKLEVEL-");
        host_hunk_mark = Hunk_LowMark();
        host_initialized = 1;
        testing::internal::GetCapturedStdout();
        key_dest = KD_GAME;
        Cvar_Set("scr_conspeed", "0");  // the console goes up at once once signed on
    }
    // One host frame over a window cleared black; returns what it printed.
    std::string Frame() {
        Begin2D();
        testing::internal::CaptureStdout();
        Host_Frame(0.05f);
        return testing::internal::GetCapturedStdout();
    }
    // "map start" and host frames until the client has signed on.
    void PlayStart() {
        Cbuf_AddText("map start\n");
        for (int i = 0; i < 40 && cls.signon_stage != SIGNON_COMPLETE; i++) Frame();
        ASSERT_EQ(cls.signon_stage, SIGNON_COMPLETE);
        ASSERT_TRUE(sv.active);
        Frame();
        ASSERT_EQ(PictureAt(100, 178), "sbar") << "a frame of the game is drawn";
    }
    static void Press(int key) {
        Key_ProcessEvent(key, 1);
        Key_ProcessEvent(key, 0);
    }
    // Raised, the plaque holds the frame the menu drew and nothing is drawn after it.
    void ExpectPlaqueUp() {
        EXPECT_EQ(scr_disabled_for_loading, 1);
        EXPECT_EQ(PictureAt(160, 76), "gfx/loading.lmp");
    }
};

#define START()                                       \
    do {                                              \
        StartHost();                                  \
        if (IsSkipped() || HasFatalFailure()) return; \
        PlayStart();                                  \
        if (HasFatalFailure()) return;                \
    } while (0)

TEST_F(Plaque, ASaveOfAnotherVersionLoadedFromTheMenuLeavesTheGameOnScreen) {
    START();
    FILE *f = fopen((std::string(com_writableGamedir) + "/s0.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("0\nan_empty_slot\n", f);
    fclose(f);

    Cbuf_AddText("menu_load\n");
    Frame();
    ASSERT_EQ(menu_state, MENU_LOAD);
    ASSERT_EQ(menu_slot_loadable[0], 1);
    Begin2D();
    Press(KEY_ENTER);  // slot 0
    ExpectPlaqueUp();

    std::string out = Frame();
    EXPECT_NE(out.find("Savegame is version 0, not 5\n"), std::string::npos) << out;
    EXPECT_EQ(scr_disabled_for_loading, 0);
    EXPECT_EQ(PictureAt(100, 178), "sbar") << "the game goes on, and on screen";
    EXPECT_TRUE(sv.active);
    EXPECT_EQ(cls.signon_stage, SIGNON_COMPLETE);
}

TEST_F(Plaque, BeginGameOnAMapThatDoesNotExistShowsTheConsole) {
    START();
    M_GameOptions_enter();
    menu_game_episode = 1;  // its first level, "e1m1", is not in the sample game
    menu_game_level = 0;
    Begin2D();
    Press(KEY_ENTER);  // begin game
    ExpectPlaqueUp();

    std::string out = Frame();
    EXPECT_NE(out.find("Couldn't spawn server maps/e1m1.bsp\n"), std::string::npos) << out;
    EXPECT_EQ(scr_disabled_for_loading, 0);
    EXPECT_FALSE(sv.active);
    EXPECT_EQ(PictureAt(5, 5), "gfx/conback.lmp") << "no level: the console covers the screen";

    // And the next level starts as ever.
    key_dest = KD_GAME;
    PlayStart();
}

}  // namespace
