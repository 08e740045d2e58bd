// The effect table and the WAV loader: names, conversion to the device
// rate, loop markers, and malformed files that must fail cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "lib/wav.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/client_env.h"
#include "support/core_start.h"
#include "support/sound_env.h"

namespace {

struct SoundMem : testing::Test {
    void SetUp() override {
        SoundEnv_Init();
        ASSERT_TRUE(sound_started);
        ASSERT_EQ(audio_device->rate, 11025);
    }
    // Converts spec and returns what was printed; *out gets the result.
    std::string Convert(const std::vector<uint8_t> &wav, sfx_pcm_t **out, const char *name = "t.wav") {
        sfx_t *sfx = S_FindName(name);
        if (sfx->cache.data) Cache_Free(&sfx->cache);
        testing::internal::CaptureStdout();
        *out = S_ConvertWav(sfx, wav.data(), (int)wav.size());
        return testing::internal::GetCapturedStdout();
    }
    static const int8_t *S8(sfx_pcm_t *sc) { return (const int8_t *)sc->samples; }
    static const int16_t *S16(sfx_pcm_t *sc) { return (const int16_t *)sc->samples; }
};

std::vector<uint8_t> Patched(std::vector<uint8_t> wav, const char *chunk, int offset, int32_t value, int bytes = 4) {
    size_t at = WavChunkOffset(wav, chunk) + offset;
    for (int i = 0; i < bytes; i++) wav.at(at + i) = uint8_t(uint32_t(value) >> (8 * i));
    return wav;
}

TEST_F(SoundMem, NamesAreFoundExactlyAndCaseSensitively) {
    int before = sfx_count;
    sfx_t *a = S_PrecacheSound("misc/x.wav");
    EXPECT_EQ(S_PrecacheSound("misc/x.wav"), a);
    sfx_t *b = S_PrecacheSound("misc/X.wav");
    EXPECT_NE(b, a);
    EXPECT_EQ(sfx_count, before + 2);
    EXPECT_STREQ(a->name, "misc/x.wav");
    EXPECT_EQ(S_FindName(std::string(510, 'n').c_str())->name, std::string(510, 'n'));
}

const char *find_name;
void FindName() { S_FindName(find_name); }

// Names come from the server's sound list, game programs and commands: a
// bad one ends the game, not the program. So does a table full of entries
// that are all held (here all named before the host was up).
TEST_F(SoundMem, BadNamesAndATableOfHeldEntriesEndTheGame) {
    std::string long_name(511, 'n');
    struct Case {
        const char *name;
        std::string message;
    } cases[] = {
        {nullptr, "Host_Error: S_FindName: NULL\n"},
        {long_name.c_str(), "Host_Error: Sound name too long: " + long_name + "\n"},
        {"one more.wav", "Host_Error: S_FindName: out of sfx_t\n"},
    };
    for (int i = sfx_count; i < MAX_SFX; i++) S_FindName(("s" + std::to_string(i)).c_str());
    cls.conn_state = CONN_DISCONNECTED;  // a client runs: Host_Error returns to it
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        find_name = c.name;
        bool ended = false;
        std::string printed = ClientEnv_Catch(FindName, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_EQ(sfx_count, MAX_SFX);
    }
}

// Sound lists of many levels fill the table, which outlives them: once it
// is full, the entries nothing holds (not a start-up sound, not in the
// level's list, not on a voice) are given back with their samples, so new
// names still find room.
TEST_F(SoundMem, AFullTableGivesBackTheEntriesNothingHolds) {
    sfx_t *startup = &sfx_table[0];
    host_initialized = 1;  // a game is running
    sfx_t *listed = SoundEnv_Ramp("level/listed.wav", 100, -1);
    sfx_t *playing = SoundEnv_Ramp("level/playing.wav", 100, -1);
    sfx_t *loose = SoundEnv_Ramp("old/loose.wav", 100, -1);
    cl.precached_sounds[1] = listed;
    SoundEnv_PlayOn(FIRST_DYNAMIC_CHANNEL, playing, 100, 100);
    for (int i = sfx_count; i < MAX_SFX; i++) S_FindName(("fill/" + std::to_string(i)).c_str());
    ASSERT_EQ(sfx_count, MAX_SFX);

    sfx_t *fresh = S_FindName("new/one.wav");
    EXPECT_EQ(fresh, loose);  // the first slot given back
    EXPECT_STREQ(fresh->name, "new/one.wav");
    EXPECT_EQ(fresh->cache.data, nullptr);
    EXPECT_EQ(sfx_count, MAX_SFX);
    for (sfx_t *held : {startup, listed, playing}) {
        EXPECT_NE(held->name[0], 0);
        EXPECT_EQ(S_FindName(held->name), held);
    }
    EXPECT_NE(Cache_Check(&listed->cache), nullptr);
    EXPECT_NE(Cache_Check(&playing->cache), nullptr);
    // A name given back is added again when asked for, into a free slot.
    sfx_t *again = S_FindName("fill/300");
    EXPECT_STREQ(again->name, "fill/300");
    EXPECT_NE(again, fresh);
    EXPECT_EQ(S_FindName("fill/300"), again);
    host_initialized = 0;
    cl.precached_sounds[1] = nullptr;
    sound_channels[FIRST_DYNAMIC_CHANNEL].sfx = nullptr;
}

TEST_F(SoundMem, DisabledSoundPrecachesNothing) {
    Cvar_Set("s_disabled", "1");
    int before = sfx_count;
    EXPECT_EQ(S_PrecacheSound("misc/menu1.wav"), nullptr);
    EXPECT_EQ(sfx_count, before);
}

TEST_F(SoundMem, MissingFileIsReportedAndGivesNull) {
    sfx_t *sfx = S_FindName("nowhere/none.wav");
    testing::internal::CaptureStdout();
    EXPECT_EQ(S_CacheSfx(sfx), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(printed.find('\n') + 1), "Couldn't load sound/nowhere/none.wav\n") << printed;
}

TEST_F(SoundMem, EightBitAtTheDeviceRateIsCopiedAsSignedBytes) {
    WavSpec s;
    s.bits = 8;
    s.samples = {0, 1, 127, 128, 129, 255};
    sfx_pcm_t *sc;
    EXPECT_EQ(Convert(BuildWav(s), &sc), "");
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->frames, 6);
    EXPECT_EQ(sc->width, 1);
    EXPECT_EQ(sc->rate, 11025);
    EXPECT_EQ(sc->loop_start, -1);
    EXPECT_EQ(sc->stereo, 0);
    std::vector<int> got(S8(sc), S8(sc) + 6);
    EXPECT_EQ(got, (std::vector<int>{-128, -127, -1, 0, 1, 127}));
}

