// The WAV loader over arbitrary files, then the mixer over whatever loaded:
// every accepted effect has sane header fields, and painting it (loop points
// anywhere) stays inside its samples.
#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"
#include "fuzz.h"
#include "lib/wav.h"
#include "sound/snd_device.h"
#include "sound/snd_mix.h"
#include "sound/sound.h"

namespace {

bool SoundUp() {
    constexpr int kMemory = 8 << 20;
    static const char *argv[] = {"fuzz"};
    COM_InitArgv(1, argv);
    COM_InstallByteOrder();
    host_parms.mem_size = kMemory;
    host_parms.mem_base = malloc(kMemory);
    Memory_Init(host_parms.mem_base, kMemory);
    Cbuf_Init();
    Cmd_Init();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    S_Init();
    FuzzCheck(sound_started, "sound did not start");
    SDL_PauseAudioDevice(audio_device_number, 1);
    FuzzSilence();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = SoundUp();
    (void)ready;
    // A copy of exactly the input's size, so that a read past the file is
    // seen by the address sanitizer.
    std::vector<uint8_t> file(data, data + size);
    sfx_t *sfx = S_FindName("fuzz.wav");
    if (sfx->cache.data) Cache_Free(&sfx->cache);
    sfx_pcm_t *sc = S_ConvertWav(sfx, file.data(), (int)file.size());
    if (!sc) return 0;
    FuzzCheck(sc->frames >= 0, "negative frame count");
    FuzzCheck(sc->width == 1 || sc->width == 2, "bad width");
    FuzzCheck(sc->loop_start >= -1, "bad loop start");

    S_ClearChannels();
    sound_channel_t *ch = &sound_channels[FIRST_DYNAMIC_CHANNEL];
    ch->sfx = sfx;
    ch->remaining = sc->frames;
    ch->left_volume = ch->right_volume = 255;
    S_MixToRing();
    std::vector<stereo_frame_t> out(AUDIO_RING_FRAMES);
    Audio_callback(audio_device, (uint8_t *)out.data(), RingBuffer_getUsedCount(&audio_device->ring) * 4);
    FuzzCheck(!ch->sfx || (ch->position >= 0 && ch->position + ch->remaining <= sc->frames), "voice left its samples");
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    auto text = [](const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); };
    std::vector<std::string> seeds;
    WavSpec s;
    s.samples = WavRamp(300, 1, 16);
    seeds.push_back(text(BuildWav(s)));
    s.rate = 22050;
    s.loop_start = 100;
    seeds.push_back(text(BuildWav(s)));
    s.bits = 8;
    s.rate = 8000;
    s.samples = WavRamp(200, 0, 8);
    s.loop_start = 150;
    seeds.push_back(text(BuildWav(s)));
    s.data_chunk = false;
    seeds.push_back(text(BuildWav(s)));
    // Loop markers: inside the data, ending on its last sample, and longer
    // than the data (refused).
    s.data_chunk = true;
    s.loop_start = 50;
    s.loop_length = 100;
    seeds.push_back(text(BuildWav(s)));
    s.loop_length = 150;
    seeds.push_back(text(BuildWav(s)));
    s.bits = 16;
    s.samples = WavRamp(200, -100, 16);
    s.loop_length = 400;
    seeds.push_back(text(BuildWav(s)));
    return seeds;
}
