// Voices: spatialisation, the choice of a dynamic voice, static and ambient
// sounds, the per-frame update and the sound commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "models/model.h"
#include "support/core_env.h"
#include "support/sound_env.h"

namespace {

// Starts sounds through the sound system's own calls and checks the entries of sound_channels they
// leave behind. The table has ambient voices first, then the dynamic ones that S_StartSound picks
// from, then the static ones that S_StaticSound appends and total_channels counts.
// S_SpatializeChannel turns a voice's origin into left and right volumes from the listener
// globals, and S_Update sets those globals and does it again each frame. The fixture fixes the
// listener and the view entity, on which nearly all expected numbers depend.
const vec3_t kRight = {1, 0, 0};
const vec3_t kForward = {0, 1, 0};
const vec3_t kUp = {0, 0, 1};

struct Channels : testing::Test {
    std::string init_output;
    void SetUp() override {
        init_output = SoundEnv_Init();
        // The tests index the table and use audio_device directly, which makes no sense if the
        // sound system did not start.
        ASSERT_TRUE(sound_started);
        // The tests compare exact positions and remaining frames, which playback going on in the
        // background would change between a start and its check.
        SoundEnv_PauseDevice();
        // Sounds of entity 1 are therefore heard at full volume; tests that check distance or
        // panning use other entity numbers.
        cl.view_entity = 1;
        VectorClear(listener_origin);
        VectorCopy(kRight, listener_right);
    }
    // An effect of the given length at the device rate (16-bit ramp).
    sfx_t *Effect(const std::string &name, int frames, int loop_start = -1) {
        // The default of -1 makes an effect without a loop, and 0 makes one that loops from its
        // first frame.
        return SoundEnv_Ramp(name, frames, loop_start);
    }
    // Finds a dynamic voice by its pair and gives -1 if there is none. The sfx test matters
    // because a free voice may still carry the numbers of its last sound. With channel 0 several
    // voices can match, and the lowest index is returned.
    static int VoiceOf(int entity, int entity_channel) {
        for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++)
            if (sound_channels[i].sfx && sound_channels[i].entity == entity &&
                sound_channels[i].entity_channel == entity_channel)
                return i;
        return -1;
    }
    static std::string Captured(void (*f)()) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Channels, StartUpPrintsTheRateAndClearsTheVoices) {
    EXPECT_NE(init_output.find("\nSound Initialization\n"), std::string::npos);
    EXPECT_NE(init_output.find("Sound sampling rate: 11025\n"), std::string::npos);
    EXPECT_EQ(init_output.find("loading all sounds as 8bit"), std::string::npos);
    // Ambient and dynamic voices are counted from the start, so the first static sound goes to
    // this index.
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL);
    EXPECT_STREQ(ambient_sfx[0]->name, "ambience/water1.wav");
    EXPECT_STREQ(ambient_sfx[1]->name, "ambience/wind2.wav");
    // Only two ambient effects are loaded; the remaining entries stay null, and their voices stay
    // silent.
    EXPECT_EQ(ambient_sfx[2], nullptr);
    EXPECT_EQ(Cvar_FindVar("s_volume")->archive, 1);
    EXPECT_STREQ(Cvar_FindVar("s_mixahead")->string, "0.1");
}

