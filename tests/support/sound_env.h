// Sound brought up inside a test process: the core environment, SDL's audio
// subsystem (the driver comes from SDL_AUDIODRIVER, "dummy" under ctest) and
// S_Init, plus effects loaded straight from WAV images made by tools/lib/wav.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/wav.h"
#include "sound/snd_device.h"
#include "sound/sound.h"

// Core, SDL audio and S_Init; extra words go on the command line.
// Returns what S_Init printed.
std::string SoundEnv_Init(const std::vector<std::string> &args = {});
// Stops SDL's own calls of the audio callback so a test can drive the ring.
void SoundEnv_PauseDevice();
// Adds or finds the effect and converts the image into its cache block.
sfx_t *SoundEnv_Load(const std::string &name, const std::vector<uint8_t> &wav);
sfx_t *SoundEnv_Load(const std::string &name, const WavSpec &spec);
// Runs the text through the command buffer and returns what it printed.
std::string SoundEnv_Run(const std::string &text);
// A 16-bit ramp 1, 2, ... frames long at the device rate, looping from
// loop_start (-1: no loop).
sfx_t *SoundEnv_Ramp(const std::string &name, int frames, int loop_start);
// Puts a voice on an effect directly, with fixed volumes.
sound_channel_t *SoundEnv_PlayOn(int voice, sfx_t *sfx, int left, int right);
// Takes up to count frames out of the ring through the real callback.
std::vector<stereo_frame_t> SoundEnv_Drain(int count);
