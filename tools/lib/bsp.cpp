/*
 * Turns a map described as axis-aligned boxes into BSP data and then into file bytes. A tree is
 * split along the box planes until its cells are uniform; unreachable cells are filled solid, and
 * contacts between open and closed cells become faces with vertices, edges, projections and light
 * samples. The cells grown by a hull box give the clip trees, and leaf-to-leaf tests give the
 * visibility rows. Compiler::Run fixes the order, because leaf numbers, the lighting tree and the
 * growing texture list depend on what was written before. The writer lays the arrays out as lumps,
 * and the last functions build ready-made map descriptions.
 */
#include "lib/bsp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "lib/bytes.h"

namespace {

// ------------------------------------------------------------------ boxes

// The open interiors overlap.
bool Intersects(const BspBox &a, const BspBox &b) {
    // The comparisons are strict, so 0..16 and 16..32 do not intersect. Tree::Build relies on this
    // to hand a source just to the side it really covers and not to one it merely borders.
    for (int i = 0; i < 3; i++)
        if (!(a.mins[i] < b.maxs[i] && a.maxs[i] > b.mins[i])) return false;
    return true;
}

// The closed boxes touch or overlap.
bool Touches(const BspBox &a, const BspBox &b) {
    // The comparisons are inclusive, so a query box flattened to zero thickness still finds the
    // cells on both sides of its plane, which is how Contacts looks for neighbours.
    for (int i = 0; i < 3; i++)
        if (!(a.mins[i] <= b.maxs[i] && a.maxs[i] >= b.mins[i])) return false;
    return true;
}

BspBox Grow(const BspBox &b, float by) {
    BspBox out = b;
    for (int i = 0; i < 3; i++) {
        out.mins[i] -= by;
        out.maxs[i] += by;
    }
    return out;
}

// A box grown by a hull: a hull's origin inside the result means the hull
// box overlaps the original.
BspBox GrowByHull(const BspBox &b, const float hmins[3], const float hmaxs[3]) {
    // The hull's extents are subtracted crosswise. On an axis where the hull reaches from -24 to
    // 32, a box from 0 to 16 becomes -32 to 40: an origin at -32 puts the hull's top at 0, and one
    // at 40 puts its bottom at 16.
    BspBox out = b;
    for (int i = 0; i < 3; i++) {
        out.mins[i] = b.mins[i] - hmaxs[i];
        out.maxs[i] = b.maxs[i] - hmins[i];
    }
    return out;
}

BspBox Union(const BspBox &a, const BspBox &b) {
    BspBox out;
    for (int i = 0; i < 3; i++) {
        out.mins[i] = std::min(a.mins[i], b.mins[i]);
        out.maxs[i] = std::max(a.maxs[i], b.maxs[i]);
    }
    return out;
}

// Ranks overlapping sources in a cell; the highest rank wins. The lowest rank is 1, not 0, because
// Tree::Build starts from 0 for "no source yet", so even an empty room beats the fill contents.
int Priority(int contents) {
    switch (contents) {
    case CONTENTS_SOLID: return 6;
    case CONTENTS_SKY: return 5;
    case CONTENTS_LAVA: return 4;
    case CONTENTS_SLIME: return 3;
    case CONTENTS_WATER: return 2;
    default: return 1;
    }
}

bool IsLiquid(int contents) {
    return contents == CONTENTS_WATER || contents == CONTENTS_SLIME || contents == CONTENTS_LAVA;
}
bool IsPassable(int contents) { return contents == CONTENTS_EMPTY || IsLiquid(contents); }

// A box that decides the contents of the space it covers.
struct Source {
    BspBox box;
    int contents;
    int texture;  // texture slot of the faces it shows; -1 none
};

// ------------------------------------------------------------- the tree

// Nodes split space on an axial plane; cells are the uniform pieces. Child 0
// is the side above the plane, as the engine's point lookup takes it.
struct TNode {
    int axis = -1;  // -1: a cell
    float dist = 0;
    int child[2] = {-1, -1};
    int parent = -1;
    int depth = 0;
    BspBox box;
    int contents = CONTENTS_EMPTY;
    int texture = -1;
};

// Nodes refer to each other by index, and the root is index 0, where Locate, Touching and the
// emitters start. A tree is therefore built once, into an empty n. src is borrowed and read during
// Build alone.
struct Tree {
    std::vector<TNode> n;
    const std::vector<Source> *src = nullptr;
    int fill_contents = CONTENTS_EMPTY;
    int fill_texture = -1;

    bool IsCell(int i) const { return n[i].axis < 0; }

    // Recursively adds the node for region and returns its index. ids must list just the sources
    // whose interior overlaps region; the recursion filters them again for each half, which is
    // what lets a cell assume that its sources cover it completely.
    int Build(const std::vector<int> &ids, const BspBox &region, int parent, int depth) {
        // The node is addressed by index throughout, because the recursive calls push into n and
        // may move its storage, which would leave a reference dangling.
        int me = (int)n.size();
        n.push_back(TNode());
        n[me].parent = parent;
        n[me].depth = depth;
        n[me].box = region;

        // Split on the box plane nearest the middle of the longest axis that has one.
        int axis = -1;
        float dist = 0, extent = -1;
        for (int a = 0; a < 3; a++) {
            float lo = region.mins[a], hi = region.maxs[a], mid = (lo + hi) / 2;
            bool found = false;
            float cand = 0;
            for (int id : ids) {
                for (float v : {(*src)[id].box.mins[a], (*src)[id].box.maxs[a]}) {
                    // The plane must lie strictly inside the region, so both halves keep some
                    // thickness and the recursion ends once the box planes are used up. In a
                    // region 0..256 with planes at 48 and 80, the middle is 128 and 80 wins, being
                    // 48 away against 80.
                    if (v > lo && v < hi && (!found || std::fabs(v - mid) < std::fabs(cand - mid))) {
                        cand = v;
                        found = true;
                    }
                }
            }
            // A strict comparison, so among axes of equal extent the lowest numbered one that has
            // a plane is split.
            if (found && hi - lo > extent) {
                axis = a;
                dist = cand;
                extent = hi - lo;
            }
        }

        if (axis < 0) {
            // No plane inside: every listed source covers the whole cell.
            int contents = fill_contents, texture = fill_texture, prio = 0;
            for (int id : ids) {
                int p = Priority((*src)[id].contents);
                // On equal rank the source listed first keeps the cell, texture included, so the
                // order of the source list decides between two overlapping brushes of the same
                // contents.
                if (p > prio) {
                    prio = p;
                    contents = (*src)[id].contents;
                    texture = (*src)[id].texture;
                }
            }
            n[me].contents = contents;
            n[me].texture = texture;
            return me;
        }

        n[me].axis = axis;
        n[me].dist = dist;
        // Both halves start as the whole region and are trimmed to the plane: side 0 keeps what is
        // above dist, side 1 what is below.
        BspBox sides[2] = {region, region};
        sides[0].mins[axis] = dist;
        sides[1].maxs[axis] = dist;
        for (int s = 0; s < 2; s++) {
            std::vector<int> sub;
            for (int id : ids)
                if (Intersects((*src)[id].box, sides[s])) sub.push_back(id);
            int c = Build(sub, sides[s], me, depth + 1);
            n[me].child[s] = c;
        }
        return me;
    }

    void Build(const std::vector<Source> &sources, const BspBox &region, int fillc, int fillt) {
        src = &sources;
        fill_contents = fillc;
        fill_texture = fillt;
        std::vector<int> ids;
        for (int i = 0; i < (int)sources.size(); i++)
            if (Intersects(sources[i].box, region)) ids.push_back(i);
        Build(ids, region, -1, 0);
    }

    // Walks from the root to the cell holding p. A point exactly on a plane goes to the lower
    // side, and a point outside the region ends in some cell at its border, so a valid index comes
    // back either way.
    int Locate(const BspVec &p) const {
        int i = 0;
        while (!IsCell(i)) i = n[i].child[p[n[i].axis] - n[i].dist > 0 ? 0 : 1];
        return i;
    }

