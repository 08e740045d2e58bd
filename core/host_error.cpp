// Host errors, client prints and server shutdown: the operations that end things.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "models/model.h"
#include "server/interp.h"
#include "server/server.h"
#include "ui/screen.h"

static int host_in_error;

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
    // Every game call in progress is abandoned with the jump; the shutdown
    // below may run game code again, which must start from an empty stack.
    PR_AbandonExecution();
    SCR_EndLoadingPlaque();
    Con_Printf("Host_Error: %s\n", text);

    if (sv.active) Host_ShutdownServer(0);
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
    Con_DPrintf("Host_EndGame: %s\n", text);
    PR_AbandonExecution();

    if (sv.active) Host_ShutdownServer(0);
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
    if (host_hunk_mark) Hunk_FreeToLowMark(host_hunk_mark);
    cls.signon_stage = SIGNON_NONE;
    memset(&sv, 0, sizeof sv);
    memset(&cl, 0, sizeof cl);
}

// Placeholder: the flush of every client's messages and the drops arrive with
// the server's message sending; until then a shutdown only forgets the level.
void Host_ShutdownServer(int) {
    if (!sv.active) return;
    sv.active = 0;
    if (cls.conn_state == CONN_CONNECTED) CL_Disconnect();
    memset(&sv, 0, sizeof sv);
    if (svs.clients) memset(svs.clients, 0, size_t(svs.maxclientslimit) * sizeof(client_slot_t));
}

// Placeholder: arrives with the server's message sending.
void SV_DropClient(int) {}

// Placeholder: arrives with the server's message sending.
void SV_ClientPrintf(const char *, ...) {}

// Placeholder: arrives with the server's message sending.
void SV_BroadcastPrintf(const char *, ...) {}

// Placeholder: arrives with the server's message sending.
void Host_ClientCommands(const char *, ...) {}
