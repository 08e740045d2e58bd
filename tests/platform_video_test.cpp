// The video entry points: start-up order and failures, the video
// description, the expanded palette and the frame bracket.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "client/input.h"
#include "core/host.h"
#include "platform/eglw.h"
#include "platform/oglw.h"
#include "platform/sdlw.h"
#include "platform/video.h"
#include "renderer/render.h"
#include "support/core_env.h"
#include "support/display.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::vector<byte> TestPalette() {
    std::vector<byte> palette(768);
    // The cast wraps at 256. Neighbouring bytes differ by 7, so a swapped channel or an entry read
    // one place off shows up: entry 10 starts at byte 30, which holds 213.
    for (int i = 0; i < 768; i++) palette[i] = byte(i * 7 + 3);
    return palette;
}

// A colour map whose word at byte 8192 says 224, so 32 colours are full-bright.
std::vector<byte> &TestColormap() {
    // The map is static because the tests store its address in host_colormap and later compare it
    // with vid.colorMap. The other bytes are zero, so the little-endian word at 8192 is exactly
    // 224, and 256 - 224 leaves 32.
    static std::vector<byte> colormap(64 * 256 + 1);
    colormap[8192] = 224;
    return colormap;
}

// Reading single bytes in memory order checks the layout as GL takes it for RGBA bytes, whatever
// the host's byte order.
byte Channel(int entry, int channel) { return ((const byte *)&d_8to24table[entry])[channel]; }

}  // namespace

TEST(VideoPalette, ExpandsToRgbaWithTransparentLastEntry) {
    std::vector<byte> palette = TestPalette();
    VID_SetPalette(palette.data());
    for (int i : {0, 1, 128, 254, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Channel(i, 0), palette[3 * i]);
        EXPECT_EQ(Channel(i, 1), palette[3 * i + 1]);
        EXPECT_EQ(Channel(i, 2), palette[3 * i + 2]);
        // The last entry keeps its palette colour and differs from the rest in its alpha alone.
        EXPECT_EQ(Channel(i, 3), i == 255 ? 0 : 255);
    }
}

TEST(VideoStart, BadWindowSizesAreFatal) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // A missing number gets the usage message, while a zero gets the one about bad sizes. So does
    // a word such as "wide", which yields no usable number.
    const Case cases[] = {
        {{"-winsize"}, "VID: -winsize <width> <height>"},
        {{"-winsize", "640"}, "VID: -winsize <width> <height>"},
        {{"-winsize", "0", "480"}, "VID: Bad window width/height"},
        {{"-winsize", "640", "0"}, "VID: Bad window width/height"},
        {{"-winsize", "wide", "480"}, "VID: Bad window width/height"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The statement runs in a child process, so neither the exit nor the engine state set up
        // in it touches the other cases.
        EXPECT_EXIT(
            {
                CoreEnv_Init(c.args);
                std::vector<byte> palette = TestPalette();
                VID_Init(palette.data());
            },
            testing::ExitedWithCode(1), c.message);
    }
}

static bool SdlHasWayland() {
    // This lists the drivers built into SDL, whether or not they would work on this machine, and
    // needs no video start beforehand.
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++)
        if (std::string(SDL_GetVideoDriver(i)) == "wayland") return true;
    return false;
}

// Without video there is nothing to show a player: a failed start is fatal
// and names the step, after the wrapper's own diagnostic. Without a display
// variable the EGL step says that no display was found.
TEST(VideoStart, AFailedStartIsFatalAndNamesTheStep) {
    struct Case {
        const char *driver;
        std::vector<std::string> args;
        const char *display, *wayland_display;  // null: not set
        std::string message;
    };
    // These strings are regular expressions matched against the error output. The wrapper's own
    // line has to come first and the fatal one after it, and literal brackets have to be escaped.
    const std::string egl = "EGL error: .*Error: VID_Init: couldn't create the EGL context";
    const std::string none = egl + " \\(no display found: ";
    const bool wayland = SdlHasWayland();
    // The display named :4711 need not exist. It is set so that the EGL failure comes without the
    // hint about a missing display, which the cases with a null there expect.
    const Case cases[] = {
        {"nonexistent", {}, ":4711", nullptr, "Unable to initialize SDL: .*Error: VID_Init: couldn't initialize SDL\n"},
        {"dummy", {"-winsize", "20000", "20000"}, ":4711", nullptr,
         "Unable to create the window: .*Error: VID_Init: couldn't create the window\n"},
        // SDL's dummy driver gives no native window, so EGL cannot start.
        {"dummy", {}, ":4711", nullptr, egl + "\n"},
        {"dummy", {}, nullptr, nullptr,
         none + (wayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : "DISPLAY is not set") + "\\)\n"},
        // A Wayland display is one only for an SDL that has the driver.
        {"dummy", {}, nullptr, "wayland-4711", wayland ? egl + "\n" : none + "DISPLAY is not set\\)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", c.driver, 1);
                for (auto [name, value] : {std::pair{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland_display}}) {
                    // A null value removes the variable, so that the display of the machine
                    // running the tests cannot change the outcome.
                    if (value) setenv(name, value, 1);
                    else unsetenv(name);
                }
                CoreEnv_Init(c.args);
                host_colormap = TestColormap().data();
                std::vector<byte> palette = TestPalette();
                // The wrappers print to standard output; send it, unbuffered,
                // where the death test looks, so it comes before the fatal line.
                dup2(2, 1);
                setvbuf(stdout, nullptr, _IONBF, 0);
                VID_Init(palette.data());
            },
            testing::ExitedWithCode(1), c.message);
    }
}