    void Touching(int i, const BspBox &q, std::vector<int> &out) const {
        if (!Touches(n[i].box, q)) return;
        if (IsCell(i)) {
            out.push_back(i);
            return;
        }
        Touching(n[i].child[0], q, out);
        Touching(n[i].child[1], q, out);
    }

    // Deepest node holding both a and b: the deeper one climbs until the depths match, then both
    // climb together. For two cells that share a rectangle with area, this is the node whose plane
    // separates them, hence the plane their shared face lies on.
    int Lca(int a, int b) const {
        while (n[a].depth > n[b].depth) a = n[a].parent;
        while (n[b].depth > n[a].depth) b = n[b].parent;
        while (a != b) {
            a = n[a].parent;
            b = n[b].parent;
        }
        return a;
    }

    std::vector<int> Cells() const {
        std::vector<int> out;
        for (int i = 0; i < (int)n.size(); i++)
            if (IsCell(i)) out.push_back(i);
        return out;
    }
};

// A neighbour of cell a across one of its sides, with the shared rectangle.
struct Contact {
    int cell;
    int axis;
    int side;  // 0: a's min side, 1: a's max side
    BspBox rect;  // zero thickness on axis
};

// Lists the neighbours of cell a over its six sides. A side at the border of the tree's region has
// no neighbour and gives no contact, so nothing there can become a face.
std::vector<Contact> Contacts(const Tree &t, int a) {
    std::vector<Contact> out;
    const BspBox &box = t.n[a].box;
    for (int axis = 0; axis < 3; axis++) {
        for (int side = 0; side < 2; side++) {
            float c = side ? box.maxs[axis] : box.mins[axis];
            BspBox q = box;
            q.mins[axis] = q.maxs[axis] = c;
            std::vector<int> found;
            t.Touching(0, q, found);
            for (int b : found) {
                const BspBox &bb = t.n[b].box;
                // The flat query also returns cells that merely brush the plane or lie on a's own
                // side; the neighbour's facing side has to sit at c. Exact float comparison works
                // because both boxes copied the value from the same split.
                if (b == a || (side ? bb.mins[axis] : bb.maxs[axis]) != c) continue;
                BspBox rect = q;
                bool area = true;
                for (int k = 0; k < 3; k++) {
                    if (k == axis) continue;
                    rect.mins[k] = std::max(box.mins[k], bb.mins[k]);
                    rect.maxs[k] = std::min(box.maxs[k], bb.maxs[k]);
                    // Cells that meet in just an edge or a corner have an overlap without area.
                    // They are dropped, so they neither produce faces nor let the flood in
                    // FillVoid through.
                    if (rect.maxs[k] <= rect.mins[k]) area = false;
                }
                if (area) out.push_back({b, axis, side, rect});
            }
        }
    }
    return out;
}

// Cells that none of the inside points reaches through passable space are
// filled solid; sky survives only where reachable space looks at it.
void FillVoid(Tree &t, const std::vector<BspVec> &inside) {
    // Without inside points nothing is filled, and the space around the rooms keeps its contents.
    if (inside.empty()) return;
    // 0 means not reached, 1 reached and passable, 2 a sky cell seen from reached space. State 2
    // keeps the sky but is not queued, so the flood does not continue through it.
    std::vector<char> reached(t.n.size(), 0);
    std::vector<int> queue;
    for (const BspVec &p : inside) {
        int c = t.Locate(p);
        // An inside point that falls in solid or sky starts no flood.
        if (IsPassable(t.n[c].contents) && !reached[c]) {
            reached[c] = 1;
            queue.push_back(c);
        }
    }
    for (size_t q = 0; q < queue.size(); q++) {
        for (const Contact &k : Contacts(t, queue[q])) {
            if (reached[k.cell]) continue;
            if (IsPassable(t.n[k.cell].contents)) {
                reached[k.cell] = 1;
                queue.push_back(k.cell);
            } else if (t.n[k.cell].contents == CONTENTS_SKY) {
                reached[k.cell] = 2;
            }
        }
    }
    // Unreached liquid and sky turn solid too. A room cell changed here still has texture -1,
    // which FaceTexture answers with the fill texture.
    for (int c : t.Cells())
        if (!reached[c]) t.n[c].contents = CONTENTS_SOLID;
}

// ------------------------------------------------------------ the compiler

struct Face {
    int axis;
    float dist;
    int sign;  // +1: the face looks along +axis
    BspBox rect;
    int texture;
    int node;  // compile node whose plane holds it
    int cell;  // the cell it is seen from
};

// Holds the state of one compilation. The maps remember what was already written, so equal planes,
// vertices, edges and projections share one entry in out. spec is a reference and must outlive the
// object, while textures is a copy because unknown names are appended to it.
struct Compiler {
    const BspMapSpec &spec;
    BspData out;
    std::vector<BspTexture> textures;
    std::map<std::pair<int, float>, int> planes;
    std::map<std::tuple<float, float, float>, int> vertices;
    std::map<std::pair<int, int>, int> edges;
    std::map<std::pair<int, int>, int> texinfos;

    explicit Compiler(const BspMapSpec &s) : spec(s), textures(s.textures) {
        out.edges.push_back({{0, 0}});  // edge 0 is never used: -0 cannot run backwards
    }

    // Finds a texture by name, or appends one with a generated colour. The list can therefore
    // still grow while faces are collected, through RoomTexture, and the texture lump has to be
    // written after that.
    int TextureSlot(const std::string &name) {
        for (int i = 0; i < (int)textures.size(); i++)
            if (textures[i].name == name) return i;
        BspTexture t;
        t.name = name;
        t.colour = Shade(1 + int(textures.size() % 12), 0);
        textures.push_back(t);
        return (int)textures.size() - 1;
    }

    bool IsSky(int slot) const { return textures[slot].name.compare(0, 3, "sky") == 0; }
    bool IsSpecial(int slot) const { return IsSky(slot) || textures[slot].name.compare(0, 1, "*") == 0; }

    // The normal points along the positive axis whichever way a face looks; the direction is kept
    // in the face's side field. Faces on both sides of a wall plane and the tree nodes can thus
    // share one entry.
    int Plane(int axis, float dist) {
        auto key = std::make_pair(axis, dist);
        auto it = planes.find(key);
        if (it != planes.end()) return it->second;
        bsp_disk_plane_t p = {};
        p.normal[axis] = 1;
        p.dist = dist;
        p.type = axis;
        out.planes.push_back(p);
        return planes[key] = (int)out.planes.size() - 1;
    }

    int Vertex(const BspVec &v) {
        auto key = std::make_tuple(v[0], v[1], v[2]);
        auto it = vertices.find(key);
        if (it != vertices.end()) return it->second;
        out.vertices.push_back({{v[0], v[1], v[2]}});
        return vertices[key] = (int)out.vertices.size() - 1;
    }

    // Returns a signed edge number for the walk from vertex a to b. If edge 5 was stored as 3 to
    // 7, asking for 7 to 3 gives -5. This is why number 0 has to stay reserved: its negative could
    // not be told apart.
    int SurfEdge(int a, int b) {
        auto back = edges.find({b, a});
        if (back != edges.end()) return -back->second;
        auto it = edges.find({a, b});
        if (it != edges.end()) return it->second;
        out.edges.push_back({{uint16_t(a), uint16_t(b)}});
        return edges[{a, b}] = (int)out.edges.size() - 1;
    }

    // Standard axial projection: texture s and t follow the world axes.
    int Texinfo(int slot, int axis) {
        // The key has no facing, since both directions of an axis use the same projection. The
        // offsets stay 0, so textures line up across neighbouring faces: on a floor, the point
        // (10, 20) has s = 10 and t = -20.
        auto key = std::make_pair(slot, axis);
        auto it = texinfos.find(key);
        if (it != texinfos.end()) return it->second;
        bsp_disk_texinfo_t ti = {};
        if (axis == 0) {
            ti.vecs[0][1] = 1;
            ti.vecs[1][2] = -1;
        } else if (axis == 1) {
            ti.vecs[0][0] = 1;
            ti.vecs[1][2] = -1;
        } else {
            ti.vecs[0][0] = 1;
            ti.vecs[1][1] = -1;
        }
        ti.miptex = slot;
        ti.flags = IsSpecial(slot) ? TEXINFO_SPECIAL : 0;
        out.texinfo.push_back(ti);
        return texinfos[key] = (int)out.texinfo.size() - 1;
    }

