// Host start-up and shutdown: brings every subsystem up in a fixed order and
// writes the configuration on the way out.
#include "core/host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client/chase.h"
#include "client/client.h"
#include "client/input.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/keys.h"
#include "core/sys.h"
#include "core/wad.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "net/net_vcr.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/render.h"
#include "renderer/texture.h"
#include "server/progs.h"
#include "server/server.h"
#include "sound/cdaudio.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/sbar.h"
#include "ui/screen.h"

host_parms_t host_parms;

double realtime;
double host_frametime;
double host_unclamped_frametime;
double last_frame_realtime;
double host_time;
int host_framecount;
int host_initialized;
byte *host_basepal;
byte *host_colormap;
int host_hunk_mark;
jmp_buf host_abort_point;

int current_skill;
int noclip_anglehack;

// None of these variables sets its archive field, so Cvar_WriteVariables leaves them out of the
// configuration.
cvar_t host_framerate = {"host_framerate", "0"};
cvar_t host_speeds = {"host_speeds", "0"};
cvar_t sys_ticrate = {"sys_ticrate", "0.05"};
cvar_t serverprofile = {"serverprofile", "0"};
cvar_t fraglimit = {"fraglimit", "0", 0, 1};
cvar_t timelimit = {"timelimit", "0", 0, 1};
cvar_t teamplay = {"teamplay", "0", 0, 1};
cvar_t samelevel = {"samelevel", "0"};
cvar_t noexit = {"noexit", "0", 0, 1};
cvar_t skill = {"skill", "1"};
cvar_t developer = {"developer", "0"};
cvar_t deathmatch = {"deathmatch", "0"};
cvar_t coop = {"coop", "0"};
cvar_t pausable = {"pausable", "1"};

static int host_shutdown_done;

void Host_FindMaxClients() {
    svs.maxclients = 1;

    int i = COM_CheckParm("-dedicated");
    if (i) {
        cls.conn_state = CONN_DEDICATED;
        // The number after the option is the player count; when the option is the last argument,
        // the count is 8.
        svs.maxclients = i != com_argc - 1 ? K_atoi(com_argv[i + 1]) : 8;
    } else {
        cls.conn_state = CONN_DISCONNECTED;
    }

    i = COM_CheckParm("-listen");
    if (i) {
        if (cls.conn_state == CONN_DEDICATED) Sys_Error("Only one of -dedicated or -listen can be specified");
        svs.maxclients = i != com_argc - 1 ? K_atoi(com_argv[i + 1]) : 8;
    }

    // Zero and negative counts become 8, not 1, so "-listen 0" gives 8 players. Counts above
    // MAX_CLIENTS are lowered to it.
    if (svs.maxclients < 1)
        svs.maxclients = 8;
    else if (svs.maxclients > MAX_CLIENTS)
        svs.maxclients = MAX_CLIENTS;

    // At least four slots are allocated even for one player: 1 gives 4, and 6 gives 6.
    // maxclientslimit records the allocated number, which maxclients must not exceed.
    svs.maxclientslimit = svs.maxclients < 4 ? 4 : svs.maxclients;
    svs.clients = static_cast<client_slot_t *>(
        Hunk_AllocName(svs.maxclientslimit * int(sizeof(client_slot_t)), "clients"));

    Cvar_SetValue("deathmatch", svs.maxclients > 1 ? 1 : 0);
}

void Host_InitLocal() {
    Host_InitCommands();

    Cvar_RegisterVariable(&host_framerate);
    Cvar_RegisterVariable(&host_speeds);
    Cvar_RegisterVariable(&sys_ticrate);
    Cvar_RegisterVariable(&serverprofile);
    Cvar_RegisterVariable(&fraglimit);
    Cvar_RegisterVariable(&timelimit);
    Cvar_RegisterVariable(&teamplay);
    Cvar_RegisterVariable(&samelevel);
    Cvar_RegisterVariable(&noexit);
    Cvar_RegisterVariable(&skill);
    Cvar_RegisterVariable(&developer);
    Cvar_RegisterVariable(&deathmatch);
    Cvar_RegisterVariable(&coop);
    Cvar_RegisterVariable(&pausable);

    // Has to follow the registrations: it sets deathmatch by name, and Cvar_Set only prints a
    // message for a variable it cannot find.
    Host_FindMaxClients();

    host_time = 1.0;
}

