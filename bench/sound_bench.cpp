// The mixer's cost per second of audio: voices painted into the paint
// buffer, scaled and clamped into the ring, and drained by the callback.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "lib/wav.h"
#include "sound/snd_device.h"
#include "sound/snd_mix.h"
#include "sound/sound.h"
#include "support/core_env.h"

namespace {

// Measures the work of producing one second of audio for a chosen number of voices and sample
// width. SoundUp starts the sound system once per process and fills the effects table, which
// PlaceVoices then assigns to channels. The timed loop alternates between mixing into the device's
// ring and calling the audio callback directly to empty it, so the SDL device has to stay paused.
constexpr int kMaxVoices = MAX_CHANNELS - NUM_AMBIENTS;
sfx_t *effects[2][kMaxVoices];  // by width - 1: one looping second of sound per voice

// state is 0 before the first call, 1 after success and -1 after a failure. It becomes -1 before
// anything is tried, so an early return is remembered and later runs skip at once.
bool SoundUp() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    CoreEnv_Init();
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    S_Init();
    if (!sound_started) return false;
    // The benchmark drains the ring itself.
    SDL_PauseAudioDevice(audio_device_number, 1);
    Cvar_Set("s_mixahead", "0.18");
    for (int width = 1; width <= 2; width++) {
        for (int i = 0; i < kMaxVoices; i++) {
            WavSpec spec;
            spec.rate = audio_device->rate;
            spec.bits = 8 * width;
            spec.samples = WavSine(audio_device->rate, 40 + i, width == 2 ? 12000 : 90, spec.bits);
            spec.loop_start = 0;
            std::vector<uint8_t> wav = BuildWav(spec);
            sfx_t *sfx = S_FindName(("bench/" + std::to_string(width) + "_" + std::to_string(i) + ".wav").c_str());
            S_ConvertWav(sfx, wav.data(), (int)wav.size());
            effects[width - 1][i] = sfx;
        }
    }
    state = 1;
    return true;
}

// Voices from the first dynamic one up, each on its own effect, all audible.
void PlaceVoices(int voices, int width) {
    // Without this, a run with few voices would keep channels left by a larger one.
    S_ClearChannels();
    for (int i = 0; i < voices; i++) {
        sound_channel_t *ch = &sound_channels[FIRST_DYNAMIC_CHANNEL + i];
        ch->sfx = effects[width - 1][i];
        ch->remaining = S_CacheSfx(ch->sfx)->frames;
        ch->master_volume = 200;
        // The two volumes add up to 400: voice 30 gets 180 and 220.
        ch->left_volume = 150 + i % 100;
        ch->right_volume = 250 - i % 100;
    }
    int last = FIRST_DYNAMIC_CHANNEL + voices;
    total_channels = last > FIRST_STATIC_CHANNEL ? last : FIRST_STATIC_CHANNEL;
}

void BM_MixOneSecond(benchmark::State &state) {
    if (!SoundUp()) {
        state.SkipWithError("sound did not start");
        return;
    }
    const int voices = (int)state.range(0), width = (int)state.range(1);
    PlaceVoices(voices, width);
    const int rate = audio_device->rate;
    // Room for a completely full ring, the most one drain can take.
    std::vector<stereo_frame_t> out(AUDIO_RING_FRAMES);
    for (auto _ : state) {
        for (int mixed = 0; mixed < rate;) {
            S_MixToRing();
            // The loop advances by what was drained, so each mix must leave frames in the ring.
            int n = RingBuffer_getUsedCount(&audio_device->ring);
            Audio_callback(audio_device, (uint8_t *)out.data(), n * (int)sizeof(stereo_frame_t));
            mixed += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)rate);
    state.SetLabel(std::to_string(voices) + " voices, " + std::to_string(8 * width) + "-bit");
}
BENCHMARK(BM_MixOneSecond)
    ->ArgsProduct({{1, 8, 32, kMaxVoices}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
