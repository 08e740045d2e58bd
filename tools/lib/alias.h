// Writer for "VKPO" mesh models, and small meshes for tests and the sample game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/aliasfile.h"

struct AliasSkin {
    bool group = false;
    std::vector<float> intervals;             // groups only, one per image
    std::vector<std::vector<uint8_t>> images;  // skinwidth x skinheight each; a single skin has one
};

struct AliasPose {
    std::string name;                   // written in 16 bytes, cut when longer
    std::vector<alias_vertex_t> verts;  // one per mesh vertex
};

struct AliasFrame {
    bool group = false;
    std::vector<float> intervals;  // groups only, one per pose
    std::vector<AliasPose> poses;  // a single frame has one
};

struct AliasModelSpec {
    int version = ALIAS_VERSION;
    float scale[3] = {1, 1, 1};
    float scale_origin[3] = {-128, -128, -128};
    float radius = 32;
    float eye[3] = {0, 0, 24};
    int skinwidth = 16, skinheight = 16;
    std::vector<AliasSkin> skins;
    std::vector<alias_disk_stvert_t> stverts;
    std::vector<alias_disk_triangle_t> triangles;
    std::vector<AliasFrame> frames;
    int synctype = SYNC_SHARED;
    int flags = 0;
    float size = 11;
};

std::vector<uint8_t> AliasWrite(const AliasModelSpec &spec);

// A single skin of one colour with a border of another, skinwidth x skinheight.
AliasSkin AliasPlainSkin(int width, int height, uint8_t colour, uint8_t border);
// Gives every vertex of every pose the entry of the engine's normal table
// nearest the average of the normals of the triangles it is a corner of, in
// model units (scale applied). A triangle's normal is (b - a) x (c - a), so
// triangles wound as AliasCube's get normals pointing out of the mesh.
void AliasSetNormals(AliasModelSpec &m);
// A single frame whose vertices are given positions (normal index 0).
AliasFrame AliasSingleFrame(const std::string &name, const std::vector<alias_vertex_t> &verts);
// A cube of 8 vertices and 12 front-facing triangles, one skin, one frame.
AliasModelSpec AliasCube();
// count triangles (at most 2040) of which none continues another's strip
// or fan, one skin, one frame.
AliasModelSpec AliasLooseTriangles(int count);