TEST_F(SoundMem, SixteenBitAtTwiceTheRateKeepsEverySecondSample) {
    WavSpec s;
    s.rate = 22050;
    s.samples = {-32768, 1, 300, 2, 32767, 3, -5, 4, 77};
    sfx_pcm_t *sc;
    Convert(BuildWav(s), &sc);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->frames, 4);  // 9 / 2, truncated
    EXPECT_EQ(sc->width, 2);
    std::vector<int> got(S16(sc), S16(sc) + 4);
    EXPECT_EQ(got, (std::vector<int>{-32768, 300, 32767, -5}));
}

TEST_F(SoundMem, LoadAs8BitKeepsTheHighByte) {
    Cvar_Set("s_loadas8bit", "1");
    WavSpec s;
    s.samples = {-32768, -1, 255, 256, 32767};
    sfx_pcm_t *sc;
    Convert(BuildWav(s), &sc);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->width, 1);
    std::vector<int> got(S8(sc), S8(sc) + 5);
    EXPECT_EQ(got, (std::vector<int>{-128, -1, 0, 1, 127}));
}

TEST_F(SoundMem, ResamplingWalksNearestLowerSamples) {
    struct Case {
        int rate, bits, count;
        int frames;
        std::vector<int> first;  // first stored values
    } cases[] = {
        // 8-bit at 22050 goes through the fixed-point walk: every second byte.
        {22050, 8, 8, 4, {-128, -126, -124, -122}},
        // Upsampling repeats samples: step 0.49995, fracstep 127.
        {5512, 8, 4, 8, {-128, -128, -128, -127, -127, -126, -126, -125}},
        // 16-bit upsampling from 8000 Hz: step 0.7256, fracstep 185.
        {8000, 16, 8, 11, {1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        WavSpec s;
        s.rate = c.rate;
        s.bits = c.bits;
        s.samples = c.bits == 8 ? WavRamp(c.count, 0, 8) : WavRamp(c.count, 1, 16);
        sfx_pcm_t *sc;
        Convert(BuildWav(s), &sc);
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(sc->frames, c.frames);
        for (size_t i = 0; i < c.first.size(); i++) {
            int v = sc->width == 1 ? S8(sc)[i] : S16(sc)[i];
            EXPECT_EQ(v, c.first[i]) << "frame " << i;
        }
    }
}

TEST_F(SoundMem, LoopMarkersSetTheLoopAndTheLength) {
    struct Case {
        int rate, loop_start, loop_length;
        int frames, stored_loop;
    } cases[] = {
        {11025, -1, -1, 100, -1},  // no cue: no loop
        {11025, 30, -1, 100, 30},  // cue only: loops from the cue to the end
        {11025, 30, 20, 50, 30},   // cue and mark: the count ends the loop
        {22050, 30, 50, 40, 15},   // both converted by the rate step
        {11025, 0, 100, 100, 0},   // a mark exactly as long as the data
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loop_start * 1000 + c.loop_length);
        WavSpec s;
        s.rate = c.rate;
        s.samples = WavRamp(100, 1, 16);
        s.loop_start = c.loop_start;
        s.loop_length = c.loop_length;
        sfx_pcm_t *sc;
        Convert(BuildWav(s), &sc);
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(sc->frames, c.frames);
        EXPECT_EQ(sc->loop_start, c.stored_loop);
    }
}

// A loop marker past the data, or a negative loop length (which makes the
// marker's count negative), costs the one sound, as a stereo file does:
// nothing is cached, and the next play tries the file again.
TEST_F(SoundMem, ABadLoopLengthRefusesTheOneSound) {
    WavSpec s;
    s.samples = WavRamp(100, 1, 16);
    s.loop_start = 50;
    s.loop_length = 51;
    WavSpec negative = s;
    negative.loop_length = 0;
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"long/loop.wav", BuildWav(s)},
        {"neg/loop.wav", Patched(BuildWav(negative), "LIST", 8 + 16, -60)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sfx_pcm_t *sc = (sfx_pcm_t *)1;
        EXPECT_EQ(Convert(c.file, &sc, c.name), std::string("Sound ") + c.name + " has a bad loop length\n");
        EXPECT_EQ(sc, nullptr);
        EXPECT_EQ(S_FindName(c.name)->cache.data, nullptr);
    }
    // The longest loop the data holds still loads.
    s.loop_length = 50;
    sfx_pcm_t *sc = nullptr;
    EXPECT_EQ(Convert(BuildWav(s), &sc, "long/loop.wav"), "");
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->frames, 100);
}