TEST_F(Channels, SpatialisationFollowsDistanceAndTheRightVector) {
    // The volume is master x (1 - distance x scale) x (1 + dot) on the right and (1 - dot) on the
    // left, cut to an integer and not below 0. For {300, 400, 0}: the distance is 500, so 200 x
    // 0.5 = 100; the dot is 300 / 500 = 0.6, which gives 160 on the right and just under 40, so
    // 39, on the left.
    struct Case {
        vec3_t origin;
        float distance_scale;
        int left, right;
    } cases[] = {
        {{0, 0, 0}, 0.001f, 200, 200},     // at the listener
        {{1000, 0, 0}, 0.001f, 0, 0},      // attenuated to nothing
        {{2000, 0, 0}, 0.001f, 0, 0},      // beyond: negative becomes 0
        {{500, 0, 0}, 0.001f, 0, 200},     // straight to the right: twice the scale
        {{-500, 0, 0}, 0.001f, 200, 0},    // and to the left
        {{0, 500, 0}, 0.001f, 100, 100},   // ahead: centred
        {{300, 400, 0}, 0.001f, 39, 160},  // dist 500, dot 0.6 (1 - 0.6f is just under 0.4)
        {{300, 0, 0}, 0.0f, 0, 400},       // no attenuation
    };
    for (const Case &c : cases) {
        // Gives each origin in the table its own number for the failure message: {300, 400, 0}
        // shows as 3000400.
        SCOPED_TRACE(c.origin[0] * 10000 + c.origin[1]);
        sound_channel_t ch{};
        ch.master_volume = 200;
        VectorCopy(c.origin, ch.origin);
        ch.distance_scale = c.distance_scale;
        S_SpatializeChannel(&ch);
        EXPECT_EQ(ch.left_volume, c.left);
        EXPECT_EQ(ch.right_volume, c.right);
    }
    // A one-channel device gets the same volume on both sides.
    audio_device->channels = 1;
    sound_channel_t ch{};
    ch.master_volume = 200;
    // The same origin gave 0 and 200 on two channels; with one channel the direction drops out and
    // 200 x 0.5 = 100 is left.
    VectorSet(ch.origin, 500, 0, 0);
    ch.distance_scale = 0.001f;
    S_SpatializeChannel(&ch);
    EXPECT_EQ(ch.left_volume, 100);
    EXPECT_EQ(ch.right_volume, 100);
}

TEST_F(Channels, StartingASoundFillsADynamicVoice) {
    sfx_t *sfx = Effect("e/a.wav", 300);
    const vec3_t right_side = {250, 0, 0};
    S_StartSound(7, 2, sfx, right_side, 0.5f, 2.0f);
    int v = VoiceOf(7, 2);
    ASSERT_EQ(v, FIRST_DYNAMIC_CHANNEL);
    const sound_channel_t &ch = sound_channels[v];
    // 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(ch.master_volume, 127);
    // An attenuation of 1 reaches silence at 1000 units, so 2.0 gives 2 / 1000. At 250 units half
    // the volume is left.
    EXPECT_FLOAT_EQ(ch.distance_scale, 0.002f);
    EXPECT_EQ(ch.right_volume, 127);  // scale 63.5, doubled
    EXPECT_EQ(ch.left_volume, 0);
    EXPECT_EQ(ch.position, 0);
    EXPECT_EQ(ch.remaining, 300);

    // The view entity hears its own sounds at full volume wherever they are.
    S_StartSound(1, 1, sfx, right_side, 1.0f, 1.0f);
    const sound_channel_t &own = sound_channels[VoiceOf(1, 1)];
    EXPECT_EQ(own.left_volume, 255);
    EXPECT_EQ(own.right_volume, 255);

    // Too far away to hear: the voice stays free. Volumes out of range clamp.
    const vec3_t far = {5000, 0, 0};
    // 1 - 5000 x 0.001 is negative, so both sides come out as 0 and the chosen voice is given
    // back.
    S_StartSound(8, 1, sfx, far, 1.0f, 1.0f);
    EXPECT_EQ(VoiceOf(8, 1), -1);
    // A volume of 1e30 does not fit an integer once scaled by 255, so it has to be limited before
    // the conversion.
    S_StartSound(9, 1, Effect("e/b.wav", 10), vec3_origin, 1e30f, 1.0f);
    EXPECT_EQ(sound_channels[VoiceOf(9, 1)].master_volume, 255);

    // Nothing for a null effect or with sound disabled.
    S_StartSound(10, 1, nullptr, vec3_origin, 1, 1);
    // The variable is read at each start, so setting it takes effect at once for new sounds.
    Cvar_Set("s_disabled", "1");
    S_StartSound(11, 1, sfx, vec3_origin, 1, 1);
    EXPECT_EQ(VoiceOf(10, 1), -1);
    EXPECT_EQ(VoiceOf(11, 1), -1);
}

