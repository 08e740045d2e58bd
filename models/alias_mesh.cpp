// Turns an alias model's triangles into triangle strips and fans with their
// texture coordinates, and stores the poses in drawing order, so the
// renderer walks the command list and the pose data side by side.
#include "core/console.h"
#include "models/model.h"
#include "models/model_local.h"

// The work areas are sized for the largest mesh the loader accepts: every
// triangle on its own costs 1 + 3 x 2 words and 3 vertices, and a strip or
// fan of n triangles costs less per triangle, so they cannot overflow.
constexpr int MAX_COMMANDS = MAX_ALIAS_TRIS * 7 + 1;
constexpr int MAX_ORDER = MAX_ALIAS_TRIS * 3;
constexpr int MAX_TRIAL = MAX_ALIAS_TRIS;

enum { TRI_FREE = 0, TRI_USED = 1, TRI_TAKEN = 2 };

static const alias_header_t *mesh_header;
static const alias_disk_triangle_t *mesh_tris;
static const alias_disk_stvert_t *mesh_stverts;

static byte mesh_used[MAX_ALIAS_TRIS];
static int mesh_commands[MAX_COMMANDS];
static int mesh_numcommands;
static int mesh_order[MAX_ORDER];
static int mesh_numorder;

// The trial in progress and the best trial of the current start triangle.
static int strip_verts[MAX_TRIAL + 2];
static int strip_tris[MAX_TRIAL];
static int strip_count;
static int best_verts[MAX_TRIAL + 2];
static int best_tris[MAX_TRIAL];

// The first later triangle of the same facing that has m1 followed by m2;
// returns its index and the position k of m1, or -1.
static int FindNeighbour(int start, int m1, int m2, int *k_out) {
    const alias_disk_triangle_t *first = &mesh_tris[start];
    for (int j = start + 1; j < mesh_header->numtris; j++) {
        const alias_disk_triangle_t *check = &mesh_tris[j];
        if (check->facesfront != first->facesfront) continue;
        for (int k = 0; k < 3; k++) {
            if (check->vertindex[k] == m1 && check->vertindex[(k + 1) % 3] == m2) {
                *k_out = k;
                return j;
            }
        }
    }
    return -1;
}

// One trial from triangle start and vertex a: a fan keeps its centre m1
// and always replaces m2; a strip alternates which end it replaces.
static int BuildTrial(int start, int a, bool fan) {
    const alias_disk_triangle_t *t = &mesh_tris[start];
    mesh_used[start] = TRI_TAKEN;
    for (int i = 0; i < 3; i++) strip_verts[i] = t->vertindex[(a + i) % 3];
    strip_tris[0] = start;
    strip_count = 1;
    int m1 = fan ? t->vertindex[a] : t->vertindex[(a + 2) % 3];
    int m2 = fan ? t->vertindex[(a + 2) % 3] : t->vertindex[(a + 1) % 3];

    for (;;) {
        int k;
        int j = FindNeighbour(start, m1, m2, &k);
        if (j < 0 || mesh_used[j] != TRI_FREE) break;
        int v = mesh_tris[j].vertindex[(k + 2) % 3];
        if (fan || (strip_count & 1)) m2 = v;
        else m1 = v;
        strip_verts[strip_count + 2] = v;
        strip_tris[strip_count] = j;
        strip_count++;
        mesh_used[j] = TRI_TAKEN;
    }

    for (int j = start + 1; j < mesh_header->numtris; j++)
        if (mesh_used[j] == TRI_TAKEN) mesh_used[j] = TRI_FREE;
    return strip_count;
}

int R_Mesh_buildStrip(int start, int vertex) { return BuildTrial(start, vertex, false); }
int R_Mesh_buildFan(int start, int vertex) { return BuildTrial(start, vertex, true); }

static void EmitGroup(int count, bool fan) {
    mesh_commands[mesh_numcommands++] = fan ? -(count + 2) : count + 2;
    const int skinwidth = mesh_header->skinwidth, skinheight = mesh_header->skinheight;
    bool back = !mesh_tris[best_tris[0]].facesfront;
    for (int j = 0; j < count + 2; j++) {
        int v = best_verts[j];
        mesh_order[mesh_numorder++] = v;
        // Back faces on the seam use the right half of the skin.
        int64_t s = mesh_stverts[v].s, t = mesh_stverts[v].t;
        if (back && mesh_stverts[v].onseam) s += skinwidth / 2;
        float fs = (float)((s + 0.5) / skinwidth), ft = (float)((t + 0.5) / skinheight);
        K_memcpy(&mesh_commands[mesh_numcommands++], &fs, 4);
        K_memcpy(&mesh_commands[mesh_numcommands++], &ft, 4);
    }
}

void R_Mesh_buildCommands() {
    K_memset(mesh_used, 0, sizeof mesh_used);
    mesh_numcommands = 0;
    mesh_numorder = 0;

    for (int i = 0; i < mesh_header->numtris; i++) {
        if (mesh_used[i]) continue;
        int best = 0;
        bool bestfan = true;
        for (int kind = 0; kind < 2; kind++) {
            for (int start = 0; start < 3; start++) {
                int len = kind == 0 ? R_Mesh_buildFan(i, start) : R_Mesh_buildStrip(i, start);
                // Ties keep the earlier trial: fans before strips, vertex 0 first.
                if (len <= best) continue;
                bestfan = kind == 0;
                best = len;
                K_memcpy(best_verts, strip_verts, (len + 2) * (int)sizeof(int));
                K_memcpy(best_tris, strip_tris, len * (int)sizeof(int));
            }
        }
        for (int j = 0; j < best; j++) mesh_used[best_tris[j]] = TRI_USED;
        EmitGroup(best, bestfan);
    }
    mesh_commands[mesh_numcommands++] = 0;

    Con_DPrintf("%3i tri %3i vert %3i cmd\n", mesh_header->numtris, mesh_numorder, mesh_numcommands);
}

void R_Mesh_buildModel(model_t *mod, alias_header_t *header, const alias_disk_triangle_t *triangles,
                       const alias_disk_stvert_t *stverts) {
    Con_Printf("meshing %s...\n", mod->name);
    mesh_header = header;
    mesh_tris = triangles;
    mesh_stverts = stverts;
    R_Mesh_buildCommands();

    header->numorderverts = mesh_numorder;

    int *cmds = (int *)Hunk_AllocName(mesh_numcommands * 4, "unknown");
    header->commandsoffset = (int)((byte *)cmds - (byte *)header);
    K_memcpy(cmds, mesh_commands, mesh_numcommands * 4);

    alias_vertex_t *verts =
        (alias_vertex_t *)Hunk_AllocName(header->numposes * mesh_numorder * ALIAS_VERTEX_SIZE, "unknown");
    header->posedataoffset = (int)((byte *)verts - (byte *)header);
    for (int p = 0; p < header->numposes; p++)
        for (int k = 0; k < mesh_numorder; k++) *verts++ = alias_poseverts[p][mesh_order[k]];
}
