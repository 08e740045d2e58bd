// Screen composition: the view rectangle and fields of view, the screen's
// variables and commands, the console slide and its full-screen rule, the
// loading plaque, centre-print timing and the modal question.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "platform/sdlw.h"
#include "platform/video.h"
#include "support/screen_env.h"
#include "ui/screen.h"

namespace {

// Drives the screen code through whole frames on a 320 x 200 screen and checks the globals it
// leaves behind: the view rectangle, the console height, the plaque flag and the centre-print
// time. Frame moves the clock and updates the screen, Run pushes text through the command buffer,
// and ShowLevel sets the state in which the console is no longer forced up. Modal adds an SDL
// event queue, into which PushKey puts keys for the blocking question to poll. The client, video
// and clock variables are process globals, so a test sets those it depends on before its first
// frame.
struct Screen : testing::Test {
    CoreScratch scratch;

    void SetUp() override {
        cls.conn_state = CONN_DISCONNECTED;
        // The expected rectangles and console heights in the tests below follow from this size,
        // unless a test sets another.
        vid.width = 320;
        vid.height = 200;
        testing::internal::CaptureStdout();
        ScreenEnv_StartGame(scratch);
        Key_Init();
        Con_Init();
        SCR_Init();
        testing::internal::GetCapturedStdout();
    }

    // One host frame of dt seconds.
    static void Frame(double dt = 0.01) {
        // The frame length and the clock move together: slides and countdowns go by the length,
        // the plaque's time limit by the clock.
        host_frametime = dt;
        realtime += dt;
        SCR_UpdateScreen();
    }

    static std::string FrameOutput(double dt = 0.01) {
        testing::internal::CaptureStdout();
        Frame(dt);
        return testing::internal::GetCapturedStdout();
    }

    static void Set(const char *name, const char *value) { Cvar_Set(name, value); }

    // Executes the text before returning, so a test can check the effect on the next line. The
    // text needs its newline to end the command; what it prints is dropped.
    static void Run(const char *text) {
        testing::internal::CaptureStdout();
        Cbuf_AddText(text);
        Cbuf_Execute();
        testing::internal::GetCapturedStdout();
    }

    // A level is shown once the client has a world model and is signed on.
    static void ShowLevel() {
        // Only the address is used, to make the pointer non-null. It points at a plain int, so
        // nothing may read it as a model: after ShowLevel the tests call SCR_UpdateConsoleHeight
        // alone instead of drawing a frame.
        static int level_stand_in;
        cl.world_model = reinterpret_cast<model_t *>(&level_stand_in);
        cls.conn_state = CONN_CONNECTED;
        cls.signon_stage = SIGNON_COMPLETE;
    }
};

TEST_F(Screen, VariablesAndCommandsAreRegistered) {
    struct Var {
        const char *name, *value;
        int archive;
    };
    for (Var v : {Var{"fov", "90", 0}, Var{"viewsize", "100", 1}, Var{"scr_conspeed", "1", 0}, Var{"showram", "1", 0},
                  Var{"showturtle", "0", 0}, Var{"showpause", "1", 0}, Var{"scr_centertime", "2", 0},
                  Var{"scr_printspeed", "8", 0}, Var{"r_triplebuffer", "1", 1}, Var{"r_draw_fps", "0", 1},
                  Var{"r_drawstat", "0", 0}}) {
        cvar_t *c = Cvar_FindVar(v.name);
        ASSERT_NE(c, nullptr) << v.name;
        EXPECT_STREQ(c->string, v.value) << v.name;
        EXPECT_EQ(c->archive, v.archive) << v.name;
        EXPECT_EQ(c->server, 0) << v.name;
    }
    // The registered variable is the global itself, not a copy, so code may read
    // scr_viewsize.value directly.
    EXPECT_EQ(Cvar_FindVar("viewsize"), &scr_viewsize);
    for (const char *name : {"screenshot", "sizeup", "sizedown"}) EXPECT_TRUE(Cmd_Exists(name)) << name;
}

TEST_F(Screen, ViewRectangleFollowsViewsize) {
    struct Case {
        int width, height;
        const char *viewsize;
        int sbar, x, y, w, h;
    };
    // The bar takes 48 lines up to viewsize 100, 24 at 110 and none at 120, and the view is
    // centred in what is left. At 50 on 320 x 200 the view is 160 x 100, so x = (320 - 160) / 2 =
    // 80 and y = (152 - 100) / 2 = 26. In the last case 30 percent of 200 would be 60 wide; the
    // width is raised to 96 and the height ends at 150 - 48 = 102, all the room above the bar.
    for (Case c : {
             Case{320, 200, "100", 48, 0, 0, 320, 152},
             Case{320, 200, "110", 24, 0, 0, 320, 176},
             Case{320, 200, "120", 0, 0, 0, 320, 200},
             Case{320, 200, "90", 48, 16, 0, 288, 152},  // 180 high does not fit above the bar
             Case{320, 200, "50", 48, 80, 26, 160, 100},
             Case{320, 200, "30", 48, 112, 46, 96, 60},
             Case{640, 480, "80", 48, 64, 24, 512, 384},
             Case{200, 150, "30", 48, 52, 0, 96, 102},  // at least 96 wide; the height grows with it
         }) {
        vid.width = c.width;
        vid.height = c.height;
        // The screen size was changed behind the screen code's back, so the new rectangle has to
        // be asked for; the frame clears the request, as checked below.
        vid.recalculateView = 1;
        Set("viewsize", c.viewsize);
        Frame();
        const view_rect_t &r = r_refdef.view_rect;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " viewsize " + c.viewsize);
        EXPECT_EQ(sbar_lines, c.sbar);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(vid.recalculateView, 0);
    }
}

