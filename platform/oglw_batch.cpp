// Vertex batches, shared by both programs: the caller writes vertices straight
// into the array GL reads, and the indexed allocations turn quads, fans and
// strips into one indexed list so that a batch holds many polygons.
#include "platform/oglw_state.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

// Far beyond any frame; keeps the growth arithmetic inside int32.
constexpr int32_t MAX_VERTEX_CAPACITY = 1 << 24;
// Doubling a need of at most 1 << 26 gives 1 << 27, which still fits int32 before takeIndices cuts
// it back.
constexpr int32_t MAX_INDEX_CAPACITY = 1 << 26;

// Moves the batch to a new array of exactly this capacity, so pointers handed out earlier become
// invalid. A capacity out of range is treated like a failed malloc: the old array is freed and the
// vertices are lost.
int oglwResizeVertexArray(int32_t capacity) {
    oglw_state_t *s = oglwState;
    if (!s) return 1;
    oglw_vertex_t *array = nullptr;
    if (capacity > 0 && capacity <= MAX_VERTEX_CAPACITY)
        array = (oglw_vertex_t *)malloc(size_t(capacity) * sizeof(oglw_vertex_t));
    if (!array) {
        free(s->vertices);
        s->vertices = nullptr;
        s->vertexCapacity = 0;
        s->vertexCount = 0;
        return 1;
    }
    if (s->vertexCount > capacity) s->vertexCount = capacity;
    // The old array is null on the first call, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (s->vertexCount > 0) memcpy(array, s->vertices, size_t(s->vertexCount) * sizeof(oglw_vertex_t));
    free(s->vertices);
    s->vertices = array;
    s->vertexCapacity = capacity;
    // GL reads the vertices from wherever the array now lives.
    oglwBackend.attachVertexArray(s);
    return 0;
}

// Works like the vertex version but has nothing to attach: drawBatch passes s->indices to GL at
// each draw.
int oglwResizeIndexArray(int32_t capacity) {
    oglw_state_t *s = oglwState;
    if (!s) return 1;
    uint16_t *array = nullptr;
    if (capacity > 0 && capacity <= MAX_INDEX_CAPACITY) array = (uint16_t *)malloc(size_t(capacity) * sizeof(uint16_t));
    if (!array) {
        free(s->indices);
        s->indices = nullptr;
        s->indexCapacity = 0;
        s->indexCount = 0;
        return 1;
    }
    if (s->indexCount > capacity) s->indexCount = capacity;
    if (s->indexCount > 0) memcpy(array, s->indices, size_t(s->indexCount) * sizeof(uint16_t));
    free(s->indices);
    s->indices = array;
    s->indexCapacity = capacity;
    return 0;
}

static oglw_vertex_t *takeVertices(oglw_state_t *s, int32_t n) {
    // Written as a subtraction because vertexCount + n could overflow for a huge n.
    if (n > MAX_VERTEX_CAPACITY - s->vertexCount) return nullptr;
    int32_t needed = s->vertexCount + n;
    if (needed > s->vertexCapacity) {
        // From 8192 up, the array grows to twice the need, so steady appending seldom reallocates:
        // 10,000 vertices give room for 20,000, while 9,000,000 would double to 18,000,000 and are
        // cut to 16,777,216.
        int32_t target = needed < 8192 ? OGLW_INITIAL_VERTICES : 2 * needed;
        if (target > MAX_VERTEX_CAPACITY) target = MAX_VERTEX_CAPACITY;
        if (s->vertexCapacity < target && oglwResizeVertexArray(target)) return nullptr;
    }
    s->vertexCount = needed;
    // Computed after any resize, since the array may have moved.
    return s->vertices + (needed - n);
}

static uint16_t *takeIndices(oglw_state_t *s, int32_t n) {
    if (n > MAX_INDEX_CAPACITY - s->indexCount) return nullptr;
    int32_t needed = s->indexCount + n;
    if (needed > s->indexCapacity) {
        int32_t target = needed <= 49151 ? OGLW_INITIAL_INDICES : 2 * needed;
        if (target > MAX_INDEX_CAPACITY) target = MAX_INDEX_CAPACITY;
        if (s->indexCapacity < target && oglwResizeIndexArray(target)) return nullptr;
    }
    s->indexCount = needed;
    return s->indices + (needed - n);
}