void Host_WriteConfigFile() {
    // Written beside the old file and renamed over it, so a failed write
    // (a full disk, say) never leaves a truncated configuration behind.
    char path[1024], temp[1040];
    snprintf(path, sizeof path, "%s/autoexec.cfg", com_writableGamedir);
    snprintf(temp, sizeof temp, "%s.tmp", path);
    FILE *f = fopen(temp, "wb");
    if (!f) {
        Con_Printf("Couldn't write autoexec.cfg.\n");
        return;
    }
    Key_SaveBindings(f);
    Cvar_WriteVariables(f);
    bool ok = !ferror(f);
    // fclose writes out buffered data and may be the first call to report a full disk. It stands
    // before "&& ok" so that the stream is closed even after an earlier error.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp, path) != 0) {
        remove(temp);
        Con_Printf("Couldn't write autoexec.cfg.\n");
    }
}

void Host_WriteConfiguration() {
    // Skipped until Host_Init has finished, so a start-up that fails halfway does not replace the
    // saved settings.
    if (host_initialized && cls.conn_state != CONN_DEDICATED) Host_WriteConfigFile();
}

void Host_Init(host_parms_t *parms) {
    int minimum = standard_korva ? HOST_MINIMUM_MEMORY : HOST_MINIMUM_MEMORY_MISSION;
    if (COM_CheckParm("-minmemory")) parms->mem_size = minimum;

    // Copied after -minmemory has been applied, so the size check and Memory_Init both see the
    // adjusted size.
    host_parms = *parms;

    if (host_parms.mem_size < minimum)
        Sys_Error("Only %4.1f megs of memory available, can't execute game",
                  double(float(host_parms.mem_size) / 1048576.0f));

    com_argc = host_parms.argc;
    com_argv = host_parms.argv;

    // Memory comes first because the later steps allocate from it. The command system precedes
    // variable registration, which asks Cmd_Exists about each name.
    Memory_Init(host_parms.mem_base, host_parms.mem_size);
    Cbuf_Init();
    Cmd_Init();
    V_Init();
    Chase_Init();
    Host_InitVCR(&host_parms);
    // Builds the search path, so it must run before the first file load, gfx.wad below.
    COM_Init();
    Host_InitLocal();
    W_LoadWadFile("gfx.wad");
    Key_Init();
    Con_Init();
    M_Init();
    PR_Init();
    Mod_Init();
    NET_Init();
    SV_Init();

    Con_Printf("Exe: " __TIME__ " " __DATE__ "\n");
    Con_Printf("%4.1f megabyte heap\n", double(float(host_parms.mem_size) / 1048576.0f));

    R_initTextures();

    if (cls.conn_state != CONN_DEDICATED) {
        // Video reads 256 palette entries and 64 colour-map rows of 256 bytes
        // straight from these, so a short file counts as a missing one.
        host_basepal = COM_LoadHunkFile("gfx/palette.lmp");
        // com_filesize still describes the palette here; the next load replaces it. The minimum is
        // 768 bytes for the palette and 16384 for the colour map.
        if (!host_basepal || com_filesize < 256 * 3) Sys_Error("Couldn't load gfx/palette.lmp");
        host_colormap = COM_LoadHunkFile("gfx/colormap.lmp");
        if (!host_colormap || com_filesize < 64 * 256) Sys_Error("Couldn't load gfx/colormap.lmp");

        IN_Init();
        VID_Init(host_basepal);
        Draw_Init();
        SCR_Init();
        R_Init();
        S_Init();
        CDAudio_Init();
        Sbar_Init();
        CL_Init();
    }

    Cbuf_InsertText("exec korva.rc\n");

    Hunk_AllocName(0, "-HOST_HUNKLEVEL-");
    // Taken after the start-up allocations above, so that the mark separates them from what is put
    // on the hunk later.
    host_hunk_mark = Hunk_LowMark();

    // Set last because it changes how failures are handled: from here on a file too big for memory
    // goes to Host_Error instead of Sys_Error, and Host_WriteConfiguration starts to write.
    host_initialized = 1;

    Sys_Printf("========Korva Initialized=========\n");
}

void Host_Shutdown() {
    if (host_shutdown_done) {
        printf("recursive shutdown\n");
        return;
    }
    // Set before any work, so that an error raised inside one of the steps below cannot run the
    // shutdown a second time.
    host_shutdown_done = 1;

    // Console prints during shutdown must not try to redraw the screen.
    scr_disabled_for_loading = 1;

    // Saved before the subsystems are shut down, so a failure in one of them cannot cost the user
    // the settings.
    Host_WriteConfiguration();

    CDAudio_Shutdown();
    NET_Shutdown();
    S_Shutdown();
    IN_Shutdown();

    // Mirrors Host_Init, which starts video only when the program is not a dedicated server.
    if (cls.conn_state != CONN_DEDICATED) VID_Shutdown();
}
