// The EGL wrapper: the configuration rule on its own, and a real context on
// the X display the suite runs under.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/eglw.h"
#include "platform/sdlw.h"
#include "support/display.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The values go into the struct by position, so this order must stay that of the struct's fields:
// red, green, blue, alpha, depth, stencil, samples.
static eglw_config_t Config(int r, int g, int b, int a, int depth, int stencil, int samples) {
    return {r, g, b, a, depth, stencil, samples};
}

// The chooser walks the list in order, and a later configuration replaces the best so far only if
// it is at least as large in every component. In the first case 4 samples do not make up for alpha
// 0 against 8, so index 0 stays; an exact tie moves on to the later one.
TEST(EglConfig, ChoiceFollowsTheFixedRule) {
    struct Case {
        const char *name;
        std::vector<eglw_config_t> matches;
        eglw_config_t requested;
        // With 0 the walk ends at the first configuration that meets the request. In "requested
        // stops the search" index 1 has depth 24 against the 16 asked for, so the larger index 2
        // is not chosen.
        int preferBest;
        int chosen;
    };
    const eglw_config_t none = Config(0, 0, 0, 0, 0, 0, 0);
    const Case cases[] = {
        {"best keeps the first when the second has less alpha",
         {Config(8, 8, 8, 8, 24, 8, 0), Config(8, 8, 8, 0, 24, 8, 4)}, none, 1, 0},
        {"best takes the larger", {Config(5, 6, 5, 0, 16, 0, 0), Config(8, 8, 8, 8, 24, 8, 0)}, none, 1, 1},
        {"best ties go to the later", {Config(8, 8, 8, 8, 24, 8, 0), Config(8, 8, 8, 8, 24, 8, 0)}, none, 1, 1},
        {"requested stops the search",
         {Config(5, 6, 5, 0, 16, 0, 0), Config(8, 8, 8, 0, 24, 0, 0), Config(8, 8, 8, 8, 24, 8, 0)},
         Config(8, 8, 8, 0, 16, 0, 0), 0, 1},
        {"unmet request keeps the best so far",
         {Config(5, 6, 5, 0, 16, 0, 0), Config(8, 8, 8, 0, 24, 0, 0), Config(4, 4, 4, 0, 0, 0, 0)},
         Config(8, 8, 8, 8, 24, 8, 0), 0, 1},
        {"nothing qualifies", {Config(8, 8, 8, 0, 24, 0, 0), Config(8, 8, 8, 8, 16, 0, 0)}, none, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout();
        int chosen = eglwChooseConfig(c.matches.data(), int(c.matches.size()), &c.requested, c.preferBest);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(chosen, c.chosen);
        // Each case lists at least two configurations, so the line for index 1 is due in all of
        // them.
        EXPECT_NE(out.find("-Available config 1: "), std::string::npos) << out;
    }
}

TEST(EglConfig, TextComparisonAndClearing) {
    eglw_config_t a = Config(8, 8, 8, 8, 24, 8, 4);
    const char *text = eglwConfigToString(&a);
    EXPECT_STREQ(text, "R=8 G=8 B=8 A=8 Depth=24 Stencil=8 Samples=4");
    eglw_config_t b = Config(5, 6, 5, 0, 16, 0, 0);
    const char *again = eglwConfigToString(&b);
    EXPECT_EQ(again, text);  // one static buffer
    // The first pointer now reads as the second configuration, so a caller that needs two texts at
    // once must copy the first.
    EXPECT_STREQ(text, "R=5 G=6 B=5 A=0 Depth=16 Stencil=0 Samples=0");

    // The minimum comes first and the candidate second: this asks whether a reaches b.
    EXPECT_TRUE(eglwConfigIsAtLeast(&b, &a));
    EXPECT_FALSE(eglwConfigIsAtLeast(&a, &b));
    EXPECT_TRUE(eglwConfigIsAtLeast(&a, &a));
    eglw_config_t mixed = a;
    mixed.samples = 0;
    mixed.red = 16;
    // Red 16 is above the 8 asked for, but samples 0 fall short of 4, and one shortfall is enough
    // to fail.
    EXPECT_FALSE(eglwConfigIsAtLeast(&a, &mixed));
    eglwClearConfig(&a);
    EXPECT_STREQ(eglwConfigToString(&a), "R=0 G=0 B=0 A=0 Depth=0 Stencil=0 Samples=0");
}

TEST(EglWrapperAbsent, FinalizeAndSwapDoNothingWithoutAContext) {
    // The context is a global, so one left over from an earlier test would make the calls below
    // act on it.
    ASSERT_EQ(eglwContext, nullptr);
    eglwFinalize();
    eglwSwapBuffers();
    EXPECT_EQ(eglwContext, nullptr);
}

TEST(EglWrapper, WithoutANativeWindowTheStartFailsCleanly) {
    // SDL's dummy driver has no native window, and desktop EGL refuses the
    // device's null window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(sdlwInitialize(nullptr, SDL_INIT_VIDEO), 0);
    ASSERT_EQ(sdlwCreateWindow("t", 64, 64, 0), 0);
    CaptureStdout();
    // A failed start returns 1 and must leave the global context null, as the assertion below
    // checks.
    EXPECT_EQ(eglwInitialize(nullptr, nullptr, 1), 1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(eglwContext, nullptr);
    EXPECT_NE(out.find("EGL error: "), std::string::npos) << out;
    // SDL picks its video driver when it starts, so it is shut down here to let a later test
    // select another one.
    sdlwFinalize();
}

TEST(EglWrapper, ContextOnTheSdlWindowListsAndChoosesConfigs) {
    SKIP_WITHOUT_DISPLAY();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(sdlwInitialize(nullptr, SDL_INIT_VIDEO), 0);
    ASSERT_EQ(sdlwCreateWindow("t", 64, 64, 0), 0);
    CaptureStdout();
    int result = eglwInitialize(nullptr, nullptr, 1);
    std::string out = GetCapturedStdout();
    ASSERT_EQ(result, 0) << out;
    ASSERT_NE(eglwContext, nullptr);
    for (const char *line : {"All available configs:\n", "-Available config 0: R=", "Minimal config: R=0 G=0 B=0 A=0 Depth=0 Stencil=0 Samples=0\n",
                             "Requested config: R=0 G=0 B=0 A=0 Depth=0 Stencil=0 Samples=0\n", "Using config "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The chosen configuration may not be below the maxima in any component.
    EXPECT_TRUE(eglwConfigIsAtLeast(&eglwContext->chosen, &eglwContext->maxima));
    EXPECT_GT(eglwContext->chosen.red, 0);

    CaptureStdout();
    eglwSwapBuffers();
    EXPECT_EQ(GetCapturedStdout(), "");
    // Initialising again replaces the context.
    ASSERT_EQ(eglwInitialize(nullptr, nullptr, 1), 0);
    // One finalize is enough after two starts, because the second start did not stack a context on
    // the first.
    eglwFinalize();
    EXPECT_EQ(eglwContext, nullptr);
    // The window goes last, since the context was made on it.
    sdlwFinalize();
}