// Splits each quad along the diagonal from its first to its third corner. With base 4, the second
// quad starts at 8 and gives 8, 9, 10 and 8, 10, 11. The caller provides room for 6 * quads
// indices.
static void writeQuadIndices(uint16_t *out, int32_t base, int32_t quads) {
    for (int32_t q = 0; q < quads; q++) {
        uint16_t first = uint16_t(base + 4 * q);
        *out++ = first;
        *out++ = uint16_t(first + 1);
        *out++ = uint16_t(first + 2);
        *out++ = first;
        *out++ = uint16_t(first + 2);
        *out++ = uint16_t(first + 3);
    }
}

// Draws what the batch holds so far; the batch stays open and keeps its counts.
static void drawBatch(oglw_state_t *s) {
    if (s->vertexCount <= 0) return;
    GLenum mode = GLenum(s->primitive);
    if (mode == GL_QUADS) {
        // Rounds down, so 10 vertices give 2 quads and 12 indices, and the last two vertices are
        // not drawn. The indices are written from the start of the array, replacing what the batch
        // had there.
        int32_t quads = s->vertexCount / 4;
        int32_t needed = quads * 6;
        if (needed > s->indexCapacity && oglwResizeIndexArray(needed)) {
            s->vertexCount = s->indexCount = 0;
            return;
        }
        writeQuadIndices(s->indices, 0, quads);
        s->indexCount = needed;
        mode = GL_TRIANGLES;
        // Fewer than four vertices make no quad, and so no triangle.
        if (needed == 0) return;
    } else if (mode == GL_POLYGON) {
        mode = GL_TRIANGLE_FAN;
    }
    oglwFlushState();
    // Once a batch has indices, only the vertices they name are drawn. The indexed allocations
    // write separate triangles or line pairs, so their batches need GL_TRIANGLES or GL_LINES as
    // the primitive.
    if (s->indexCount > 0) glDrawElements(mode, s->indexCount, GL_UNSIGNED_SHORT, s->indices);
    else glDrawArrays(mode, 0, s->vertexCount);
}

// 16-bit indices address only the first 65,536 vertices: a batch about to
// grow past that is drawn and continues empty.
static void makeIndexableRoom(oglw_state_t *s, int32_t n) {
    // With 65,000 vertices held, 1,000 more would make 66,000, so the 65,000 are drawn first; a
    // total of exactly 65,536 still fits, its highest index being 65,535. Because any indexed or
    // quad allocation may draw here, vertices handed out earlier must be filled in by then, and
    // the state requested at that moment applies to them.
    if (s->vertexCount > 0 && s->vertexCount + n > OGLW_MAX_BATCH_VERTICES) {
        drawBatch(s);
        s->vertexCount = s->indexCount = 0;
    }
}

// Does not reset the counts, which oglwEnd and oglwDiscard leave at zero. A second call without
// either keeps the vertices so far and draws them as the new primitive.
void oglwBegin(int32_t primitive) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    s->inBegin = 1;
    s->primitive = primitive;
}

// Keeps both arrays, so the next batch reuses their capacity.
void oglwDiscard() {
    oglw_state_t *s = oglwState;
    if (!s) return;
    s->inBegin = 0;
    s->vertexCount = 0;
    s->indexCount = 0;
}

void oglwEnd() {
    oglw_state_t *s = oglwState;
    if (!s || !s->inBegin) return;
    drawBatch(s);
    oglwDiscard();
}

int oglwIsPrimitiveEmpty() {
    oglw_state_t *s = oglwState;
    return !s || s->vertexCount == 0;
}

