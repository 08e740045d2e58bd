// The ring between mixer and audio thread, the callback that drains it, the
// mixer that fills it, and the whole path through SDL's disk driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "lib/bytes.h"
#include "support/sound_env.h"
#include "sound/snd_mix.h"

namespace {

// ------------------------------------------------------------------ ring

TEST(Ring, CountsAndRefusals) {
    ring_buffer_t r{};
    RingBuffer_initialize(&r, 8);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 0);
    EXPECT_EQ(RingBuffer_getFreeCount(&r), 8);
    EXPECT_TRUE(RingBuffer_wouldUnderflow(&r, 1));
    EXPECT_FALSE(RingBuffer_wouldOverflow(&r, 8));
    EXPECT_EQ(RingBuffer_advanceRead(&r, 1), 0);
    EXPECT_EQ(RingBuffer_advanceWrite(&r, 9), 0);
    EXPECT_EQ(RingBuffer_advanceWrite(&r, -1), 0);
    EXPECT_EQ(r.write_total.load(), 0);
    EXPECT_EQ(r.write_index, 0);

    EXPECT_EQ(RingBuffer_advanceWrite(&r, 6), 1);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 6);
    EXPECT_TRUE(RingBuffer_wouldOverflow(&r, 3));
    EXPECT_EQ(RingBuffer_advanceRead(&r, 7), 0);
    EXPECT_EQ(RingBuffer_advanceRead(&r, 5), 1);
    EXPECT_EQ(RingBuffer_advanceWrite(&r, 7), 1);  // wraps the write index
    EXPECT_EQ(r.write_index, 5);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 8);
    EXPECT_EQ(RingBuffer_getFreeCount(&r), 0);
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, 0), -1);

    RingBuffer_clear(&r);
    EXPECT_EQ(r.capacity, 8);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 0);
}

TEST(Ring, SlotOffsetsCountFromEitherEnd) {
    ring_buffer_t r{};
    RingBuffer_initialize(&r, 8);
    RingBuffer_advanceWrite(&r, 6);
    RingBuffer_advanceRead(&r, 4);  // slots 4 and 5 stored, read index 4
    EXPECT_EQ(RingBuffer_getReadIndex(&r, 0), 4);
    EXPECT_EQ(RingBuffer_getReadIndex(&r, -1), 5);  // the newest stored frame
    EXPECT_EQ(RingBuffer_getReadIndex(&r, -2), 4);
    EXPECT_EQ(RingBuffer_getReadIndex(&r, 2), -1);
    EXPECT_EQ(RingBuffer_getReadIndex(&r, -3), -1);
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, 0), 6);
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, 3), 1);   // wraps past the end
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, -1), 3);  // the last free slot
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, 6), -1);
    EXPECT_EQ(RingBuffer_getWriteIndex(&r, -7), -1);
}

TEST(Ring, TotalsWrapAt31Bits) {
    ring_buffer_t r{};
    RingBuffer_initialize(&r, 2048);
    r.write_total = 0x7FFFFFFF;
    r.read_total = 0x7FFFFFFF - 10;
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 10);
    EXPECT_EQ(RingBuffer_advanceWrite(&r, 1), 1);
    EXPECT_EQ(r.write_total.load(), 0);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 11);
    EXPECT_EQ(RingBuffer_advanceRead(&r, 11), 1);
    EXPECT_EQ(r.read_total.load(), 0);
    EXPECT_EQ(RingBuffer_getUsedCount(&r), 0);
    EXPECT_EQ(RingBuffer_getFreeCount(&r), 2048);
}

// -------------------------------------------------------------- callback

// A record like the one Audio_initialize makes, with frames numbered by slot.
struct CallbackRing : testing::Test {
    audio_device_t dev{};
    std::vector<stereo_frame_t> storage = std::vector<stereo_frame_t>(AUDIO_RING_FRAMES);
    void SetUp() override {
        dev.ring_data = storage.data();
        RingBuffer_initialize(&dev.ring, AUDIO_RING_FRAMES);
        for (int i = 0; i < AUDIO_RING_FRAMES; i++) storage[i] = {int16_t(i + 1), int16_t(-i - 1)};
    }
    // Frames [from, from + count) of the ring are stored, read index at from.
    void Store(int from, int count) {
        RingBuffer_advanceWrite(&dev.ring, from);
        RingBuffer_advanceRead(&dev.ring, from);
        RingBuffer_advanceWrite(&dev.ring, count);
    }
    std::vector<stereo_frame_t> Pull(int frames) {
        std::vector<stereo_frame_t> out((size_t)frames, stereo_frame_t{0x5A5A, 0x5A5A});
        Audio_callback(&dev, (uint8_t *)out.data(), frames * 4);
        return out;
    }
};