    // The texture the face between seen cell a and neighbour b shows, or -1.
    int FaceTexture(const TNode &a, const TNode &b) const {
        // Rock made by the fill or by FillVoid has no texture of its own and falls back to
        // fill_slot.
        if (b.contents == CONTENTS_SOLID || b.contents == CONTENTS_SKY)
            return b.texture >= 0 ? b.texture : fill_slot;
        // The border between empty space and a liquid is reported from both cells, here for the
        // viewer outside and on the next line for the one within, so the surface can be seen from
        // above and below. Two cells of the same liquid show nothing between them.
        if (IsLiquid(b.contents) && b.contents != a.contents) return b.texture;
        if (b.contents == CONTENTS_EMPTY && IsLiquid(a.contents)) return a.texture;
        return -1;
    }
    // Run sets this before any face is collected. CollectFaces also compares against it to decide
    // which world faces may take their room's look.
    int fill_slot = -1;

    // The texture the room holding a cell gives its rock on that side.
    int RoomTexture(const BspBox &cell, int axis, int side, int fallback) {
        BspVec centre;
        for (int i = 0; i < 3; i++) centre[i] = (cell.mins[i] + cell.maxs[i]) / 2;
        // Looks are matched to rooms by index, and rooms past the shorter list are ignored. The
        // first room that strictly contains the cell's centre decides, even where rooms overlap;
        // if its name for this side is empty, the fallback is used and later rooms are not tried.
        for (size_t r = 0; r < spec.rooms.size() && r < spec.room_looks.size(); r++) {
            const BspBox &b = spec.rooms[r];
            bool inside = true;
            for (int i = 0; i < 3; i++) inside = inside && centre[i] > b.mins[i] && centre[i] < b.maxs[i];
            if (!inside) continue;
            const BspRoomLook &look = spec.room_looks[r];
            // Axis 2 is height. Side 0 is the cell's lower side, so what is seen there is the
            // floor, and side 1 is the ceiling.
            const std::string &name = axis != 2 ? look.wall : side == 0 ? look.floor : look.ceiling;
            return name.empty() ? fallback : TextureSlot(name);
        }
        return fallback;
    }

    // The corners of the pieces [lo, hi] is cut into: hi, every multiple of
    // grid inside, and every extra cut inside (sorted).
    static std::vector<float> Cuts(float lo, float hi, float grid, const std::vector<float> &extra) {
        std::vector<float> cuts;
        // Cuts lie on multiples of grid counted from the world origin, not from lo, so
        // neighbouring faces are cut at the same places. For -16 to 256 with a grid of 240 the
        // result is 0, 240, 256; lo itself is left out because the caller starts from it.
        for (float at = (std::floor(lo / grid) + 1) * grid; at < hi; at += grid) cuts.push_back(at);
        for (float at : extra)
            if (at > lo && at < hi) cuts.push_back(at);
        cuts.push_back(hi);
        std::sort(cuts.begin(), cuts.end());
        // A sky side may coincide with a grid line; without removing doubles, the caller would
        // make a piece of zero width.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        return cuts;
    }

    // Faces of the cells that can be seen, cut on the face grid. The sky's
    // texture position is not linear in the corner's position, so a corner
    // in the middle of a neighbour's side would show as a seam and a large
    // piece bends the clouds along its diagonal: sky faces are cut on the
    // finer sky grid and also wherever another sky face has a side, so that
    // they meet corner to corner.
    std::vector<Face> CollectFaces(const Tree &t, bool world) {
        struct Seen {
            int cell;
            Contact k;
            int texture;
        };
        std::vector<Seen> seen;
        for (int a : t.Cells()) {
            const TNode &cell = t.n[a];
            // In the world, faces are also seen from within liquids; a submodel is viewed from the
            // empty space around it.
            bool open = world ? IsPassable(cell.contents) : cell.contents == CONTENTS_EMPTY;
            if (!open) continue;
            for (const Contact &k : Contacts(t, a)) {
                int texture = FaceTexture(cell, t.n[k.cell]);
                if (texture < 0) continue;
                if (world && texture == fill_slot) texture = RoomTexture(cell.box, k.axis, k.side, texture);
                seen.push_back({a, k, texture});
            }
        }
        // The sides of all sky faces have to be known before the first one is cut, hence the
        // separate pass over seen. Sides are gathered per axis without regard to the face's plane,
        // so a sky face may be cut by one that lies elsewhere.
        std::vector<float> sky_sides[3], none;
        for (const Seen &s : seen)
            if (IsSky(s.texture))
                for (int i = 0; i < 3; i++) {
                    sky_sides[i].push_back(s.k.rect.mins[i]);
                    sky_sides[i].push_back(s.k.rect.maxs[i]);
                }

        std::vector<Face> faces;
        for (const Seen &s : seen) {
            const Contact &k = s.k;
            bool sky = IsSky(s.texture);
            float grid = float(sky ? std::min(spec.sky_grid, spec.face_grid) : spec.face_grid);
            // The other two axes in cyclic order, so that u, v and the face axis form a
            // right-handed set. EmitFace repeats this choice and builds its winding on it.
            int u = (k.axis + 1) % 3, v = (k.axis + 2) % 3;
            float u0 = k.rect.mins[u];
            for (float u1 : Cuts(k.rect.mins[u], k.rect.maxs[u], grid, sky ? sky_sides[u] : none)) {
                float v0 = k.rect.mins[v];
                for (float v1 : Cuts(k.rect.mins[v], k.rect.maxs[v], grid, sky ? sky_sides[v] : none)) {
                    Face f;
                    f.axis = k.axis;
                    f.dist = k.rect.mins[k.axis];
                    // The face looks back into the cell that sees it: a wall on the cell's max
                    // side looks down the axis, one on the min side looks up.
                    f.sign = k.side ? -1 : 1;
                    f.rect = k.rect;
                    f.rect.mins[u] = u0;
                    f.rect.maxs[u] = u1;
                    f.rect.mins[v] = v0;
                    f.rect.maxs[v] = v1;
                    f.texture = s.texture;
                    f.node = t.Lca(s.cell, k.cell);
                    f.cell = s.cell;
                    faces.push_back(f);
                    v0 = v1;
                }
                u0 = u1;
            }
        }
        return faces;
    }

    // Light samples cover the face's extents as the loader computes them.
    int32_t LightFace(const bsp_disk_texinfo_t &ti, const std::vector<BspVec> &points, bsp_disk_face_t *df) {
        // The value 255 marks a style slot as unused. A face without light keeps all four that way
        // and returns offset -1.
        for (int i = 0; i < 4; i++) df->styles[i] = 255;
        if (spec.light < 0 || (ti.flags & TEXINFO_SPECIAL)) return -1;
        int size[2];
        for (int j = 0; j < 2; j++) {
            float lo = 999999, hi = -99999;
            for (const BspVec &p : points) {
                float val = p[0] * ti.vecs[j][0] + p[1] * ti.vecs[j][1] + ti.vecs[j][3] + p[2] * ti.vecs[j][2];
                lo = std::min(lo, val);
                hi = std::max(hi, val);
            }
            // The extent is widened to whole steps of 16 and has one sample at each step's end. A
            // face from s = 10 to 100 covers 0 to 112, which makes 8 samples. The count must agree
            // with the loader, or it would read a neighbouring face's samples.
            int extent = (int)((std::ceil(hi / 16) - std::floor(lo / 16)) * 16);
            size[j] = (extent >> 4) + 1;
        }
        df->styles[0] = 0;
        int32_t ofs = (int32_t)out.lighting.size();
        // With no lights listed, the whole face gets the ambient level and no ray is traced.
        if (spec.lights.empty() || !light_world) {
            out.lighting.insert(out.lighting.end(), size_t(size[0] * size[1]), uint8_t(spec.light));
            return ofs;
        }
        float smin[2];
        for (int j = 0; j < 2; j++) {
            float lo = 999999;
            for (const BspVec &p : points)
                lo = std::min(lo, p[0] * ti.vecs[j][0] + p[1] * ti.vecs[j][1] + p[2] * ti.vecs[j][2] + ti.vecs[j][3]);
            smin[j] = std::floor(lo / 16) * 16;
        }
        // Rows run along s and follow each other in t. The first sample sits on the step of 16 at
        // or below the face's smallest coordinate, so it may lie outside the face.
        for (int t = 0; t < size[1]; t++)
            for (int s = 0; s < size[0]; s++)
                out.lighting.push_back(LightSample(ti, points, smin[0] + 16.0f * s, smin[1] + 16.0f * t));
        return ofs;
    }