oglw_vertex_t *oglwAllocateVertex(int32_t count) {
    oglw_state_t *s = oglwState;
    if (!s || !s->inBegin || count <= 0) return nullptr;
    if (s->primitive == GL_QUADS) {
        // Quads are indexed when the batch ends; split only between whole quads.
        if (count > OGLW_MAX_BATCH_VERTICES) return nullptr;
        // At 6 vertices a split would cut the second quad in half, so it waits for a multiple of
        // four. Other primitives are not split here, as a strip or fan cut in two would lose the
        // joining triangles.
        if (s->vertexCount % 4 == 0) makeIndexableRoom(s, count);
    }
    return takeVertices(s, count);
}

// The caller numbers vertices from the start of the batch, not from its latest allocation.
uint16_t *oglwAllocateIndices(int32_t count) {
    oglw_state_t *s = oglwState;
    if (!s || !s->inBegin || count <= 0) return nullptr;
    return takeIndices(s, count);
}

// Room for count vertices and indexCount indices, with *base the number of the
// first new vertex; on failure the whole batch so far is dropped.
static uint16_t *reserveIndexed(int32_t count, int32_t indexCount, int32_t *base) {
    oglw_state_t *s = oglwState;
    if (!s || !s->inBegin) return nullptr;
    if (count > OGLW_MAX_BATCH_VERTICES) {
        s->vertexCount = s->indexCount = 0;
        return nullptr;
    }
    // Must run before base is read, because it may draw the batch and set vertexCount back to 0.
    makeIndexableRoom(s, count);
    *base = s->vertexCount;
    uint16_t *indices = takeIndices(s, indexCount);
    if (!indices) {
        s->vertexCount = s->indexCount = 0;
        return nullptr;
    }
    return indices;
}

// The vertices of an indexed allocation, taken after its indices were written.
static oglw_vertex_t *finishIndexed(int32_t count) {
    oglw_state_t *s = oglwState;
    oglw_vertex_t *v = takeVertices(s, count);
    // The indices already written name vertices that were never obtained, so both counts are
    // cleared rather than leaving them to be drawn.
    if (!v) s->vertexCount = s->indexCount = 0;
    return v;
}

// A count that is not a multiple of four still returns that many vertices, but the remainder gets
// no indices: 10 vertices make 2 quads.
oglw_vertex_t *oglwAllocateQuad(int32_t count) {
    if (count <= 3) return nullptr;
    int32_t base;
    int32_t quads = count / 4;
    uint16_t *out = reserveIndexed(count, quads * 6, &base);
    if (!out) return nullptr;
    writeQuadIndices(out, base, quads);
    return finishIndexed(count);
}

// Each triangle shares the first vertex. Five vertices at base 10 give 10, 11, 12, then 10, 12,
// 13, then 10, 13, 14, which is (5 - 2) * 3 = 9 indices.
oglw_vertex_t *oglwAllocateTriangleFan(int32_t count) {
    if (count <= 2) return nullptr;
    int32_t base;
    uint16_t *out = reserveIndexed(count, (count - 2) * 3, &base);
    if (!out) return nullptr;
    for (int32_t k = 0; k + 2 < count; k++) {
        *out++ = uint16_t(base);
        *out++ = uint16_t(base + k + 1);
        *out++ = uint16_t(base + k + 2);
    }
    return finishIndexed(count);
}

// Four vertices at base 0 give 0, 1, 2 and then 1, 3, 2. As separate triangles, several strips can
// share one batch without linking vertices.
oglw_vertex_t *oglwAllocateTriangleStrip(int32_t count) {
    if (count <= 2) return nullptr;
    int32_t base;
    uint16_t *out = reserveIndexed(count, (count - 2) * 3, &base);
    if (!out) return nullptr;
    // Odd triangles swap their last two corners to keep one winding.
    for (int32_t k = 0; k + 2 < count; k++) {
        *out++ = uint16_t(base + k);
        *out++ = uint16_t(base + k + (k & 1 ? 2 : 1));
        *out++ = uint16_t(base + k + (k & 1 ? 1 : 2));
    }
    return finishIndexed(count);
}

