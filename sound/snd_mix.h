// The mixer: adds the audible voices into the paint buffer and appends the
// scaled, clamped result to the audio ring (main thread).
#pragma once

#include <cstdint>

constexpr int PAINT_BUFFER_FRAMES = 512;

struct paint_frame_t {
    int32_t left, right;
};

extern paint_frame_t paint_buffer[PAINT_BUFFER_FRAMES];

void S_MixToRing();
void S_MixIfStarted();