    // The light at texture position (s, t) of a face whose corners are
    // points: the ambient level plus every light that sees the spot.
    uint8_t LightSample(const bsp_disk_texinfo_t &ti, const std::vector<BspVec> &points, float s, float t) {
        BspBox rect = {points[0], points[0]};
        for (const BspVec &p : points)
            for (int k = 0; k < 3; k++) {
                rect.mins[k] = std::min(rect.mins[k], p[k]);
                rect.maxs[k] = std::max(rect.maxs[k], p[k]);
            }
        // The face is flat, so the axis on which its corners do not differ is the one it looks
        // along.
        int axis = 0;
        for (int k = 0; k < 3; k++)
            if (rect.mins[k] == rect.maxs[k]) axis = k;
        BspVec spot = rect.mins;
        // Undoes the projection from Texinfo. Each texture axis there follows one world axis with
        // factor 1 or -1, so a division recovers the coordinate: t = -32 with factor -1 gives 32.
        const float st[2] = {s, t};
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 3; k++)
                if (ti.vecs[j][k] != 0 && k != axis) {
                    // Samples past the face's edge are lit as at the edge, so corners match their walls.
                    float v = (st[j] - ti.vecs[j][3]) / ti.vecs[j][k];
                    spot[k] = std::min(std::max(v, rect.mins[k] + 1), rect.maxs[k] - 1);
                }
        float normal = current_face_sign;
        // Steps 2 units off the surface into open space. On the plane itself, Locate would choose
        // the lower cell, which can be the rock behind the face.
        spot[axis] += 2 * normal;
        // A mover's face lit only where it stands could be dark where it is
        // seen: a door's underside rests on the floor while the door is
        // shut and faces the room below only once it has risen.
        BspVec moved = spot;
        // The travel is zero for the world, where both positions are the same and the maximum
        // changes nothing.
        for (int k = 0; k < 3; k++) moved[k] += current_travel[k];
        float total = std::max(LightAt(spot, axis, normal), LightAt(moved, axis, normal));
        return uint8_t(std::min(255.0f, std::max(0.0f, total)));
    }

    // The ambient level plus every light that sees the spot in front of a
    // face looking along axis to the normal's side.
    float LightAt(const BspVec &spot, int axis, float normal) {
        float total = float(spec.light);
        for (const BspLight &l : spec.lights) {
            BspVec d = {l.origin[0] - spot[0], l.origin[1] - spot[1], l.origin[2] - spot[2]};
            float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (dist >= l.radius || dist <= 0) continue;
            float facing = d[axis] * normal / dist;
            if (facing <= 0 || !Clear(spot, l.origin, dist)) continue;
            // Light falls off linearly to nothing at the radius, and a slanted face keeps at least
            // 0.4 of it. With intensity 200, radius 300 and distance 150, a face turned straight
            // to the light gains 100; one with facing 0.5 gains 200 * 0.5 * 0.7 = 70. Lights
            // behind the face were skipped above.
            total += l.intensity * (1 - dist / l.radius) * (0.4f + 0.6f * facing);
        }
        return total;
    }

    // No solid cell of the world lies on the segment from a to b.
    bool Clear(const BspVec &a, const BspVec &b, float length) {
        // Samples the segment at steps shorter than 8 units: a length of 100 gives 13 steps and 12
        // tested points. The two ends are not tested. The tree is the world's, so submodels cast
        // no shadows.
        int steps = int(length / 8) + 1;
        for (int i = 1; i < steps; i++) {
            float f = float(i) / float(steps);
            BspVec p = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
            int c = light_world->Locate(p);
            if (light_world->n[c].contents == CONTENTS_SOLID || light_world->n[c].contents == CONTENTS_SKY) return false;
        }
        return true;
    }
    // Points at a local tree of Run and is set before the first face is written. Submodel faces
    // use it as well, so the world shades them.
    const Tree *light_world = nullptr;  // the world tree that casts shadows
    float current_face_sign = 1;        // the side the face being lit looks to
    BspVec current_travel{};            // the travel of the submodel being written