TEST_F(Screen, FieldsOfViewComeFromFovAndTheRectangle) {
    EXPECT_NEAR(SCR_FovYFromFovX(90, 100, 100), 90.0, 1e-4);
    // The vertical angle is 2 x atan(tan(fov / 2) x height / width): for 90 degrees on 320 x 200
    // that is 2 x atan(0.625) = 64.01.
    EXPECT_NEAR(SCR_FovYFromFovX(90, 320, 200), 64.0108, 1e-3);
    EXPECT_NEAR(SCR_FovYFromFovX(60, 640, 480), 46.8264, 1e-3);

    Set("fov", "60");
    // At 120 the view has no bar below it, so the rectangle behind the vertical angle is the full
    // 320 x 200.
    Set("viewsize", "120");
    Frame();
    EXPECT_FLOAT_EQ(r_refdef.fov_horizontal, 60);
    EXPECT_NEAR(r_refdef.fov_vertical, SCR_FovYFromFovX(60, 320, 200), 1e-4);
}

TEST_F(Screen, FieldOfViewOutsideOneTo179IsFatal) {
    // The call ends the process, so gtest runs it in a child and matches the message against the
    // child's stderr.
    EXPECT_EXIT(SCR_FovYFromFovX(0.5f, 320, 200), testing::ExitedWithCode(1), "Bad fov: 0.500000");
    EXPECT_EXIT(SCR_FovYFromFovX(179.5f, 320, 200), testing::ExitedWithCode(1), "Bad fov: 179.500000");
    // The limit itself is still accepted: at such small angles the result is nearly 1 x 200 / 320
    // = 0.625.
    EXPECT_NEAR(SCR_FovYFromFovX(1, 320, 200), 0.625, 1e-3);
}

TEST_F(Screen, OutOfRangeValuesAreWrittenBackAtTheNextFrame) {
    struct Case {
        const char *name, *value, *after;
    };
    // The ranges are 30 to 120 for viewsize and 10 to 170 for fov, ends included. The fov range is
    // narrower than the 1 to 179 that is fatal, so a value typed by the player is corrected before
    // it can end the program.
    for (Case c : {Case{"viewsize", "200", "120"}, Case{"viewsize", "12", "30"}, Case{"fov", "5", "10"},
                   Case{"fov", "300", "170"}, Case{"fov", "170", "170"}}) {
        Set(c.name, c.value);
        Frame();
        EXPECT_STREQ(Cvar_VariableString(c.name), c.after) << c.name << " " << c.value;
    }
}

