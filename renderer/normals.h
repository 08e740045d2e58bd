// The 162 unit normals that alias model vertices index (and the particle
// field around an entity uses): the vertices of an icosahedron whose faces
// are cut into 16 triangles, pushed out onto the unit sphere.
#pragma once

constexpr int NUM_VERTEX_NORMALS = 162;

// Built on the first call; the same table for the life of the process.
const float (*R_VertexNormals())[3];