TEST_F(SoundMem, MalformedFilesPrintTheirMessageAndGiveNull) {
    WavSpec good;
    good.samples = WavRamp(64, 1, 16);
    const std::vector<uint8_t> wav = BuildWav(good);
    auto with = [&](auto change) {
        WavSpec s = good;
        change(s);
        return BuildWav(s);
    };
    std::vector<uint8_t> not_wave = wav;
    memcpy(&not_wave[8], "WAVX", 4);
    std::vector<uint8_t> no_fmt = wav;
    memcpy(&no_fmt[12], "fmX ", 4);
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::string message;
    } cases[] = {
        {"empty", {}, "Missing RIFF/WAVE chunks\n"},
        {"header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 8), "Missing RIFF/WAVE chunks\n"},
        {"not WAVE", not_wave, "Missing RIFF/WAVE chunks\n"},
        {"no fmt", no_fmt, "Missing fmt chunk\n"},
        {"fmt cut short", std::vector<uint8_t>(wav.begin(), wav.begin() + 30), "Missing fmt chunk\n"},
        {"fmt length too small", Patched(wav, "fmt ", 4, 8), "Missing fmt chunk\n"},
        {"negative chunk length", Patched(wav, "fmt ", 4, -2), "Missing fmt chunk\n"},
        {"float format", with([](WavSpec &s) { s.format = 3; }), "Microsoft PCM format only\n"},
        {"stereo", with([](WavSpec &s) { s.channels = 2; }), "bad/t.wav is a stereo sample\n"},
        {"no channels", with([](WavSpec &s) { s.channels = 0; }), "bad/t.wav is a stereo sample\n"},
        {"zero rate", with([](WavSpec &s) { s.rate = 0; }), "bad/t.wav has a bad sample rate 0\n"},
        {"negative rate", with([](WavSpec &s) { s.rate = -11025; }), "bad/t.wav has a bad sample rate -11025\n"},
        {"24-bit", with([](WavSpec &s) { s.bits = 24; }), "bad/t.wav has 24-bit samples, not 8 or 16\n"},
        {"0-bit", with([](WavSpec &s) { s.bits = 4; }), "bad/t.wav has 0-bit samples, not 8 or 16\n"},
        {"rate too slow for an int", with([](WavSpec &s) { s.rate = 1; s.samples = WavRamp(100000, 1, 16); }),
         "bad/t.wav is too long\n"},
        {"rate too slow for the cache", with([](WavSpec &s) { s.rate = 100; s.samples = WavRamp(100000, 1, 16); }),
         "bad/t.wav is too long\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sfx_pcm_t *sc = (sfx_pcm_t *)1;
        EXPECT_EQ(Convert(c.file, &sc, "bad/t.wav"), c.message);
        EXPECT_EQ(sc, nullptr);
    }
}

TEST_F(SoundMem, HeadersThatPromiseTooMuchPlayWhatIsThere) {
    WavSpec s;
    s.samples = WavRamp(64, 1, 16);
    s.loop_start = 10;
    s.loop_length = 40;
    const std::vector<uint8_t> looped = BuildWav(s);
    s.loop_start = s.loop_length = -1;
    const std::vector<uint8_t> plain = BuildWav(s);
    WavSpec nodata = s;
    nodata.data_chunk = false;
    nodata.loop_start = 5;
    nodata.loop_length = 40;
    std::vector<uint8_t> cut = plain;
    cut.resize(WavChunkOffset(plain, "data") + 8 + 21);  // 10 whole samples and a half
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        std::string message;
        int frames, loop;
    } cases[] = {
        {"huge data length", Patched(plain, "data", 4, 0x7FFFFFF0), "", 64, -1},
        {"file cut inside the data", cut, "", 10, -1},
        {"no data chunk", BuildWav(nodata), "Missing data chunk\n", 0, 5},
        {"cue chunk too short", Patched(looped, "cue ", 4, 20), "", 64, -1},
        {"mark label too short", Patched(looped, "LIST", 4, 16), "", 64, 10},
        {"negative cue position", Patched(looped, "cue ", 8 + 24, -7), "", 64, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sfx_pcm_t *sc;
        EXPECT_EQ(Convert(c.file, &sc), c.message);
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(sc->frames, c.frames);
        EXPECT_EQ(sc->loop_start, c.loop);
    }
}

// Every prefix of a looped file, and many randomly damaged copies, either
// load or fail with a message; the sanitizers catch any stray read.
TEST_F(SoundMem, TruncatedAndCorruptedFilesNeverReadOutside) {
    WavSpec s;
    s.rate = 22050;
    s.bits = 8;
    s.samples = WavRamp(200, 0, 8);
    s.loop_start = 20;
    s.loop_length = 30;
    const std::vector<uint8_t> wav = BuildWav(s);
    for (size_t n = 0; n <= wav.size(); n++) {
        // The prefix lives in its own exact-size block so that any read past
        // it is an out-of-bounds access.
        std::vector<uint8_t> prefix(wav.begin(), wav.begin() + n);
        sfx_pcm_t *sc;
        Convert(prefix, &sc);
        if (sc) {
            EXPECT_LE(sc->frames, 100);
        }
    }
    // Without loop markers, so that no damage can make one longer than the
    // data (which is fatal by design).
    s.loop_start = s.loop_length = -1;
    const std::vector<uint8_t> plain = BuildWav(s);
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; round++) {
        std::vector<uint8_t> bad = plain;
        for (int k = 0; k < 4; k++) bad[rng() % 64] = uint8_t(rng());
        bad.resize(bad.size() - rng() % 40);
        sfx_pcm_t *sc;
        Convert(bad, &sc);
    }
}

