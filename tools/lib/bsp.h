// Writer for version-29 level files: a small, correct compiler for maps made
// of axis-aligned boxes, and ready-made maps for tests, benchmarks and the
// sample game.
//
// A map is described by boxes. Rooms are empty boxes carved out of solid
// rock (the space outside every room is solid); brushes are boxes with
// contents (solid, sky, water, slime, lava) that override rooms and rock
// where they lie. A map without rooms is built from its brushes alone, and
// the empty space that none of the inside points can reach is filled solid.
//
// The compiler splits space on the box planes until every cell is uniform,
// makes a leaf of every cell that is not solid, a face of every piece of
// cell boundary that can be seen (cut along a square grid so no face passes
// the loader's extent limit), the clip hulls 1 and 2 by growing every solid
// cell by the hull box, light samples, and visibility rows from sampled
// lines of sight (or from a distance, for large maps).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/palette.h"
#include "models/bspfile.h"

typedef std::array<float, 3> BspVec;

struct BspBox {
    BspVec mins{}, maxs{};
};

struct BspTexture {
    std::string name;          // "sky..." for sky, "*..." for liquids, "+0..." for animation frames
    int width = 64, height = 64;  // multiples of 16
    uint8_t colour = 16;       // palette index of its checker pattern, with the next brighter shade
    bool plain = false;        // one colour all over instead of the checker
    bool missing = false;      // written as an empty slot (offset -1)
    // Mip-0 texels, width x height, row by row; when given they replace the
    // checker, and the smaller mip levels take every 2nd, 4th, 8th texel.
    std::vector<uint8_t> pixels = {};
};

// A point light for the light samples: full intensity at the light, fading
// to nothing at radius; faces it cannot see stay at the ambient level.
struct BspLight {
    BspVec origin{};
    float intensity = 200;
    float radius = 300;
};

struct BspBrush {
    BspBox box;
    int contents = CONTENTS_SOLID;  // SOLID, SKY, WATER, SLIME or LAVA
    std::string texture = "wall";
};

// An inline brush model such as a door ("*1", "*2", ... in order).
struct BspSubmodel {
    std::vector<BspBrush> brushes;  // solid
    std::string classname = "func_door";
    // How far the game moves it (a door's rise, a lift's climb): every light
    // sample takes the brighter of where it stands and where it goes.
    BspVec travel{};
};

enum class BspVis {
    None,    // no visibility lump
    Sample,  // lines of sight sampled between leaves
    Radius,  // leaves see each other when their centres lie within vis_radius
};

// Textures a room gives the rock around it; an empty name keeps the fill texture.
struct BspRoomLook {
    std::string wall, floor, ceiling;
};

struct BspMapSpec {
    std::vector<BspTexture> textures;  // lump order; names used by brushes but absent here are added
    std::string fill_texture = "wall";  // texture of the rock around rooms
    std::vector<BspBox> rooms;
    std::vector<BspRoomLook> room_looks;  // by room index; rooms past its end show the fill texture
    std::vector<BspBrush> brushes;
    std::vector<BspSubmodel> submodels;
    std::vector<BspVec> inside;  // points in the playable space; inside[0] is the player start
    std::string entities;        // empty: worldspawn, a player start and one entity per submodel
    int light = 200;             // every light sample when there are no lights; < 0 writes no light lump
    std::vector<BspLight> lights;  // when given, samples are lit by these over the ambient light level
    BspVis vis = BspVis::Sample;
    float vis_radius = 512;
    int face_grid = 256;  // faces are cut on this world grid
    int sky_grid = 32;    // sky faces on this finer one
    float rock = 16;      // thickness of the solid space kept around everything
};

// The compiled lumps, open for tests to damage before writing.
struct BspData {
    int32_t version = BSP_VERSION;
    std::string entities;  // written with a terminating NUL
    std::vector<bsp_disk_plane_t> planes;
    std::vector<uint8_t> textures;  // the whole texture lump
    std::vector<bsp_disk_vertex_t> vertices;
    std::vector<uint8_t> visibility;
    std::vector<bsp_disk_node_t> nodes;
    std::vector<bsp_disk_texinfo_t> texinfo;
    std::vector<bsp_disk_face_t> faces;
    std::vector<uint8_t> lighting;
    std::vector<bsp_disk_clipnode_t> clipnodes;
    std::vector<bsp_disk_leaf_t> leaves;
    std::vector<uint16_t> marksurfaces;
    std::vector<bsp_disk_edge_t> edges;
    std::vector<int32_t> surfedges;
    std::vector<bsp_disk_submodel_t> submodels;
};

BspData BspCompile(const BspMapSpec &spec);
// The file: header, then the lumps in directory order, each 4-byte aligned.
std::vector<uint8_t> BspWrite(const BspData &data);
std::vector<uint8_t> BspBuild(const BspMapSpec &spec);
// A texture lump from texture descriptions (each with four mip levels).
std::vector<uint8_t> BspTextureLump(const std::vector<BspTexture> &textures);

// Clip hull boxes, as the loader sets them up.
constexpr float BSP_HULL1_MINS[3] = {-16, -16, -24}, BSP_HULL1_MAXS[3] = {16, 16, 32};
constexpr float BSP_HULL2_MINS[3] = {-32, -32, -24}, BSP_HULL2_MAXS[3] = {32, 32, 64};

// ------------------------------------------------------------ ready-made maps

// One room: inside is mins..maxs, the rock around it wall units thick.
BspMapSpec BspBoxRoom(BspBox inside = {{0, 0, 0}, {256, 256, 128}}, float wall = 16);
// Two rooms joined by a corridor with a bend, so neither room sees the other:
// room A inside (0,0,0)-(256,256,128), room B inside (512,512,0)-(768,768,128),
// the corridor (256,192,0)-(576,256,128) then (512,256,0)-(576,512,128).
BspMapSpec BspTwoRooms();
// The box room with a door: submodel 1 is the box (112,0,0)-(144,64,96).
BspMapSpec BspDoorRoom();
// A room with a water pool (0,0,0)-(256,128,32), a sky ceiling from z 128,
// and the wall x = 0 textured with the cycle +0slide +1slide +2slide and its
// alternate +aslide +bslide.
BspMapSpec BspFeatureRoom();
// A large hall of grid x grid pillars for benchmarks: about 3 grid^2 leaves
// and 10 grid^2 faces, with visibility by distance.
BspMapSpec BspPillarHall(int grid);
// A cube room, inside (0,0,0)-(256,256,256), whose six sides have plain
// colours of their own; pillars in its floor corners split its space into
// many leaves. The player starts in the middle of the floor.
BspMapSpec BspCompassRoom();
// The palette indices of the compass room's sides, in the order
// +x, +y, -x, -y, up, down.
constexpr uint8_t BSP_COMPASS_COLOURS[6] = {Shade(RAMP_RED, 12),  Shade(RAMP_BLUE, 12), Shade(RAMP_YELLOW, 12),
                                            Shade(RAMP_SAGE, 12), Shade(RAMP_GREY, 12), Shade(RAMP_ORANGE, 12)};