TEST_F(CallbackRing, AnEmptyRingPlaysSilence) {
    for (const stereo_frame_t &f : Pull(512)) {
        ASSERT_EQ(f.left, 0);
        ASSERT_EQ(f.right, 0);
    }
    std::vector<stereo_frame_t> untouched(4, stereo_frame_t{7, 7});
    Audio_callback(nullptr, (uint8_t *)untouched.data(), 16);
    EXPECT_EQ(untouched[0].left, 7);
}

TEST_F(CallbackRing, AShortRingIsFollowedBySilence) {
    Store(0, 300);
    std::vector<stereo_frame_t> out = Pull(512);
    for (int i = 0; i < 300; i++) ASSERT_EQ(out[i].left, i + 1);
    for (int i = 300; i < 512; i++) ASSERT_EQ(out[i].left, 0) << i;
    EXPECT_EQ(RingBuffer_getUsedCount(&dev.ring), 0);
    EXPECT_EQ(dev.ring.read_index, 300);
}

TEST_F(CallbackRing, ACopyAcrossTheEndComesInTwoParts) {
    Store(2040, 20);
    std::vector<stereo_frame_t> out = Pull(20);
    for (int i = 0; i < 8; i++) EXPECT_EQ(out[i].left, 2041 + i);
    for (int i = 8; i < 20; i++) EXPECT_EQ(out[i].left, i - 8 + 1);
    EXPECT_EQ(out[19].right, -12);
    EXPECT_EQ(dev.ring.read_index, 12);

    SetUp();
    RingBuffer_clear(&dev.ring);
    Store(2040, 8);
    Pull(8);
    EXPECT_EQ(dev.ring.read_index, 0);
}

// ----------------------------------------------------------------- mixer

struct Mixer : testing::Test {
    void SetUp() override {
        SoundEnv_Init();
        ASSERT_TRUE(sound_started);
        SoundEnv_PauseDevice();
        Cvar_Set("s_volume", "1");  // volume 256: paint values pass unscaled
        S_ClearChannels();
    }
    // A mono effect with the given stored values at the device rate.
    static sfx_t *Values(const std::string &name, const std::vector<int> &values, int bits = 16, int loop = -1) {
        WavSpec s;
        s.bits = bits;
        s.samples = values;
        s.loop_start = loop;
        return SoundEnv_Load(name, s);
    }
};

TEST_F(Mixer, TopsTheRingUpToTheMixAhead) {
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 1102);
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 1102);
    SoundEnv_Drain(500);
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 1102);
    EXPECT_EQ(audio_device->ring.write_total.load(), 1602);
    // More than the ring holds is cut to the free space.
    Cvar_Set("s_mixahead", "10");
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getFreeCount(&audio_device->ring), 0);
}

TEST_F(Mixer, SidesAreScaledByTheirVolumesAndClamped) {
    sfx_t *ramp = SoundEnv_Ramp("m/ramp.wav", 2000, -1);
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, ramp, 256, 128);
    S_MixToRing();
    std::vector<stereo_frame_t> out = SoundEnv_Drain(1102);
    for (int i = 0; i < 1102; i++) {
        ASSERT_EQ(out[i].left, i + 1);
        ASSERT_EQ(out[i].right, (i + 1) >> 1);
    }

    S_ClearChannels();
    sfx_t *loud = Values("m/loud.wav", {20000, -20000, 100});
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, loud, 256, 256);
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL + 1, loud, 256, 256);  // paint 40000, -40000, 200
    S_MixToRing();
    out = SoundEnv_Drain(4);
    EXPECT_EQ(out[0].left, 32767);
    EXPECT_EQ(out[1].left, -32768);
    EXPECT_EQ(out[2].left, 200);
    EXPECT_EQ(out[3].left, 0);
}

