// Tests that draw need an X display (the suite runs under xvfb-run). Without
// one they are skipped with the reason, so a developer's plain ctest still
// runs everything else; with KORVA_REQUIRE_DISPLAY=1, which the project's
// test script sets, a missing display fails them instead, since a suite that
// drew nothing must not pass.
#pragma once

#include <gtest/gtest.h>

bool TestDisplayAvailable();
bool TestDisplayRequired();

// Ends the calling test function (or SetUp) when there is no display.
#define SKIP_WITHOUT_DISPLAY()                                                         \
    do {                                                                               \
        if (!TestDisplayAvailable()) {                                                 \
            if (TestDisplayRequired())                                                 \
                FAIL() << "no X display, and KORVA_REQUIRE_DISPLAY=1 asks for one";    \
            GTEST_SKIP() << "no X display: run the suite under xvfb-run";              \
        }                                                                              \
    } while (0)
