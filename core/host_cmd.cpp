// Level and connection commands, and the registration of every host command.
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/server.h"
#include "ui/menu.h"
#include "ui/screen.h"

// Map and host names are cut to 510 characters.
constexpr int LEVEL_NAME_SIZE = 511;

// The order matters: the client leaves first, then the server sends its remaining messages and
// drops its clients, and only then does the process end. Control never returns to the caller.
void Host_QuitNow() {
    CL_Disconnect();
    Host_ShutdownServer(0);
    Sys_Quit();
}

void Host_Quit_f() {
    // Quitting is immediate only from the console or on a dedicated server; anywhere else the
    // request goes through the quit menu.
    if (key_dest != KD_CONSOLE && cls.conn_state != CONN_DEDICATED) {
        M_Quit_enter();
        return;
    }
    Host_QuitNow();
}

void Host_Status_f() {
    // One report serves both kinds of asker through this pointer: the local console, or the client
    // in host_client, whose message buffer SV_ClientPrintf appends to.
    void (*print)(const char *fmt, ...);
    if (cmd_source == SRC_LOCAL) {
        if (!sv.active) {
            Cmd_ForwardToServer();
            return;
        }
        print = Con_Printf;
    } else {
        print = SV_ClientPrintf;
    }

    print("host:    %s\n", Cvar_VariableString("hostname"));
    print("version: %4.2f\n", double(HOST_VERSION));
    print("tcp/ip:  %s\n", my_tcpip_address);
    print("map:     %s\n", sv.name);
    print("players: %i active (%i max)\n\n", net_activeconnections, svs.maxclients);
    for (int j = 0; j < svs.maxclients; j++) {
        const client_slot_t *client = &svs.clients[j];
        if (!client->active) continue;
        const ksocket_t *connection = client->netconnection;
        // A slot without a connection shows zero time. For 3725 seconds the steps below give 1
        // hour, (3725 - 3600) / 60 = 2 minutes and 5 seconds left, printed as 1:02:05.
        int seconds = connection ? K_SaturateInt(net_time - connection->connectTime) : 0;
        int hours = seconds / 3600;
        int minutes = (seconds - hours * 3600) / 60;
        seconds -= hours * 3600 + minutes * 60;
        // Slots are printed from 1, which is the number that "kick # n" expects. The name is cut
        // or padded to 16 characters to keep the columns aligned.
        print("#%-2u %-16.16s  %3i  %2i:%02i:%02i\n", unsigned(j + 1), client->name,
              PR_TruncToInt(client->edict->v.frags), hours, minutes, seconds);
        print("   %s\n", connection ? connection->addressText : "");
    }
}

// Words first .. Cmd_Argc() - 1 of the command line, each followed by one
// blank, cut to fit size bytes.
static void JoinWords(char *out, int size, int first) {
    // K_strncat appends, so the buffer has to start out as an empty string; it stays empty when
    // there is no word at first or after it.
    out[0] = 0;
    for (int i = first; i < Cmd_Argc(); i++) {
        K_strncat(out, Cmd_Argv(i), size);
        K_strncat(out, " ", size);
    }
}

// A new game from scratch: no episode is completed yet.
void Host_Map_f() {
    if (cmd_source != SRC_LOCAL) return;
    cls.demo_loop_index = -1;  // a map that fails must not fall back into the demo loop
    CL_Disconnect();
    // The old game has to be ended before the new one is set up: the shutdown clears sv and the
    // client slots.
    Host_ShutdownServer(0);
    key_dest = KD_GAME;
    SCR_BeginLoadingPlaque();

    // 510 characters in all, the newline included.
    JoinWords(cls.map_command, sizeof cls.map_command - 1, 0);
    // JoinWords was given one byte less than the buffer holds, which leaves room for this newline
    // even when the words were cut.
    K_strncat(cls.map_command, "\n", sizeof cls.map_command);
    svs.serverflags = 0;

    char name[LEVEL_NAME_SIZE];
    K_strncpy(name, Cmd_Argv(1), sizeof name);
    SV_SpawnServer(name);
    if (!sv.active) return;

    if (cls.conn_state != CONN_DEDICATED) {
        // Words from the third on are kept for the spawn, so "map e1m1 a b" stores "a b ". This
        // must come before the connect below, which is a command with words of its own.
        JoinWords(cls.spawn_arguments, sizeof cls.spawn_arguments, 2);
        // This reaches Host_Connect_f with "local" as the host name, so the local player joins
        // like any other client. A dedicated server has no such player.
        Cmd_ExecuteString("connect local", SRC_LOCAL);
    }
}

void Host_GotoLevel(const char *level) {
    // The spawn parameters must be saved while the old level still exists, because spawning clears
    // sv.
    SV_SaveSpawnparms();
    char name[LEVEL_NAME_SIZE];
    K_strncpy(name, level, sizeof name);
    SV_SpawnServer(name);
}

void Host_Changelevel_f() {
    if (Cmd_Argc() != 2) {
        Con_Printf("changelevel <levelname> : continue game on a new level\n");
        return;
    }
    if (!sv.active || cls.demo_playing) {
        Con_Printf("Only the server may changelevel\n");
        return;
    }
    Host_GotoLevel(Cmd_Argv(1));
}

