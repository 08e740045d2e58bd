// Server-side player movement: reading what each client sent (moves, string
// commands through the allow-list, disconnects) and turning the latest move
// of each spawned client into velocity. Positions are moved later in the
// frame by the physics.
#include <cmath>
#include <cstring>

#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/sys.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"

// The movement working state: set for the client being moved, read by the
// routines below, overwritten for the next client.
static struct {
    float *origin, *velocity, *angles;  // into sv_player's variables
    bool on_ground;
    vec3_t forward, right, up;
    move_command_t cmd;
    vec3_t wishdir;   // unit vector
    float wishspeed;  // units per second
} move;

// ---------------------------------------------------------------- reading

bool SV_IsClientCommandAllowed(const char *line) {
    Cmd_TokenizeString(line);
    if (!Cmd_Argc()) return false;
    for (const char *word : client_commands_allowed)
        if (!K_strcasecmp(Cmd_Argv(0), word)) return true;
    return false;
}

void SV_ParseMoveCommand(move_command_t *cmd) {
    float client_time = MSG_ReadFloat();
    unsigned n = unsigned(host_client->num_pings);
    host_client->ping_times[n % NUM_PING_TIMES] = float(sv.time - client_time);
    host_client->num_pings = int((n + 1) & 0x7fffffff);

    for (int i = 0; i < 3; i++) sv_player->v.view_angles[i] = MSG_ReadAngle();
    cmd->forwardmove = float(MSG_ReadShort());
    cmd->sidemove = float(MSG_ReadShort());
    cmd->upmove = float(MSG_ReadShort());

    int buttons = MSG_ReadByte();
    sv_player->v.button_attack = float(buttons & BUTTON_ATTACK);
    sv_player->v.button_jump = float((buttons & BUTTON_JUMP) >> 1);

    // The game program clears the impulse once it has acted on it.
    int impulse = MSG_ReadByte();
    if (impulse) sv_player->v.impulse = float(impulse);
}

static void RunClientCommand(const char *line) {
    if (SV_IsClientCommandAllowed(line))
        Cmd_ExecuteString(line, SRC_CLIENT);
    else
        Con_DPrintf("%s tried to %s\n", host_client->name, line);
}

// Reads the commands of the message in net_message. -1 when the client is
// to be dropped, else 0.
static int ReadCommands() {
    MSG_BeginReading();
    for (;;) {
        // A command may have dropped the client.
        if (!host_client->active) return -1;
        if (msg_badread) {
            Sys_Printf("SV_ReadClientMessage: badread\n");
            return -1;
        }
        switch (MSG_ReadChar()) {
        case -1:
            return 0;
        case clc_nop:
            break;
        case clc_disconnect:
            return -1;
        case clc_move:
            SV_ParseMoveCommand(&host_client->cmd);
            break;
        case clc_command:
            RunClientCommand(MSG_ReadString());
            break;
        default:
            Sys_Printf("SV_ReadClientMessage: unknown command char\n");
            return -1;
        }
    }
}

int SV_ReadClientMessage() {
    for (;;) {
        int got = NET_GetMessage(host_client->netconnection);
        if (got == -1) {
            Sys_Printf("SV_ReadClientMessage: NET_GetMessage failed\n");
            return 0;
        }
        if (got == 0) return 1;
        if (ReadCommands() < 0) return 0;
    }
}

// --------------------------------------------------------------- movement

static void SV_DecayPunchAngle() {
    float *punch = sv_player->v.punch_angles;
    float length = VectorNormalize(punch);
    length -= 10 * float(host_frametime);
    if (length < 0) length = 0;
    VectorScale(punch, length, punch);
}

