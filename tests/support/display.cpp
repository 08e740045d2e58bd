/*
 * Reads the display settings from the environment; unset and empty both count as no.
 */
#include "support/display.h"

#include <cstdlib>
#include <cstring>

bool TestDisplayAvailable() {
    const char *display = getenv("DISPLAY");
    return display && *display;
}

bool TestDisplayRequired() {
    const char *required = getenv("KORVA_REQUIRE_DISPLAY");
    return required && strcmp(required, "0") != 0 && *required;
}