// Four vertices make 3 segments and 6 indices; closing adds the pair 3, 0 for 8 in all.
static oglw_vertex_t *allocateLines(int32_t count, int closed) {
    if (count <= 1) return nullptr;
    int32_t base;
    uint16_t *out = reserveIndexed(count, 2 * (count - 1) + (closed ? 2 : 0), &base);
    if (!out) return nullptr;
    for (int32_t i = 0; i + 1 < count; i++) {
        *out++ = uint16_t(base + i);
        *out++ = uint16_t(base + i + 1);
    }
    if (closed) {
        *out++ = uint16_t(base + count - 1);
        *out++ = uint16_t(base);
    }
    return finishIndexed(count);
}

oglw_vertex_t *oglwAllocateLineStrip(int32_t count) { return allocateLines(count, 0); }
oglw_vertex_t *oglwAllocateLineLoop(int32_t count) { return allocateLines(count, 1); }

// ------------------------------------------------------------ immediate mode

void oglwEmitVertex() {
    oglw_state_t *s = oglwState;
    if (!s || !s->inBegin) return;
    if (s->vertexCount >= s->vertexCapacity) {
        // Doubles one vertex at a time's worth of growth. If doubling would pass the limit, the
        // vertex is dropped and the batch kept; if the allocation fails, the resize has emptied
        // the batch.
        int32_t capacity = s->vertexCapacity == 0 ? OGLW_INITIAL_VERTICES : 2 * s->vertexCapacity;
        if (capacity > MAX_VERTEX_CAPACITY || oglwResizeVertexArray(capacity)) return;
    }
    s->vertices[s->vertexCount++] = s->currentVertex;
}

static void setPosition(float x, float y, const float *z) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    s->currentVertex.position[0] = x;
    s->currentVertex.position[1] = y;
    // Without a z the previous one stays: a 2D vertex after one at z 5 is also at z 5, unlike
    // glVertex2f, which sets 0.
    if (z) s->currentVertex.position[2] = *z;
    if (s->inBegin) oglwEmitVertex();
}

void oglwVertex2f(float x, float y) { setPosition(x, y, nullptr); }
void oglwVertex2i(int32_t x, int32_t y) { setPosition(float(x), float(y), nullptr); }
void oglwVertex3f(float x, float y, float z) { setPosition(x, y, &z); }
void oglwVertex3fv(const float *v) { setPosition(v[0], v[1], &v[2]); }

static void setColor(float r, float g, float b, const float *a) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    s->currentVertex.color[0] = r;
    s->currentVertex.color[1] = g;
    s->currentVertex.color[2] = b;
    // Without an alpha the previous one stays, where glColor3f would set it to 1.
    if (a) s->currentVertex.color[3] = *a;
}

void oglwColor3f(float r, float g, float b) { setColor(r, g, b, nullptr); }
void oglwColor3fv(const float *c) { setColor(c[0], c[1], c[2], nullptr); }
void oglwColor3ubv(const uint8_t *c) {
    // About 1/255, so 255 maps to about 1.0 and 128 to about 0.502.
    const float scale = 0.003921569f;
    setColor(c[0] * scale, c[1] * scale, c[2] * scale, nullptr);
}
void oglwColor4f(float r, float g, float b, float a) { setColor(r, g, b, &a); }
void oglwColor4fv(const float *c) { setColor(c[0], c[1], c[2], &c[3]); }

void oglwGetColor(float *out) {
    oglw_state_t *s = oglwState;
    // Gives opaque white while there is no state, the same colour a new state starts with.
    for (int i = 0; i < 4; i++) out[i] = s ? s->currentVertex.color[i] : 1.0f;
}

void oglwTexCoord2f(float s, float t) { oglwMultiTexCoord2f(GL_TEXTURE0, s, t); }

void oglwMultiTexCoord2f(int32_t target, float s, float t) {
    oglw_state_t *st = oglwState;
    // GL_TEXTURE0 and GL_TEXTURE1 become 0 and 1; other targets are ignored, as they would index
    // past texCoord.
    int32_t unit = target - GL_TEXTURE0;
    if (!st || unit < 0 || unit > 1) return;
    st->currentVertex.texCoord[unit][0] = s;
    st->currentVertex.texCoord[unit][1] = t;
}