static void SV_GroundFriction() {
    float *vel = move.velocity;
    float speed = sqrtf(vel[0] * vel[0] + vel[1] * vel[1]);
    if (!speed) return;

    // A drop-off just ahead of the feet doubles the friction (by default),
    // so a runner does not slide off ledges.
    vec3_t start, stop;
    start[0] = stop[0] = move.origin[0] + vel[0] / speed * 16;
    start[1] = stop[1] = move.origin[1] + vel[1] / speed * 16;
    start[2] = move.origin[2] + sv_player->v.mins[2];
    stop[2] = start[2] - 34;
    trace_t trace = SV_Move(start, vec3_origin, vec3_origin, stop, TRACE_NOMONSTERS, sv_player);
    float friction = sv_friction.value;
    if (trace.fraction == 1.0f) friction *= sv_edgefriction.value;

    float control = speed <= sv_stopspeed.value ? sv_stopspeed.value : speed;
    double newspeed = speed - host_frametime * control * friction;
    if (newspeed < 0) newspeed = 0;
    VectorScale(vel, float(newspeed / speed), vel);
}

static void SV_GroundAccelerate() {
    float current = DotProduct(move.velocity, move.wishdir);
    float add = move.wishspeed - current;
    if (add <= 0) return;
    float accel = sv_accelerate.value * move.wishspeed * float(host_frametime);
    if (accel > add) accel = add;
    VectorMA(move.velocity, accel, move.wishdir, move.velocity);
}

static void SV_AirborneAccelerate(float wish[3]) {
    float w = VectorNormalize(wish);
    if (w > 30) w = 30;
    float add = w - DotProduct(move.velocity, wish);
    if (add <= 0) return;
    // The whole wish speed, not the 30 above, sets how fast the air turns.
    float accel = sv_accelerate.value * move.wishspeed * float(host_frametime);
    if (accel > add) accel = add;
    VectorMA(move.velocity, accel, wish, move.velocity);
}

// Scales the wish down to sv_maxspeed; returns its length after that.
static float CapWish(vec3_t wish, float speed) {
    if (speed <= sv_maxspeed.value) return speed;
    VectorScale(wish, sv_maxspeed.value / speed, wish);
    return sv_maxspeed.value;
}

static void SV_WalkOrAirMove() {
    AngleVectors(sv_player->v.angles, move.forward, move.right, move.up);
    float fmove = move.cmd.forwardmove;
    float smove = move.cmd.sidemove;
    // A player knocked back by a teleporter or a water jump cannot back up yet.
    if (sv.time < sv_player->v.move_hold_time && fmove < 0) fmove = 0;

    vec3_t wish;
    for (int i = 0; i < 3; i++) wish[i] = move.forward[i] * fmove + move.right[i] * smove;
    wish[2] = sv_player->v.movetype == MOVETYPE_WALK ? 0 : move.cmd.upmove;

    VectorCopy(wish, move.wishdir);
    move.wishspeed = CapWish(wish, VectorNormalize(move.wishdir));

    if (sv_player->v.movetype == MOVETYPE_NOCLIP) {
        VectorCopy(wish, move.velocity);
    } else if (move.on_ground) {
        SV_GroundFriction();
        SV_GroundAccelerate();
    } else {
        SV_AirborneAccelerate(wish);
    }
}

static void SV_SwimMove() {
    AngleVectors(sv_player->v.view_angles, move.forward, move.right, move.up);
    const move_command_t &cmd = move.cmd;
    vec3_t wish;
    for (int i = 0; i < 3; i++) wish[i] = move.forward[i] * cmd.forwardmove + move.right[i] * cmd.sidemove;
    if (!cmd.forwardmove && !cmd.sidemove && !cmd.upmove)
        wish[2] -= 60;  // sink
    else
        wish[2] += cmd.upmove;

    float wishspeed = CapWish(wish, Length(wish)) * 0.7f;

    float *vel = move.velocity;
    float speed = Length(vel);
    float newspeed = 0;
    if (speed) {
        newspeed = speed - float(host_frametime) * speed * sv_friction.value;
        if (newspeed < 0) newspeed = 0;
        VectorScale(vel, newspeed / speed, vel);
    }

    if (!wishspeed) return;
    float add = wishspeed - newspeed;
    if (add <= 0) return;
    VectorNormalize(wish);
    float accel = sv_accelerate.value * wishspeed * float(host_frametime);
    if (accel > add) accel = add;
    VectorMA(vel, accel, wish, vel);
}

