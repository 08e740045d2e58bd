/*
 * Builds alias models in memory and turns them into the byte stream of a model file. The builders
 * fill an AliasModelSpec with skins, texture coordinates, triangles and a single frame, which a
 * caller may alter before AliasWrite serialises it. Normal indexes are stored as the builders set
 * them unless AliasSetNormals is run first, and it needs the final scale, triangles and vertex
 * positions. No state is kept between calls.
 */
#include "lib/alias.h"

#include <algorithm>
#include <cmath>

#include "lib/bytes.h"
#include "renderer/normals.h"

static_assert(NUM_VERTEX_NORMALS == ALIAS_NUM_NORMALS);

// Triangles per family of AliasLooseTriangles: vertices 4.. of a full mesh.
static constexpr int MAX_LOOSE_FAMILY = 1020;

// The engine does not read pose and group boxes; they are written as the full range.
static void PutBox(ByteBuffer &b) {
    // A box is two packed vertices, low corner then high corner, each three coordinate bytes plus
    // a normal index byte, hence the zero after each triple.
    for (int i = 0; i < 3; i++) b.u8(0);
    b.u8(0);
    for (int i = 0; i < 3; i++) b.u8(255);
    b.u8(0);
}

static void PutPose(ByteBuffer &b, const AliasPose &p) {
    PutBox(b);
    b.fixed(p.name, ALIAS_FRAME_NAME);
    for (const alias_vertex_t &v : p.verts) {
        for (uint8_t c : v.v) b.u8(c);
        b.u8(v.normalindex);
    }
}

// Counts come from the containers, but nothing checks that they agree. The vertex count written is
// that of stverts, so each pose must hold equally many vertices, each image skinwidth * skinheight
// bytes, and each group one interval per image or pose.
std::vector<uint8_t> AliasWrite(const AliasModelSpec &s) {
    ByteBuffer b;
    b.bytes(ALIAS_MAGIC, 4);
    b.i32(s.version);
    for (float v : s.scale) b.f32(v);
    for (float v : s.scale_origin) b.f32(v);
    b.f32(s.radius);
    for (float v : s.eye) b.f32(v);
    b.i32((int32_t)s.skins.size());
    b.i32(s.skinwidth);
    b.i32(s.skinheight);
    b.i32((int32_t)s.stverts.size());
    b.i32((int32_t)s.triangles.size());
    b.i32((int32_t)s.frames.size());
    b.i32(s.synctype);
    b.i32(s.flags);
    b.f32(s.size);

    for (const AliasSkin &skin : s.skins) {
        b.i32(skin.group ? 1 : ALIAS_SKIN_SINGLE);
        if (skin.group) {
            b.i32((int32_t)skin.images.size());
            for (float t : skin.intervals) b.f32(t);
        }
        for (const std::vector<uint8_t> &img : skin.images) b.bytes(img);
    }
    for (const alias_disk_stvert_t &v : s.stverts) {
        b.i32(v.onseam);
        b.i32(v.s);
        b.i32(v.t);
    }
    for (const alias_disk_triangle_t &t : s.triangles) {
        b.i32(t.facesfront);
        for (int32_t v : t.vertindex) b.i32(v);
    }
    for (const AliasFrame &f : s.frames) {
        if (!f.group) {
            b.i32(ALIAS_FRAME_SINGLE);
            // A single frame without a pose throws std::out_of_range here.
            PutPose(b, f.poses.at(0));
            continue;
        }
        b.i32(1);
        b.i32((int32_t)f.poses.size());
        PutBox(b);
        for (float t : f.intervals) b.f32(t);
        for (const AliasPose &p : f.poses) PutPose(b, p);
    }
    return b.data;
}

// The vector need not have unit length, since scaling it does not change which dot product is
// largest. Ties keep the lowest index, so a zero vector, as from a vertex no triangle uses, gives
// 0.
static int NearestNormal(const double n[3]) {
    const float (*table)[3] = R_VertexNormals();
    int best = 0;
    double best_dot = -2;
    for (int i = 0; i < NUM_VERTEX_NORMALS; i++) {
        double d = n[0] * table[i][0] + n[1] * table[i][1] + n[2] * table[i][2];
        if (d > best_dot) best_dot = d, best = i;
    }
    return best;
}

