// The engine functions the game program calls by number: the 79 entries of
// pr_builtin_table. Each reads its parameters from the parameter words and
// writes its result to OFS_RETURN.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "core/sys.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"

// 180 / pi as the single-precision constant the angle builtins use; the
// results are truncated, so the rounding of this product decides them.
constexpr float RAD_TO_DEG = 57.295776f;

// ------------------------------------------------------------- parameters

static float *Parm(int k) { return G_VECTOR(OFS_PARM0 + k * OFS_PARM_STRIDE); }
static float ParmFloat(int k) { return G_FLOAT(OFS_PARM0 + k * OFS_PARM_STRIDE); }
// Numbers reach a builtin as floats, so modes, channels, styles and counts are converted here
// before they serve as an integer.
static int ParmInt(int k) { return PR_TruncToInt(ParmFloat(k)); }
static const char *ParmString(int k) { return G_STRING(OFS_PARM0 + k * OFS_PARM_STRIDE); }
// Entity parameters are checked like the interpreter checks entity operands.
static edict_t *ParmEdict(int k) { return G_EDICT(OFS_PARM0 + k * OFS_PARM_STRIDE); }
// The acting entity is no parameter: it is whatever the game's self global holds at the moment of
// the call.
static edict_t *Self() { return PROG_TO_EDICT(pr_global_struct->self_entity); }

static void ReturnFloat(float f) { G_FLOAT(OFS_RETURN) = f; }
static void ReturnVector(const float *v) { VectorCopy(v, G_VECTOR(OFS_RETURN)); }

// The strings of parameters k .. pr_argc - 1, joined; valid until the next call.
static const char *PF_join_string_args(int k) {
    static char joined[256];
    // The buffer is static, so without this reset each call would append to the text of the one
    // before.
    joined[0] = 0;
    for (int i = k; i < pr_argc; i++) K_strncat(joined, ParmString(i), sizeof joined);
    return joined;
}

// The client number (1 .. maxclients) of e, or 0 when e is no client.
static int ClientNumber(const edict_t *e) {
    // Client number n sits in svs.clients[n - 1]. Entity 0 can never be a client, which frees 0 to
    // mean "no client" for the callers.
    int n = NUM_FOR_EDICT(e);
    return n >= 1 && n <= svs.maxclients ? n : 0;
}

// Whether client number n's slot holds a connection with its reliable message.
static bool ClientConnected(int n) {
    // n must already be in 1 .. maxclients, since 0 would index before the array; callers test the
    // result of ClientNumber first.
    const client_slot_t *client = &svs.clients[n - 1];
    return client->active && client->message.data;
}

// The reliable message of client number n. A slot without a connection has
// no buffer of its own; what is written for it is thrown away.
static sizebuf_t *ClientMessage(int n) {
    static byte discard_data[MAX_DATAGRAM];
    static sizebuf_t discard;
    if (ClientConnected(n)) return &svs.clients[n - 1].message;
    // Emptied on every call so that discarded text never piles up. Overflow is allowed because
    // MessageRoom would otherwise turn a long text for an absent client into a run error.
    discard = {};
    discard.allow_overflow = 1;
    discard.data = discard_data;
    discard.max_size = sizeof discard_data;
    return &discard;
}

// Whether length more bytes may be written to dest; the program decides how
// much it writes, so no amount may end the engine:
// - the frame's shared datagram takes what fits; once something did not, the
//   whole frame's shared events are left out (a message cut short would be
//   misread), as a client datagram leaves out what it cannot hold;
// - a buffer that may overflow (a client's reliable message) is marked
//   overflowed as by any overflow, which drops that client, even for a text
//   longer than the whole buffer;
// - any other buffer is a run error with the overflow's own message.
static bool MessageRoom(sizebuf_t *dest, int length) {
    // The sum is made in 64 bits so that a huge length cannot wrap around and seem to fit. With
    // 1020 of 1024 bytes used, a length of 4 fits and 5 does not.
    bool fits = int64_t(dest->cur_size) + length <= dest->max_size;
    if (dest == &sv.datagram) {
        // The flag sticks: once set, even a one-byte write that would fit is refused, until the
        // flag is cleared outside this function.
        if (!fits) dest->overflowed = 1;
        return fits && !dest->overflowed;
    }
    // This is also true for a full buffer that may overflow, as long as the length alone is no
    // more than its size. The write that follows then runs into the overflow itself.
    if (fits || (dest->allow_overflow && length <= dest->max_size)) return true;
    if (!dest->allow_overflow) PR_RunError("SZ_GetSpace: overflow without allowoverflow set");
    // Only a length above the whole buffer size gets this far, which no clearing could make room
    // for. The overflow state is therefore set by hand and the caller is told not to write.
    SZ_Clear(dest);
    dest->overflowed = 1;
    return false;
}

