/*
 * Builds WAV files in memory from a WavSpec and makes the sample game's menu and ambience sounds
 * with them. WavSine supplies the samples, BuildWav writes the chunks in order, and WavChunkOffset
 * walks a finished file to find a chunk again.
 */
#include "lib/wav.h"

#include <cmath>
#include <cstring>

#include "lib/bytes.h"

static void ChunkHeader(ByteBuffer &b, const char *id, int32_t length) {
    b.bytes(id, 4);
    b.i32(length);
}

static void FmtChunk(ByteBuffer &b, const WavSpec &s) {
    // Bytes for one sample on all channels: 2 channels of 16 bits make 4.
    const int block = s.channels * (s.bits / 8);
    ChunkHeader(b, "fmt ", 16);
    b.i16(s.format);
    b.i16(s.channels);
    b.i32(s.rate);
    b.i32(s.rate * block);
    b.i16(block);
    b.i16(s.bits);
}

static void DataChunk(ByteBuffer &b, const WavSpec &s) {
    const int width = s.bits > 8 ? 2 : 1;
    ChunkHeader(b, "data", int32_t(s.samples.size() * width));
    for (int v : s.samples) {
        if (width == 2)
            b.i16(v);
        else
            b.u8(uint32_t(v));
    }
    // An odd number of 8-bit samples needs a filler byte, which the chunk length above leaves out.
    b.pad_to(2);
}

// One cue point: the loop start is its sample offset, 24 bytes into the chunk.
static void CueChunk(ByteBuffer &b, const WavSpec &s) {
    ChunkHeader(b, "cue ", 28);
    b.i32(1);           // cue points
    b.i32(1);           // identifier
    b.i32(s.loop_start);  // play-order position
    b.bytes("data", 4);
    b.i32(0);           // chunk start
    b.i32(0);           // block start
    b.i32(s.loop_start);  // sample offset
}

// An associated-data list with one labelled text whose length is the loop's.
static void MarkChunk(ByteBuffer &b, const WavSpec &s) {
    ChunkHeader(b, "LIST", 32);
    b.bytes("adtl", 4);
    b.bytes("ltxt", 4);
    // The 20 bytes that follow; with "adtl" and this 8-byte header they make up the 32 of the
    // list.
    b.i32(20);
    b.i32(1);  // cue identifier
    b.i32(s.loop_length);
    b.bytes("mark", 4);
    b.i16(0);
    b.i16(0);
    b.i16(0);
    b.i16(0);
}

std::vector<uint8_t> BuildWav(const WavSpec &spec) {
    ByteBuffer b;
    ChunkHeader(b, "RIFF", 0);
    b.bytes("WAVE", 4);
    FmtChunk(b, spec);
    if (spec.data_chunk) DataChunk(b, spec);
    // A negative loop start leaves out both chunks, since the length in MarkChunk refers to the
    // cue point written by CueChunk.
    if (spec.loop_start >= 0) {
        CueChunk(b, spec);
        if (spec.loop_length >= 0) MarkChunk(b, spec);
    }
    // The RIFF length was written as 0 and is known only now; it excludes its own 8-byte header.
    b.put32(4, int32_t(b.size() - 8));
    return b.data;
}

size_t WavChunkOffset(const std::vector<uint8_t> &wav, const char *id) {
    // Skips "RIFF", its length and "WAVE".
    size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        if (!memcmp(&wav[pos], id, 4)) return pos;
        uint32_t len = wav[pos + 4] | wav[pos + 5] << 8 | wav[pos + 6] << 16 | uint32_t(wav[pos + 7]) << 24;
        // Rounds the length up to even to step over the filler byte: 5 becomes 6, while 4 stays 4.
        pos += 8 + ((size_t(len) + 1) & ~size_t(1));
    }
    return SIZE_MAX;
}

std::vector<int> WavSine(int count, int period, int amplitude, int bits) {
    std::vector<int> out;
    for (int i = 0; i < count; i++) {
        int v = int(lround(amplitude * sin(2 * M_PI * i / period)));
        // 8-bit samples are unsigned around 128, so an amplitude of 40 runs from 88 to 168. The
        // period is in samples and must not be zero.
        out.push_back(bits > 8 ? v : v + 128);
    }
    return out;
}

std::vector<int> WavRamp(int count, int first, int bits) {
    std::vector<int> out;
    const int lo = bits > 8 ? -32768 : 0, span = bits > 8 ? 65536 : 256;
    // Wraps at the end of the range, also for a negative start: 8 bits from 254 give 254, 255, 0,
    // 1.
    for (int i = 0; i < count; i++) out.push_back(lo + ((first - lo + i) % span + span) % span);
    return out;
}

std::vector<SampleSound> SampleSounds() {
    auto tone = [](int ms, int period, int amplitude, int bits) {
        WavSpec s;
        s.bits = bits;
        // Whole-number division drops the fraction, so 60 ms gives 661 samples.
        s.samples = WavSine(11025 * ms / 1000, period, amplitude, bits);
        return s;
    };
    auto loop = [](WavSpec s) {
        s.loop_start = 0;
        return s;
    };
    std::vector<SampleSound> out;
    out.push_back({"misc/menu1.wav", BuildWav(tone(60, 20, 8000, 16))});
    out.push_back({"misc/menu2.wav", BuildWav(tone(80, 28, 8000, 16))});
    out.push_back({"misc/menu3.wav", BuildWav(tone(120, 16, 8000, 16))});
    out.push_back({"misc/talk.wav", BuildWav(tone(100, 12, 6000, 16))});
    out.push_back({"ambience/water1.wav", BuildWav(loop(tone(500, 50, 40, 8)))});
    out.push_back({"ambience/wind2.wav", BuildWav(loop(tone(500, 90, 30, 8)))});
    return out;
}
