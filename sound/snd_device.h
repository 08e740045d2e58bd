// The SDL audio device: opened once by sound start-up, fed by the mixer
// through the ring, drained by SDL's audio thread in Audio_callback.
#pragma once

#include <cstdint>

#include "sound/snd_ring.h"

constexpr int AUDIO_RING_FRAMES = 2048;
constexpr int AUDIO_REQUEST_RATE = 11025;
constexpr int AUDIO_CALLBACK_FRAMES = 512;

struct stereo_frame_t {
    int16_t left, right;
};
static_assert(sizeof(stereo_frame_t) == 4, "the callback copies ring frames straight into SDL's S16 stereo buffer");

// Shared by both threads; every field but the ring's counters is written
// only while the callback cannot run (before playback starts, after close).
struct audio_device_t {
    int32_t channels;            // granted by SDL
    int32_t sample_bits;         // low byte of the granted format
    int32_t rate;                // granted; all sound data is converted to it
    stereo_frame_t *ring_data;   // ring.capacity frames on the process heap
    ring_buffer_t ring;
};

extern audio_device_t *audio_device;
extern uint32_t audio_device_number;  // SDL device id; 0 = none

int Audio_initialize();
void Audio_finalize();
void Audio_callback(void *userdata, uint8_t *output, int length);
