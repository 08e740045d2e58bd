// The client's records and pools, its variables and commands, connecting and
// disconnecting, the client side of signon, the start-demo loop, and the two
// per-frame entry points the host calls.
#include <cstring>

#include "client/client.h"
#include "client/input.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "ui/screen.h"

// Holds the shared client state and takes a connection from connecting, through signon and play,
// to disconnecting. CL_ResetState wipes cl and most of the pools but leaves cls alone apart from
// its reliable buffer, so connection and demo state outlast a level. CL_SignonReply queues text
// commands in that buffer, and CL_WriteToServer sends it once the connection can take it.
// CL_ReadFromServer advances the client clock, parses what has arrived and then links entities for
// drawing. CL_Init has to come first, because it allocates the reliable buffer.
client_persistent_t cls;
client_level_t cl;

client_entity_t cl_entities[MAX_EDICTS];
client_entity_t cl_static_entities[MAX_STATIC_ENTITIES];
client_entity_t cl_temp_entities[MAX_TEMP_ENTITIES];
int cl_temp_entity_count;
client_entity_t *cl_visible_entities[MAX_VISIBLE_ENTITIES];
int cl_visible_count;
efrag_t cl_efrag_pool[MAX_EFRAGS];
dynamic_light_t cl_dynamic_lights[MAX_DLIGHTS];
light_style_t cl_light_styles[MAX_LIGHTSTYLES];
beam_t cl_beams[MAX_BEAMS];

cvar_t cl_name{"_cl_name", "player", 1};
cvar_t cl_color{"_cl_color", "0", 1};
cvar_t cl_upspeed{"cl_upspeed", "200"};
cvar_t cl_forwardspeed{"cl_forwardspeed", "200", 1};
cvar_t cl_backspeed{"cl_backspeed", "200", 1};
cvar_t cl_sidespeed{"cl_sidespeed", "350"};
cvar_t cl_run{"cl_run", "1.0", 1};
cvar_t cl_movespeedkey{"cl_movespeedkey", "2.0"};
cvar_t cl_yawspeed{"cl_yawspeed", "140"};
cvar_t cl_pitchspeed{"cl_pitchspeed", "150"};
cvar_t cl_anglespeedkey{"cl_anglespeedkey", "1.5"};
cvar_t cl_shownet{"cl_shownet", "0"};
cvar_t cl_nolerp{"cl_nolerp", "0"};

byte *CL_VideoColourMap() { return vid.colorMap; }

void CL_Init() {
    SZ_Alloc(&cls.reliable_out, CL_RELIABLE_SIZE);

    CL_RegisterInputCommands();
    CL_InitTEnts();

    Cvar_RegisterVariable(&cl_name);
    Cvar_RegisterVariable(&cl_color);
    Cvar_RegisterVariable(&cl_upspeed);
    Cvar_RegisterVariable(&cl_forwardspeed);
    Cvar_RegisterVariable(&cl_backspeed);
    Cvar_RegisterVariable(&cl_sidespeed);
    Cvar_RegisterVariable(&cl_run);
    Cvar_RegisterVariable(&cl_movespeedkey);
    Cvar_RegisterVariable(&cl_yawspeed);
    Cvar_RegisterVariable(&cl_pitchspeed);
    Cvar_RegisterVariable(&cl_anglespeedkey);
    Cvar_RegisterVariable(&cl_shownet);
    Cvar_RegisterVariable(&cl_nolerp);

    Cmd_AddCommand("entities", CL_Entities_f);
    Cmd_AddCommand("disconnect", CL_Disconnect_f);
    Cmd_AddCommand("record", CL_Record_f);
    Cmd_AddCommand("stop", CL_Stop_f);
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    Cmd_AddCommand("timedemo", CL_TimeDemo_f);
}

void CL_ResetState() {
    // With a server running in this process the memory clear is skipped, since the server shares
    // that memory.
    if (!sv.active) Host_ClearMemory();

    memset(&cl, 0, sizeof cl);
    SZ_Clear(&cls.reliable_out);
    memset(cl_efrag_pool, 0, sizeof cl_efrag_pool);
    memset(cl_entities, 0, sizeof cl_entities);
    memset(cl_dynamic_lights, 0, sizeof cl_dynamic_lights);
    memset(cl_light_styles, 0, sizeof cl_light_styles);
    memset(cl_temp_entities, 0, sizeof cl_temp_entities);
    memset(cl_beams, 0, sizeof cl_beams);

    // Chains the zeroed pool into a free list, entry 0 to 1 and so on to a null end. This has to
    // follow the memsets, which would erase both the links and cl.free_efrags.
    for (int i = 0; i < MAX_EFRAGS - 1; i++) cl_efrag_pool[i].next_of_entity = &cl_efrag_pool[i + 1];
    cl_efrag_pool[MAX_EFRAGS - 1].next_of_entity = nullptr;
    cl.free_efrags = cl_efrag_pool;
}

