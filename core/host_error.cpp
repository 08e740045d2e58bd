// Host errors, client prints and server shutdown: the operations that end things.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "renderer/render.h"
#include "renderer/texture.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "ui/screen.h"

static int host_in_error;

// Both ways out of a frame pass through here before anything else, so that
// the error's own print (which may redraw the screen), the shutdown and every
// later frame find nothing of what the frame or a load had under way: no
// game call in progress (the shutdown may run game code again, which must
// start from an empty stack), no model half loaded, no capture drawing off
// screen, no plaque frame. None of these raises an error.
static void AbandonFrame() {
    PR_AbandonExecution();
    Mod_AbortLoad();
    R_abandonFrame();
    V_AbandonFrame();
    SCR_AbandonFrame();
}

void Host_Error(const char *fmt, ...) {
    if (host_in_error) Sys_Error("Host_Error: recursively entered");
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);

    // Before the first frame there is no abort point to return to.
    if (!host_initialized) Sys_Error("Host_Error: %s\n", text);

    host_in_error = 1;
    AbandonFrame();
    SCR_EndLoadingPlaque();
    Con_Printf("Host_Error: %s\n", text);

    Host_ShutdownServer(0);
    if (cls.conn_state == CONN_DEDICATED) Sys_Error("Host_Error: %s\n", text);

    CL_Disconnect();
    cls.demo_loop_index = -1;
    host_in_error = 0;
    longjmp(host_abort_point, 1);
}

void Host_EndGame(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    AbandonFrame();
    Con_DPrintf("Host_EndGame: %s\n", text);

    Host_ShutdownServer(0);
    if (cls.conn_state == CONN_DEDICATED) Sys_Error("Host_EndGame: %s\n", text);
    if (!host_initialized) Sys_Error("Host_EndGame: %s\n", text);

    if (cls.demo_loop_index != -1)
        CL_PlayNextStartDemo();
    else
        CL_Disconnect();
    longjmp(host_abort_point, 1);
}

void Host_ClearMemory() {
    Con_DPrintf("Clearing memory\n");
    Mod_ClearAll();
    // The models read again for the next level bring their own images.
    R_Texture_newLevel();
    if (host_hunk_mark) Hunk_FreeToLowMark(host_hunk_mark);
    // The game program lived in the memory just released.
    PR_UnloadProgs();
    cls.signon_stage = SIGNON_NONE;
    memset(&sv, 0, sizeof sv);
    memset(&cl, 0, sizeof cl);
}

// Sends every slot's pending reliable message, giving the connections up to
// 3 seconds to take the acknowledgements they still owe.
static void FlushClientMessages() {
    double start = Sys_FloatTime();
    int pending;
    do {
        pending = 0;
        for (int i = 0; i < svs.maxclients; i++) {
            host_client = &svs.clients[i];
            if (!host_client->active || !host_client->message.cur_size) continue;
            if (NET_CanSendMessage(host_client->netconnection)) {
                NET_SendMessage(host_client->netconnection, &host_client->message);
                SZ_Clear(&host_client->message);
            } else {
                NET_GetMessage(host_client->netconnection);
                pending++;
            }
        }
    } while (pending && Sys_FloatTime() - start <= 3.0);
}

// A level change that failed half-way (a missing map, bad entity text) has
// already cleared the level while the slots still hold their connections;
// they are dropped without game code, whose entities are gone, so that the
// next level can connect its client again.
static void DropStrandedClients() {
    if (!svs.clients) return;
    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (host_client->active) SV_DropClient(1);
    }
}

void Host_ShutdownServer(int crash) {
    if (!sv.active) {
        DropStrandedClients();
        return;
    }
    sv.active = 0;
    if (cls.conn_state == CONN_CONNECTED) CL_Disconnect();

    FlushClientMessages();

    byte data[4];
    sizebuf_t goodbye = {};
    goodbye.data = data;
    goodbye.max_size = sizeof data;
    MSG_WriteByte(&goodbye, svc_disconnect);
    int missed = NET_SendToAll(&goodbye, 5);
    if (missed) Con_Printf("Host_ShutdownServer: NET_SendToAll failed for %u clients\n", unsigned(missed));

    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (host_client->active) SV_DropClient(crash);
    }

    memset(&sv, 0, sizeof sv);
    if (svs.clients) memset(svs.clients, 0, size_t(svs.maxclientslimit) * sizeof(client_slot_t));
}

// Tells every remaining client that the slot is empty now.
static void AnnounceEmptySlot(int slot) {
    for (int i = 0; i < svs.maxclients; i++) {
        client_slot_t *client = &svs.clients[i];
        if (!client->active) continue;
        MSG_WriteByte(&client->message, svc_updatename);
        MSG_WriteByte(&client->message, slot);
        MSG_WriteString(&client->message, "");
        MSG_WriteByte(&client->message, svc_updatefrags);
        MSG_WriteByte(&client->message, slot);
        MSG_WriteShort(&client->message, 0);
        MSG_WriteByte(&client->message, svc_updatecolors);
        MSG_WriteByte(&client->message, slot);
        MSG_WriteByte(&client->message, 0);
    }
}

void SV_DropClient(int crash) {
    if (!crash) {
        if (NET_CanSendMessage(host_client->netconnection)) {
            MSG_WriteByte(&host_client->message, svc_disconnect);
            NET_SendMessage(host_client->netconnection, &host_client->message);
        }
        if (host_client->edict && host_client->spawned) {
            prog_entity_t saved_self = pr_global_struct->self_entity;
            pr_global_struct->self_entity = EDICT_TO_PROG(host_client->edict);
            PR_ExecuteProgram(pr_global_struct->client_disconnect_fn);
            pr_global_struct->self_entity = saved_self;
        }
        Sys_Printf("Client %s removed\n", host_client->name);
    }

    NET_Close(host_client->netconnection);
    host_client->netconnection = nullptr;
    host_client->name[0] = 0;
    host_client->old_frags = -999999;
    host_client->active = 0;
    net_activeconnections--;

    AnnounceEmptySlot(int(host_client - svs.clients));
}

// The formatters below cut their text at 1023 characters.
static void AppendPrinted(sizebuf_t *message, int opcode, const char *text) {
    MSG_WriteByte(message, opcode);
    MSG_WriteString(message, text);
}

void SV_ClientPrintf(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    AppendPrinted(&host_client->message, svc_print, text);
}

void SV_BroadcastPrintf(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    for (int i = 0; i < svs.maxclients; i++) {
        client_slot_t *client = &svs.clients[i];
        if (client->active && client->spawned) AppendPrinted(&client->message, svc_print, text);
    }
}

void Host_ClientCommands(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    AppendPrinted(&host_client->message, svc_stufftext, text);
}
