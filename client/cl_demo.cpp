// Demos: every server message the client receives, with the view angles of
// the moment, written to a file and played back in place of the connection.
//
// A block is a little-endian int32 length, three float32 view angles and the
// message; the file starts with the forced CD track as a text line.
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "net/net.h"

constexpr int DEMO_BLOCK_HEADER = 16;  // length and three angles
constexpr int MAX_DEMO_PATH = 516;     // a recording's whole path, with the NUL
constexpr int MAX_DEMO_NAME = 256;     // characters of a name to play

// Bytes of the demo left to read. A demo inside a pack archive is a window
// of the archive, and playback must not read on into the next file.
static int demo_bytes_left;

static bool DemoRead(void *dest, int count) {
    if (count > demo_bytes_left) return false;
    if (fread(dest, 1, size_t(count), cls.demo_file) != size_t(count)) return false;
    demo_bytes_left -= count;
    return true;
}

static void PutLE32(byte *p, uint32_t v) {
    p[0] = byte(v);
    p[1] = byte(v >> 8);
    p[2] = byte(v >> 16);
    p[3] = byte(v >> 24);
}

void CL_RecordDemoMessage() {
    byte header[DEMO_BLOCK_HEADER];
    PutLE32(header, uint32_t(net_message.cur_size));
    for (int i = 0; i < 3; i++) {
        uint32_t bits;
        memcpy(&bits, &cl.view_angles[i], 4);
        PutLE32(header + 4 + 4 * i, bits);
    }
    fwrite(header, 1, sizeof header, cls.demo_file);
    fwrite(net_message.data, 1, size_t(net_message.cur_size), cls.demo_file);
    fflush(cls.demo_file);
}

// Ends playback when the demo has no complete block left.
static int CutShort() {
    net_message.cur_size = 0;
    CL_StopDemoPlayback();
    return 0;
}

static int ReadDemoMessage() {
    // Once signed on, playback keeps pace: a time demo one message per frame,
    // a normal playback with the client clock.
    if (cls.signon_stage == SIGNON_COMPLETE) {
        if (cls.timedemo) {
            if (host_framecount == cls.timedemo_last_frame) return 0;
            cls.timedemo_last_frame = host_framecount;
            // The first frame's time is not counted.
            if (host_framecount == cls.timedemo_start_frame + 1) cls.timedemo_start_time = float(realtime);
        } else if (cl.client_time <= cl.message_times[0]) {
            return 0;
        }
    }

    byte header[DEMO_BLOCK_HEADER];
    if (!DemoRead(header, sizeof header)) return CutShort();

    int length = K_ReadLE32(header);
    VectorCopy(cl.demo_view_angles[0], cl.demo_view_angles[1]);
    for (int i = 0; i < 3; i++) cl.demo_view_angles[0][i] = K_ReadLEFloat(header + 4 + 4 * i);

    // A bad length ends the game; the disconnect that follows closes the file.
    if (length < 0 || length > MAX_DEMO_MESSAGE || length > net_message.max_size)
        Host_Error("Demo message > MAX_MSGLEN");
    if (!DemoRead(net_message.data, length)) return CutShort();
    net_message.cur_size = length;
    return 1;
}

int CL_GetMessage() {
    if (cls.demo_playing) return ReadDemoMessage();

    for (;;) {
        int result = NET_GetMessage(cls.connection);
        if (result != 1 && result != 2) return result;

        // A lone nop only keeps the connection alive; demos never see it.
        if (net_message.cur_size == 1 && net_message.data[0] == svc_nop) {
            Con_Printf("<-- server to client keepalive\n");
            continue;
        }
        if (cls.demo_recording) CL_RecordDemoMessage();
        return result;
    }
}

void CL_StopRecording() {
    SZ_Clear(&net_message);
    MSG_WriteByte(&net_message, svc_disconnect);
    CL_RecordDemoMessage();
    fclose(cls.demo_file);
    cls.demo_file = nullptr;
    cls.demo_recording = 0;
    Con_Printf("Completed demo\n");
}

void CL_Stop_f() {
    if (cmd_source != SRC_LOCAL) return;
    if (!cls.demo_recording) {
        Con_Printf("Not recording a demo.\n");
        return;
    }
    CL_StopRecording();
}

