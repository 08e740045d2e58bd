#include "sound/snd_ring.h"

// Each side loads the other side's total with acquire ordering: the producer
// then never overwrites a slot still being copied out, the consumer never
// copies a slot before its frame is complete. Loading one's own total needs
// no ordering, but acquire costs nothing here and keeps one path for both.

void RingBuffer_initialize(ring_buffer_t *ring, int capacity) {
    ring->capacity = capacity;
    RingBuffer_clear(ring);
}

// Only while the audio thread cannot run (before the device starts playing).
void RingBuffer_clear(ring_buffer_t *ring) {
    ring->write_index = 0;
    ring->read_index = 0;
    ring->write_total.store(0, std::memory_order_relaxed);
    ring->read_total.store(0, std::memory_order_relaxed);
}

int RingBuffer_getUsedCount(const ring_buffer_t *ring) {
    uint32_t written = (uint32_t)ring->write_total.load(std::memory_order_acquire);
    uint32_t read = (uint32_t)ring->read_total.load(std::memory_order_acquire);
    return (int)((written - read) & RING_TOTAL_MASK);
}

int RingBuffer_getFreeCount(const ring_buffer_t *ring) { return ring->capacity - RingBuffer_getUsedCount(ring); }

bool RingBuffer_wouldUnderflow(const ring_buffer_t *ring, int count) { return RingBuffer_getUsedCount(ring) < count; }

bool RingBuffer_wouldOverflow(const ring_buffer_t *ring, int count) { return RingBuffer_getFreeCount(ring) < count; }

static int32_t AddToTotal(int32_t total, int count) { return (int32_t)(((uint32_t)total + (uint32_t)count) & RING_TOTAL_MASK); }

// The total is published before the index moves: the frames it covers are
// already in place (or already copied out), and the index is private to this side.
static int Advance(ring_buffer_t *ring, std::atomic<int32_t> *total, int32_t *index, int available, int count) {
    if (count < 0 || available < count) return 0;
    int32_t now = total->load(std::memory_order_relaxed);
    total->store(AddToTotal(now, count), std::memory_order_release);
    *index = (*index + count) % ring->capacity;
    return 1;
}

int RingBuffer_advanceWrite(ring_buffer_t *ring, int count) {
    return Advance(ring, &ring->write_total, &ring->write_index, RingBuffer_getFreeCount(ring), count);
}

int RingBuffer_advanceRead(ring_buffer_t *ring, int count) {
    return Advance(ring, &ring->read_total, &ring->read_index, RingBuffer_getUsedCount(ring), count);
}

// A slot counted from index within a span of span frames; negative offsets
// count back from the span's end.
static int SlotInSpan(const ring_buffer_t *ring, int index, int span, int offset) {
    if (offset < -span || offset >= span) return -1;
    if (offset < 0) offset += span;
    return (offset + index) % ring->capacity;
}

int RingBuffer_getWriteIndex(const ring_buffer_t *ring, int offset) {
    return SlotInSpan(ring, ring->write_index, RingBuffer_getFreeCount(ring), offset);
}

int RingBuffer_getReadIndex(const ring_buffer_t *ring, int offset) {
    return SlotInSpan(ring, ring->read_index, RingBuffer_getUsedCount(ring), offset);
}