// The signon records of the static builtins: opcode, model, frame, colour
// map and skin, then a coordinate and an angle per axis; opcode, three
// coordinates, sound, volume and attenuation. The signon may never
// overflow, so for it MessageRoom answers yes or does not return (the
// overflow's run error): the static builtins write on without asking, and
// no record starts that the signon cannot hold whole.
constexpr int STATIC_ENTITY_BYTES = 5 + 3 * (2 + 1);
// 1 + 6 + 3 = 10 bytes, and 5 + 9 = 14 for the entity record above. Both must match what
// PF_static_sound and PF_make_static_entity write, because room is asked for once per record.
constexpr int STATIC_SOUND_BYTES = 1 + 3 * 2 + 3;

// --------------------------------------------------------------- misc

static void PF_unimplemented() { PR_RunError("unimplemented bulitin"); }

// Nothing goes to OFS_RETURN: the three axes land in globals, where PF_aim_direction later reads
// the forward one.
static void PF_angle_vectors() {
    AngleVectors(Parm(0), pr_global_struct->forward_vector, pr_global_struct->right_vector,
                 pr_global_struct->up_vector);
}

static void PF_debug_break() { Con_Printf("break statement\n"); }

// The mask keeps 15 bits, 0 .. 32767, whatever the range of rand() on the platform. Both 0 and 1
// can therefore come out; 16384 gives just over 0.5.
static void PF_random_fraction() { ReturnFloat(float(rand() & 0x7fff) / 32767.0f); }

// The game function that called the builtin; none when the engine called the
// builtin itself as an entry point.
static const char *CallerName() {
    // The test for a running function comes first because there is no name to look up without one;
    // a name that cannot be resolved also ends as "?".
    const char *name = pr_xfunction ? PR_CheckedString(pr_xfunction->s_name) : nullptr;
    return name ? name : "?";
}

static void PF_error_abort() {
    Con_Printf("======SERVER ERROR in %s:\n%s\n", CallerName(), PF_join_string_args(0));
    ED_Print(Self());
    Host_Error("Program error");
}

static void PF_entity_error_abort() {
    Con_Printf("======OBJECT ERROR in %s:\n%s\n", CallerName(), PF_join_string_args(0));
    edict_t *self = Self();
    // Printed before it is freed, while the entity still holds the fields the report is meant to
    // show.
    ED_Print(self);
    ED_Free(self);
    Host_Error("Program error");
}

// The text is passed through "%s" so that a percent sign in the game's string is printed and not
// taken for a format.
static void PF_print_all_clients() { SV_BroadcastPrintf("%s", PF_join_string_args(0)); }
static void PF_developer_print() { Con_DPrintf("%s", PF_join_string_args(0)); }
static void PF_print_all_edicts() { ED_PrintEdicts(); }
static void PF_statement_trace_on() { pr_trace = 1; }
static void PF_statement_trace_off() { pr_trace = 0; }
static void PF_print_one_edict() { ED_PrintNum(NUM_FOR_EDICT(ParmEdict(0))); }

static void PF_read_cvar() { ReturnFloat(Cvar_VariableValue(ParmString(0))); }
static void PF_write_cvar() { Cvar_Set(ParmString(0), ParmString(1)); }
static void PF_queue_local_command() { Cbuf_AddText(ParmString(0)); }

static void PF_request_level_change() {
    // A level may ask only once; later requests of the same level are dropped.
    if (svs.changelevel_issued) return;
    // The command is only queued here, so the game can ask again before it runs; the flag set now
    // makes those repeats return early.
    svs.changelevel_issued = 1;
    Cbuf_AddText(va("changelevel %s\n", ParmString(0)));
}

// ---------------------------------------------------------------- numbers

static void PF_format_float() {
    float v = ParmFloat(0);
    int i = PR_TruncToInt(v);
    // Whole values print without decimals or padding: 3 gives "3", while 2.5 takes the other
    // branch and gives "  2.5", padded to five characters.
    if (v == float(i))
        snprintf(pr_temp_string, PR_TEMP_STRING_SIZE, "%d", i);
    else
        snprintf(pr_temp_string, PR_TEMP_STRING_SIZE, "%5.1f", v);
    // The result refers to the one shared temporary string, which PF_format_vector writes too. The
    // next format call replaces the text, so the program must use it before then.
    G_INT(OFS_RETURN) = pr_temp_string_ofs;
}

static void PF_format_vector() {
    const float *v = Parm(0);
    // Each number is padded to five characters, so 1 2 3 becomes '  1.0   2.0   3.0' with the
    // quotes included.
    snprintf(pr_temp_string, PR_TEMP_STRING_SIZE, "'%5.1f %5.1f %5.1f'", v[0], v[1], v[2]);
    G_INT(OFS_RETURN) = pr_temp_string_ofs;
}

static void PF_round_int() {
    float x = ParmFloat(0);
    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3. Adding 0.5 for both signs
    // would turn -2.5 into -2.
    ReturnFloat(x > 0 ? truncf(x + 0.5f) : truncf(x - 0.5f));
}

static void PF_round_down() { ReturnFloat(floorf(ParmFloat(0))); }
static void PF_round_up() { ReturnFloat(ceilf(ParmFloat(0))); }
static void PF_abs_float() { ReturnFloat(fabsf(ParmFloat(0))); }

// ---------------------------------------------------------------- vectors