TEST_F(Channels, AnEntityChannelReplacesItsOwnVoiceExceptChannelZero) {
    sfx_t *a = Effect("e/a.wav", 300), *b = Effect("e/b.wav", 400);
    S_StartSound(5, 1, a, vec3_origin, 1, 1);
    int first = VoiceOf(5, 1);
    // The same entity and channel take the same voice again although others are free, so a new
    // sound cuts off the old one.
    S_StartSound(5, 1, b, vec3_origin, 1, 1);
    EXPECT_EQ(VoiceOf(5, 1), first);
    EXPECT_EQ(sound_channels[first].sfx, b);

    S_StartSound(5, 0, a, vec3_origin, 1, 1);
    int z1 = VoiceOf(5, 0);
    S_StartSound(5, 0, b, vec3_origin, 1, 1);
    // VoiceOf would report just one of them, so the voices are counted by hand.
    int count = 0;
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++)
        count += sound_channels[i].entity == 5 && sound_channels[i].entity_channel == 0 && sound_channels[i].sfx;
    EXPECT_EQ(count, 2);
    EXPECT_NE(z1, -1);

    // Channel -1 takes the first voice of that entity, whatever its channel.
    S_StartSound(5, -1, a, vec3_origin, 1, 1);
    // The first voice held channel 1 of entity 5. It now carries -1 as its channel, so the old
    // pair can no longer be found.
    EXPECT_EQ(VoiceOf(5, -1), FIRST_DYNAMIC_CHANNEL);
    EXPECT_EQ(VoiceOf(5, 1), -1);
}

TEST_F(Channels, TheVoiceClosestToItsEndIsStolenButNotTheViewEntitys) {
    // Eight view-entity sounds of lengths 900, 800, ... 200 fill the voices.
    for (int i = 0; i < MAX_DYNAMIC_CHANNELS; i++)
        S_StartSound(1, 0, Effect("v/" + std::to_string(i) + ".wav", 900 - 100 * i), vec3_origin, 1, 1);
    for (int i = 0; i < MAX_DYNAMIC_CHANNELS; i++) ASSERT_EQ(sound_channels[FIRST_DYNAMIC_CHANNEL + i].remaining, 900 - 100 * i);

    // A monster finds no voice it may take.
    S_StartSound(40, 1, Effect("m/growl.wav", 50), vec3_origin, 1, 1);
    EXPECT_EQ(VoiceOf(40, 1), -1);
    for (int i = 0; i < MAX_DYNAMIC_CHANNELS; i++) EXPECT_EQ(sound_channels[FIRST_DYNAMIC_CHANNEL + i].entity, 1);

    // The view entity itself replaces the one with the fewest frames left.
    sfx_t *own = Effect("v/new.wav", 70);
    S_StartSound(1, 0, own, vec3_origin, 1, 1);
    // Index 7 holds the shortest of the eight, 900 - 700 = 200 frames.
    EXPECT_EQ(sound_channels[FIRST_DYNAMIC_CHANNEL + 7].sfx, own);

    // Among other entities' voices the fewest frames left loses, the lowest
    // index on ties; a free voice has none left.
    S_ClearChannels();
    // Entities 20 to 27 fill the voices in order, so index 3 and index 5 tie at 100 frames.
    for (int i = 0; i < MAX_DYNAMIC_CHANNELS; i++)
        S_StartSound(20 + i, 1, Effect("n/" + std::to_string(i) + ".wav", i == 3 || i == 5 ? 100 : 500), vec3_origin, 1, 1);
    S_StartSound(30, 1, own, vec3_origin, 1, 1);
    EXPECT_EQ(VoiceOf(30, 1), FIRST_DYNAMIC_CHANNEL + 3);
    // Entity 25 has index 5. Index 3 now plays the 70-frame sound, fewer than any other voice has
    // left, but the freed voice counts as 0 and is taken first.
    S_StopSound(25, 1);
    S_StartSound(31, 1, own, vec3_origin, 1, 1);
    EXPECT_EQ(VoiceOf(31, 1), FIRST_DYNAMIC_CHANNEL + 5);
}

