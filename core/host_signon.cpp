// The signon commands a joining client answers the server's stages with:
// "prespawn" (the level's signon buffer), "spawn" (the player's entity and
// the whole client state) and "begin" (regular frames from now on).
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"

// The refusals go to the server's own console, not to the client.
static bool RefusedFromConsole(const char *text) {
    if (cmd_source != SRC_LOCAL) return false;
    Con_Printf("%s", text);
    return true;
}

// A level change writes new server information while the client's answer to
// a stage of the previous level may still be on its way; acting on it would
// throw away the new level's server information (spawn clears the message)
// or mark the client spawned before it has signed on. The client answers
// the stages of the new level in turn.
static bool StaleAnswer(const char *command, int stage) {
    if (host_client->signon_stage == stage) return false;
    Con_DPrintf("%s ignored: the client was sent stage %i\n", command, host_client->signon_stage);
    return true;
}

void Host_Prespawn_f() {
    if (RefusedFromConsole("prespawn is not valid from the console\n")) return;
    if (host_client->spawned) {
        Con_Printf("prespawn not valid -- allready spawned\n");
        return;
    }
    if (StaleAnswer("prespawn", 1)) return;
    // A signon buffer larger than a client message can never be delivered;
    // no client could join the level, so the game ends here.
    int needed = sv.signon.cur_size + 2;
    if (needed > host_client->message.max_size)
        Host_Error("Host_Prespawn_f: the level's signon of %i bytes does not fit a client message of %i",
                   sv.signon.cur_size, host_client->message.max_size);
    SZ_Write(&host_client->message, sv.signon.data, sv.signon.cur_size);
    MSG_WriteByte(&host_client->message, svc_signonnum);
    MSG_WriteByte(&host_client->message, 2);
    host_client->send_signon = 1;
    host_client->signon_stage = 2;
}

// A new player: a clean entity the game program connects and places.
static void CreatePlayer(edict_t *ent) {
    int slot = int(host_client - svs.clients);
    ED_ClearEdict(ent);
    ent->v.colormap = float(NUM_FOR_EDICT(ent));
    ent->v.team = float((host_client->colors & 15) + 1);
    ent->v.player_name = PR_SetSlotName(slot, host_client->name);

    for (int i = 0; i < NUM_SPAWN_PARMS; i++) pr_global_struct->spawn_parms[i] = host_client->spawn_parms[i];
    pr_global_struct->server_time = float(sv.time);
    pr_global_struct->self_entity = EDICT_TO_PROG(sv_player);
    PR_ExecuteProgram(pr_global_struct->client_connect_fn);

    // A client that a level change brings back has been connected since
    // before the level's clock started.
    if (Sys_FloatTime() - host_client->netconnection->connectTime <= sv.time)
        Sys_Printf("%s entered the game\n", host_client->name);
    PR_ExecuteProgram(pr_global_struct->client_place_fn);
}

static void WriteStat(sizebuf_t *msg, int stat, float value) {
    MSG_WriteByte(msg, svc_updatestat);
    MSG_WriteByte(msg, stat);
    MSG_WriteLong(msg, PR_TruncToInt(value));
}

// Everything a client shows besides the entities: names, frags and colours
// of every slot, the light styles, the level's counters, the view angles.
static void WriteClientState(sizebuf_t *msg) {
    MSG_WriteByte(msg, svc_time);
    MSG_WriteFloat(msg, float(sv.time));

    for (int i = 0; i < svs.maxclients; i++) {
        const client_slot_t *client = &svs.clients[i];
        MSG_WriteByte(msg, svc_updatename);
        MSG_WriteByte(msg, i);
        MSG_WriteString(msg, client->name);
        MSG_WriteByte(msg, svc_updatefrags);
        MSG_WriteByte(msg, i);
        MSG_WriteShort(msg, client->old_frags);
        MSG_WriteByte(msg, svc_updatecolors);
        MSG_WriteByte(msg, i);
        MSG_WriteByte(msg, client->colors);
    }

    for (int i = 0; i < MAX_LIGHTSTYLES; i++) {
        MSG_WriteByte(msg, svc_lightstyle);
        MSG_WriteByte(msg, i);
        MSG_WriteString(msg, sv.lightstyles[i] ? sv.lightstyles[i] : "");
    }

    WriteStat(msg, STAT_TOTAL_SECRETS, pr_global_struct->total_secrets);
    WriteStat(msg, STAT_TOTAL_MONSTERS, pr_global_struct->total_monsters);
    WriteStat(msg, STAT_FOUND_SECRETS, pr_global_struct->found_secrets);
    WriteStat(msg, STAT_KILLED_MONSTERS, pr_global_struct->killed_monsters);

    // The roll is never restored: a game saved mid-tilt comes back level.
    const edict_t *ent = host_client->edict;
    MSG_WriteByte(msg, svc_setangle);
    MSG_WriteAngle(msg, ent->v.angles[0]);
    MSG_WriteAngle(msg, ent->v.angles[1]);
    MSG_WriteAngle(msg, 0);
}

void Host_Spawn_f() {
    if (RefusedFromConsole("spawn is not valid from the console\n")) return;
    if (host_client->spawned) {
        Con_Printf("Spawn not valid -- allready spawned\n");
        return;
    }
    if (StaleAnswer("spawn", 2)) return;

    // A restored level's player entity already holds its saved state.
    if (sv.loadgame)
        sv.paused = 0;
    else
        CreatePlayer(host_client->edict);

    sizebuf_t *msg = &host_client->message;
    SZ_Clear(msg);
    WriteClientState(msg);
    SV_WriteClientdataToMessage(sv_player, msg);
    MSG_WriteByte(msg, svc_signonnum);
    MSG_WriteByte(msg, 3);
    host_client->send_signon = 1;
    host_client->signon_stage = 3;
}

void Host_Begin_f() {
    if (RefusedFromConsole("begin is not valid from the console\n")) return;
    if (StaleAnswer("begin", 3)) return;
    host_client->spawned = 1;
}
