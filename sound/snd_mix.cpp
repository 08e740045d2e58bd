#include "sound/snd_mix.h"

#include <cstring>

#include "sound/snd_device.h"
#include "sound/sound.h"

paint_frame_t paint_buffer[PAINT_BUFFER_FRAMES];

// Voice volumes stay small (master volumes are 0..255, the static merge
// adds at most MAX_CHANNELS of them), so these products fit an int32.
// 8-bit samples are the high bytes of 16-bit ones, hence no shift for them.
template <typename Sample, int Shift>
static void PaintSamples(const sound_channel_t *ch, const sfx_pcm_t *sc, int offset, int count) {
    const Sample *src = (const Sample *)sc->samples + ch->position;
    paint_frame_t *dst = paint_buffer + offset;
    const int left = ch->left_volume, right = ch->right_volume;
    for (int i = 0; i < count; i++) {
        int sample = src[i];
        dst[i].left += (left * sample) >> Shift;
        dst[i].right += (right * sample) >> Shift;
    }
}

// Paints one voice over the first frames of the block, following its loop.
static void PaintVoice(sound_channel_t *ch, const sfx_pcm_t *sc, int frames) {
    // A reloaded effect may be shorter than the one the voice started on.
    if (ch->position < 0 || ch->position > sc->frames) {
        ch->position = sc->frames;
        ch->remaining = 0;
    } else if (ch->remaining < 0 || ch->remaining > sc->frames - ch->position) {
        ch->remaining = sc->frames - ch->position;
    }
    int offset = 0;
    for (;;) {
        int count = frames - offset;
        if (count > ch->remaining) count = ch->remaining;
        if (count > 0) {
            if (sc->width == 1)
                PaintSamples<int8_t, 0>(ch, sc, offset, count);
            else
                PaintSamples<int16_t, 8>(ch, sc, offset, count);
            ch->position += count;
            ch->remaining -= count;
            offset += count;
        }
        if (ch->remaining > 0) return;
        // A loop that holds no frames could never advance: it ends like a
        // sound without one.
        if (sc->loop_start < 0 || sc->loop_start >= sc->frames) {
            ch->sfx = nullptr;
            return;
        }
        ch->position = sc->loop_start;
        ch->remaining = sc->frames - sc->loop_start;
        if (offset == frames) return;
    }
}

static void PaintChannels(int frames) {
    memset(paint_buffer, 0, (size_t)frames * sizeof(paint_frame_t));
    for (int i = 0; i < total_channels; i++) {
        sound_channel_t *ch = &sound_channels[i];
        if (!ch->sfx || (!ch->left_volume && !ch->right_volume)) continue;
        sfx_pcm_t *sc = S_CacheSfx(ch->sfx);
        if (sc) PaintVoice(ch, sc, frames);
    }
}

static int16_t ScaleAndClamp(int64_t volume, int32_t value) {
    int64_t v = (volume * value) >> 8;
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Writes the painted frames behind the ring's write slot, then publishes them.
static void TransferToRing(audio_device_t *dev, int frames, int volume) {
    ring_buffer_t *ring = &dev->ring;
    const int mask = ring->capacity - 1;
    const int slot = RingBuffer_getWriteIndex(ring, 0);
    for (int i = 0; i < frames; i++) {
        stereo_frame_t *out = &dev->ring_data[(slot + i) & mask];
        out->left = ScaleAndClamp(volume, paint_buffer[i].left);
        out->right = ScaleAndClamp(volume, paint_buffer[i].right);
    }
    // The release store inside hands the frames above to the audio thread.
    RingBuffer_advanceWrite(ring, frames);
}

void S_MixToRing() {
    audio_device_t *dev = audio_device;
    if (!dev || !dev->ring_data) return;
    const int stored = RingBuffer_getUsedCount(&dev->ring);
    const int free_frames = RingBuffer_getFreeCount(&dev->ring);
    int64_t frames = (int64_t)S_SaturateToInt(dev->rate * (double)s_mixahead.value) - stored;
    if (frames > free_frames) frames = free_frames;
    if (frames <= 0) return;
    const int volume = S_SaturateToInt(s_volume.value * 256.0);

    while (frames > 0) {
        int block = frames < PAINT_BUFFER_FRAMES ? (int)frames : PAINT_BUFFER_FRAMES;
        PaintChannels(block);
        TransferToRing(dev, block, volume);
        frames -= block;
    }
}

void S_MixIfStarted() {
    if (sound_started) S_MixToRing();
}