TEST_F(Channels, IdenticalSoundsStartedTogetherAreStaggered) {
    sfx_t *sfx = Effect("e/shot.wav", 3000);
    S_StartSound(20, 1, sfx, vec3_origin, 1, 1);
    EXPECT_EQ(sound_channels[VoiceOf(20, 1)].position, 0);
    srand(7);
    // Draws the number that the second start will draw, then seeds again so that it gets the same
    // one. A further rand() call inside S_StartSound before the skip would break this. 1102 frames
    // are about a tenth of a second at 11025.
    const int skip = rand() % 1102;
    srand(7);
    S_StartSound(21, 1, sfx, vec3_origin, 1, 1);
    const sound_channel_t &second = sound_channels[VoiceOf(21, 1)];
    EXPECT_EQ(second.position, skip);
    // What is skipped at the front comes off the remaining frames, so the voice still ends at the
    // effect's last frame.
    EXPECT_EQ(second.position + second.remaining, 3000);

    // The skip never runs past the last frame.
    sfx_t *tiny = Effect("e/tick.wav", 3);
    S_StartSound(22, 1, tiny, vec3_origin, 1, 1);
    S_StartSound(23, 1, tiny, vec3_origin, 1, 1);
    const sound_channel_t &t = sound_channels[VoiceOf(23, 1)];
    // A skip of up to 1101 frames would leave a 3-frame effect far behind; it is held to 2, so at
    // least one frame is played.
    EXPECT_LE(t.position, 2);
    EXPECT_EQ(t.position + t.remaining, 3);
}

TEST_F(Channels, StopSoundFreesOnlyThatPair) {
    sfx_t *sfx = Effect("e/a.wav", 300);
    S_StartSound(5, 1, sfx, vec3_origin, 1, 1);
    S_StartSound(5, 2, sfx, vec3_origin, 1, 1);
    S_StopSound(5, 1);
    EXPECT_EQ(VoiceOf(5, 1), -1);
    // The second voice has the same entity and the same effect, so only the channel number tells
    // the two apart.
    EXPECT_NE(VoiceOf(5, 2), -1);
    S_StopAllSounds();
    EXPECT_EQ(VoiceOf(5, 2), -1);
}

TEST_F(Channels, StaticSoundsLoopAndTheTableHasRoomFor116) {
    sfx_t *once = Effect("s/once.wav", 100);
    sfx_t *hum = Effect("s/hum.wav", 100, 0);
    const vec3_t at = {64, 0, 0};
    testing::internal::CaptureStdout();
    // A static sound has to loop. This one is refused with a message, but its slot is already
    // taken by then, so the next sound goes one further.
    S_StaticSound(once, at, 255, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound s/once.wav not looped\n");
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL + 1);  // counted though empty
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL].sfx, nullptr);

    S_StaticSound(hum, at, 200, 2);
    const sound_channel_t &ch = sound_channels[FIRST_STATIC_CHANNEL + 1];
    EXPECT_EQ(ch.sfx, hum);
    EXPECT_EQ(ch.master_volume, 200);
    // Static sounds divide the attenuation by a further 64, so they carry much farther than an
    // entity's sound with the same value.
    EXPECT_FLOAT_EQ(ch.distance_scale, 2.0f / 64 / 1000);
    EXPECT_EQ(ch.remaining, 100);
    // Entity 0 is not the view entity: spatialised (64 units to the right).
    EXPECT_EQ(ch.left_volume, 0);
    // Straight to the right doubles the volume: 400 x (1 - 0.002) = 399.2, cut to 399.
    EXPECT_EQ(ch.right_volume, (int)(2 * 200 * (1 - 64 * (2.0f / 64 / 1000))));

    S_StaticSound(nullptr, at, 200, 1);
    while (total_channels < MAX_CHANNELS) S_StaticSound(hum, at, 200, 1);
    testing::internal::CaptureStdout();
    // The table holds 128 - 12 = 116 static voices. One more is refused with a message, and the
    // count must not pass MAX_CHANNELS, which bounds the array.
    S_StaticSound(hum, at, 200, 1);  // the 117th
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "total_channels == MAX_CHANNELS\n");
    EXPECT_EQ(total_channels, MAX_CHANNELS);
    // Stopping all sounds drops the static voices too and sets the count back to where they begin.
    SoundEnv_Run("stopsound\n");
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL);
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL + 1].sfx, nullptr);
}

