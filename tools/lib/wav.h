// Writer for RIFF/WAVE sound files: PCM, mono by default, 8 or 16 bit, with
// the optional cue point and "mark" label that make a sound loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavSpec {
    int rate = 11025;
    int bits = 16;      // 8 or 16; other values are written as given
    int channels = 1;
    int format = 1;     // 1 = PCM
    // Values as stored in the file: 0..255 for 8-bit, -32768..32767 for 16-bit.
    std::vector<int> samples;
    int loop_start = -1;   // >= 0 writes a "cue " chunk at this sample
    int loop_length = -1;  // >= 0 (with a cue) writes a "LIST" chunk labelled "mark"
    bool data_chunk = true;
};

std::vector<uint8_t> BuildWav(const WavSpec &spec);

// The offset of the first chunk header with this identifier at or after
// offset 12, or SIZE_MAX; for tests that corrupt a field of a valid file.
size_t WavChunkOffset(const std::vector<uint8_t> &wav, const char *id);

// Simple signals: a sine of the given amplitude and period, and a ramp that
// counts up from first by one per sample (wrapping inside the sample range).
std::vector<int> WavSine(int count, int period, int amplitude, int bits);
std::vector<int> WavRamp(int count, int first, int bits);

// The short sounds of the sample game, name (under "sound/") and file.
struct SampleSound {
    std::string name;
    std::vector<uint8_t> wav;
};
std::vector<SampleSound> SampleSounds();