TEST_F(Mixer, EightBitSamplesAreSignedBytesTimesTheVolume) {
    // File bytes 127 and 0 are stored as 0xFF (-1) and 0x80 (-128).
    sfx_t *s8 = Values("m/8bit.wav", {127, 0, 129}, 8);
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, s8, 256, 100);
    S_MixToRing();
    std::vector<stereo_frame_t> out = SoundEnv_Drain(3);
    EXPECT_EQ(out[0].left, -256);
    EXPECT_EQ(out[0].right, -100);
    EXPECT_EQ(out[1].left, -32768);
    EXPECT_EQ(out[2].left, 256);
}

TEST_F(Mixer, ZeroVolumeStillFillsTheRing) {
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, SoundEnv_Ramp("m/ramp.wav", 2000, -1), 256, 256);
    Cvar_Set("s_volume", "0");
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 1102);
    for (const stereo_frame_t &f : SoundEnv_Drain(1102)) {
        ASSERT_EQ(f.left, 0);
        ASSERT_EQ(f.right, 0);
    }
    EXPECT_EQ(sound_channels[FIRST_DYNAMIC_CHANNEL].position, 1102);
}

TEST_F(Mixer, ALoopContinuesInTheSameBlock) {
    sfx_t *loop = SoundEnv_Ramp("m/loop.wav", 100, 40);
    sound_channel_t *ch = SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, loop, 256, 256);
    S_MixToRing();
    std::vector<stereo_frame_t> out = SoundEnv_Drain(1102);
    int expected = 1;
    for (int i = 0; i < 1102; i++) {
        ASSERT_EQ(out[i].left, expected) << "frame " << i;
        expected = expected == 100 ? 41 : expected + 1;
    }
    EXPECT_EQ(ch->sfx, loop);
    EXPECT_EQ(ch->position + ch->remaining, 100);
}

TEST_F(Mixer, SoundsWithoutALoopEndAndFreeTheirVoice) {
    sound_channel_t *ch = SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, SoundEnv_Ramp("m/600.wav", 600, -1), 256, 256);
    S_MixToRing();
    std::vector<stereo_frame_t> out = SoundEnv_Drain(1102);
    EXPECT_EQ(out[599].left, 600);
    for (int i = 600; i < 1102; i++) ASSERT_EQ(out[i].left, 0);
    EXPECT_EQ(ch->sfx, nullptr);

    // Ending exactly at the block's end frees the voice in that block.
    Cvar_Set("s_mixahead", "0.0465");  // 512 frames
    ch = SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, SoundEnv_Ramp("m/512.wav", 512, -1), 256, 256);
    S_MixToRing();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 512);
    EXPECT_EQ(ch->sfx, nullptr);

    // A loop that holds no frames ends like no loop instead of stalling.
    SoundEnv_Drain(512);
    ch = SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, SoundEnv_Ramp("m/empty-loop.wav", 100, 1000), 256, 256);
    ASSERT_EQ(S_CacheSfx(ch->sfx)->loop_start, 1000);
    S_MixToRing();
    EXPECT_EQ(ch->sfx, nullptr);
    out = SoundEnv_Drain(512);
    EXPECT_EQ(out[99].left, 100);
    EXPECT_EQ(out[100].left, 0);
}

TEST_F(Mixer, AnEvictedEffectThatCannotReloadIsSkippedWithoutAdvancing) {
    sound_channel_t *ch = SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, SoundEnv_Ramp("m/gone.wav", 5000, -1), 256, 256);
    SoundEnv_Run("flush\n");
    ASSERT_EQ(ch->sfx->cache.data, nullptr);
    testing::internal::CaptureStdout();
    S_MixToRing();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Couldn't load sound/m/gone.wav\n"), std::string::npos);
    EXPECT_EQ(ch->position, 0);
    EXPECT_EQ(ch->remaining, 5000);
    EXPECT_EQ(ch->sfx->name, std::string("m/gone.wav"));
    for (const stereo_frame_t &f : SoundEnv_Drain(1102)) ASSERT_EQ(f.left, 0);
}

TEST_F(Mixer, ExtraUpdatesMixUnlessSwitchedOff) {
    Cvar_Set("s_noextraupdate", "1");
    S_ExtraUpdate();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 0);
    Cvar_Set("s_noextraupdate", "0");
    S_ExtraUpdate();
    EXPECT_EQ(RingBuffer_getUsedCount(&audio_device->ring), 1102);
}