    void EmitFace(const Face &f) {
        int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
        auto corner = [&](bool hu, bool hv) {
            BspVec p;
            p[f.axis] = f.dist;
            p[u] = hu ? f.rect.maxs[u] : f.rect.mins[u];
            p[v] = hv ? f.rect.maxs[v] : f.rect.mins[v];
            return p;
        };
        // Clockwise as seen from the side the face looks to.
        std::vector<BspVec> pts;
        // With u, v and the axis right-handed, going along v first is clockwise when seen from the
        // positive side. For a face that looks the other way the order is mirrored.
        if (f.sign > 0) pts = {corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
        else pts = {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};

        bsp_disk_face_t df = {};
        df.planenum = int16_t(Plane(f.axis, f.dist));
        df.side = f.sign > 0 ? 0 : 1;
        // The face's four surfedges are appended in one run starting here, so nothing else may add
        // surfedges until the loop below is done.
        df.firstedge = (int32_t)out.surfedges.size();
        df.numedges = 4;
        df.texinfo = int16_t(Texinfo(f.texture, f.axis));
        std::vector<int> idx;
        for (const BspVec &p : pts) idx.push_back(Vertex(p));
        for (int i = 0; i < 4; i++) out.surfedges.push_back(SurfEdge(idx[i], idx[(i + 1) % 4]));
        // Must be set before LightFace, whose samples take the side of the surface from it.
        current_face_sign = float(f.sign);
        df.lightofs = LightFace(out.texinfo[df.texinfo], pts, &df);
        out.faces.push_back(df);
    }

    static void SetBox(int16_t mins[3], int16_t maxs[3], const BspBox &b) {
        for (int i = 0; i < 3; i++) {
            // Rounds outwards so that the integer box still encloses the real one: 10.5 to 20.5
            // becomes 10 to 21.
            mins[i] = int16_t(std::floor(b.mins[i]));
            maxs[i] = int16_t(std::ceil(b.maxs[i]));
        }
    }

    // Drawing nodes in pre-order; solid subtrees collapse into leaf 0.
    struct DrawEmit {
        std::vector<int> node_of;  // compile node -> emitted node, -1 none
        std::vector<int> leaf_of;  // compile cell -> leaf index
        std::vector<int> order;    // emitted nodes' compile nodes
    };

    // True if nothing below node i is open. memo holds -1 for unknown, else the answer, so the
    // repeated questions asked during EmitDraw's descent do not walk the subtree again.
    bool AllSolid(const Tree &t, int i, std::vector<int> &memo) {
        if (memo[i] >= 0) return memo[i];
        bool r = t.IsCell(i) ? t.n[i].contents == CONTENTS_SOLID
                             : AllSolid(t, t.n[i].child[0], memo) && AllSolid(t, t.n[i].child[1], memo);
        memo[i] = r;
        return r;
    }

    // Returns a child reference: a node index when not negative, else -1 minus a leaf index, so
    // leaf 0 is -1 and leaf 3 is -4. With shared_leaf given, as for submodels, all cells that are
    // not solid refer to that one leaf.
    int EmitDraw(const Tree &t, int i, DrawEmit &e, std::vector<int> &memo, int shared_leaf) {
        if (AllSolid(t, i, memo)) return -1;
        if (t.IsCell(i)) {
            if (shared_leaf >= 0) return -1 - shared_leaf;
            if (e.leaf_of[i] < 0) {
                bsp_disk_leaf_t leaf = {};
                leaf.contents = t.n[i].contents;
                leaf.visofs = -1;
                SetBox(leaf.mins, leaf.maxs, t.n[i].box);
                e.leaf_of[i] = (int)out.leaves.size();
                out.leaves.push_back(leaf);
            }
            return -1 - e.leaf_of[i];
        }
        int me = (int)out.nodes.size();
        // The slot is reserved before the children are written, which puts a parent ahead of its
        // subtree and the root at the position the caller noted. The node is filled in a local and
        // stored at the end, because the recursion can move out.nodes.
        out.nodes.push_back({});
        e.node_of[i] = me;
        e.order.push_back(i);
        bsp_disk_node_t node = {};
        node.planenum = Plane(t.n[i].axis, t.n[i].dist);
        SetBox(node.mins, node.maxs, t.n[i].box);
        for (int s = 0; s < 2; s++) node.children[s] = int16_t(EmitDraw(t, t.n[i].child[s], e, memo, shared_leaf));
        out.nodes[me] = node;
        return me;
    }

    // Writes a tree's drawing nodes and faces; returns the first face.
    int EmitDrawTree(const Tree &t, const std::vector<Face> &faces, DrawEmit &e, int shared_leaf) {
        e.node_of.assign(t.n.size(), -1);
        e.leaf_of.assign(t.n.size(), -1);
        std::vector<int> memo(t.n.size(), -1);
        EmitDraw(t, 0, e, memo, shared_leaf);
        int first = (int)out.faces.size();
        // A node refers to its faces as one contiguous range, so the faces are grouped by node
        // before writing. None is lost: a face's node contains the open cell it is seen from, so
        // it is not all solid and was emitted.
        std::vector<std::vector<int>> by_node(t.n.size());
        for (int i = 0; i < (int)faces.size(); i++) by_node[faces[i].node].push_back(i);
        for (int cn : e.order) {
            // Holding a reference is fine here, because EmitFace adds planes, vertices, edges and
            // faces but no nodes.
            bsp_disk_node_t &node = out.nodes[e.node_of[cn]];
            node.firstface = uint16_t(out.faces.size());
            node.numfaces = uint16_t(by_node[cn].size());
            for (int fi : by_node[cn]) {
                face_cell.push_back(faces[fi].cell);
                EmitFace(faces[fi]);
            }
        }
        return first;
    }
    // EmitDrawTree appends without clearing, so the caller empties this first; entry i then
    // belongs to the i-th face of that tree.
    std::vector<int> face_cell;  // per written face of the current tree: the cell it is seen from

    // Clip nodes in pre-order; uniform subtrees collapse into their contents.
    int Uniform(const Tree &t, int i, std::vector<int> &memo) {
        // Contents are negative, so 1 can stand for "not computed" and 0 for "mixed". The caller
        // has to fill memo with 1.
        if (memo[i] != 1) return memo[i];
        int r;
        if (t.IsCell(i)) r = t.n[i].contents;
        else {
            int a = Uniform(t, t.n[i].child[0], memo), b = Uniform(t, t.n[i].child[1], memo);
            r = a == b ? a : 0;
        }
        memo[i] = r;
        return r;
    }

    // Returns a clip node index, or the negative contents value itself when the subtree is
    // uniform. ClipHull passes that on, so a hull without any split has a contents value as its
    // head.
    int EmitClip(const Tree &t, int i, std::vector<int> &memo) {
        int u = Uniform(t, i, memo);
        if (u < 0) return u;
        int me = (int)out.clipnodes.size();
        out.clipnodes.push_back({});
        bsp_disk_clipnode_t cn = {};
        cn.planenum = Plane(t.n[i].axis, t.n[i].dist);
        for (int s = 0; s < 2; s++) cn.children[s] = int16_t(EmitClip(t, t.n[i].child[s], memo));
        out.clipnodes[me] = cn;
        return me;
    }

    // A clip hull: every solid (or sky) cell of hull 0 grown by the hull box.
    int ClipHull(const Tree &draw, const float hmins[3], const float hmaxs[3]) {
        // Growing the solids turns a moving box into a moving point. Liquids are not carried over
        // and count as empty here. For the world this has to run after FillVoid, so that the
        // filled space blocks movement too.
        std::vector<Source> grown;
        for (int c : draw.Cells())
            if (draw.n[c].contents == CONTENTS_SOLID || draw.n[c].contents == CONTENTS_SKY)
                grown.push_back({GrowByHull(draw.n[c].box, hmins, hmaxs), CONTENTS_SOLID, -1});
        Tree t;
        t.Build(grown, GrowByHull(draw.n[0].box, hmins, hmaxs), CONTENTS_EMPTY, -1);
        std::vector<int> memo(t.n.size(), 1);
        return EmitClip(t, 0, memo);
    }

    void Visibility(const Tree &t, const DrawEmit &e, int numleaves);

    BspData Run();
};

// ------------------------------------------------------------- visibility

bool SegmentHitsBox(const BspVec &p, const BspVec &q, const BspBox &b) {
    // Clips the segment to the box's extent on one axis after another and keeps the parameter
    // range t0..t1 still inside. From x = 0 to 100 past a box at 40..60, the range is 0.4 to 0.6.
    // An empty range means a miss, so grazing a face, an edge or a corner does not block the view.
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 3; i++) {
        float d = q[i] - p[i];
        if (std::fabs(d) < 1e-6f) {
            if (p[i] <= b.mins[i] || p[i] >= b.maxs[i]) return false;
            continue;
        }
        float a = (b.mins[i] - p[i]) / d, c = (b.maxs[i] - p[i]) / d;
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 >= t1) return false;
    }
    return true;
}

// Gives 27 points: all combinations of the centre and two positions just inside the ends on each
// axis. The inset is 1 unit, or a quarter of the width for thin boxes, so the points keep off the
// walls. The centre comes first and is thus the first one tried.
std::vector<BspVec> SamplePoints(const BspBox &b) {
    std::vector<BspVec> pts;
    float at[3][3];
    for (int i = 0; i < 3; i++) {
        float inset = std::min(1.0f, (b.maxs[i] - b.mins[i]) / 4);
        at[i][0] = (b.mins[i] + b.maxs[i]) / 2;
        at[i][1] = b.mins[i] + inset;
        at[i][2] = b.maxs[i] - inset;
    }
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++) pts.push_back({at[0][x], at[1][y], at[2][z]});
    return pts;
}

// Run-length codes the zero bytes: 5 0 0 0 7 becomes 5 0 3 7. A run stops at 255, the most its
// count byte can hold, so 300 zeros become 0 255 0 45.
std::vector<uint8_t> CompressRow(const std::vector<uint8_t> &row) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < row.size();) {
        if (row[i]) {
            out.push_back(row[i++]);
            continue;
        }
        size_t run = 0;
        while (i < row.size() && !row[i] && run < 255) {
            run++;
            i++;
        }
        out.push_back(0);
        out.push_back(uint8_t(run));
    }
    return out;
}