static void PF_unit_vector() {
    const float *v = Parm(0);
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    vec3_t out = {0, 0, 0};
    // A zero vector skips the division and comes back as zero. Otherwise (3, 4, 0) has length 5
    // and gives (0.6, 0.8, 0).
    if (length != 0) VectorScale(v, 1 / length, out);
    ReturnVector(out);
}

static void PF_vector_length() {
    const float *v = Parm(0);
    ReturnFloat(sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// Whole degrees of atan2(y, x) in 0 .. 359.
static float WholeDegrees(float y, float x) {
    // Truncation comes before the wrap into 0 .. 359. For y = -1 and x = 2 the angle is about
    // -26.57, which is cut to -26 and then becomes 334; wrapping first would give 333.
    float degrees = float(PR_TruncToInt(atan2f(y, x) * RAD_TO_DEG));
    return degrees < 0 ? degrees + 360 : degrees;
}

// Without a horizontal part there is no direction to measure, so the yaw is fixed at 0. Left to
// atan2f, the signs of the zeros would decide between 0 and half a turn.
static float YawOfVector(const float *v) { return v[0] == 0 && v[1] == 0 ? 0 : WholeDegrees(v[1], v[0]); }

static void PF_yaw_of_vector() { ReturnFloat(YawOfVector(Parm(0))); }

static void PF_angles_of_vector() {
    const float *v = Parm(0);
    vec3_t angles = {0, 0, 0};
    // A vertical vector has its pitch set directly: 90 upwards, otherwise 270, which is also what
    // the zero vector gets.
    if (v[0] == 0 && v[1] == 0) {
        angles[0] = v[2] > 0 ? 90 : 270;
    } else {
        // Pitch is measured against the horizontal length. For (3, 4, 2) that length is 5, the
        // pitch is 21.8 cut to 21 and the yaw 53.1 cut to 53; the third angle stays 0.
        angles[0] = WholeDegrees(v[2], sqrtf(v[0] * v[0] + v[1] * v[1]));
        angles[1] = YawOfVector(v);
    }
    ReturnVector(angles);
}

// ------------------------------------------------------- entities and bounds

static void PF_new_entity() { RETURN_EDICT(ED_Alloc()); }
static void PF_remove_entity() { ED_Free(ParmEdict(0)); }

static void PF_assign_origin() {
    edict_t *e = ParmEdict(0);
    VectorCopy(Parm(1), e->v.origin);
    // The entity must be linked again after its origin changed, or world searches would go on
    // using its old place.
    SV_LinkEdict(e, 0);
}

// Sets an entity's box for both the size and the model builtin. All three axes are checked before
// any field is written, so a run error leaves the old box in place; equal bounds are accepted.
// Bounds (-16, -16, -24) and (16, 16, 32) give the size (32, 32, 56).
static void PF_store_bounds(edict_t *e, const float *min, const float *max) {
    for (int i = 0; i < 3; i++)
        if (max[i] < min[i]) PR_RunError("backwards mins/maxs");
    VectorCopy(min, e->v.mins);
    VectorCopy(max, e->v.maxs);
    VectorSubtract(max, min, e->v.size);
    SV_LinkEdict(e, 0);
}

static void PF_assign_size() { PF_store_bounds(ParmEdict(0), Parm(1), Parm(2)); }

static void PF_assign_model() {
    edict_t *e = ParmEdict(0);
    const char *name = ParmString(1);
    int i = SV_PrecacheSlot(sv.model_precache, 0, name);
    // A model must have been precached before it is assigned, because the entity refers to it by
    // its slot number.
    if (i < 0) PR_RunError("no precache: %s\n", name);

    // The program's own string word is stored, not the C pointer. This and the index on the next
    // line name the same model and have to change together.
    e->v.model = G_INT(OFS_PARM0 + OFS_PARM_STRIDE);
    e->v.model_index = float(i);
    const model_t *mod = sv.models[i];
    // A slot without a loaded model still gets a valid box, of zero size at the origin, so no
    // bounds of a previous model remain.
    if (mod)
        PF_store_bounds(e, mod->mins, mod->maxs);
    else
        PF_store_bounds(e, vec3_origin, vec3_origin);
}

static void PF_following_entity() {
    // The search begins behind the given entity and skips free slots. A program can start with the
    // world, entity 0, and feed each result back in; getting the world again means the end.
    for (int i = NUM_FOR_EDICT(ParmEdict(0)) + 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (!e->free) {
            RETURN_EDICT(e);
            return;
        }
    }
    RETURN_EDICT(sv.edicts);
}

static void PF_make_static_entity() {
    edict_t *e = ParmEdict(0);
    int model = SV_ModelIndex(PR_GetString(e->v.model));
    // Room is asked for the whole record before its first byte. On a buffer that may not overflow,
    // the run error thus comes before half a record is written.
    MessageRoom(&sv.signon, STATIC_ENTITY_BYTES);
    MSG_WriteByte(&sv.signon, svc_spawnstatic);
    MSG_WriteByte(&sv.signon, model);
    MSG_WriteByte(&sv.signon, PR_TruncToInt(e->v.frame));
    MSG_WriteByte(&sv.signon, PR_TruncToInt(e->v.colormap));
    MSG_WriteByte(&sv.signon, PR_TruncToInt(e->v.skin));
    for (int i = 0; i < 3; i++) {
        MSG_WriteCoord(&sv.signon, e->v.origin[i]);
        MSG_WriteAngle(&sv.signon, e->v.angles[i]);
    }
    // Freed last, since the record is built from its fields. From here on the signon record stands
    // for the entity, and its slot can serve another.
    ED_Free(e);
}

// ----------------------------------------------------- traces and searches

static void PF_trace_segment() {
    // Zero bounds on both sides make this the trace of a point along a line. The outcome goes to
    // the trace globals, which the next call overwrites, so a program must read them before
    // tracing again.
    trace_t trace = SV_Move(Parm(0), vec3_origin, vec3_origin, Parm(1), ParmInt(2), ParmEdict(3));
    progs_globals_t *g = pr_global_struct;
    g->trace_all_solid = trace.all_solid ? 1.0f : 0.0f;
    g->trace_start_solid = trace.start_solid ? 1.0f : 0.0f;
    g->trace_in_open = trace.in_open ? 1.0f : 0.0f;
    g->trace_in_water = trace.in_water ? 1.0f : 0.0f;
    g->trace_fraction = trace.fraction;
    VectorCopy(trace.end_pos, g->trace_end_pos);
    VectorCopy(trace.plane_normal, g->trace_plane_normal);
    g->trace_plane_dist = trace.plane_dist;
    // The program always receives an entity: when the trace names none, the world stands in for
    // it.
    g->trace_ent = EDICT_TO_PROG(trace.ent ? trace.ent : sv.edicts);
}

static void PF_settle_on_floor() {
    edict_t *e = Self();
    vec3_t end;
    VectorCopy(e->v.origin, end);
    // The floor is looked for at most 256 units below the origin, using the entity's own box.
    end[2] -= 256;
    trace_t trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, end, TRACE_NORMAL, e);
    // A fraction of 1 means the box went the whole way without meeting a floor. In this case, or
    // when it is stuck in solid, the entity keeps its position and flags and the program gets 0.
    if (trace.fraction == 1 || trace.all_solid) {
        ReturnFloat(0);
        return;
    }
    VectorCopy(trace.end_pos, e->v.origin);
    SV_LinkEdict(e, 0);
    // Flags are kept as a float because that is how the program stores numbers, so they become an
    // integer for the bit operation and a float again afterwards.
    e->v.flags = float(PR_TruncToInt(e->v.flags) | FL_ONGROUND);
    e->v.ground_entity = EDICT_TO_PROG(trace.ent ? trace.ent : sv.edicts);
    ReturnFloat(1);
}

static void PF_Find() {
    int start = NUM_FOR_EDICT(ParmEdict(0));
    // A field reference is an integer word, not a float, so it is read raw and not through
    // ParmInt.
    int32_t field = G_INT(OFS_PARM0 + OFS_PARM_STRIDE);
    // The unsigned comparison rejects negative offsets along with too large ones: -1 turns into
    // 4294967295.
    if (uint32_t(field) >= uint32_t(progs->entityfields)) PR_RunError("Bad field %i", field);
    const char *match = ParmString(2);
    // Starting behind the given entity lets a program pass the last match back in and walk through
    // all matches; the world as result ends the walk.
    for (int i = start + 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (e->free) continue;
        if (!K_strcmp(PR_GetString(ED_FieldWord(e, field)->string), match)) {
            RETURN_EDICT(e);
            return;
        }
    }
    RETURN_EDICT(sv.edicts);
}

static void BoxCentre(const edict_t *e, float *centre) {
    // Boxes need not be symmetric around the origin. With origin 100, mins -24 and maxs 32 on one
    // axis, the centre is 104.
    for (int j = 0; j < 3; j++) centre[j] = e->v.origin[j] + (e->v.mins[j] + e->v.maxs[j]) * 0.5f;
}

// Links the solid entities whose box centre lies within the radius, border included, through their
// chain fields. Each hit is put in front, so matches 3 and 7 return 7, then 3, then the world as
// the end mark. A later search rewrites the same fields, so a program has to finish with one chain
// before it starts another.
static void PF_chain_in_radius() {
    const float *origin = Parm(0);
    float radius = ParmFloat(1);
    edict_t *chain = sv.edicts;
    for (int i = 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (e->free || e->v.solid == SOLID_NOT) continue;
        vec3_t centre, delta;
        BoxCentre(e, centre);
        VectorSubtract(origin, centre, delta);
        if (sqrtf(DotProduct(delta, delta)) > radius) continue;
        e->v.chain = EDICT_TO_PROG(chain);
        chain = e;
    }
    RETURN_EDICT(chain);
}

static bool TeamMates(const edict_t *shooter, const edict_t *other) {
    // Team 0 does not count as a team: two players without one remain valid targets for each other
    // even with teamplay on.
    return teamplay.value && shooter->v.team > 0 && shooter->v.team == other->v.team;
}

static void PF_aim_direction() {
    edict_t *shooter = ParmEdict(0);
    const float *forward = pr_global_struct->forward_vector;
    vec3_t start, end, dir;
    VectorCopy(shooter->v.origin, start);
    start[2] += 20;

    // Straight ahead first: a target there needs no correction.
    VectorMA(start, 2048, forward, end);
    trace_t trace = SV_Move(start, vec3_origin, vec3_origin, end, TRACE_NORMAL, shooter);
    if (trace.ent && trace.ent->v.take_damage == DAMAGE_AIM && !TeamMates(shooter, trace.ent)) {
        ReturnVector(forward);
        return;
    }

    // The limit is a cosine, compared with the dot product of two unit vectors. A value of 0.93
    // would admit targets up to about 21.6 degrees off the forward direction.
    float best = sv_aim.value;
    edict_t *found = nullptr;
    for (int i = 1; i < sv.num_edicts; i++) {
        edict_t *check = EDICT_NUM(i);
        if (check->v.take_damage != DAMAGE_AIM || check == shooter || TeamMates(shooter, check)) continue;
        BoxCentre(check, end);
        VectorSubtract(end, start, dir);
        VectorNormalize(dir);
        float dot = DotProduct(dir, forward);
        if (dot < best) continue;
        // The trace comes after the angle test because it costs far more. Only a target that the
        // line actually reaches may raise the limit, so one behind a wall never hides a visible
        // one.
        trace = SV_Move(start, vec3_origin, vec3_origin, end, TRACE_NORMAL, shooter);
        if (trace.ent == check) {
            best = dot;
            found = check;
        }
    }
    if (!found) {
        ReturnVector(forward);
        return;
    }
    // Measured between the two origins, not from the raised start point, and left unnormalized
    // because its length matters below.
    VectorSubtract(found->v.origin, shooter->v.origin, dir);
    float dist = DotProduct(dir, forward);
    // Only the height is corrected; sideways the shot keeps the forward heading. With forward (1,
    // 0, 0) and a target at (100, 10, 20), dist is 100 and the result is (100, 0, 20), about
    // (0.98, 0, 0.20) once normalized. The sideways 10 is ignored.
    vec3_t aimed = {forward[0] * dist, forward[1] * dist, dir[2]};
    VectorNormalize(aimed);
    ReturnVector(aimed);
}

// The visibility row of the current check client's eye leaf.
static byte check_pvs[MAX_VIS_ROW];

// Picks the next living client that may be noticed and stores what its eye position can see. The
// search begins after the last one and wraps: with four clients and last = 2 it tries 3, 4 and 1
// before falling back to 2. The clamps keep last inside the client range, without which the loop
// might never meet it again.
static int PF_rotate_check_client(int last) {
    if (last < 1) last = 1;
    if (last > svs.maxclients) last = svs.maxclients;
    int i = last == svs.maxclients ? 1 : last + 1;
    // A full turn without a candidate takes last whatever its state.
    for (;; i = i == svs.maxclients ? 1 : i + 1) {
        if (i == last) break;
        const edict_t *e = EDICT_NUM(i);
        if (!e->free && e->v.health > 0 && !(PR_TruncToInt(e->v.flags) & FL_NOTARGET)) break;
    }
    const edict_t *e = EDICT_NUM(i);
    vec3_t eye;
    VectorAdd(e->v.origin, e->v.view_offset, eye);
    model_t *world = sv.worldmodel;
    const byte *row = Mod_LeafPVS(Mod_PointInLeaf(eye, world), world);
    // One bit per leaf, rounded up to whole bytes: 100 leaves need 13. The next line limits the
    // copy to the size of check_pvs.
    int bytes = (world->numleaves + 7) >> 3;
    if (bytes > int(sizeof check_pvs)) bytes = sizeof check_pvs;
    K_memcpy(check_pvs, row, bytes);
    return i;
}

static void PF_visible_check_client() {
    // One candidate serves all callers for a tenth of a second. During that time its visibility
    // row stays as copied, even if the client moves.
    if (sv.time - sv.check_time >= 0.1) {
        sv.check_client = PF_rotate_check_client(sv.check_client);
        sv.check_time = sv.time;
    }
    edict_t *client = EDICT_NUM(sv.check_client);
    // Checked again on every call, because the client may have died since it was picked, and the
    // rotation can fall back to one that is already dead.
    if (client->free || client->v.health <= 0) {
        RETURN_EDICT(sv.edicts);
        return;
    }
    const edict_t *self = Self();
    vec3_t eye;
    VectorAdd(self->v.origin, self->v.view_offset, eye);
    model_t *world = sv.worldmodel;
    // Visibility bits begin with leaf 1, hence the subtraction. Leaf 10 becomes 9, which is bit 1
    // of byte 1; leaf 0 becomes -1 and counts as unseen by the range test below.
    int leaf = int(Mod_PointInLeaf(eye, world) - world->leaves) - 1;
    bool seen = leaf >= 0 && leaf < int(sizeof check_pvs) * 8 && (check_pvs[leaf >> 3] & (1 << (leaf & 7)));
    RETURN_EDICT(seen ? client : sv.edicts);
}

static void PF_ground_under_check() { ReturnFloat(SV_CheckBottom(ParmEdict(0)) ? 1 : 0); }
static void PF_contents_at() { ReturnFloat(float(SV_PointContents(Parm(0)))); }

// ---------------------------------------------------------------- monsters

static void PF_monster_walk() {
    edict_t *e = Self();
    float yaw = ParmFloat(0), dist = ParmFloat(1);
    // A monster that neither stands, flies nor swims cannot push itself along, so a falling one
    // reports 0 without any step being tried.
    if (!(PR_TruncToInt(e->v.flags) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
        ReturnFloat(0);
        return;
    }
    // Degrees become radians for the calls below: 90 gives about 1.571, and the step then points
    // along the second axis.
    yaw = yaw * float(M_PI) * 2 / 360;
    vec3_t move = {cosf(yaw) * dist, sinf(yaw) * dist, 0};
    // Touch functions may run inside the step and change both.
    progs_function_t *saved_function = pr_xfunction;
    prog_entity_t saved_self = pr_global_struct->self_entity;
    int moved = SV_movestep(e, move, 1);
    pr_xfunction = saved_function;
    pr_global_struct->self_entity = saved_self;
    ReturnFloat(float(moved));
}

// Monster movement turns through this one too.
void PF_turn_toward_ideal_yaw() {
    edict_t *e = Self();
    float current = anglemod(e->v.angles[1]);
    float ideal = e->v.ideal_yaw;
    if (current == ideal) return;
    // The turn takes the shorter way round. From 350 to 10 the difference is -340, which becomes
    // +20; with a yaw speed of 15 it is cut to 15, and 365 wraps to about 5.
    float move = ideal - current;
    if (ideal > current) {
        if (move >= 180) move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    float speed = e->v.yaw_speed;
    if (move > speed) move = speed;
    if (move < -speed) move = -speed;
    e->v.angles[1] = anglemod(current + move);
}

// ----------------------------------------------------- precache and sounds

static void CheckPrecacheAllowed() {
    // Names may only be entered while the level loads; a later attempt ends in a run error before
    // the table is touched.
    if (sv.state != SS_LOADING) PR_RunError("PF_Precache_*: Precache can only be done in spawn functions");
}

// The slot of name in the table (entered into the first empty one when new),
// or -1 when the table is full; *entered tells whether it was new.
static int PrecacheSlot(const char **table, const char *name, bool *entered) {
    *entered = false;
    // Entries fill the table from the front without gaps, so the first empty slot also proves that
    // the name is not in it yet.
    for (int i = 0; i < 256; i++) {
        if (!table[i]) {
            // The pointer is stored, not a copy, so the string has to stay valid for as long as
            // the table is in use.
            table[i] = name;
            *entered = true;
            return i;
        }
        if (!K_strcmp(table[i], name)) return i;
    }
    return -1;
}

// The name parameter of a precache, returned as its result.
static const char *PrecacheName() {
    CheckPrecacheAllowed();
    const char *name = ParmString(0);
    G_INT(OFS_RETURN) = G_INT(OFS_PARM0);
    // The signed comparison refuses an empty name, a leading space or control character and also
    // any first byte from 128 up, which counts as negative here.
    if (static_cast<signed char>(name[0]) <= ' ') PR_RunError("Bad string");
    return name;
}

static void PF_precache_sound() {
    const char *name = PrecacheName();
    bool entered;
    // Precaching a name twice is no error: the second call finds the existing slot and changes
    // nothing.
    if (PrecacheSlot(sv.sound_precache, name, &entered) < 0) PR_RunError("PF_precache_sound: overflow");
}

static void PF_precache_model() {
    const char *name = PrecacheName();
    bool entered;
    int slot = PrecacheSlot(sv.model_precache, name, &entered);
    if (slot < 0) PR_RunError("PF_precache_model: overflow");
    // Names and models share their slot numbers, which PF_assign_model depends on. A name seen
    // before already had its model loaded, so only a new one loads here.
    if (entered) sv.models[slot] = Mod_ForName(name, 1);
}

// Hands the name back, as the real precache builtins do, but enters nothing and does not check the
// server state.
static void PF_precache_passthrough() { G_INT(OFS_RETURN) = G_INT(OFS_PARM0); }

static void PF_entity_sound() {
    edict_t *e = ParmEdict(0);
    int channel = ParmInt(1);
    const char *sample = ParmString(2);
    // The program gives volume as a fraction, and 0.5 becomes 127. The converted value is what the
    // range check below sees.
    int volume = PR_TruncToInt(ParmFloat(3) * 255);
    float attenuation = ParmFloat(4);
    // The values are the program's: out of range ends the game, not the engine.
    char range_error[128];
    if (!SV_SoundInRange(channel, volume, attenuation, range_error, sizeof range_error))
        PR_RunError("%s", range_error);
    SV_StartSound(e, channel, sample, volume, attenuation);
}

static void PF_static_sound() {
    const float *position = Parm(0);
    const char *sample = ParmString(1);
    float volume = ParmFloat(2), attenuation = ParmFloat(3);
    int i = SV_PrecacheSlot(sv.sound_precache, 0, sample);
    // A missing sound costs only a console line and the sound itself, whereas a missing model in
    // PF_assign_model ends in a run error.
    if (i < 0) {
        Con_Printf("no precache: %s\n", sample);
        return;
    }
    MessageRoom(&sv.signon, STATIC_SOUND_BYTES);
    MSG_WriteByte(&sv.signon, svc_spawnstaticsound);
    for (int j = 0; j < 3; j++) MSG_WriteCoord(&sv.signon, position[j]);
    MSG_WriteByte(&sv.signon, i);
    // Volume and attenuation are scaled to fit one byte each: volume 1 is sent as 255, attenuation
    // 1.5 as 96 in steps of 1/64.
    MSG_WriteByte(&sv.signon, PR_TruncToInt(volume * 255));
    MSG_WriteByte(&sv.signon, PR_TruncToInt(attenuation * 64));
}

static void PF_spawn_particles() { SV_StartParticle(Parm(0), Parm(1), ParmInt(2), ParmInt(3)); }

static void PF_assign_light_style() {
    int style = ParmInt(0);
    // The table has 64 entries; the protocol's light-style byte names no more.
    if (style < 0 || style >= MAX_LIGHTSTYLES) PR_RunError("PF_lightstyle: bad style %i", style);
    const char *pattern = ParmString(1);
    // The table keeps the pointer, so the program's string must outlive this call.
    sv.lightstyles[style] = pattern;
    // While the level loads the signon sends the whole table.
    if (sv.state != SS_ACTIVE) return;
    // Opcode, style number and the terminator make up the 3; a pattern of one letter therefore
    // takes 4 bytes.
    int length = 3 + K_strlen(pattern);
    for (int i = 0; i < svs.maxclients; i++) {
        client_slot_t *client = &svs.clients[i];
        if ((!client->active && !client->spawned) || !client->message.data) continue;
        // Without room for one client the loop goes on to the next, so one full buffer does not
        // keep the new pattern from the others.
        if (!MessageRoom(&client->message, length)) continue;
        MSG_WriteChar(&client->message, svc_lightstyle);
        MSG_WriteChar(&client->message, style);
        MSG_WriteString(&client->message, pattern);
    }
}

// ------------------------------------------------------------------ clients

static void PF_fetch_spawn_parms() {
    int n = ClientNumber(ParmEdict(0));
    if (!n) PR_RunError("Entity is not a client");
    const client_slot_t *client = &svs.clients[n - 1];
    // The values come from the client's slot, not from its entity, and replace what the globals
    // held before.
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) pr_global_struct->spawn_parms[i] = client->spawn_parms[i];
}

static void PF_send_client_command() {
    int n = ClientNumber(ParmEdict(0));
    const char *text = ParmString(1);
    if (!n) PR_RunError("Parm 0 not a client");
    if (!ClientConnected(n)) return;  // nobody there to run it
    // The command is sent to whatever client host_client points at. It is saved and put back
    // because the engine may be in the middle of work for another client when the program calls
    // this.
    client_slot_t *previous = host_client;
    host_client = &svs.clients[n - 1];
    Host_ClientCommands("%s", text);
    host_client = previous;
}

static void SendToClient(int opcode) {
    int n = ClientNumber(ParmEdict(0));
    // Parameter 0 is the client, so the text starts at 1 and may be spread over several
    // parameters.
    const char *text = PF_join_string_args(1);
    if (!n) {
        Con_Printf("tried to sprint to a non-client\n");
        return;
    }
    sizebuf_t *message = ClientMessage(n);
    // The opcode and the terminator add 2 bytes: "hi" needs 4. Room for both parts is settled
    // first, so no opcode is left without its text.
    if (!MessageRoom(message, 2 + K_strlen(text))) return;
    MSG_WriteChar(message, opcode);
    MSG_WriteString(message, text);
}

static void PF_print_to_client() { SendToClient(svc_print); }
static void PF_center_text_to_client() { SendToClient(svc_centerprint); }

// ---------------------------------------------------------- message writers

constexpr int DEST_BROADCAST = 0;
constexpr int DEST_ONE = 1;
constexpr int DEST_ALL = 2;
constexpr int DEST_SIGNON = 3;

// The buffer a message builtin writes to.
static sizebuf_t *WriteDest() {
    switch (ParmInt(0)) {
    case DEST_BROADCAST:
        return &sv.datagram;
    case DEST_ONE: {
        // For a single receiver the client comes from the msg_target global, which the program has
        // to set before it writes.
        int n = ClientNumber(PROG_TO_EDICT(pr_global_struct->msg_target));
        if (!n) PR_RunError("WriteDest: not a client");
        return ClientMessage(n);
    }
    case DEST_ALL:
        return &sv.reliable_datagram;
    case DEST_SIGNON:
        return &sv.signon;
    default:
        PR_RunError("WriteDest: bad destination");
    }
}

// The destination when length more bytes may go there; null when they are
// dropped.
static sizebuf_t *WriteDestFor(int length) {
    // A null result lets the emit functions skip their write. The destination is chosen anew for
    // every value, so each part of a message is checked separately.
    sizebuf_t *dest = WriteDest();
    return MessageRoom(dest, length) ? dest : nullptr;
}

// The value parameter, truncated or as it is, written with `length` bytes.
static void EmitInt(int length, void (*write)(sizebuf_t *, int)) {
    // The length must equal what the given write function emits, since the room check knows
    // nothing else about the write.
    if (sizebuf_t *dest = WriteDestFor(length)) write(dest, ParmInt(1));
}
static void EmitFloat(int length, void (*write)(sizebuf_t *, float)) {
    if (sizebuf_t *dest = WriteDestFor(length)) write(dest, ParmFloat(1));
}

static void PF_emit_byte() { EmitInt(1, MSG_WriteByte); }
static void PF_emit_char() { EmitInt(1, MSG_WriteChar); }
static void PF_emit_short() { EmitInt(2, MSG_WriteShort); }
static void PF_emit_long() { EmitInt(4, MSG_WriteLong); }
// Coordinates and angles go to their writers as floats; EmitInt would cut off the fraction before
// it could be encoded.
static void PF_emit_coord() { EmitFloat(2, MSG_WriteCoord); }
static void PF_emit_angle() { EmitFloat(1, MSG_WriteAngle); }

static void PF_emit_string() {
    const char *text = ParmString(1);
    // The terminator is sent too, so "abc" needs 4 bytes and an empty string 1.
    if (sizebuf_t *dest = WriteDestFor(K_strlen(text) + 1)) MSG_WriteString(dest, text);
}

static void PF_emit_entity() {
    // The entity is looked up before a destination is chosen, so a bad reference is caught by the
    // entity check first.
    int number = NUM_FOR_EDICT(ParmEdict(1));
    if (sizebuf_t *dest = WriteDestFor(2)) MSG_WriteShort(dest, number);
}

// -------------------------------------------------------------------- table

static builtin_t builtins[PR_BUILTIN_COUNT] = {
    PF_unimplemented,          // 0
    PF_angle_vectors,          // 1
    PF_assign_origin,          // 2
    PF_assign_model,           // 3
    PF_assign_size,            // 4
    PF_unimplemented,          // 5
    PF_debug_break,            // 6
    PF_random_fraction,        // 7
    PF_entity_sound,           // 8
    PF_unit_vector,            // 9
    PF_error_abort,            // 10
    PF_entity_error_abort,     // 11
    PF_vector_length,          // 12
    PF_yaw_of_vector,          // 13
    PF_new_entity,             // 14
    PF_remove_entity,          // 15
    PF_trace_segment,          // 16
    PF_visible_check_client,   // 17
    PF_Find,                   // 18
    PF_precache_sound,         // 19
    PF_precache_model,         // 20
    PF_send_client_command,    // 21
    PF_chain_in_radius,        // 22
    PF_print_all_clients,      // 23
    PF_print_to_client,        // 24
    PF_developer_print,        // 25
    PF_format_float,           // 26
    PF_format_vector,          // 27
    PF_print_all_edicts,       // 28
    PF_statement_trace_on,     // 29
    PF_statement_trace_off,    // 30
    PF_print_one_edict,        // 31
    PF_monster_walk,           // 32
    PF_unimplemented,          // 33
    PF_settle_on_floor,        // 34
    PF_assign_light_style,     // 35
    PF_round_int,              // 36
    PF_round_down,             // 37
    PF_round_up,               // 38
    PF_unimplemented,          // 39
    PF_ground_under_check,     // 40
    PF_contents_at,            // 41
    PF_unimplemented,          // 42
    PF_abs_float,              // 43
    PF_aim_direction,          // 44
    PF_read_cvar,              // 45
    PF_queue_local_command,    // 46
    PF_following_entity,       // 47
    PF_spawn_particles,        // 48
    PF_turn_toward_ideal_yaw,  // 49
    PF_unimplemented,          // 50
    PF_angles_of_vector,       // 51
    PF_emit_byte,              // 52
    PF_emit_char,              // 53
    PF_emit_short,             // 54
    PF_emit_long,              // 55
    PF_emit_coord,             // 56
    PF_emit_angle,             // 57
    PF_emit_string,            // 58
    PF_emit_entity,            // 59
    PF_unimplemented,          // 60
    PF_unimplemented,          // 61
    PF_unimplemented,          // 62
    PF_unimplemented,          // 63
    PF_unimplemented,          // 64
    PF_unimplemented,          // 65
    PF_unimplemented,          // 66
    PF_monster_goal_step,      // 67
    PF_precache_passthrough,   // 68
    PF_make_static_entity,     // 69
    PF_request_level_change,   // 70
    PF_unimplemented,          // 71
    PF_write_cvar,             // 72
    PF_center_text_to_client,  // 73
    PF_static_sound,           // 74
    PF_precache_model,         // 75
    PF_precache_sound,         // 76
    PF_precache_passthrough,   // 77
    PF_fetch_spawn_parms,      // 78
};

// The position in the array is the number the program calls, so entries cannot be moved or removed
// without breaking compiled programs. Numbers without a function hold PF_unimplemented, which ends
// in a run error.
builtin_t *pr_builtin_table = builtins;
int pr_builtin_count = PR_BUILTIN_COUNT;