TEST_F(SoundMem, TouchingFindsOrAddsWithoutLoading) {
    int before = sfx_count;
    testing::internal::CaptureStdout();
    S_TouchSound("touch/me.wav");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sfx_count, before + 1);
    EXPECT_EQ(S_FindName("touch/me.wav")->cache.data, nullptr);
}

TEST(SoundMemNoSound, NothingStartsWithNosound) {
    SoundEnv_Init({"-nosound"});
    EXPECT_FALSE(sound_started);
    EXPECT_EQ(S_PrecacheSound("misc/menu1.wav"), nullptr);
    S_TouchSound("misc/menu1.wav");
    EXPECT_EQ(sfx_table, nullptr);
}

}  // namespace

namespace {

// Effects read through the search path: loose files and the sample game's pack.
struct SoundFiles : testing::Test {
    CoreScratch scratch;
    void Start() {
        scratch.StartFileSystem();
        SoundEnv_Init();
        ASSERT_TRUE(sound_started);
    }
};

TEST_F(SoundFiles, EffectsLoadFromTheGameAndReloadAfterAFlush) {
    WavSpec small;
    small.bits = 8;
    small.samples = WavRamp(100, 0, 8);  // fits the 1024-byte buffer
    WavSpec large;
    large.rate = 22050;
    large.samples = WavRamp(5000, 1, 16);  // goes through the temporary block
    large.loop_start = 1000;
    ASSERT_TRUE(WriteFileBytes(scratch.game() + "/sound/t/small.wav", BuildWav(small)));
    ASSERT_TRUE(WriteFileBytes(scratch.game() + "/sound/t/large.wav", BuildWav(large)));
    Start();

    sfx_t *a = S_PrecacheSound("t/small.wav");
    sfx_t *b = S_PrecacheSound("t/large.wav");
    sfx_pcm_t *sa = (sfx_pcm_t *)a->cache.data, *sb = (sfx_pcm_t *)b->cache.data;
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sa->frames, 100);
    EXPECT_EQ(((const int8_t *)sa->samples)[99], 99 - 128);
    EXPECT_EQ(sb->frames, 2500);
    EXPECT_EQ(sb->loop_start, 500);
    EXPECT_EQ(((const int16_t *)sb->samples)[2499], 4999);

