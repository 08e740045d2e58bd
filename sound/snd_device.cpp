/*
 * Opens an SDL output device and feeds it stereo frames from a ring. Audio_initialize tears down
 * any earlier device, opens a new one, which SDL starts paused, records what was granted, sets up
 * the ring and unpauses. Audio_callback then drains the ring, and Audio_finalize releases
 * everything, also after a start that failed halfway.
 */
#include "sound/snd_device.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/console.h"

audio_device_t *audio_device;
uint32_t audio_device_number;

int Audio_initialize() {
    Audio_finalize();

    // The empty parentheses zero the struct, so ring_data is null if opening fails and
    // Audio_finalize can still free it.
    audio_device_t *dev = new (std::nothrow) audio_device_t();
    if (!dev) return 0;
    audio_device = dev;

    SDL_AudioSpec want, have;
    memset(&want, 0, sizeof(want));
    memset(&have, 0, sizeof(have));
    want.freq = AUDIO_REQUEST_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = AUDIO_CALLBACK_FRAMES;
    want.callback = Audio_callback;
    want.userdata = dev;
    // Format and channels are converted by SDL; only the rate may differ.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!id) {
        Con_Printf("Couldn't open SDL audio: %s\n", SDL_GetError());
        Audio_finalize();
        return 0;
    }
    // Stored before the ring is allocated, so the failure path below closes the device too.
    audio_device_number = id;
    dev->channels = have.channels;
    dev->sample_bits = have.format & 0xFF;
    dev->rate = have.freq;

    dev->ring_data = (stereo_frame_t *)calloc(AUDIO_RING_FRAMES, sizeof(stereo_frame_t));
    if (!dev->ring_data || dev->rate <= 0) {
        Audio_finalize();
        return 0;
    }
    RingBuffer_initialize(&dev->ring, AUDIO_RING_FRAMES);

    // Everything the callback reads is in place; from here on it may run.
    SDL_PauseAudioDevice(id, 0);
    return 1;
}

void Audio_finalize() {
    // The device closes before the memory goes, because the callback reads both the struct and
    // ring_data.
    if (audio_device_number) {
        // Returns only once SDL will call the callback no more.
        SDL_CloseAudioDevice(audio_device_number);
        audio_device_number = 0;
    }
    if (audio_device) {
        free(audio_device->ring_data);
        delete audio_device;
        audio_device = nullptr;
    }
}

// Audio thread. Copies only: no allocation, no locks, no mixing.
void Audio_callback(void *userdata, uint8_t *output, int length) {
    audio_device_t *dev = (audio_device_t *)userdata;
    if (!dev) return;
    ring_buffer_t *ring = &dev->ring;
    int frames = length / (int)sizeof(stereo_frame_t);
    while (frames > 0) {
        int stored = RingBuffer_getUsedCount(ring);
        // On underrun the rest of the buffer becomes silence; SDL expects it filled completely.
        if (stored == 0) {
            memset(output, 0, (size_t)frames * sizeof(stereo_frame_t));
            return;
        }
        int slot = RingBuffer_getReadIndex(ring, 0);
        int n = frames;
        if (n > stored) n = stored;
        // Stops at the ring's end: with 2048 frames, slot 1900 and 512 wanted, 148 are copied,
        // then 364 from slot 0.
        if (n > ring->capacity - slot) n = ring->capacity - slot;
        memcpy(output, dev->ring_data + slot, (size_t)n * sizeof(stereo_frame_t));
        RingBuffer_advanceRead(ring, n);
        output += (size_t)n * sizeof(stereo_frame_t);
        frames -= n;
    }
}