TEST_F(Screen, SizeCommandsStepByTenAndTheFrameClamps) {
    Set("viewsize", "30");
    Frame();
    Run("sizedown\n");
    // The command does not clamp: 30 - 10 = 20 stands until the next frame corrects it. Code that
    // reads the variable in between sees the value out of range.
    EXPECT_EQ(scr_viewsize.value, 20);
    EXPECT_EQ(vid.recalculateView, 1);
    Frame();
    EXPECT_STREQ(Cvar_VariableString("viewsize"), "30");

    Set("viewsize", "120");
    Frame();
    Run("sizeup\n");
    EXPECT_EQ(scr_viewsize.value, 130);
    Frame();
    EXPECT_STREQ(Cvar_VariableString("viewsize"), "120");
    EXPECT_EQ(sbar_lines, 0);
}

TEST_F(Screen, IntermissionAlwaysCoversTheScreen) {
    Set("viewsize", "50");
    Frame();
    EXPECT_EQ(r_refdef.view_rect.width, 160);

    cl.intermission_mode = IM_SCORES;
    // Changing the mode alone does not recompute the rectangle; without this request the frame
    // would keep the one for viewsize 50.
    vid.recalculateView = 1;  // what the message parser asks for
    Frame();
    const view_rect_t &r = r_refdef.view_rect;
    EXPECT_EQ(sbar_lines, 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 200);
    // The full-screen view overrides the setting without writing to it, so the player's size is
    // still there afterwards.
    EXPECT_STREQ(Cvar_VariableString("viewsize"), "50");
}

TEST_F(Screen, PageCountFollowsTripleBuffer) {
    Frame();
    EXPECT_EQ(vid.pageCount, 3);
    // A fraction below 1 counts as off: 0.6 gives two pages, although it is not zero and would
    // round up to 1.
    Set("r_triplebuffer", "0.6");
    Frame();
    EXPECT_EQ(vid.pageCount, 2);
}

// ----------------------------------------------------------------- console

TEST_F(Screen, WithoutALevelTheConsoleCoversTheScreenAtOnce) {
    key_dest = KD_GAME;
    Frame();
    EXPECT_EQ(con_forced_up, 1);
    EXPECT_EQ(scr_con_current, 200);

    // Signed on but without a world model, or a world model before signon: still forced.
    cls.signon_stage = SIGNON_COMPLETE;
    Frame();
    EXPECT_EQ(con_forced_up, 1);
    cls.signon_stage = SIGNON_3;
    ShowLevel();
    // ShowLevel has just completed the signon, so it is taken back here to leave a world model
    // without one.
    cls.signon_stage = SIGNON_3;
    SCR_UpdateConsoleHeight();
    EXPECT_EQ(con_forced_up, 1);
    EXPECT_EQ(scr_con_current, 200);
}

TEST_F(Screen, ConsoleSlidesAtScrConspeed) {
    // With no level this frame puts the console at 200, the height from which the slide below
    // starts.
    Frame();
    ShowLevel();
    key_dest = KD_GAME;
    host_frametime = 0.25;
    // One screen height per second: 50 pixels a quarter second.
    for (float expected : {150.0f, 100.0f, 50.0f, 0.0f, 0.0f}) {
        SCR_UpdateConsoleHeight();
        EXPECT_EQ(con_forced_up, 0);
        EXPECT_FLOAT_EQ(scr_con_current, expected);
    }

    key_dest = KD_CONSOLE;  // half the screen
    for (float expected : {50.0f, 100.0f, 100.0f}) {
        SCR_UpdateConsoleHeight();
        EXPECT_FLOAT_EQ(scr_con_current, expected);
    }

    // The variable is the time in seconds for one screen height, so a smaller value is faster:
    // 0.125 / 0.5 x 200 = 50 pixels, from 100 down to 50.
    Set("scr_conspeed", "0.5");
    key_dest = KD_GAME;
    host_frametime = 0.125;
    SCR_UpdateConsoleHeight();
    EXPECT_FLOAT_EQ(scr_con_current, 50);

    // Zero cannot be such a time and stands for no slide: the console jumps to its target in one
    // update.
    Set("scr_conspeed", "0");  // at once
    key_dest = KD_CONSOLE;
    SCR_UpdateConsoleHeight();
    EXPECT_FLOAT_EQ(scr_con_current, 100);
}

// ----------------------------------------------------------- loading plaque

