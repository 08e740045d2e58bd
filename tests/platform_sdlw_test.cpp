// The SDL wrapper, on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/sdlw.h"
#include "platform/video.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Globals, because the wrapper's callback is a plain function pointer and gets nothing but the
// event. SetUp resets both, so no test sees another's events.
std::vector<Uint32> seen;
int handled = 0;

// Notes the event's type, then answers with the test's choice: nonzero tells the wrapper the event
// is dealt with and its default handling is skipped.
int RecordingCallback(const SDL_Event *event) {
    seen.push_back(event->type);
    return handled;
}

// Starts the wrapper with video but no window for each test. TearDown also runs after a failed
// SetUp, which is fine because finalizing without a context does nothing.
class SdlWrapper : public testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        handled = 0;
        ASSERT_EQ(sdlwInitialize(RecordingCallback, SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { sdlwFinalize(); }

    // SDL copies the event into its queue, so a local is enough. Nothing happens to a real window;
    // only the report of it is queued.
    static void PushWindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }
    static void PushKey(SDL_Keycode key) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    static void PushQuit() {
        SDL_Event e = {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
    // Pumping comes first so that pending driver events reach the queue and are flushed with it.
    // Otherwise they could turn up in a later check and upset the tests that count events.
    static void Drain() {
        // The dummy driver may queue window events of its own at creation.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        seen.clear();
    }
};

}  // namespace

TEST(SdlWrapperAbsent, EveryCallIsHarmlessWithoutAContext) {
    ASSERT_EQ(sdlwContext, nullptr);
    EXPECT_EQ(sdlwCreateWindow("x", 10, 10, 0), 1);
    sdlwDestroyWindow();
    sdlwCheckEvents();
    sdlwRequestExit(1);
    sdlwEnableDefaultEventManagement(1);
    sdlwStoreWindowSize(5, 5);
    sdlwFinalize();
    // With no context to hold the flag, the answer is 1, so a loop that runs until exit is
    // requested stops at once.
    EXPECT_EQ(sdlwIsExitRequested(), 1);
    // Nonzero start values show that the call writes its outputs even without a context.
    int x = 7, y = 7, w = 7, h = 7;
    R_beginRendering(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    R_endRendering();
}

TEST_F(SdlWrapper, StartsWithoutWindowAndWithDefaultHandling) {
    ASSERT_NE(sdlwContext, nullptr);
    EXPECT_EQ(sdlwContext->window, nullptr);
    EXPECT_EQ(sdlwContext->width, 0);
    EXPECT_EQ(sdlwContext->defaultEventManagement, 1);
    EXPECT_EQ(sdlwIsExitRequested(), 0);
    sdlwRequestExit(1);
    EXPECT_EQ(sdlwIsExitRequested(), 1);
}

// One negative dimension is enough to take both from the desktop, so the 240 passed with it is
// ignored. The second creation needs no destroy call before it.
TEST_F(SdlWrapper, WindowSizeIsKeptAndNegativeTakesTheDesktop) {
    ASSERT_EQ(sdlwCreateWindow("t", 320, 240, 0), 0);
    EXPECT_NE(sdlwContext->window, nullptr);
    EXPECT_EQ(sdlwContext->width, 320);
    EXPECT_EQ(sdlwContext->height, 240);

    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    ASSERT_EQ(sdlwCreateWindow("t", -1, 240, 0), 0);
    EXPECT_EQ(sdlwContext->width, desktop.w);
    EXPECT_EQ(sdlwContext->height, desktop.h);

    sdlwDestroyWindow();
    EXPECT_EQ(sdlwContext->window, nullptr);
    EXPECT_EQ(sdlwContext->width, 0);
    EXPECT_EQ(sdlwContext->height, 0);
}

// A window SDL refuses is reported on standard output with SDL's reason, and
// no size is kept for it.
TEST_F(SdlWrapper, AWindowThatCannotBeCreatedIsReported) {
    CaptureStdout();
    EXPECT_EQ(sdlwCreateWindow("t", 20000, 20000, 0), 1);
    std::string out = GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("Unable to create the window: ", 0), 0u) << out;
    // SDL's error must still be the one from the failed creation, so no other SDL call may come in
    // between.
    EXPECT_NE(out.find(SDL_GetError()), std::string::npos) << out;
    EXPECT_EQ(sdlwContext->window, nullptr);
    EXPECT_EQ(sdlwContext->width, 0);
    EXPECT_EQ(sdlwContext->height, 0);
}

// The events arrive in the order pushed, and although either one would normally request an exit,
// nothing is printed and the flag stays 0.
TEST_F(SdlWrapper, CallbackThatHandlesEverythingGetsNoDefaultHandling) {
    handled = 1;
    Drain();
    PushQuit();
    PushKey(SDLK_ESCAPE);
    CaptureStdout();
    sdlwCheckEvents();
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Uint32(SDL_QUIT));
    EXPECT_EQ(sdlwContext->exitRequested, 0);
}

