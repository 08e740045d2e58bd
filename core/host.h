// The host: start-up, the frame, errors, shutdown and the host commands.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstdio>

#include "core/common.h"

struct cvar_t;

struct host_parms_t {
    const char *base_dir;  // data root directory; always "."
    int argc;
    const char **argv;
    void *mem_base;  // the engine's memory block
    int mem_size;    // bytes of that block that the engine may use
};

constexpr int HOST_MEMORY_SIZE = 16 * 1024 * 1024;
constexpr int HOST_MINIMUM_MEMORY = 0x550000;
constexpr int HOST_MINIMUM_MEMORY_MISSION = 0x650000;

extern host_parms_t host_parms;

extern double realtime;
extern double host_frametime;
extern double host_unclamped_frametime;
extern double last_frame_realtime;
extern double host_time;
extern int host_framecount;
extern int host_initialized;
extern byte *host_basepal;
extern byte *host_colormap;
extern int host_hunk_mark;
extern jmp_buf host_abort_point;

extern cvar_t host_framerate;
extern cvar_t host_speeds;
extern cvar_t sys_ticrate;
extern cvar_t serverprofile;
extern cvar_t fraglimit;
extern cvar_t timelimit;
extern cvar_t teamplay;
extern cvar_t samelevel;
extern cvar_t noexit;
extern cvar_t skill;
extern cvar_t developer;
extern cvar_t deathmatch;
extern cvar_t coop;
extern cvar_t pausable;

extern int current_skill;
extern int noclip_anglehack;

// start-up and shutdown
void Host_Init(host_parms_t *parms);
void Host_InitLocal();
void Host_FindMaxClients();
void Host_WriteConfigFile();
void Host_WriteConfiguration();
void Host_Shutdown();

// the frame
// One turn of the main loop at clock reading newtime: the frame length to
// offer Host_Frame, or a negative value when the dedicated loop should sleep 1 ms.
double Host_PaceMainLoop(double newtime, double *oldtime);
void Host_Frame(float time);
void Host_RunFrame(float time);
int Host_FilterTime(float time);
void Host_ServerFrame();

// errors, client prints and server shutdown
K_NORETURN void Host_Error(const char *fmt, ...) K_PRINTF(1, 2);
// Host_Error for a refusal that first undoes what it had begun: the text is
// formatted before clean_up runs, so that the clean-up may release what the
// arguments point into (a refused file, va's buffer). clean_up gets the
// text, and may end the game its own way instead.
K_NORETURN void Host_ErrorAfter(void (*clean_up)(const char *text), const char *fmt, va_list ap);
K_NORETURN void Host_EndGame(const char *fmt, ...) K_PRINTF(1, 2);
void Host_ClearMemory();
void Host_ShutdownServer(int crash);
void SV_DropClient(int crash);
void SV_ClientPrintf(const char *fmt, ...) K_PRINTF(1, 2);
void SV_BroadcastPrintf(const char *fmt, ...) K_PRINTF(1, 2);
void Host_ClientCommands(const char *fmt, ...) K_PRINTF(1, 2);

// host commands
constexpr float HOST_VERSION = 1.09f;  // printed with "%4.2f"

void Host_InitCommands();
// The signon steps a client answers the server's stages with.
void Host_Prespawn_f();
void Host_Spawn_f();
void Host_Begin_f();
K_NORETURN void Host_QuitNow();
void Host_GotoLevel(const char *level);
void Host_RestartLevel();

// The handlers of the host command table, by the module that holds them.
// host_cmd.cpp: level and connection commands
void Host_Status_f();
void Host_Quit_f();
void Host_Map_f();
void Host_Restart_f();
void Host_Changelevel_f();
void Host_Connect_f();
void Host_Reconnect_f();
void Host_Version_f();
void Host_Startdemos_f();
void Host_Demos_f();
void Host_Stopdemo_f();
// host_player.cpp: player commands
void Host_God_f();
void Host_Notarget_f();
void Host_Fly_f();
void Host_Name_f();
void Host_Noclip_f();
void Host_Say_f();
void Host_SayTeam_f();
void Host_Tell_f();
void Host_Color_f();
void Host_Kill_f();
void Host_Pause_f();
void Host_Kick_f();
void Host_Ping_f();
void Host_Give_f();
void Host_Say(int own_team);
// host_save.cpp: saved games
void Host_Load_f();
void Host_Save_f();
// The 39-character comment of a saved game, in text[40].
void Host_SavegameComment(char *text);
// Reads what follows the light styles of a saved game: the globals block,
// then one block per entity slot from 0, each linked or unlinked as the file
// leaves it in use. Returns the number of entity blocks read.
int Host_ReadSavedEntities(FILE *f);
// host_viewthing.cpp: viewthing commands
void Host_Viewmodel_f();
void Host_Viewframe_f();
void Host_Viewnext_f();
void Host_Viewprev_f();