void CL_EstablishConnection(const char *host) {
    if (cls.conn_state == CONN_DEDICATED || cls.demo_playing) return;

    // Drops any earlier connection while cls.connection still points to it; the assignment below
    // would lose the handle.
    CL_Disconnect();

    cls.connection = NET_Connect(host);
    if (!cls.connection) Host_Error("CL_Connect: connect failed\n");
    Con_DPrintf("CL_EstablishConnection: connected to %s\n", host);

    // An index of -1 turns the start-demo loop off, so CL_PlayNextStartDemo returns at once while
    // a real game is on.
    cls.demo_loop_index = -1;
    cls.conn_state = CONN_CONNECTED;
    cls.signon_stage = SIGNON_NONE;
}

// Ends either a demo or a live connection, whichever is active; with neither, it just stops sounds
// and resets the flags. That makes it usable from CL_EstablishConnection whatever the current
// state.
void CL_Disconnect() {
    S_StopAllSounds();

    if (cls.demo_playing) {
        CL_StopDemoPlayback();
    } else if (cls.conn_state == CONN_CONNECTED) {
        if (cls.demo_recording) CL_StopRecording();

        // Commands still waiting are dropped; the goodbye is a message of its own.
        Con_DPrintf("Sending clc_disconnect\n");
        SZ_Clear(&cls.reliable_out);
        byte goodbye[1] = {byte(clc_disconnect)};
        sizebuf_t message = {};
        message.data = goodbye;
        message.max_size = message.cur_size = 1;
        NET_SendUnreliableMessage(cls.connection, &message);
        NET_Close(cls.connection);
        cls.connection = nullptr;

        // The state changes before the server is shut down, so a CL_Disconnect reached from there
        // would find no connection left to close.
        cls.conn_state = CONN_DISCONNECTED;
        if (sv.active) Host_ShutdownServer(0);
    }

    cls.demo_playing = 0;
    cls.timedemo = 0;
    cls.signon_stage = SIGNON_NONE;
}

void CL_Disconnect_f() {
    CL_Disconnect();
    // CL_Disconnect stops the server only on its connected path. This covers a server still
    // running when the client was not connected to it.
    if (sv.active) Host_ShutdownServer(0);
}

// Appends one clc_command, cut to the room left: a long name or spawn text
// must not overflow the reliable buffer and end the program.
static void QueueCommand(const char *text) {
    sizebuf_t *buf = &cls.reliable_out;
    // With max_size 100 and cur_size 90, room is 8: opcode, eight characters and NUL fill the
    // buffer exactly. A negative room writes nothing, so an opcode is never left without its
    // terminator.
    int room = buf->max_size - buf->cur_size - 2;  // the opcode and the NUL
    if (room < 0) return;
    int length = K_strlen(text);
    if (length > room) length = room;
    MSG_WriteByte(buf, clc_command);
    SZ_Write(buf, text, length);
    MSG_WriteByte(buf, 0);
}

// Answers the stage just stored in cls.signon_stage. The parser calls it for each signon number,
// and CL_ParseModel calls it when the first entity update completes signon. Replies are only
// queued here; CL_WriteToServer sends them.
void CL_SignonReply() {
    Con_DPrintf("CL_SignonReply: %i\n", cls.signon_stage);

    switch (cls.signon_stage) {
    case SIGNON_1:
        QueueCommand("prespawn");
        break;

    case SIGNON_2: {
        // The scoreboard keeps 31 characters of a name; the server fewer.
        char name[32];
        K_strncpy(name, cl_name.string ? cl_name.string : "", sizeof name);
        char text[64];
        snprintf(text, sizeof text, "name \"%s\"\n", name);
        QueueCommand(text);
        int color = K_SaturateInt(cl_color.value);
        // The high bits carry the shirt and the low four the pants: 77 is sent as "color 4 13".
        snprintf(text, sizeof text, "color %i %i\n", color >> 4, color & 15);
        QueueCommand(text);
        // "spawn " adds six characters, which the eight extra bytes cover; the size of
        // spawn_arguments already counts the terminator.
        char spawn[sizeof cls.spawn_arguments + 8];
        snprintf(spawn, sizeof spawn, "spawn %s", cls.spawn_arguments);
        QueueCommand(spawn);
        break;
    }

    case SIGNON_SPAWNED:
        QueueCommand("begin");
        Cache_Report();
        break;

    case SIGNON_COMPLETE:
        SCR_EndLoadingPlaque();
        break;

    default:
        break;
    }
}