TEST(VideoStart, DrawingWithoutVideoIsHarmless) {
    ASSERT_EQ(sdlwContext, nullptr);
    // Starting at 1 shows that the call itself writes the zero size, which tells the caller there
    // is nothing to draw on.
    int x = 1, y = 1, w = 1, h = 1;
    R_beginRendering(&x, &y, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    oglwBegin(GL_QUADS);
    EXPECT_EQ(oglwAllocateQuad(4), nullptr);
    oglwEnd();
    R_endRendering();
    VID_Shutdown();
}

class VideoOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
    }
    // The fatal assertion at the end returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The driver is chosen before VID_Init because SDL
    // reads the variable when its video starts. Output is captured around VID_Init only, so out
    // holds just the start-up text.
    void Start(const std::vector<std::string> &args) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        CoreEnv_Init(args);
        host_colormap = TestColormap().data();
        palette = TestPalette();
        CaptureStdout();
        VID_Init(palette.data());
        out = GetCapturedStdout();
        ASSERT_TRUE(oglwIsCreated()) << out;
    }
    // This also runs after a test that has already shut video down, so VID_Shutdown must tolerate
    // a second call.
    void TearDown() override { VID_Shutdown(); }
    std::vector<byte> palette;
    std::string out;
};

TEST_F(VideoOnDisplay, DefaultStartFillsTheDescription) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_EQ(vid.width, 320);
    EXPECT_EQ(vid.height, 240);
    EXPECT_FLOAT_EQ(vid.aspectRatio, 1.0f);
    EXPECT_EQ(vid.pageCount, 1);
    EXPECT_EQ(vid.colorMap, TestColormap().data());
    EXPECT_EQ(vid.fullbrightCount, 32);
    EXPECT_EQ(Channel(254, 3), 255);
    EXPECT_EQ(Channel(255, 3), 0);
    EXPECT_EQ(Channel(10, 0), palette[30]);
    // Whether there is a stencil buffer depends on the EGL configuration chosen on this machine,
    // so the expectation is taken from it and not fixed.
    EXPECT_EQ(r_stencil_available, eglwContext->chosen.stencil > 0 ? 1 : 0);

    for (const char *line : {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: OpenGL ES", "GL_EXTENSIONS: "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Every event goes to the input layer alone.
    EXPECT_EQ(sdlwContext->eventCallback, &IN_ProcessEvent);
    EXPECT_EQ(sdlwContext->defaultEventManagement, 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(VideoOnDisplay, WindowSizeFromTheCommandLineAndTheFrameBracket) {
    ASSERT_NO_FATAL_FAILURE(Start({"-winsize", "640", "480"}));
    EXPECT_EQ(vid.width, 640);
    EXPECT_EQ(vid.height, 480);
    EXPECT_FLOAT_EQ(vid.aspectRatio, 1.0f);

    // The starting values differ from the expected ones, so a call that wrote nothing would fail.
    int x = -1, y = -1, w = 0, h = 0;
    R_beginRendering(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    CaptureStdout();
    R_endRendering();
    // Anything the wrappers print to standard output while the frame ends would appear here.
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(VideoOnDisplay, ANegativeSizeTakesTheDesktopsAndTheDescriptionSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Start({"-winsize", "-1", "240"}));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
    // One negative number is enough: the 240 given for the height is dropped too, and both sizes
    // come from the desktop.
    EXPECT_EQ(vid.width, mode.w);
    EXPECT_EQ(vid.height, mode.h);
}

TEST_F(VideoOnDisplay, ShutdownTakesEverythingDown) {
    ASSERT_NO_FATAL_FAILURE(Start({"-winsize", "200", "100"}));
    // 100 / 200 times 4/3 is about 0.667. The two sizes tested above, 320 x 240 and 640 x 480,
    // both come out at 1.
    EXPECT_FLOAT_EQ(vid.aspectRatio, 100.0f / 200.0f * 1.3333334f);
    VID_Shutdown();
    EXPECT_FALSE(oglwIsCreated());
    EXPECT_EQ(eglwContext, nullptr);
    EXPECT_EQ(sdlwContext, nullptr);
    VID_Shutdown();  // a second time finds nothing to release
}