// Gives each world leaf its row of visible leaves. It needs the leaf numbers from EmitDrawTree.
// With vis set to None, nothing is written and visofs stays -1.
void Compiler::Visibility(const Tree &t, const DrawEmit &e, int numleaves) {
    if (spec.vis == BspVis::None) return;
    // World leaves 1..numleaves and their cells.
    std::vector<int> cell_of(numleaves + 1, -1);
    for (int c = 0; c < (int)t.n.size(); c++)
        if (t.IsCell(c) && e.leaf_of[c] >= 1 && e.leaf_of[c] <= numleaves) cell_of[e.leaf_of[c]] = c;

    // Sky blocks the view like rock, but a leaf's own cell is skipped as a blocker further down,
    // so a sky leaf can itself be seen.
    std::vector<int> blockers;
    for (int c : t.Cells())
        if (t.n[c].contents == CONTENTS_SOLID || t.n[c].contents == CONTENTS_SKY) blockers.push_back(c);

    std::vector<std::vector<char>> sees(numleaves + 1, std::vector<char>(numleaves + 1, 0));
    for (int i = 1; i <= numleaves; i++) {
        // A leaf sees itself in each mode that reaches this loop. When sampling, direct neighbours
        // are taken as visible without tracing.
        sees[i][i] = 1;
        if (spec.vis == BspVis::Sample)
            for (const Contact &k : Contacts(t, cell_of[i]))
                if (e.leaf_of[k.cell] >= 1) sees[i][e.leaf_of[k.cell]] = 1;
    }
    for (int i = 1; i <= numleaves; i++) {
        const BspBox &bi = t.n[cell_of[i]].box;
        std::vector<BspVec> pi = SamplePoints(bi);
        for (int j = i + 1; j <= numleaves; j++) {
            const BspBox &bj = t.n[cell_of[j]].box;
            bool visible = sees[i][j];
            if (!visible && spec.vis == BspVis::Radius) {
                float d2 = 0;
                for (int k = 0; k < 3; k++) {
                    // Distance between the two centres on this axis; the halves are taken once
                    // over the whole sum. The limit is inclusive, and walls in between play no
                    // part in this mode.
                    float d = (bi.mins[k] + bi.maxs[k] - bj.mins[k] - bj.maxs[k]) / 2;
                    d2 += d * d;
                }
                visible = d2 <= spec.vis_radius * spec.vis_radius;
            }
            if (!visible && spec.vis == BspVis::Sample) {
                std::vector<BspVec> pj = SamplePoints(bj);
                // Up to 27 * 27 = 729 segments are tried, and the first one that no blocker
                // crosses settles it. Pairs that cannot see each other are the costly ones, since
                // they go through all of them.
                for (size_t a = 0; a < pi.size() && !visible; a++) {
                    for (size_t b = 0; b < pj.size() && !visible; b++) {
                        bool blocked = false;
                        for (int c : blockers) {
                            if (c == cell_of[i] || c == cell_of[j]) continue;
                            if (SegmentHitsBox(pi[a], pj[b], t.n[c].box)) {
                                blocked = true;
                                break;
                            }
                        }
                        visible = !blocked;
                    }
                }
            }
            // Visibility is stored both ways, which is why the loop over j can start at i + 1.
            sees[i][j] = sees[j][i] = visible;
        }
    }

    std::map<std::string, int32_t> seen_rows;  // identical rows are stored once
    for (int i = 1; i <= numleaves; i++) {
        // Leaf 0 has no bit, so leaf j uses bit j - 1: leaf 10 is bit 1 of byte 1. The row is
        // rounded up to whole bytes, so 10 leaves take 2.
        std::vector<uint8_t> row((numleaves + 7) / 8, 0);
        for (int j = 1; j <= numleaves; j++)
            if (sees[i][j]) row[(j - 1) >> 3] |= uint8_t(1 << ((j - 1) & 7));
        std::vector<uint8_t> packed_row = CompressRow(row);
        std::string packed(packed_row.begin(), packed_row.end());
        auto it = seen_rows.find(packed);
        if (it == seen_rows.end()) {
            it = seen_rows.emplace(packed, (int32_t)out.visibility.size()).first;
            out.visibility.insert(out.visibility.end(), packed.begin(), packed.end());
        }
        out.leaves[i].visofs = it->second;
    }
}

// ------------------------------------------------------------------ a run

std::string DefaultEntities(const BspMapSpec &spec) {
    // Submodel i is named "*" and i + 1, because the world itself takes entry 0 of the submodel
    // list. The player starts at the first inside point, if there is one.
    std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
    if (!spec.inside.empty()) {
        char origin[96];
        snprintf(origin, sizeof origin, "%g %g %g", spec.inside[0][0], spec.inside[0][1], spec.inside[0][2]);
        text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"" + std::string(origin) + "\"\n}\n";
    }
    for (size_t i = 0; i < spec.submodels.size(); i++)
        text += "{\n\"classname\" \"" + spec.submodels[i].classname + "\"\n\"model\" \"*" + std::to_string(i + 1) +
                "\"\n}\n";
    return text;
}

// Runs the whole compilation once. The world goes first, so that its nodes start at 0 and its
// leaves at 1; the submodels follow, and the textures come last.
BspData Compiler::Run() {
    fill_slot = TextureSlot(spec.fill_texture);
    const float rock = spec.rock;

    // World sources: rooms carve empty space; brushes override.
    std::vector<Source> sources;
    // With rooms, the map starts as solid rock and the rooms are carved out. Without any, it
    // starts as empty space and the brushes stand in it.
    bool carved = !spec.rooms.empty();
    BspBox bounds;
    bool have_bounds = false;
    auto extend = [&](const BspBox &b) {
        // The first box replaces the default bounds instead of being joined with them, so the map
        // need not lie around the default box.
        bounds = have_bounds ? Union(bounds, b) : b;
        have_bounds = true;
    };
    for (const BspBox &r : spec.rooms) {
        sources.push_back({r, CONTENTS_EMPTY, -1});
        extend(r);
    }
    for (const BspBrush &b : spec.brushes) {
        sources.push_back({b.box, b.contents, TextureSlot(b.texture)});
        extend(b.box);
    }
    BspBox region = Grow(bounds, rock);

    Tree world;
    world.Build(sources, region, carved ? CONTENTS_SOLID : CONTENTS_EMPTY, carved ? fill_slot : -1);
    FillVoid(world, spec.inside);

    // Leaf 0 is the shared solid leaf.
    bsp_disk_leaf_t solid = {};
    solid.contents = CONTENTS_SOLID;
    solid.visofs = -1;
    // This has to be the first leaf, since EmitDraw refers to solid subtrees as -1, which stands
    // for leaf 0.
    out.leaves.push_back(solid);

    light_world = &world;
    DrawEmit we;
    std::vector<Face> wfaces = CollectFaces(world, true);
    face_cell.clear();
    int wfirst = EmitDrawTree(world, wfaces, we, -1);
    // Counts the world leaves without the solid one. It has to be taken before the submodels
    // append theirs, because the visibility rows and visleafs cover world leaves alone.
    int numleaves = (int)out.leaves.size() - 1;

    // Marks and ambient sounds of the world leaves.
    std::vector<std::vector<int>> marks(out.leaves.size());
    // face_cell is parallel to the faces written from wfirst on, so face wfirst + i is marked in
    // the leaf of the cell that sees it.
    for (int i = 0; i < (int)face_cell.size(); i++) marks[we.leaf_of[face_cell[i]]].push_back(wfirst + i);
    for (int l = 1; l <= numleaves; l++) {
        bsp_disk_leaf_t &leaf = out.leaves[l];
        leaf.firstmarksurface = uint16_t(out.marksurfaces.size());
        leaf.nummarksurfaces = uint16_t(marks[l].size());
        for (int f : marks[l]) {
            out.marksurfaces.push_back(uint16_t(f));
            // The ambient slots are water 0, sky 1, slime 2 and lava 3. Sky sound comes from a
            // visible sky face, the others from the leaf's own contents.
            if (IsSky(out.texinfo[out.faces[f].texinfo].miptex)) leaf.ambient_level[1] = 255;
        }
        if (leaf.contents == CONTENTS_WATER) leaf.ambient_level[0] = 255;
        if (leaf.contents == CONTENTS_SLIME) leaf.ambient_level[2] = 255;
        if (leaf.contents == CONTENTS_LAVA) leaf.ambient_level[3] = 255;
    }
    Visibility(world, we, numleaves);

    bsp_disk_submodel_t wm = {};
    for (int i = 0; i < 3; i++) {
        wm.mins[i] = region.mins[i];
        wm.maxs[i] = region.maxs[i];
    }
    wm.headnode[0] = 0;
    wm.headnode[1] = ClipHull(world, BSP_HULL1_MINS, BSP_HULL1_MAXS);
    wm.headnode[2] = ClipHull(world, BSP_HULL2_MINS, BSP_HULL2_MAXS);
    wm.visleafs = numleaves;
    wm.firstface = wfirst;
    wm.numfaces = (int)out.faces.size() - wfirst;
    out.submodels.push_back(wm);

    for (const BspSubmodel &sm : spec.submodels) {
        std::vector<Source> ss;
        // A submodel needs at least one brush; at() throws for an empty list. The contents given
        // in its brushes are not used, as all of them are compiled as solid.
        BspBox sb = sm.brushes.at(0).box;
        for (const BspBrush &b : sm.brushes) {
            ss.push_back({b.box, CONTENTS_SOLID, TextureSlot(b.texture)});
            sb = Union(sb, b.box);
        }
        Tree t;
        // The region is larger than the brushes by the rock width. That rim of empty cells is what
        // the outer faces are seen from; without it, Contacts would find no neighbour there and no
        // faces would be made.
        t.Build(ss, Grow(sb, rock), CONTENTS_EMPTY, -1);
        bsp_disk_leaf_t empty = {};
        empty.contents = CONTENTS_EMPTY;
        empty.visofs = -1;
        Compiler::SetBox(empty.mins, empty.maxs, t.n[0].box);
        int shared = (int)out.leaves.size();
        out.leaves.push_back(empty);

        bsp_disk_submodel_t m = {};
        for (int i = 0; i < 3; i++) {
            m.mins[i] = sb.mins[i];
            m.maxs[i] = sb.maxs[i];
        }
        // Noted before EmitDrawTree runs, because the tree's root takes the next free node.
        m.headnode[0] = (int)out.nodes.size();
        DrawEmit se;
        face_cell.clear();
        // Read by LightSample while the faces are written, and reset afterwards so that it does
        // not carry over.
        current_travel = sm.travel;
        m.firstface = EmitDrawTree(t, CollectFaces(t, false), se, shared);
        current_travel = {};
        m.numfaces = (int)out.faces.size() - m.firstface;
        m.headnode[1] = ClipHull(t, BSP_HULL1_MINS, BSP_HULL1_MAXS);
        m.headnode[2] = ClipHull(t, BSP_HULL2_MINS, BSP_HULL2_MAXS);
        out.submodels.push_back(m);
    }

    out.entities = spec.entities.empty() ? DefaultEntities(spec) : spec.entities;
    // Written last, when TextureSlot can no longer add names; texinfo entries refer to these slots
    // by index.
    out.textures = BspTextureLump(textures);
    return out;
}