TEST_F(Screen, LoadingPlaqueNeedsASignedOnConnection) {
    // The connection is up in both rounds, so it is the unfinished signon alone that keeps the
    // plaque down.
    for (signon_stage_t stage : {SIGNON_NONE, SIGNON_3}) {
        cls.conn_state = CONN_CONNECTED;
        cls.signon_stage = stage;
        SCR_BeginLoadingPlaque();
        EXPECT_EQ(scr_disabled_for_loading, 0) << stage;
    }
    cls.conn_state = CONN_DISCONNECTED;
    cls.signon_stage = SIGNON_COMPLETE;
    SCR_BeginLoadingPlaque();
    EXPECT_EQ(scr_disabled_for_loading, 0);
}

TEST_F(Screen, LoadingPlaqueStopsDrawingUntilEndedOrSixtySeconds) {
    Frame();  // no level yet: the console is down
    cls.conn_state = CONN_CONNECTED;
    cls.signon_stage = SIGNON_COMPLETE;
    SCR_CenterPrint("hello");
    realtime = 1000;
    SCR_BeginLoadingPlaque();
    EXPECT_EQ(scr_disabled_for_loading, 1);
    // Raising the plaque drops the pending centre print, which would otherwise come back after the
    // load.
    EXPECT_EQ(scr_center_time_left, 0);
    // The plaque's own frame leaves the console up.
    EXPECT_EQ(scr_con_current, 0);
    // With the signon undone the console is forced up again, so the next frame that really runs
    // has to set its height to 200.
    cls.signon_stage = SIGNON_NONE;  // the load it announced waits for the server

    // Frames while disabled do nothing: the console would otherwise drop at once.
    realtime = 1059;
    Frame(0.5);
    EXPECT_EQ(scr_disabled_for_loading, 1);
    EXPECT_EQ(scr_con_current, 0);

    // 1060.5 + 0.1 is past the 60 seconds. The same frame that gives up also draws, which is why
    // the console is already at 200 below.
    realtime = 1060.5;
    std::string out = FrameOutput(0.1);
    EXPECT_EQ(scr_disabled_for_loading, 0);
    EXPECT_NE(out.find("load failed.\n"), std::string::npos);
    EXPECT_EQ(scr_con_current, 200);

    cls.signon_stage = SIGNON_COMPLETE;
    SCR_BeginLoadingPlaque();
    EXPECT_EQ(scr_disabled_for_loading, 1);
    SCR_EndLoadingPlaque();
    EXPECT_EQ(scr_disabled_for_loading, 0);
    // An ended plaque must not leave its time limit running, or a later frame would report a
    // failed load.
    EXPECT_EQ(FrameOutput().find("load failed"), std::string::npos);
}

// -------------------------------------------------------------- centre print

TEST_F(Screen, CentrePrintTimeRunsOutWhateverHasTheKeys) {
    Set("scr_centertime", "0.5");
    for (key_dest_t dest : {KD_GAME, KD_CONSOLE, KD_MENU}) {
        key_dest = dest;
        SCR_CenterPrint("one\ntwo");
        EXPECT_FLOAT_EQ(scr_center_time_left, 0.5f);
        // 0.5 - 0.2 leaves 0.3, and the next frame takes it to about -0.1. The time is not held at
        // zero, so a check for expiry has to be <= 0.
        Frame(0.2);
        EXPECT_NEAR(scr_center_time_left, 0.3f, 1e-6) << dest;
        Frame(0.4);
        EXPECT_LE(scr_center_time_left, 0) << dest;
    }
}

TEST_F(Screen, CentrePrintTimeCountsOnlyInFramesThatShowIt) {
    // The score picture has the keys: the centre print is not part of that frame.
    SCR_CenterPrint("done");
    cl.intermission_mode = IM_SCORES;
    key_dest = KD_GAME;
    Frame(0.5);
    // Still the default of 2 seconds: the half second went by in a frame that did not show the
    // text.
    EXPECT_FLOAT_EQ(scr_center_time_left, 2);
    cl.intermission_mode = IM_FINALE;
    Frame(0.5);
    EXPECT_FLOAT_EQ(scr_center_time_left, 1.5f);
}

// ------------------------------------------------------------ modal question

// Keys arrive as user events carrying the engine key number and the press flag.
int KeyEventCallback(const SDL_Event *event) {
    // SDL posts events of its own; returning 0 leaves them unhandled, so they cannot be taken for
    // keys.
    if (event->type != SDL_USEREVENT) return 0;
    Key_ProcessEvent(event->user.code, event->user.data1 != nullptr);
    return 1;
}