TEST_F(SdlWrapper, DefaultHandlingReportsExitRequests) {
    struct Case {
        // A lambda without captures converts to this plain pointer.
        void (*push)();
        const char *message;
    };
    const Case cases[] = {
        {[] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, "Exit requested by the user (by closing the window)."},
        {[] { PushKey(SDLK_ESCAPE); }, "Exit requested by the user (with a key)."},
        {[] { PushQuit(); }, "Exit requested by the system."},
        {[] { PushKey(SDLK_a); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Drain();
        // The flag stays set once raised, so without this reset the harmless key in the last case
        // would appear to request an exit.
        sdlwContext->exitRequested = 0;
        c.push();
        CaptureStdout();
        sdlwCheckEvents();
        EXPECT_EQ(GetCapturedStdout(), c.message);
        // An empty message marks the case that must not request an exit.
        EXPECT_EQ(sdlwContext->exitRequested, c.message[0] ? 1 : 0);
        EXPECT_EQ(seen.size(), 1u);  // the callback saw it first
    }
}

// R_beginRendering reports the size the wrapper has stored, and only default handling stores a new
// one. The second resize therefore leaves 640 in place, and the quit event next to it is ignored
// too.
TEST_F(SdlWrapper, ResizeUpdatesTheRenderingSizeOnlyWithDefaultHandling) {
    ASSERT_EQ(sdlwCreateWindow("t", 320, 240, 0), 0);
    Drain();
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 480);
    sdlwCheckEvents();
    int x, y, w, h;
    R_beginRendering(&x, &y, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    sdlwEnableDefaultEventManagement(0);
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 100, 100);
    PushQuit();
    CaptureStdout();
    sdlwCheckEvents();
    EXPECT_EQ(GetCapturedStdout(), "");
    R_beginRendering(&x, &y, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(sdlwContext->exitRequested, 0);
}

// The last two cases lie just outside the named ranges at either end, and must give "unknown"
// rather than index past the name tables. The text is printed without a line break.
TEST_F(SdlWrapper, LogOutputNamesCategoryAndPriority) {
    struct Case {
        int category, priority;
        const char *expected;
    };
    const Case cases[] = {
        {SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_VERBOSE, "SDL - application - verbose - m"},
        {SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_WARN, "SDL - video - warn - m"},
        {SDL_LOG_CATEGORY_TEST, SDL_LOG_PRIORITY_CRITICAL, "SDL - test - critical - m"},
        {SDL_LOG_CATEGORY_INPUT, SDL_LOG_PRIORITY_DEBUG, "SDL - input - debug - m"},
        {9, 0, "SDL - unknown - unknown - m"},
        {-1, 7, "SDL - unknown - unknown - m"},
    };
    for (const Case &c : cases) {
        CaptureStdout();
        sdlwLogOutput(nullptr, c.category, c.priority, "m");
        EXPECT_EQ(GetCapturedStdout(), c.expected);
    }
    // Installed as SDL's log output at start (critical passes SDL's default filter).
    CaptureStdout();
    SDL_LogCritical(SDL_LOG_CATEGORY_AUDIO, "boom");
    EXPECT_EQ(GetCapturedStdout(), "SDL - audio - critical - boom");
}

// The exit flag is raised first so that a reused context would show. The new one starts with the
// flag clear and holds the callback just passed, here null.
TEST_F(SdlWrapper, InitialisingAgainReplacesTheContext) {
    sdlwRequestExit(1);
    ASSERT_EQ(sdlwInitialize(nullptr, SDL_INIT_VIDEO), 0);
    EXPECT_EQ(sdlwContext->exitRequested, 0);
    EXPECT_EQ(sdlwContext->eventCallback, nullptr);
}