TEST_F(Channels, StaticVoicesOfOneEffectAreMergedIntoTheFirst) {
    sfx_t *a = Effect("s/a.wav", 4000, 0), *b = Effect("s/b.wav", 4000, 0);
    const vec3_t p1 = {100, 0, 0}, p2 = {-200, 0, 0}, p3 = {0, 300, 0}, p4 = {50, 50, 0};
    // The voice of b sits between those of a, so the merge has to compare effects and cannot just
    // join neighbours.
    S_StaticSound(a, p1, 255, 1);
    S_StaticSound(b, p4, 255, 1);
    S_StaticSound(a, p2, 255, 1);
    S_StaticSound(a, p3, 255, 1);
    sound_channel_t single[4];
    // Works out what each voice would give on its own, on copies, so that the table itself is
    // untouched before the update.
    for (int i = 0; i < 4; i++) {
        single[i] = sound_channels[FIRST_STATIC_CHANNEL + i];
        S_SpatializeChannel(&single[i]);
    }
    S_Update(vec3_origin, kForward, kRight, kUp);
    const sound_channel_t *s = &sound_channels[FIRST_STATIC_CHANNEL];
    EXPECT_EQ(s[0].left_volume, single[0].left_volume + single[2].left_volume + single[3].left_volume);
    EXPECT_EQ(s[0].right_volume, single[0].right_volume + single[2].right_volume + single[3].right_volume);
    EXPECT_EQ(s[1].left_volume, single[1].left_volume);
    EXPECT_EQ(s[1].right_volume, single[1].right_volume);
    for (int i : {2, 3}) {
        EXPECT_EQ(s[i].left_volume, 0);
        EXPECT_EQ(s[i].right_volume, 0);
        EXPECT_EQ(s[i].position, 0);  // silent voices do not advance
    }
    // The voice that took over the sum is audible and was mixed, so its position has moved on.
    EXPECT_GT(s[0].position, 0);
    // Every frame starts again from the positions: the sum does not grow.
    S_Update(vec3_origin, kForward, kRight, kUp);
    EXPECT_EQ(s[0].left_volume, single[0].left_volume + single[2].left_volume + single[3].left_volume);
}

TEST_F(Channels, UpdateRespatialisesFromTheNewListener) {
    sfx_t *sfx = Effect("e/a.wav", 5000);
    const vec3_t at = {600, 0, 0};
    S_StartSound(9, 1, sfx, at, 1, 1);
    // The same sound at the same place, but owned by the view entity, as a contrast for the checks
    // at the end.
    S_StartSound(1, 1, sfx, at, 1, 1);
    // 600 units straight to the right: nothing reaches the left side before the listener moves.
    EXPECT_EQ(sound_channels[VoiceOf(9, 1)].left_volume, 0);
    // The listener moves to 100 units from the sound and turns round: the
    // sound is now on its left.
    const vec3_t moved = {500, 0, 0};
    const vec3_t turned = {-1, 0, 0};
    S_Update(moved, kForward, turned, kUp);
    const sound_channel_t &other = sound_channels[VoiceOf(9, 1)];
    EXPECT_EQ(other.right_volume, 0);
    // 100 units away and fully on one side: 510 x 0.9 = 459. A side may go past 255, since
    // doubling comes after the master volume's limit.
    EXPECT_EQ(other.left_volume, (int)(2 * 255 * (1 - 100 * 0.001f)));
    const sound_channel_t &own = sound_channels[VoiceOf(1, 1)];
    EXPECT_EQ(own.left_volume, 255);
    EXPECT_EQ(own.right_volume, 255);
}