// ---------------------------------------------------------------- writing

void PutLump(ByteBuffer &file, int lump, const ByteBuffer &body) {
    // Padding comes before the offset is taken, so each lump starts on a multiple of 4. The
    // directory follows the 4-byte version with 8 bytes per lump: for lump 3, the offset goes to
    // byte 28 and the length to byte 32. The header must already exist.
    file.pad_to(4);
    file.put32(4 + lump * 8, (int32_t)file.size());
    file.put32(8 + lump * 8, (int32_t)body.size());
    file.bytes(body.data);
}

}  // namespace

std::vector<uint8_t> BspTextureLump(const std::vector<BspTexture> &textures) {
    ByteBuffer lump;
    if (textures.empty()) return lump.data;
    lump.i32((int32_t)textures.size());
    size_t table = lump.size();
    // The offset table is filled with -1 and patched as textures are written. A texture marked
    // missing keeps its -1, and the later ones keep their numbers.
    for (size_t i = 0; i < textures.size(); i++) lump.i32(-1);
    for (size_t i = 0; i < textures.size(); i++) {
        const BspTexture &t = textures[i];
        if (t.missing) continue;
        lump.put32(table + 4 * i, (int32_t)lump.size());
        lump.fixed(t.name, BSP_TEXTURE_NAME);
        lump.i32(t.width);
        lump.i32(t.height);
        // Level offsets count from the start of this texture's own header. For 64 x 64, the second
        // level lies 4096 bytes after the first and the third another 1024 on. The texel loops
        // below must write the levels in this same order.
        int offset = BSP_MIPTEX_SIZE;
        for (int m = 0; m < BSP_MIPLEVELS; m++) {
            lump.i32(offset);
            offset += (t.width >> m) * (t.height >> m);
        }
        // The given texels, or a checker of the colour and the next brighter shade, 8 texels a square.
        bool given = t.pixels.size() == size_t(t.width) * size_t(t.height);
        const uint8_t checker[2] = {t.colour, t.plain ? t.colour : Shade(RampOf(t.colour), ShadeOf(t.colour) + 1)};
        for (int m = 0; m < BSP_MIPLEVELS; m++)
            for (int y = 0; y < t.height >> m; y++)
                for (int x = 0; x < t.width >> m; x++) {
                    // Smaller levels pick texels out of the full image without averaging: column 3
                    // of level 1 is column 6 of level 0. The checker below scales its coordinates
                    // the same way, so its squares are 4 texels wide at level 1.
                    if (given) lump.u8(t.pixels[size_t(y << m) * size_t(t.width) + size_t(x << m)]);
                    else lump.u8(checker[(((x << m) >> 3) + ((y << m) >> 3)) & 1]);
                }
    }
    return lump.data;
}

BspData BspCompile(const BspMapSpec &spec) {
    Compiler c(spec);
    return c.Run();
}

std::vector<uint8_t> BspWrite(const BspData &d) {
    ByteBuffer file;
    file.i32(d.version);
    // Reserves the directory, one offset and one length per lump. PutLump fills it by lump index,
    // so the order in which the bodies follow does not matter to a reader.
    for (int i = 0; i < BSP_NUM_LUMPS * 2; i++) file.i32(0);

    ByteBuffer b;
    b.bytes(d.entities.data(), d.entities.size());
    // The entity text gets a closing zero byte, except when it is empty, in which case the lump
    // has length 0.
    if (!d.entities.empty()) b.u8(0);
    PutLump(file, LUMP_ENTITIES, b);

    b = ByteBuffer();
    // Records are written field by field in file order, here and below, so padding inside the
    // structs does not reach the file.
    for (const bsp_disk_plane_t &p : d.planes) {
        for (float v : p.normal) b.f32(v);
        b.f32(p.dist);
        b.i32(p.type);
    }
    PutLump(file, LUMP_PLANES, b);

    b = ByteBuffer();
    b.bytes(d.textures);
    PutLump(file, LUMP_TEXTURES, b);

    b = ByteBuffer();
    for (const bsp_disk_vertex_t &v : d.vertices)
        for (float f : v.point) b.f32(f);
    PutLump(file, LUMP_VERTEXES, b);

    b = ByteBuffer();
    b.bytes(d.visibility);
    PutLump(file, LUMP_VISIBILITY, b);

    b = ByteBuffer();
    for (const bsp_disk_node_t &n : d.nodes) {
        b.i32(n.planenum);
        for (int16_t c : n.children) b.i16(c);
        for (int16_t v : n.mins) b.i16(v);
        for (int16_t v : n.maxs) b.i16(v);
        b.i16(n.firstface);
        b.i16(n.numfaces);
    }
    PutLump(file, LUMP_NODES, b);

    b = ByteBuffer();
    for (const bsp_disk_texinfo_t &t : d.texinfo) {
        for (int j = 0; j < 2; j++)
            for (float v : t.vecs[j]) b.f32(v);
        b.i32(t.miptex);
        b.i32(t.flags);
    }
    PutLump(file, LUMP_TEXINFO, b);

    b = ByteBuffer();
    for (const bsp_disk_face_t &f : d.faces) {
        b.i16(f.planenum);
        b.i16(f.side);
        b.i32(f.firstedge);
        b.i16(f.numedges);
        b.i16(f.texinfo);
        for (uint8_t s : f.styles) b.u8(s);
        b.i32(f.lightofs);
    }
    PutLump(file, LUMP_FACES, b);

    b = ByteBuffer();
    b.bytes(d.lighting);
    PutLump(file, LUMP_LIGHTING, b);

    b = ByteBuffer();
    for (const bsp_disk_clipnode_t &c : d.clipnodes) {
        b.i32(c.planenum);
        b.i16(c.children[0]);
        b.i16(c.children[1]);
    }
    PutLump(file, LUMP_CLIPNODES, b);

    b = ByteBuffer();
    for (const bsp_disk_leaf_t &l : d.leaves) {
        b.i32(l.contents);
        b.i32(l.visofs);
        for (int16_t v : l.mins) b.i16(v);
        for (int16_t v : l.maxs) b.i16(v);
        b.i16(l.firstmarksurface);
        b.i16(l.nummarksurfaces);
        for (uint8_t a : l.ambient_level) b.u8(a);
    }
    PutLump(file, LUMP_LEAFS, b);

    b = ByteBuffer();
    for (uint16_t m : d.marksurfaces) b.i16(m);
    PutLump(file, LUMP_MARKSURFACES, b);

    b = ByteBuffer();
    for (const bsp_disk_edge_t &e : d.edges) {
        b.i16(e.v[0]);
        b.i16(e.v[1]);
    }
    PutLump(file, LUMP_EDGES, b);

    b = ByteBuffer();
    for (int32_t s : d.surfedges) b.i32(s);
    PutLump(file, LUMP_SURFEDGES, b);

    b = ByteBuffer();
    for (const bsp_disk_submodel_t &m : d.submodels) {
        for (float v : m.mins) b.f32(v);
        for (float v : m.maxs) b.f32(v);
        for (float v : m.origin) b.f32(v);
        for (int32_t h : m.headnode) b.i32(h);
        b.i32(m.visleafs);
        b.i32(m.firstface);
        b.i32(m.numfaces);
    }
    PutLump(file, LUMP_MODELS, b);
    return file.data;
}