void PushKey(int key, int down) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = key;
    // Only null or not null matters. The event is copied into the queue and the address outlives
    // e, so the callback must never read through it.
    e.user.data1 = down ? &e : nullptr;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

struct Modal : Screen {
    void SetUp() override {
        Screen::SetUp();
        ASSERT_EQ(sdlwInitialize(KeyEventCallback, SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { sdlwFinalize(); }

    // The question is asked while the key that chose it is still held.
    static int Ask(int choosing_key) {
        // Marks the key as held before the question starts, so that a further press of it counts
        // as auto-repeat and not as an answer.
        Key_ProcessEvent(choosing_key, 1);
        return SCR_ModalMessage("Are you sure?\n");
    }
};

TEST_F(Modal, DedicatedModeAnswersYesAtOnce) {
    cls.conn_state = CONN_DEDICATED;
    // Returns without waiting, though no key has been pushed: nobody could answer on a dedicated
    // server.
    EXPECT_EQ(SCR_ModalMessage("anything"), 1);
}

TEST_F(Modal, OnlyAFreshPressAnswers) {
    using Keys = std::vector<std::pair<int, int>>;  // key, down
    struct Case {
        const char *what;
        Keys first;  // waiting when the question appears
        Keys later;  // arrive a while after, in a later poll
        int answer;
    };
    // Enter is both the held key and a yes key. In the second case its repeats would give 1 if
    // they counted, but the answer is 0, from the later escape. In the third the n counts although
    // the release of Enter follows it.
    const std::vector<Case> cases = {
        {"release of the choosing key, then n", {{KEY_ENTER, 0}}, {{'n', 1}}, 0},
        {"auto-repeat of the held key, then escape", {{KEY_ENTER, 1}, {KEY_ENTER, 1}}, {{KEY_ESCAPE, 1}}, 0},
        {"n pressed, then the choosing key let go", {{'n', 1}, {KEY_ENTER, 0}}, {}, 0},
        {"a tap within one poll", {{'A', 1}, {'A', 0}}, {}, 1},
        {"the handheld's B", {{'B', 1}}, {}, 0},
    };
    for (const Case &c : cases) {
        for (auto [key, down] : c.first) PushKey(key, down);
        // The question blocks this thread, so the later keys have to come from another one. The
        // delay lets the first keys be polled on their own.
        std::thread feeder([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (auto [key, down] : c.later) PushKey(key, down);
        });
        EXPECT_EQ(Ask(KEY_ENTER), c.answer) << c.what;
        // The thread uses c and the event queue, so it must be done before the next case begins
        // and before the queue is emptied.
        feeder.join();
        // A key still marked as held, or an event left in the queue, would change the answer of
        // the next case.
        Key_ReleaseAll();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(Modal, YesKeys) {
    // The element type is spelled out because a list mixing char and int values gives the loop no
    // single type to deduce. Space is the held key since it is not in either list.
    for (int key : std::initializer_list<int>{'y', 'Y', 'A', KEY_ENTER, KEY_KP_ENTER, KEY_JOY1, KEY_START}) {
        PushKey(key, 1);
        EXPECT_EQ(Ask(KEY_SPACE), 1) << key;
        Key_ReleaseAll();
    }
    // Besides the no keys, unrelated ones such as KEY_SPACE + 1 also give 0: what is not a yes is
    // a no.
    for (int key : std::initializer_list<int>{'n', 'N', 'B', KEY_ESCAPE, KEY_SELECT, KEY_SPACE + 1, KEY_JOY1 + 1}) {
        PushKey(key, 1);
        EXPECT_EQ(Ask(KEY_SPACE), 0) << key;
        Key_ReleaseAll();
    }
}

TEST_F(Modal, TheAnsweringKeyRunsNoBinding) {
    testing::internal::CaptureStdout();
    Cmd_AddCommand("answered", [] { Con_Printf("binding ran\n"); });
    Key_AssignBinding('y', "answered");
    testing::internal::GetCapturedStdout();
    key_dest = KD_GAME;
    PushKey('y', 1);
    EXPECT_EQ(Ask(KEY_ENTER), 1);
    testing::internal::CaptureStdout();
    // A binding would only have queued its command, so the buffer is run here to let it show
    // itself.
    Cbuf_Execute();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("binding ran"), std::string::npos);
    EXPECT_GE(key_count, 0);  // later keys are dispatched again
}

}  // namespace
