/*
 * Starts sound for tests, turns WAV data into samples and lets a test run the mixer by hand. After
 * SoundEnv_Init, SoundEnv_PauseDevice stops SDL's own callbacks; SoundEnv_PlayOn can then set up a
 * channel and SoundEnv_Drain pull its frames without the audio thread using them up in between.
 */
#include "support/sound_env.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/core_env.h"

std::string SoundEnv_Init(const std::vector<std::string> &args) {
    // SDL's audio thread is running: a forked death test must start afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CoreEnv_Init(args);
    // A driver already chosen in the environment is kept; otherwise the dummy driver serves
    // machines without sound hardware.
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A failing driver is part of what some tests check: S_Init reports it.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    testing::internal::CaptureStdout();
    S_Init();
    return testing::internal::GetCapturedStdout();
}

void SoundEnv_PauseDevice() {
    // Returns with no callback running, and SDL calls it no more.
    if (audio_device_number) SDL_PauseAudioDevice(audio_device_number, 1);
}

sfx_t *SoundEnv_Load(const std::string &name, const std::vector<uint8_t> &wav) {
    sfx_t *sfx = S_FindName(name.c_str());
    // Drops a sample cached earlier under this name, so the new data takes its place.
    if (sfx->cache.data) Cache_Free(&sfx->cache);
    S_ConvertWav(sfx, wav.data(), (int)wav.size());
    return sfx;
}

sfx_t *SoundEnv_Load(const std::string &name, const WavSpec &spec) { return SoundEnv_Load(name, BuildWav(spec)); }

std::string SoundEnv_Run(const std::string &text) { return CoreEnv_Run(text); }

sfx_t *SoundEnv_Ramp(const std::string &name, int frames, int loop_start) {
    WavSpec spec;
    // At the device's own rate the conversion has no rate to change, so ramp frames and mixed
    // frames correspond.
    spec.rate = audio_device->rate;
    spec.samples = WavRamp(frames, 1, 16);
    spec.loop_start = loop_start;
    return SoundEnv_Load(name, spec);
}

sound_channel_t *SoundEnv_PlayOn(int voice, sfx_t *sfx, int left, int right) {
    sound_channel_t *ch = &sound_channels[voice];
    *ch = sound_channel_t{};
    ch->sfx = sfx;
    ch->remaining = S_CacheSfx(sfx)->frames;
    ch->left_volume = left;
    ch->right_volume = right;
    ch->master_volume = 255;
    // This is a count, so voice 9 needs at least 10; a higher count is left as it is.
    if (voice >= total_channels) total_channels = voice + 1;
    return ch;
}

std::vector<stereo_frame_t> SoundEnv_Drain(int count) {
    std::vector<stereo_frame_t> out((size_t)count);
    // Runs the mixer on the calling thread; the length is in bytes, not frames.
    Audio_callback(audio_device, (uint8_t *)out.data(), count * (int)sizeof(stereo_frame_t));
    return out;
}