    SoundEnv_Run("flush\n");
    EXPECT_EQ(a->cache.data, nullptr);
    sfx_pcm_t *again = S_CacheSfx(b);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->frames, 2500);
    EXPECT_EQ(((const int16_t *)again->samples)[1], 3);

    // Without s_precache the name is only entered.
    Cvar_Set("s_precache", "0");
    ASSERT_TRUE(WriteFileBytes(scratch.game() + "/sound/t/later.wav", BuildWav(small)));
    EXPECT_EQ(S_PrecacheSound("t/later.wav")->cache.data, nullptr);
}

TEST_F(SoundFiles, TheSampleGameCarriesTheInterfaceAndAmbientSounds) {
    ASSERT_TRUE(WriteSampleGame(scratch.base()));
    Start();
    for (int i = 0; i < 2; i++) {
        sfx_pcm_t *sc = S_CacheSfx(ambient_sfx[i]);
        ASSERT_NE(sc, nullptr) << ambient_sfx[i]->name;
        EXPECT_EQ(sc->loop_start, 0);
        EXPECT_GT(sc->frames, 0);
    }
    for (const char *name : {"misc/menu1.wav", "misc/menu2.wav", "misc/menu3.wav", "misc/talk.wav"}) {
        sfx_t *sfx = S_PrecacheSound(name);
        ASSERT_NE(S_CacheSfx(sfx), nullptr) << name;
        EXPECT_EQ(S_CacheSfx(sfx)->loop_start, -1);
    }
}

}  // namespace
