// The console: the engine's one printing path (standard output, the optional
// log, and a ring of pre-wrapped text lines) and the drawing of that ring.
#include "core/console.h"

#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "core/zone.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/screen.h"

// con_total_lines rows of con_line_width characters, padded with blanks and without terminators.
// It is null until Con_Init, which is why the entry points test it.
char *con_text;
int con_line_width;
int con_total_lines;
// Number of the newest line. It keeps counting up instead of wrapping; LineText maps it to a slot
// in the ring.
int con_current_line;
// Next column to write. Zero means that the next character starts a new line first.
int con_column;
int con_backscroll;
// When each recent line was begun, indexed by line number modulo CON_NUM_TIMES. Zero means that
// the line is not shown as a notification.
float con_notify_times[CON_NUM_TIMES];
int con_pending_cr;
int con_initialized;
int con_debug_log;
int con_forced_up;
int con_notify_height;
int con_visible_height;
int clearnotify;

static int con_in_update;  // Con_Printf is inside its own screen refresh
static constexpr float con_cursor_speed = 4.0f;
static constexpr int CON_NARROW_WIDTH = 38;  // used when the screen is under 24 pixels wide

static cvar_t con_notifytime = {"con_notifytime", "3"};

// Alternates between characters 10 and 11, switching four times per second of realtime.
static int CursorCharacter() { return 10 + (int(realtime * con_cursor_speed) & 1); }

// ---------------------------------------------------------------- commands

void Con_ToggleConsole_f() {
    if (key_dest == KD_CONSOLE) {
        if (cls.conn_state == CONN_CONNECTED) {
            key_dest = KD_GAME;
            // Index 0 holds the prompt, so the typed text is dropped by ending the line at index
            // 1.
            key_lines[edit_line][1] = 0;
            key_linepos = 1;
        } else {
            M_Main_enter();
        }
    } else {
        key_dest = KD_CONSOLE;
    }
    SCR_EndLoadingPlaque();
    // Keeps lines already seen in the console from showing again as notifications.
    Con_ResetNotifyTimes();
}

void Con_MessageMode_f() {
    key_dest = KD_MESSAGE;
    team_message = 0;
}

void Con_MessageMode2_f() {
    key_dest = KD_MESSAGE;
    team_message = 1;
}

// Blanks the text but leaves the line number, column and notify times as they are.
void Con_Clear_f() {
    if (con_text) memset(con_text, ' ', CON_TEXTSIZE);
}

void Con_ResetNotifyTimes() {
    for (float &t : con_notify_times) t = 0;
}

// ------------------------------------------------------------------- ring

void Con_ResizeBuffer() {
    if (!con_text) return;
    // Characters are 8 pixels wide and one column is left free on each side: a 320-pixel screen
    // gives 40 - 2 = 38.
    int width = (vid.width >> 3) - 2;
    bool narrow = width < 1;
    if (narrow) width = CON_NARROW_WIDTH;
    // Compared after the narrow fallback, so a tiny screen keeps its text
    // instead of being blanked by every call.
    if (width == con_line_width) return;

    int oldwidth = con_line_width;
    int oldtotal = con_total_lines;
    con_line_width = width;
    con_total_lines = CON_TEXTSIZE / width;

    if (narrow || oldwidth < 1 || oldtotal < 1) {
        memset(con_text, ' ', CON_TEXTSIZE);
    } else {
        int numlines = oldtotal < con_total_lines ? oldtotal : con_total_lines;
        int numchars = oldwidth < width ? oldwidth : width;
        static char old[CON_TEXTSIZE];
        // The rows change both length and position within the same buffer, so they have to be read
        // from a copy.
        memcpy(old, con_text, CON_TEXTSIZE);
        memset(con_text, ' ', CON_TEXTSIZE);
        // The newest line lands in the last slot, older ones above it.
        for (int i = 0; i < numlines; i++) {
            const char *src = old + ((con_current_line - i) % oldtotal + oldtotal) % oldtotal * oldwidth;
            char *dst = con_text + (con_total_lines - 1 - i) * width;
            memcpy(dst, src, size_t(numchars));
        }
        // The lines are about to be renumbered, so the old times would belong to the wrong ones.
        Con_ResetNotifyTimes();
    }
    con_backscroll = 0;
    con_current_line = con_total_lines - 1;
}

static char *LineText(int line) {
    int slot = line % con_total_lines;
    // % keeps the sign of a negative line number, so the slot is brought back into range.
    if (slot < 0) slot += con_total_lines;
    return con_text + slot * con_line_width;
}

void Con_NewLine() {
    con_column = 0;
    con_current_line++;
    // The slot still holds the oldest line of the ring and must be blanked before it is reused.
    memset(LineText(con_current_line), ' ', size_t(con_line_width));
}