void CL_Record_f() {
    if (cmd_source != SRC_LOCAL) return;

    int c = Cmd_Argc();
    if (c < 2 || c > 4) {
        Con_Printf("record <demoname> [<map> [cd track]]\n");
        return;
    }
    if (strstr(Cmd_Argv(1), "..")) {
        Con_Printf("Relative pathnames are not allowed.\n");
        return;
    }
    if (c == 2 && cls.conn_state == CONN_CONNECTED) {
        Con_Printf("Can not record - already connected to server\nClient demo recording must be started before "
                   "connecting\n");
        return;
    }

    int track = -1;
    if (c == 4) {
        track = K_atoi(Cmd_Argv(3));
        Con_Printf("Forcing CD track to %i\n", track);
    }

    // Room is kept for the extension that may be added.
    char path[MAX_DEMO_PATH];
    int length = snprintf(path, sizeof path, "%s/%s", com_writableGamedir, Cmd_Argv(1));
    if (length < 0 || length + 4 >= MAX_DEMO_PATH) {
        Con_Printf("Demo name too long.\n");
        return;
    }

    // "map" tokenizes anew, so the words above are used up by now.
    if (c > 2) Cmd_ExecuteString(va("map %s", Cmd_Argv(2)), SRC_LOCAL);

    COM_DefaultExtension(path, ".dem");
    Con_Printf("recording to %s.\n", path);

    // A second recording ends the first properly instead of leaving its file open.
    if (cls.demo_recording) CL_StopRecording();

    cls.demo_file = fopen(path, "wb");
    if (!cls.demo_file) {
        Con_Printf("ERROR: couldn't open.\n");
        return;
    }
    cls.forced_cd_track = track;
    fprintf(cls.demo_file, "%i\n", track);
    cls.demo_recording = 1;
}

// The header line: the forced CD track, digits after an optional '-'.
static int ReadDemoTrack() {
    bool negative = false;
    uint32_t track = 0;  // wraps on absurd input instead of overflowing
    byte c;
    while (DemoRead(&c, 1) && c != '\n') {
        if (c == '-')
            negative = true;
        else
            track = track * 10 + uint32_t(c - 48);
    }
    return int(negative ? 0u - track : track);
}

void CL_PlayDemo_f() {
    if (cmd_source != SRC_LOCAL) return;

    if (Cmd_Argc() != 2) {
        Con_Printf("play <demoname> : plays a demo\n");
        return;
    }

    char name[MAX_DEMO_NAME + 8];
    K_strncpy(name, Cmd_Argv(1), MAX_DEMO_NAME + 1);
    CL_Disconnect();

    COM_DefaultExtension(name, ".dem");
    Con_Printf("Playing demo from %s.\n", name);

    int length = COM_FOpenFile(name, &cls.demo_file);
    if (!cls.demo_file) {
        Con_Printf("ERROR: couldn't open.\n");
        cls.demo_loop_index = -1;
        return;
    }
    demo_bytes_left = length > 0 ? length : 0;

    cls.demo_playing = 1;
    cls.conn_state = CONN_CONNECTED;
    cls.forced_cd_track = ReadDemoTrack();
}

void CL_TimeDemo_f() {
    if (cmd_source != SRC_LOCAL) return;

    if (Cmd_Argc() != 2) {
        Con_Printf("timedemo <demoname> : gets demo speeds\n");
        return;
    }
    CL_PlayDemo_f();

    // Set even when the demo could not be opened; the next disconnect clears them.
    cls.timedemo = 1;
    cls.timedemo_last_frame = -1;
    cls.timedemo_start_frame = host_framecount;
}

void CL_StopDemoPlayback() {
    if (cls.demo_playing) CL_EndDemoPlayback();
}

void CL_EndDemoPlayback() {
    fclose(cls.demo_file);
    cls.demo_playing = 0;
    cls.demo_file = nullptr;
    cls.conn_state = CONN_DISCONNECTED;
    if (cls.timedemo) CL_ReportTimedemo();
}

void CL_ReportTimedemo() {
    cls.timedemo = 0;
    int frames = host_framecount - cls.timedemo_start_frame - 1;
    float time = float(realtime - double(cls.timedemo_start_time));
    if (!time) time = 1;
    Con_Printf("%i frames %5.1f seconds %5.1f fps\n", frames, double(time), double(frames / time));
}