static void SV_WaterJumpMove() {
    entity_vars_t &v = sv_player->v;
    if (sv.time > v.move_hold_time || !v.water_level) {
        v.flags = float(PR_TruncToInt(v.flags) & ~FL_WATERJUMP);
        v.move_hold_time = 0;
    }
    v.velocity[0] = v.move_dir[0];
    v.velocity[1] = v.move_dir[1];
}

void SV_ClientMovement() {
    entity_vars_t &v = sv_player->v;
    if (v.movetype == MOVETYPE_NONE) return;

    move.on_ground = (PR_TruncToInt(v.flags) & FL_ONGROUND) != 0;
    move.origin = v.origin;
    move.velocity = v.velocity;

    SV_DecayPunchAngle();
    if (v.health <= 0) return;

    move.cmd = host_client->cmd;
    move.angles = v.angles;
    vec3_t view;
    VectorAdd(v.view_angles, v.punch_angles, view);
    move.angles[2] = V_RollForVelocity(v.angles, v.velocity) * 4;
    if (!v.fix_angle) {
        move.angles[0] = -view[0] * 0.33333334f;
        move.angles[1] = view[1];
    }

    if (PR_TruncToInt(v.flags) & FL_WATERJUMP)
        SV_WaterJumpMove();
    else if (v.water_level >= 2 && v.movetype != MOVETYPE_NOCLIP)
        SV_SwimMove();
    else
        SV_WalkOrAirMove();
}

// ------------------------------------------------------------- ideal pitch

constexpr int IDEAL_PITCH_SAMPLES = 6;  // points 3 to 8, 12 units apart

void SV_SetIdealPitch() {
    entity_vars_t &v = sv_player->v;
    if (!(PR_TruncToInt(v.flags) & FL_ONGROUND)) return;

    float yaw = v.angles[1] * 0.017453294f;
    float c = cosf(yaw), s = sinf(yaw);
    float z[IDEAL_PITCH_SAMPLES];
    for (int i = 0; i < IDEAL_PITCH_SAMPLES; i++) {
        vec3_t top, bottom;
        top[0] = v.origin[0] + c * (i + 3) * 12;
        top[1] = v.origin[1] + s * (i + 3) * 12;
        top[2] = v.origin[2] + v.view_offset[2];
        VectorCopy(top, bottom);
        bottom[2] -= 160;
        trace_t tr = SV_Move(top, vec3_origin, vec3_origin, bottom, TRACE_NOMONSTERS, sv_player);
        // A wall or a drop-off ahead says nothing about the slope.
        if (tr.all_solid || tr.fraction == 1) return;
        z[i] = top[2] + tr.fraction * (bottom[2] - top[2]);
    }

    // Steps are whole units, rounded: the traces stop a hair above each
    // floor, and truncating would turn an even stair of 4 into 3s and 4s.
    int dir = 0, steps = 0;
    for (int j = 1; j < IDEAL_PITCH_SAMPLES; j++) {
        int step = int(std::lround(z[j] - z[j - 1]));
        if (!step) continue;
        if (dir && step != dir) return;  // the floor changes slope
        steps++;
        dir = step;
    }
    if (!dir) {
        v.ideal_pitch = 0;
        return;
    }
    if (steps < 2) return;
    v.ideal_pitch = -dir * sv_idealpitchscale.value;
}

// ----------------------------------------------------------------- per frame

void SV_RunClients() {
    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (!host_client->active) continue;
        sv_player = host_client->edict;

        if (!SV_ReadClientMessage()) {
            // A command may have dropped the client already; a second drop
            // would run the game's disconnect again and miscount connections.
            if (host_client->active) SV_DropClient(0);
            continue;
        }
        if (!host_client->spawned) {
            // A client still signing on does not move.
            memset(&host_client->cmd, 0, sizeof host_client->cmd);
            continue;
        }
        if (!sv.paused && (svs.maxclients > 1 || key_dest == KD_GAME)) SV_ClientMovement();
    }
}