static void SetPoseNormals(const AliasModelSpec &m, AliasPose &pose) {
    size_t count = pose.verts.size();
    std::vector<double> sum(count * 3, 0.0);
    // Edges are measured after scaling, because unequal axis scales would tilt normals taken from
    // the raw bytes.
    auto at = [&](size_t v, int k) { return double(pose.verts[v].v[k]) * m.scale[k] + m.scale_origin[k]; };
    for (const alias_disk_triangle_t &t : m.triangles) {
        // A negative index becomes a huge size_t, so the single upper bound test rejects it too.
        size_t a = size_t(t.vertindex[0]), b = size_t(t.vertindex[1]), c = size_t(t.vertindex[2]);
        if (a >= count || b >= count || c >= count) continue;  // a deliberately broken mesh keeps its bytes
        double e1[3], e2[3];
        for (int k = 0; k < 3; k++) e1[k] = at(b, k) - at(a, k), e2[k] = at(c, k) - at(a, k);
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction, and dividing by its length would put NaN into
        // the sums.
        if (length == 0) continue;
        // Unit face normals, so a long thin side does not outweigh the others at a corner.
        for (size_t v : {a, b, c})
            for (int k = 0; k < 3; k++) sum[v * 3 + size_t(k)] += n[k] / length;
    }
    for (size_t v = 0; v < count; v++) pose.verts[v].normalindex = uint8_t(NearestNormal(&sum[v * 3]));
}

void AliasSetNormals(AliasModelSpec &m) {
    for (AliasFrame &f : m.frames)
        for (AliasPose &p : f.poses) SetPoseNormals(m, p);
}

AliasSkin AliasPlainSkin(int width, int height, uint8_t colour, uint8_t border) {
    AliasSkin skin;
    std::vector<uint8_t> img((size_t)width * height, colour);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) img[(size_t)y * width + x] = border;
    skin.images.push_back(img);
    return skin;
}

AliasFrame AliasSingleFrame(const std::string &name, const std::vector<alias_vertex_t> &verts) {
    AliasFrame f;
    f.poses.push_back({name, verts});
    return f;
}

AliasModelSpec AliasCube() {
    AliasModelSpec m;
    m.skins.push_back(AliasPlainSkin(m.skinwidth, m.skinheight, 40, 0));
    std::vector<alias_vertex_t> verts;
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of i pick the x, y and z side: corner 5 is (144, 112, 144).
        uint8_t x = (i & 1) ? 144 : 112, y = (i & 2) ? 144 : 112, z = (i & 4) ? 144 : 112;
        verts.push_back({{x, y, z}, uint8_t(i)});
        m.stverts.push_back({0, (i & 1) * 15, ((i >> 1) & 1) * 15});
    }
    // Corners run around each face, so cutting along the first and third gives two triangles of
    // equal winding. With positive scales their normals point outward: 0, 2, 3 yields -z.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &q : quads) {
        m.triangles.push_back({1, {q[0], q[1], q[2]}});
        m.triangles.push_back({1, {q[0], q[2], q[3]}});
    }
    m.frames.push_back(AliasSingleFrame("cube", verts));
    return m;
}

AliasModelSpec AliasLooseTriangles(int count) {
    // Two families (0, 1, x) and (2, 3, y) with x, y >= 4: no edge appears in
    // both directions, so no triangle continues another's strip or fan.
    AliasModelSpec m;
    m.skins.push_back(AliasPlainSkin(m.skinwidth, m.skinheight, 40, 0));
    int family = std::min(count, MAX_LOOSE_FAMILY);
    // Both families share the vertices from 4 up, so the larger one sets the count: 2000 triangles
    // split into 1020 and 980 and need 1024 vertices.
    int numverts = 4 + std::max(family, count - family);
    std::vector<alias_vertex_t> verts;
    for (int i = 0; i < numverts; i++) {
        // The low and high bytes of i keep positions distinct up to 65536 vertices; vertex 300
        // lies at (44, 1, 6).
        verts.push_back({{uint8_t(i), uint8_t(i >> 8), uint8_t(i % 7)}, uint8_t(i % ALIAS_NUM_NORMALS)});
        m.stverts.push_back({0, i % 16, (i / 16) % 16});
    }
    for (int i = 0; i < count; i++) {
        if (i < family) m.triangles.push_back({1, {0, 1, 4 + i}});
        else m.triangles.push_back({1, {2, 3, 4 + i - family}});
    }
    m.frames.push_back(AliasSingleFrame("loose", verts));
    return m;
}
