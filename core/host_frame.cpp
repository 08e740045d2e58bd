// The host frame: decides whether a frame runs and how long it is, steps
// every subsystem in order, and is where Host_Error lands.
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "client/client.h"
#include "client/input.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "net/net.h"
#include "net/net_vcr.h"
#include "renderer/render.h"
#include "server/progs.h"
#include "server/server.h"
#include "sound/cdaudio.h"
#include "sound/sound.h"
#include "ui/screen.h"

// The frame floor and the clamp are single-precision constants compared with
// double-precision times.
static constexpr double FRAME_FLOOR = double(1.0f / 72.0f);
static constexpr double FRAME_MIN = double(0.001f);
static constexpr double FRAME_MAX = double(0.1f);

// "host_speeds" timestamps, kept between frames.
static double speeds_before_screen, speeds_after_screen, speeds_frame_end;

// "serverprofile" accumulators.
static int profile_count;
static double profile_total;

// The dedicated frame length, at least the frame floor. A tick of zero or
// less never advances the clock and an infinite one never offers a frame,
// so nothing, not even "quit", would happen again; one that is not a number
// turns the clock into one too. A positive tick below the floor did run
// frames, each once the offers Host_FilterTime skipped had added up in
// realtime to the floor; it gives the floor as well, about the length its
// frames had anyway.
static double TicRate() {
    double tic = sys_ticrate.value;
    if (!(tic >= FRAME_FLOOR) || std::isinf(tic)) return FRAME_FLOOR;
    return tic;
}

double Host_PaceMainLoop(double newtime, double *oldtime) {
    double tic = TicRate();
    double time = newtime - *oldtime;
    if (cls.conn_state == CONN_DEDICATED) {
        // During traffic playback frames run as fast as they can.
        if (time < tic && (vcrFile == -1 || net_recording)) return -1;
        time = tic;
    }
    if (time > tic * 2)
        *oldtime = newtime;
    else
        *oldtime += time;
    return time;
}

int Host_FilterTime(float time) {
    realtime += time;

    // A skipped offer keeps its time in realtime; it counts towards the next frame.
    if (!cls.timedemo && realtime - last_frame_realtime < FRAME_FLOOR) return 0;

    host_frametime = host_unclamped_frametime = realtime - last_frame_realtime;
    last_frame_realtime = realtime;

    if (host_framerate.value > 0) {
        host_frametime = host_framerate.value;
    } else {
        if (host_frametime > FRAME_MAX) host_frametime = FRAME_MAX;
        if (host_frametime < FRAME_MIN) host_frametime = FRAME_MIN;
    }
    return 1;
}

void Host_ServerFrame() {
    pr_global_struct->frame_time = float(host_frametime);
    SV_ClearDatagram();
    SV_CheckForNewClients();
    SV_RunClients();
    if (!sv.paused && (svs.maxclients > 1 || key_dest == KD_GAME)) SV_Physics();
    SV_SendClientMessages();
}

void Host_RunFrame(float time) {
    if (setjmp(host_abort_point)) return;

    // The game logic shares this sequence, which advances once per offered frame.
    rand();

    if (!Host_FilterTime(time)) return;

    Sys_SendKeyEvents();
    IN_Commands();
    Cbuf_Execute();
    NET_Poll();

    if (sv.active) {
        CL_WriteToServer();
        if (sv.active) Host_ServerFrame();
    }
    if (!sv.active) CL_WriteToServer();

    host_time += host_frametime;

    if (cls.conn_state == CONN_CONNECTED) CL_ReadFromServer();

    if (host_speeds.value) speeds_before_screen = Sys_FloatTime();
    SCR_UpdateScreen();
    if (host_speeds.value) speeds_after_screen = Sys_FloatTime();

    if (cls.signon_stage == SIGNON_COMPLETE) {
        S_Update(r_viewOrigin, r_viewZ, r_viewRight, r_viewUp);
        CL_FadeDynamicLights();
    } else {
        S_Update(vec3_origin, vec3_origin, vec3_origin, vec3_origin);
    }

    CDAudio_Update();

    if (host_speeds.value) {
        int server = int((speeds_before_screen - speeds_frame_end) * 1000);
        speeds_frame_end = Sys_FloatTime();
        int gfx = int((speeds_after_screen - speeds_before_screen) * 1000);
        int snd = int((speeds_frame_end - speeds_after_screen) * 1000);
        Con_Printf("%3i tot %3i server %3i gfx %3i snd\n", server + gfx + snd, server, gfx, snd);
    }

    host_framecount++;
}

void Host_Frame(float time) {
    if (!serverprofile.value) {
        Host_RunFrame(time);
        return;
    }

    double start = Sys_FloatTime();
    Host_RunFrame(time);
    profile_total += Sys_FloatTime() - start;
    if (++profile_count < 1000) return;

    int average = int(profile_total * 1000 / profile_count);
    profile_count = 0;
    profile_total = 0;
    int clients = 0;
    for (int i = 0; i < svs.maxclients; i++)
        if (svs.clients[i].active) clients++;
    Con_Printf("serverprofile: %2i clients %2i msec\n", clients, average);
}