TEST_F(Channels, LocalSoundsPlayForTheViewEntityAndReplaceEachOther) {
    SoundEnv_Load("misc/menu1.wav", [] {
        WavSpec s;
        s.samples = WavRamp(500, 1, 16);
        return s;
    }());
    // Differs from the fixture's 1, so the sound must follow the current view entity and not a
    // fixed number.
    cl.view_entity = 3;
    S_LocalSound("misc/menu1.wav");
    int v = VoiceOf(3, -1);
    ASSERT_NE(v, -1);
    EXPECT_EQ(sound_channels[v].left_volume, 255);
    EXPECT_EQ(sound_channels[v].right_volume, 255);
    // Local sounds use channel -1, which replaces a voice of the same entity, so repeated menu
    // sounds do not pile up.
    S_LocalSound("misc/menu1.wav");
    int playing = 0;
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) playing += sound_channels[i].sfx != nullptr;
    EXPECT_EQ(playing, 1);
    Cvar_Set("s_disabled", "1");
    // Frees the voice from above, so that finding none afterwards can only mean the last call
    // started nothing.
    S_StopAllSounds();
    S_LocalSound("misc/menu1.wav");
    EXPECT_EQ(VoiceOf(3, -1), -1);
}

TEST_F(Channels, AmbientVoicesFadeTowardsTheLeafLevels) {
    bsp_leaf_t leaf{};
    leaf.ambient_levels[0] = 200;  // target (int)(0.3 x 200) = 60
    leaf.ambient_levels[1] = 20;   // 6 is below 8: silent
    host_frametime = 0.1;          // step (int)(100 x 0.1) = 10
    // Each call adds a step of 10 until the target of 60, and the seventh call shows that it stays
    // there.
    const int rise[] = {10, 20, 30, 40, 50, 60, 60};
    for (int expected : rise) {
        S_FadeAmbientVoices(&leaf);
        EXPECT_EQ(sound_channels[0].master_volume, expected);
        EXPECT_EQ(sound_channels[0].left_volume, expected);
        EXPECT_EQ(sound_channels[0].right_volume, expected);
        EXPECT_EQ(sound_channels[1].master_volume, 0);
    }
    EXPECT_EQ(sound_channels[0].sfx, ambient_sfx[0]);
    EXPECT_EQ(sound_channels[2].sfx, nullptr);
    leaf.ambient_levels[0] = 180;  // target 54: falls, never past it
    S_FadeAmbientVoices(&leaf);
    // A full step would give 60 - 10 = 50, below the target of 54, so the fall stops at the
    // target.
    EXPECT_EQ(sound_channels[0].master_volume, 54);

    Cvar_Set("s_ambient_level", "0");
    // A level of zero does not fade the voices out but clears their effects at once; a null leaf
    // does the same further down.
    S_FadeAmbientVoices(&leaf);
    EXPECT_EQ(sound_channels[0].sfx, nullptr);
    Cvar_Set("s_ambient_level", "0.3");
    S_FadeAmbientVoices(&leaf);
    // The effects are assigned again on each call with a leaf, so the voices recover without a new
    // start-up.
    EXPECT_EQ(sound_channels[0].sfx, ambient_sfx[0]);
    S_FadeAmbientVoices(nullptr);
    EXPECT_EQ(sound_channels[0].sfx, nullptr);
    EXPECT_EQ(sound_channels[1].sfx, nullptr);
}