void Con_AppendText(const char *text) {
    if (!con_text) return;
    const byte *t = reinterpret_cast<const byte *>(text);
    con_backscroll = 0;

    int mask = 0;
    // A leading 1 or 2 is a control byte and not text. Both set the high bit on the characters
    // that follow, and 1 also plays the talk sound.
    if (t[0] == 1) {
        mask = 128;
        S_LocalSound("misc/talk.wav");
        t++;
    } else if (t[0] == 2) {
        mask = 128;
        t++;
    }

    bool word_start = true;
    for (int c; (c = *t) != 0;) {
        // Wrap before a word that would cross the line end. A word as long
        // as a whole line is broken where the line ends instead; deciding
        // only at the word's first letter keeps the tail of such a word from
        // wrapping early once what is left of it would fit on a line.
        if (word_start) {
            int len = 0;
            while (len < con_line_width && t[len] > ' ') len++;
            // With a width of 38 and the column at 35, a five-letter word would reach 40, so it
            // starts a new line.
            if (len < con_line_width && con_column + len > con_line_width) con_column = 0;
        }
        word_start = c <= ' ';
        t++;

        // A carriage return takes effect only when more text arrives, so the old line stays
        // visible until then. Stepping back here and forward again in Con_NewLine lands on the
        // same line, now blank.
        if (con_pending_cr) {
            con_current_line--;
            con_pending_cr = 0;
        }
        // Lines are started lazily, so a trailing newline does not push an empty row onto the
        // screen. In "\n\n" the second newline finds column 0 and does make a blank line.
        if (con_column == 0) {
            Con_NewLine();
            con_notify_times[con_current_line % CON_NUM_TIMES] = float(realtime);
        }

        switch (c) {
        case '\n': con_column = 0; break;
        case '\r':
            con_column = 0;
            con_pending_cr = 1;
            break;
        default:
            LineText(con_current_line)[con_column] = char(c | mask);
            if (++con_column >= con_line_width) con_column = 0;
            break;
        }
    }
}

// --------------------------------------------------------------- printing

