// The lock-free ring of finished stereo frames between the mixer (main
// thread, the only producer) and SDL's audio callback (the only consumer).
#pragma once

#include <atomic>
#include <cstdint>

// Totals count frames modulo 2^31 so that their difference stays meaningful
// across wrap-around.
constexpr int32_t RING_TOTAL_MASK = 0x7FFFFFFF;

struct ring_buffer_t {
    int32_t capacity;                  // frames; a power of two; set before the audio thread starts
    int32_t write_index;               // next slot to write; producer only
    std::atomic<int32_t> write_total;  // frames ever written; stored by the producer (release)
    int32_t read_index;                // next slot to read; consumer only
    std::atomic<int32_t> read_total;   // frames ever read; stored by the consumer (release)
};

void RingBuffer_initialize(ring_buffer_t *ring, int capacity);
void RingBuffer_clear(ring_buffer_t *ring);
int RingBuffer_getUsedCount(const ring_buffer_t *ring);
int RingBuffer_getFreeCount(const ring_buffer_t *ring);
bool RingBuffer_wouldUnderflow(const ring_buffer_t *ring, int count);
bool RingBuffer_wouldOverflow(const ring_buffer_t *ring, int count);
int RingBuffer_advanceWrite(ring_buffer_t *ring, int count);
int RingBuffer_advanceRead(ring_buffer_t *ring, int count);
int RingBuffer_getWriteIndex(const ring_buffer_t *ring, int offset);
int RingBuffer_getReadIndex(const ring_buffer_t *ring, int offset);