// Queues one playdemo command and steps the index, so each call starts the next demo in the list.
void CL_PlayNextStartDemo() {
    if (cls.demo_loop_index == -1) return;

    SCR_BeginLoadingPlaque();

    // Running past the table or meeting an empty name wraps to the first demo. If that one is
    // empty too, the list holds nothing to play and the loop is switched off.
    if (cls.demo_loop_index < 0 || cls.demo_loop_index >= MAX_DEMOS || !cls.demo_loop_names[cls.demo_loop_index][0]) {
        cls.demo_loop_index = 0;
        if (!cls.demo_loop_names[0][0]) {
            Con_Printf("No demos listed with startdemos\n");
            cls.demo_loop_index = -1;
            return;
        }
    }

    char text[MAX_DEMONAME + 16];
    snprintf(text, sizeof text, "playdemo %s\n", cls.demo_loop_names[cls.demo_loop_index]);
    Cbuf_InsertText(text);
    cls.demo_loop_index++;
}

// The clock moves on before any message is parsed, so handlers that stamp cl.client_time, such as
// item pickups, use this frame's time.
void CL_ReadFromServer() {
    cl.previous_client_time = cl.client_time;
    cl.client_time += host_frametime;

    for (;;) {
        int result = CL_GetMessage();
        if (result == -1) Host_Error("CL_ReadFromServer: lost server connection");
        if (result == 0) break;

        cl.last_message_realtime = float(realtime);
        CL_ParseServerMessage();
        // Parsing can end the connection, after which there is nothing more to read from.
        if (cls.conn_state != CONN_CONNECTED) break;
    }

    if (cl_shownet.value) Con_Printf("\n");

    // Linking waits until every pending message is parsed, so it works from the newest entity
    // states.
    CL_LinkVisibleEntities();
    CL_UpdateTEnts();
}

void CL_WriteToServer() {
    // The system layer's mouse-grab rule reads mouse_windowed. A dedicated
    // host has no window and never registered the variable.
    if (cls.conn_state == CONN_DEDICATED) {
    } else if ((key_dest == KD_CONSOLE || key_dest == KD_MENU) && mouse_windowed.value) {
        // The variable is set only when its value has to change, not on every frame.
        Cvar_SetValue("mouse_windowed", 0);
    } else if ((key_dest == KD_GAME || key_dest == KD_MESSAGE) && !mouse_windowed.value) {
        Cvar_SetValue("mouse_windowed", 1);
    }

    if (cls.conn_state != CONN_CONNECTED) return;

    if (cls.signon_stage == SIGNON_COMPLETE) {
        // Moves go out only after signon is complete. The key move is built first, then IN_Move
        // adjusts the same record before it is sent.
        move_command_t move = {};
        CL_BuildKeyMove(&move);
        IN_Move(&move);
        CL_SendMove(&move);
    }

    if (cls.demo_playing) {
        // A demo has no server to answer, so queued replies are dropped before they can fill the
        // buffer.
        SZ_Clear(&cls.reliable_out);
        return;
    }
    // CL_SendMove may have lost the connection.
    if (!cls.reliable_out.cur_size || !cls.connection) return;

    // When the connection cannot take a message yet, the buffer is kept and tried again on a later
    // frame.
    if (!NET_CanSendMessage(cls.connection)) {
        Con_DPrintf("CL_WriteToServer: can't send\n");
        return;
    }
    if (NET_SendMessage(cls.connection, &cls.reliable_out) == -1)
        Host_Error("CL_WriteToServer: lost server connection");
    // Cleared only after a successful send; a failure has already left through Host_Error.
    SZ_Clear(&cls.reliable_out);
}

void CL_Entities_f() {
    // entity_count is one past the highest number seen by CL_EntityNum, not a count of live
    // entities, so gaps print as EMPTY.
    for (int i = 0; i < cl.entity_count; i++) {
        client_entity_t *ent = &cl_entities[i];
        Con_Printf("%3i:", i);
        if (!ent->model) {
            Con_Printf("EMPTY\n");
            continue;
        }
        Con_Printf("%s:%2i  (%5.1f,%5.1f,%5.1f) [%5.1f %5.1f %5.1f]\n", ent->model->name, ent->frame,
                   double(ent->origin[0]), double(ent->origin[1]), double(ent->origin[2]), double(ent->angles[0]),
                   double(ent->angles[1]), double(ent->angles[2]));
    }
}
