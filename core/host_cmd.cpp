// Level and connection commands, and the registration of every host command.
#include "core/cmd.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "models/model.h"
#include "client/client.h"
#include "ui/menu.h"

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

// Placeholder: the rest of the host command table arrives with the host commands.
void Host_InitCommands() {
    Cmd_AddCommand("quit", Host_Quit_f);
    Cmd_AddCommand("mcache", Mod_Print);
}