// The real callback runs on a second thread against the mixer on this one,
// with the totals about to wrap. The effect is a ramp 1..N looping from the
// start, the right side at half volume: every frame the consumer sees is
// either silence (an empty ring) or exactly the next frame of the ramp with
// both sides belonging together. A frame read before it was written, or one
// overwritten while being copied, would break the sequence.
TEST_F(Mixer, TheCallbackOnAnotherThreadSeesEveryFrameComplete) {
    const int N = 997;
    sfx_t *ramp = SoundEnv_Ramp("m/ramp.wav", N, 0);
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, ramp, 256, 128);
    Cvar_Set("s_mixahead", "0.18");  // 1984 frames: the ring runs nearly full
    audio_device->ring.write_total = 0x7FFFFFFF - 5000;
    audio_device->ring.read_total = 0x7FFFFFFF - 5000;

    constexpr int kWanted = 400000;
    std::atomic<bool> done{false};
    std::atomic<int> heard{0};
    std::string failure;
    std::thread consumer([&] {
        std::vector<stereo_frame_t> buf(AUDIO_CALLBACK_FRAMES);
        int last = 0;
        while (heard.load() < kWanted && failure.empty()) {
            int frames = 1 + (int)(heard.load() % AUDIO_CALLBACK_FRAMES);
            Audio_callback(audio_device, (uint8_t *)buf.data(), frames * 4);
            for (int i = 0; i < frames; i++) {
                const stereo_frame_t f = buf[i];
                if (f.left == 0 && f.right == 0) continue;
                int want = last % N + 1;
                if (f.left != want || f.right != (want >> 1)) {
                    failure = "frame " + std::to_string(heard.load()) + ": got " + std::to_string(f.left) + "/" +
                              std::to_string(f.right) + ", wanted " + std::to_string(want);
                    break;
                }
                last = want;
                heard++;
            }
        }
        done = true;
    });
    while (!done.load()) S_MixToRing();
    consumer.join();
    EXPECT_EQ(failure, "");
    EXPECT_GE(heard.load(), kWanted);
    EXPECT_LT(audio_device->ring.write_total.load(), 0x7FFFFFFF - 5000);  // wrapped
}

// ------------------------------------------------------------- end to end

// SDL's disk driver writes what the callback produced to a file, at the
// device's pace, while the host-style loop keeps calling S_Update.
TEST(SoundDisk, AStartedSoundReachesTheDeviceScaledByTheVolume) {
    char path[] = "/tmp/korva-sound-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);  // milliseconds per callback: keeps the test short
    SoundEnv_Init();
    ASSERT_TRUE(sound_started);

    std::vector<int> samples;
    for (int i = 0; i < 3000; i++) samples.push_back(1000 + (i * 37) % 20000);
    WavSpec spec;
    spec.rate = audio_device->rate;
    spec.samples = samples;
    sfx_t *sfx = SoundEnv_Load("e2e/tone.wav", spec);
    cl.view_entity = 1;
    S_StartSound(1, 1, sfx, vec3_origin, 1, 1);  // 255 on both sides
    for (int i = 0; i < 200; i++) {
        S_Update(vec3_origin, vec3_origin, vec3_origin, vec3_origin);
        SDL_Delay(2);
    }
    S_Shutdown();
    EXPECT_EQ(audio_device, nullptr);

    std::vector<uint8_t> raw = ReadFileBytes(path);
    unlink(path);
    ASSERT_GE(raw.size(), 4 * samples.size());
    std::vector<int16_t> pcm(raw.size() / 2);
    memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    // A loaded machine can starve the callback, which then plays silence
    // between mixed frames; every sample is non-zero, so the silent frames
    // drop out and what remains must be the sound, in order, exactly scaled.
    std::vector<int16_t> heard;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        if (pcm[i] == 0 && pcm[i + 1] == 0) continue;
        heard.push_back(pcm[i]);
        heard.push_back(pcm[i + 1]);
    }
    const int volume = (int)(0.7f * 256);  // s_volume's default
    ASSERT_EQ(heard.size(), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); i++) {
        int expected = (volume * ((255 * samples[i]) >> 8)) >> 8;
        ASSERT_EQ(heard[2 * i], expected) << "frame " << i;
        ASSERT_EQ(heard[2 * i + 1], expected) << "frame " << i;
    }
}

}  // namespace