std::vector<uint8_t> BspBuild(const BspMapSpec &spec) { return BspWrite(BspCompile(spec)); }

// -------------------------------------------------------- ready-made maps

BspMapSpec BspBoxRoom(BspBox inside, float wall) {
    BspMapSpec m;
    m.rock = wall;
    m.textures = {{"wall", 64, 64, 16}, {"floor", 64, 64, 48}};
    m.rooms = {inside};
    // The floor is a brush of its own so it carries its own texture.
    BspBrush floor;
    // The brush fills the rock directly below the room, with its top at the room's floor. As a
    // solid with a texture, it outranks the fill there.
    floor.box = {{inside.mins[0], inside.mins[1], inside.mins[2] - wall}, {inside.maxs[0], inside.maxs[1], inside.mins[2]}};
    floor.texture = "floor";
    m.brushes = {floor};
    m.inside = {{(inside.mins[0] + inside.maxs[0]) / 2, (inside.mins[1] + inside.maxs[1]) / 2, inside.mins[2] + 24}};
    return m;
}

BspMapSpec BspTwoRooms() {
    BspMapSpec m;
    m.textures = {{"wall", 64, 64, 16}};
    // The two large rooms are joined by a passage with a right-angled bend. No straight line leads
    // from one room to the other, while the flood in FillVoid does pass through.
    m.rooms = {
        {{0, 0, 0}, {256, 256, 128}},
        {{512, 512, 0}, {768, 768, 128}},
        {{256, 192, 0}, {576, 256, 128}},
        {{512, 256, 0}, {576, 512, 128}},
    };
    m.inside = {{128, 128, 24}, {640, 640, 24}};
    return m;
}

BspMapSpec BspDoorRoom() {
    BspMapSpec m = BspBoxRoom();
    m.textures.push_back({"door", 64, 64, 96});
    BspSubmodel door;
    BspBrush b;
    b.box = {{112, 0, 0}, {144, 64, 96}};
    b.texture = "door";
    door.brushes = {b};
    m.submodels = {door};
    // Replaces the room's own point with one clear of the door, which spans x from 112 to 144.
    m.inside = {{64, 128, 24}};
    return m;
}

BspMapSpec BspCompassRoom() {
    BspMapSpec m;
    m.textures = {{"wall", 64, 64, 16}};
    m.rooms = {{{0, 0, 0}, {256, 256, 256}}};
    // The sides are brushes in the rock around the room, one per direction.
    const BspBox sides[6] = {
        {{256, 0, 0}, {272, 256, 256}}, {{0, 256, 0}, {256, 272, 256}}, {{-16, 0, 0}, {0, 256, 256}},
        {{0, -16, 0}, {256, 0, 256}},   {{0, 0, 256}, {256, 256, 272}}, {{0, 0, -16}, {256, 256, 0}},
    };
    for (int i = 0; i < 6; i++) {
        std::string name = "side" + std::to_string(i);
        BspTexture t{name, 64, 64, BSP_COMPASS_COLOURS[i]};
        t.plain = true;
        m.textures.push_back(t);
        m.brushes.push_back({sides[i], CONTENTS_SOLID, name});
    }
    // Four 16-unit blocks stand in the corners of the floor and show the wall texture.
    for (float x : {0.0f, 240.0f})
        for (float y : {0.0f, 240.0f}) m.brushes.push_back({{{x, y, 0}, {x + 16, y + 16, 16}}, CONTENTS_SOLID, "wall"});
    m.inside = {{128, 128, 24}};
    return m;
}

BspMapSpec BspFeatureRoom() {
    BspMapSpec m = BspBoxRoom();
    m.textures.push_back({"*water", 64, 64, Shade(RAMP_MAUVE, 0)});
    m.textures.push_back({"sky1", 128, 64, Shade(RAMP_PINK, 0)});
    // Just the first of these is put on a brush. The others have to be in the texture list by
    // name, as no face would bring them in.
    for (const char *n : {"+0slide", "+1slide", "+2slide", "+aslide", "+bslide"})
        m.textures.push_back({n, 32, 32, Shade(RAMP_YELLOW, 0)});
    BspBrush water;
    // The boxes are laid out for a room of 256 x 256 x 128 at the origin. Water covers half the
    // floor to a height of 32, sky replaces the ceiling, and the inside point at y = 192 stands
    // over the dry half.
    water.box = {{0, 0, 0}, {256, 128, 32}};
    water.contents = CONTENTS_WATER;
    water.texture = "*water";
    BspBrush sky;
    sky.box = {{0, 0, 128}, {256, 256, 144}};
    sky.contents = CONTENTS_SKY;
    sky.texture = "sky1";
    BspBrush slide;
    slide.box = {{-16, 0, 0}, {0, 256, 128}};
    slide.texture = "+0slide";
    m.brushes.push_back(water);
    m.brushes.push_back(sky);
    m.brushes.push_back(slide);
    m.inside = {{128, 192, 64}};
    return m;
}

BspMapSpec BspPillarHall(int grid) {
    BspMapSpec m;
    m.textures = {{"wall", 64, 64, 16}, {"pillar", 64, 64, 80}};
    float size = grid * 128.0f;
    m.rooms = {{{0, 0, 0}, {size, size, 192}}};
    for (int y = 0; y < grid; y++) {
        for (int x = 0; x < grid; x++) {
            BspBrush p;
            // Each square of 128 has a pillar 32 wide in its middle, from 48 to 80, which leaves
            // 96 between neighbours. The inside point at 24 lies before the first pillar.
            p.box = {{x * 128 + 48.0f, y * 128 + 48.0f, 0}, {x * 128 + 80.0f, y * 128 + 80.0f, 192}};
            p.texture = "pillar";
            m.brushes.push_back(p);
        }
    }
    m.inside = {{24, 24, 24}};
    m.vis = BspVis::Radius;
    // Five squares of 128. Leaves count as visible by the distance of their centres, whether or
    // not a pillar stands between them.
    m.vis_radius = 640;
    return m;
}