TEST_F(Channels, PlayCommandsNameEffectsAndCountEntities) {
    WavSpec s;
    s.samples = WavRamp(3000, 1, 16);
    sfx_t *menu = SoundEnv_Load("misc/menu1.wav", s);
    int before = sfx_count;
    SoundEnv_Run("play misc/menu1 misc/menu1.wav\n");
    // The name without an extension gets ".wav" added, so both words mean the loaded effect and no
    // new entry appears.
    EXPECT_EQ(sfx_count, before);
    // Each sound played takes the next entity number, here 345 and 346, so that several from one
    // line can sound together.
    EXPECT_NE(VoiceOf(345, 0), -1);
    EXPECT_NE(VoiceOf(346, 0), -1);
    EXPECT_EQ(sound_channels[VoiceOf(345, 0)].sfx, menu);
    // Words come in pairs of name and volume: 0.5 x 255 gives 127, and the last name has no
    // partner.
    SoundEnv_Run("playvol misc/menu1 0.5 misc/menu1\n");
    ASSERT_NE(VoiceOf(543, 0), -1);
    EXPECT_EQ(sound_channels[VoiceOf(543, 0)].master_volume, 127);
    EXPECT_EQ(VoiceOf(544, 0), -1);  // an absent volume reads 0: inaudible

    std::string list = SoundEnv_Run("soundlist\n");
    // The size is in bytes: 3000 frames of 16 bits are 6000. The L seen further down marks a
    // looped effect.
    EXPECT_NE(list.find(" (16b)   6000 : misc/menu1.wav\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Total resident: 6000\n"), std::string::npos) << list;
    SoundEnv_Load("loop/hum.wav", [] {
        WavSpec l;
        l.bits = 8;
        l.samples = WavRamp(10, 0, 8);
        l.loop_start = 2;
        return l;
    }());
    list = SoundEnv_Run("soundlist\n");
    EXPECT_NE(list.find("L( 8b)     10 : loop/hum.wav\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Total resident: 6010\n"), std::string::npos) << list;

    EXPECT_EQ(SoundEnv_Run("soundinfo\n"), "    1 stereo\n   16 samplebits\n11025 frequency\n   12 total_channels\n");
}

TEST_F(Channels, LogListsTheAudibleVoices) {
    sfx_t *sfx = Effect("e/a.wav", 5000);
    S_StartSound(1, 1, sfx, vec3_origin, 1, 1);
    Cvar_Set("s_log", "1");
    testing::internal::CaptureStdout();
    S_Update(vec3_origin, kForward, kRight, kUp);
    // One line for each audible voice with its left and right volume, then their count. At the
    // listener's own position the view entity's sound has 255 on both sides.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "255 255 e/a.wav\n----(1)----\n");
}

TEST(ChannelsStartUp, SmallMemoryLoadsEverythingAs8Bit) {
    CoreEnv_Init();
    // One byte less than 8 MB (0x800000). It has to be set between the two start-ups, since the
    // sound start-up reads it; the fixture would come too late for that.
    host_parms.mem_size = 0x7FFFFF;
    std::string out = SoundEnv_Init();
    EXPECT_NE(out.find("loading all sounds as 8bit\n"), std::string::npos);
    EXPECT_EQ(s_loadas8bit.value, 1);
}

TEST(ChannelsStartUp, NosoundRegistersNothing) {
    // The heading is printed before the switch is looked at; then start-up ends without
    // registering variables, so s_volume is unknown below.
    std::string out = SoundEnv_Init({"-nosound"});
    EXPECT_EQ(out, "\nSound Initialization\n");
    EXPECT_EQ(Cvar_FindVar("s_volume"), nullptr);
    testing::internal::CaptureStdout();
    Cvar_Set("s_volume", "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cvar_Set: variable s_volume not found\n");
    // The rest of the program makes these calls without asking whether sound is on, so each must
    // simply return when it is not.
    S_Update(vec3_origin, kForward, kRight, kUp);
    S_ExtraUpdate();
    S_StartSound(1, 1, nullptr, vec3_origin, 1, 1);
    S_StopAllSounds();
    S_Shutdown();
}

TEST(ChannelsStartUp, ADeviceThatWillNotOpenLeavesSoundOff) {
    // SDL reads this variable when audio is opened, so it must be set before the start-up. It
    // stays set for the whole process.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string out = SoundEnv_Init();
    EXPECT_NE(out.find("Couldn't open SDL audio: "), std::string::npos) << out;
    EXPECT_NE(out.find("S_Startup: Audio_initialize failed.\n"), std::string::npos) << out;
    EXPECT_FALSE(sound_started);
    EXPECT_EQ(audio_device, nullptr);
    // Without a device no effect is loaded and callers get null, which S_StartSound accepts as
    // nothing to play.
    EXPECT_EQ(S_PrecacheSound("misc/menu1.wav"), nullptr);
    EXPECT_EQ(SoundEnv_Run("soundinfo\n"), "sound system not started\n");
}

}  // namespace