void Con_AppendLogFile(const char *path, const char *fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Opened and closed for every message so the log survives a crash.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0) return;
    size_t len = strlen(text), done = 0;
    // write may take fewer bytes than asked, so the rest is retried; an error drops what remains
    // of the message.
    while (done < len) {
        ssize_t n = write(fd, text + done, len - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
}

// Shared end of the printing functions. The text goes to standard output and the log first, so
// both work before the ring exists and on a dedicated server. It is passed through "%s" so that a
// percent sign in it is not taken as a format.
static void ConsolePrint(const char *msg) {
    Sys_Printf("%s", msg);
    if (con_debug_log) {
        char path[1024];
        snprintf(path, sizeof path, "%s/console.log", com_writableGamedir);
        Con_AppendLogFile(path, "%s", msg);
    }
    if (!con_initialized || cls.conn_state == CONN_DEDICATED) return;

    Con_AppendText(msg);

    // While a level loads nothing else draws, so show each message at once.
    if (cls.signon_stage != SIGNON_COMPLETE && !scr_disabled_for_loading && !con_in_update) {
        // Drawing may itself print. The flag lets such a message into the ring without starting
        // another refresh inside this one.
        con_in_update = 1;
        SCR_UpdateScreen();
        con_in_update = 0;
    }
}

void Con_Printf(const char *fmt, ...) {
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    ConsolePrint(msg);
}

void Con_DPrintf(const char *fmt, ...) {
    if (!developer.value) return;
    char msg[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    ConsolePrint(msg);
}

void Con_PrintfNoUpdate(const char *fmt, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    // ConsolePrint does not refresh the screen while this flag is set. The old value is put back
    // so that a caller that had already set it keeps its state.
    int saved = scr_disabled_for_loading;
    scr_disabled_for_loading = 1;
    ConsolePrint(msg);
    scr_disabled_for_loading = saved;
}

void Con_ModalNotice(const char *text) {
    char frame[40];
    frame[0] = 29;
    // One left end, 35 middle pieces and one right end make 37 characters, which fit the 38
    // columns of a 320-pixel screen.
    memset(frame + 1, 30, 35);
    frame[36] = 31;
    frame[37] = '\n';
    frame[38] = 0;

    Con_Printf("\n\n%s", frame);
    Con_Printf("%s", text);
    Con_Printf("%s", frame);
    Con_Printf("Press a key.\n");

    key_count = -2;
    key_dest = KD_CONSOLE;
    // Blocks here, drawing and pumping key events, until code called from the loop raises
    // key_count to zero.
    do {
        double t1 = Sys_FloatTime();
        SCR_UpdateScreen();
        Sys_SendKeyEvents();
        double t2 = Sys_FloatTime();
        // The normal frame loop is not running, so the time is advanced by hand; the cursor blink
        // depends on it.
        realtime += t2 - t1;
    } while (key_count < 0);

    Con_Printf("\n");
    key_dest = KD_GAME;
    realtime = 0;
}

// ------------------------------------------------------------------ init

void Con_Init() {
    con_debug_log = COM_CheckParm("-condebug") != 0;
    // The longest directory accepted, 987 characters, plus the 12 of "/console.log" fits path with
    // room to spare. Removing the old file makes the log start afresh with each run.
    if (con_debug_log && strlen(com_writableGamedir) < 988) {
        char path[1024];
        snprintf(path, sizeof path, "%s/console.log", com_writableGamedir);
        unlink(path);
    }

    con_text = static_cast<char *>(Hunk_AllocName(CON_TEXTSIZE, "context"));
    memset(con_text, ' ', CON_TEXTSIZE);
    // An impossible width makes Con_ResizeBuffer go past its "unchanged" test and blank the ring
    // instead of converting an old layout.
    con_line_width = -1;
    Con_ResizeBuffer();

    // con_initialized is still 0 here, so this message reaches standard output and the log but not
    // the ring.
    Con_Printf("Console initialized.\n");

    Cvar_RegisterVariable(&con_notifytime);
    Cmd_AddCommand("toggleconsole", Con_ToggleConsole_f);
    Cmd_AddCommand("messagemode", Con_MessageMode_f);
    Cmd_AddCommand("messagemode2", Con_MessageMode2_f);
    Cmd_AddCommand("clear", Con_Clear_f);
    con_initialized = 1;
}

// --------------------------------------------------------------- drawing

static void DrawLine(int y, const char *text) {
    // The byte cast keeps characters with the high bit set at 128 to 255 where char is signed.
    for (int x = 0; x < con_line_width; x++) Draw_Character((x + 1) << 3, y, byte(text[x]));
}

void Con_DrawNotifyLines() {
    if (!con_text) return;
    Draw_CharBegin();
    int y = 0;
    for (int i = con_current_line - CON_NUM_TIMES + 1; i <= con_current_line; i++) {
        // Skipped because a negative line number would give a negative index into the times.
        if (i < 0) continue;
        float time = con_notify_times[i % CON_NUM_TIMES];
        if (time == 0) continue;
        // With the default of 3, a line begun at time 10 is no longer drawn at 13.5.
        if (float(realtime) - time > con_notifytime.value) continue;
        clearnotify = 0;
        DrawLine(y, LineText(i));
        y += 8;
    }

    if (key_dest == KD_MESSAGE) {
        clearnotify = 0;
        Draw_String(8, y, "say:");
        int x = 0;
        while (x < CHAT_MAX && chat_buffer[x]) {
            // "say:" fills columns 1 to 4, so the typed text starts at column 5, pixel 40.
            Draw_Character((x + 5) << 3, y, byte(chat_buffer[x]));
            x++;
        }
        Draw_Character((x + 5) << 3, y, CursorCharacter());
        y += 8;
    }

    // Records the greatest height reached; this function does not lower it again.
    if (y > con_notify_height) con_notify_height = y;
    Draw_CharEnd();
}

// The edit line with the blinking cursor, scrolled so the cursor stays in
// view. The line buffer is shorter than a wide screen's line, so nothing is
// written or read past it.
static void DrawInputLine(int lines) {
    char *line = key_lines[edit_line & (KEY_HISTORY_LINES - 1)];
    int pos = key_linepos;
    if (pos < 1) pos = 1;
    if (pos > KEY_LINE_SIZE - 1) pos = KEY_LINE_SIZE - 1;

    // The cursor is written into the edit line itself for drawing and replaced by a terminator at
    // the end. Whatever followed the cursor is lost, so the cursor marks the end of the text.
    line[pos] = char(CursorCharacter());
    for (int i = pos + 1; i < con_line_width && i < KEY_LINE_SIZE; i++) line[i] = ' ';

    // With a width of 38 and pos 40, start is 3: characters 3 to 40 are drawn and the cursor sits
    // in the last column.
    int start = pos >= con_line_width ? pos - con_line_width + 1 : 0;
    for (int i = 0; i < con_line_width && start + i < KEY_LINE_SIZE; i++)
        Draw_Character((i + 1) << 3, lines - 16, byte(line[start + i]));

    line[pos] = 0;
}

void Con_DrawConsoleText(int lines, int drawinput) {
    if (lines <= 0 || !con_text) return;
    Draw_ConsoleBackground(lines);
    Draw_CharBegin();
    con_visible_height = lines;

    int rows = (lines - 16) / 8;
    // Starting at the remainder makes the text end right above the input line. For lines = 100
    // there are 10 rows from y = 4 to 76, and the input goes at 84.
    int y = lines % 8;
    for (int i = con_current_line - rows + 1; i <= con_current_line; i++, y += 8) {
        int j = i - con_backscroll;
        if (j < 0) j = 0;
        DrawLine(y, LineText(j));
    }

    if (drawinput && (key_dest == KD_CONSOLE || con_forced_up)) DrawInputLine(lines);
    Draw_CharEnd();
}