// Unlike Host_GotoLevel, this does not save the spawn parameters, so progress made since the level
// began is not stored by a restart.
void Host_RestartLevel() {
    // Spawning clears sv, name included.
    char name[LEVEL_NAME_SIZE];
    K_strncpy(name, sv.name, sizeof name);
    SV_SpawnServer(name);
}

void Host_Restart_f() {
    if (cls.demo_playing || !sv.active) return;
    if (cmd_source != SRC_LOCAL) return;
    Host_RestartLevel();
}

// The connection stays open; the client waits for the server information again.
void Host_Reconnect_f() {
    SCR_BeginLoadingPlaque();
    cls.signon_stage = SIGNON_NONE;
}

void Host_Connect_f() {
    // With the loop off, a later Host_EndGame disconnects instead of starting the next demo.
    cls.demo_loop_index = -1;
    if (cls.demo_playing) {
        CL_StopDemoPlayback();
        CL_Disconnect();
    }
    char name[LEVEL_NAME_SIZE];
    K_strncpy(name, Cmd_Argv(1), sizeof name);
    CL_EstablishConnection(name);
    Host_Reconnect_f();
}

void Host_Version_f() {
    Con_Printf("Version %4.2f\n", double(HOST_VERSION));
    // Both macros are filled in when this source file is compiled, so the printed time does not
    // change when only other files are rebuilt.
    Con_Printf("Exe: " __TIME__ " " __DATE__ "\n");
}

void Host_Startdemos_f() {
    if (cls.conn_state == CONN_DEDICATED) {
        // A dedicated server plays no demos; the command starts a default map instead, queued as
        // text, and does nothing if a server is already running.
        if (!sv.active) Cbuf_AddText("map start\n");
        return;
    }

    int count = Cmd_Argc() - 1;
    if (count > MAX_DEMOS) {
        Con_Printf("Max %i demos in demoloop\n", MAX_DEMOS);
        // The limit keeps the copy below inside demo_loop_names; further names are dropped.
        count = MAX_DEMOS;
    }
    Con_Printf("%i demo(s) in loop\n", count);
    for (int i = 0; i < count; i++) K_strncpy(cls.demo_loop_names[i], Cmd_Argv(i + 1), MAX_DEMONAME);

    // A script that runs this at start-up starts the loop only while nothing
    // else has switched it off.
    if (!sv.active && cls.demo_loop_index != -1 && !cls.demo_playing) {
        cls.demo_loop_index = 0;
        CL_PlayNextStartDemo();
    } else {
        // The names stay stored, so the demos command can still start the loop later.
        cls.demo_loop_index = -1;
    }
}

void Host_Demos_f() {
    if (cls.conn_state == CONN_DEDICATED) return;
    // A loop that was switched off restarts at index 1, while one still on keeps its place.
    if (cls.demo_loop_index == -1) cls.demo_loop_index = 1;
    CL_Disconnect_f();
    CL_PlayNextStartDemo();
}

void Host_Stopdemo_f() {
    if (cls.conn_state == CONN_DEDICATED || !cls.demo_playing) return;
    CL_StopDemoPlayback();
    CL_Disconnect();
}

// A handler can be reached by name only once it is registered here, so a new host command needs a
// line in this table besides its declaration in host.h.
void Host_InitCommands() {
    Cmd_AddCommand("status", Host_Status_f);
    Cmd_AddCommand("quit", Host_Quit_f);
    Cmd_AddCommand("god", Host_God_f);
    Cmd_AddCommand("notarget", Host_Notarget_f);
    Cmd_AddCommand("fly", Host_Fly_f);
    Cmd_AddCommand("map", Host_Map_f);
    Cmd_AddCommand("restart", Host_Restart_f);
    Cmd_AddCommand("changelevel", Host_Changelevel_f);
    Cmd_AddCommand("connect", Host_Connect_f);
    Cmd_AddCommand("reconnect", Host_Reconnect_f);
    Cmd_AddCommand("name", Host_Name_f);
    Cmd_AddCommand("noclip", Host_Noclip_f);
    Cmd_AddCommand("version", Host_Version_f);
    Cmd_AddCommand("say", Host_Say_f);
    Cmd_AddCommand("say_team", Host_SayTeam_f);
    Cmd_AddCommand("tell", Host_Tell_f);
    Cmd_AddCommand("color", Host_Color_f);
    Cmd_AddCommand("kill", Host_Kill_f);
    Cmd_AddCommand("pause", Host_Pause_f);
    Cmd_AddCommand("spawn", Host_Spawn_f);
    Cmd_AddCommand("begin", Host_Begin_f);
    Cmd_AddCommand("prespawn", Host_Prespawn_f);
    Cmd_AddCommand("kick", Host_Kick_f);
    Cmd_AddCommand("ping", Host_Ping_f);
    Cmd_AddCommand("load", Host_Load_f);
    Cmd_AddCommand("save", Host_Save_f);
    Cmd_AddCommand("give", Host_Give_f);
    Cmd_AddCommand("startdemos", Host_Startdemos_f);
    Cmd_AddCommand("demos", Host_Demos_f);
    Cmd_AddCommand("stopdemo", Host_Stopdemo_f);
    Cmd_AddCommand("viewmodel", Host_Viewmodel_f);
    Cmd_AddCommand("viewframe", Host_Viewframe_f);
    Cmd_AddCommand("viewnext", Host_Viewnext_f);
    Cmd_AddCommand("viewprev", Host_Viewprev_f);
    Cmd_AddCommand("mcache", Mod_Print);
}
