// Level and connection commands, and the registration of every host command.
#include "core/cmd.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "models/model.h"
#include "client/client.h"
#include "server/server.h"
#include "ui/menu.h"
#include "ui/screen.h"

void Host_QuitNow() {
    CL_Disconnect();
    Host_ShutdownServer(0);
    Sys_Quit();
}

static void Host_Quit_f() {
    if (key_dest != KD_CONSOLE && cls.conn_state != CONN_DEDICATED) {
        M_Quit_enter();
        return;
    }
    Host_QuitNow();
}

// Words first .. Cmd_Argc() - 1 of the command line, each followed by one
// blank, cut to fit size bytes.
static void JoinWords(char *out, int size, int first) {
    out[0] = 0;
    for (int i = first; i < Cmd_Argc(); i++) {
        K_strncat(out, Cmd_Argv(i), size);
        K_strncat(out, " ", size);
    }
}

// A new game from scratch on the named map: no episode is completed yet.
static void Host_Map_f() {
    if (cmd_source != SRC_LOCAL) return;
    cls.demo_loop_index = -1;  // a map that fails must not fall back into the demo loop
    CL_Disconnect();
    Host_ShutdownServer(0);
    key_dest = KD_GAME;
    SCR_BeginLoadingPlaque();

    // 510 characters and the newline.
    JoinWords(cls.map_command, sizeof cls.map_command - 1, 0);
    K_strncat(cls.map_command, "\n", sizeof cls.map_command);
    svs.serverflags = 0;

    char name[511];
    K_strncpy(name, Cmd_Argv(1), sizeof name);
    SV_SpawnServer(name);
    if (!sv.active) return;

    if (cls.conn_state != CONN_DEDICATED) {
        JoinWords(cls.spawn_arguments, sizeof cls.spawn_arguments, 2);
        Cmd_ExecuteString("connect local", SRC_LOCAL);
    }
}

// Placeholder: the rest of the host command table arrives with the host commands.
void Host_InitCommands() {
    Cmd_AddCommand("quit", Host_Quit_f);
    Cmd_AddCommand("map", Host_Map_f);
    Cmd_AddCommand("spawn", Host_Spawn_f);
    Cmd_AddCommand("begin", Host_Begin_f);
    Cmd_AddCommand("prespawn", Host_Prespawn_f);
    Cmd_AddCommand("mcache", Mod_Print);
}
