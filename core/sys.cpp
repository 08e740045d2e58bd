// The system layer: the engine's thin boundary to the operating system.
#include "core/sys.h"

#include <SDL.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "client/client.h"
#include "client/input.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "platform/sdlw.h"

// Handles are slot numbers from 1; slot 0 is never handed out. Every pack
// archive holds one handle for the program's life, so the table is sized for
// the search path plus the files the engine opens while it runs.
static FILE *sys_handles[SYS_MAX_HANDLES];

static int sys_time_base;  // whole seconds at the first clock reading; 0 until then

void Sys_Printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fflush(stdout);
}

void Sys_Error(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "Error: %s\n", text);
    fflush(stderr);
    Host_Shutdown();
    fflush(stdout);
    exit(1);
}

void Sys_Warning(const char *fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "Warning: %s", text);
}

void Sys_Quit() {
    Host_Shutdown();
    fflush(stdout);
    exit(0);
}

// Points the standard stream fd at the open file f. The stream object stays
// the same, so nothing that holds stdout or stderr is left dangling.
static void Redirect(FILE *stream, int fd, FILE *f) {
    fflush(stream);
    dup2(fileno(f), fd);
    fclose(f);
}

void Sys_RedirectStdio() {
    if (!logFileEnabled) return;
    // Both files are opened before either stream moves: a log that cannot be
    // created keeps the normal streams, and the player is told why.
    const char *pref = COM_GetPrefPath();
    if (!pref || COM_CreatePath(pref) != 0) {
        fprintf(stderr, "Sys_RedirectStdio: no preference directory for the log\n");
        return;
    }
    char out_path[512], err_path[512];
    int out_len = snprintf(out_path, sizeof out_path - 1, "%s/%s", pref, "stdout.txt");
    int err_len = snprintf(err_path, sizeof err_path - 1, "%s/%s", pref, "stderr.txt");
    // A cut name would be some other file.
    if (out_len < 0 || out_len >= int(sizeof out_path) - 1 || err_len < 0 || err_len >= int(sizeof err_path) - 1) {
        fprintf(stderr, "Sys_RedirectStdio: the preference directory's name is too long for the log\n");
        return;
    }
    FILE *out = fopen(out_path, "w");
    if (!out) {
        fprintf(stderr, "Sys_RedirectStdio: couldn't open %s: %s\n", out_path, strerror(errno));
        return;
    }
    FILE *err = fopen(err_path, "w");
    if (!err) {
        fprintf(stderr, "Sys_RedirectStdio: couldn't open %s: %s\n", err_path, strerror(errno));
        fclose(out);
        return;
    }
    Redirect(stdout, STDOUT_FILENO, out);
    Redirect(stderr, STDERR_FILENO, err);
}

int Sys_FindFreeHandle() {
    for (int i = 1; i < SYS_MAX_HANDLES; i++)
        if (!sys_handles[i]) return i;
    Sys_Error("out of handles");
}

static FILE *HandleFile(int handle) {
    if ((unsigned)handle >= (unsigned)SYS_MAX_HANDLES) return nullptr;
    return sys_handles[handle];
}

static long FileLength(FILE *f) {
    long pos = ftell(f);
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    fseek(f, pos, SEEK_SET);
    return end;
}

int Sys_FileOpenRead(const char *path, int *handle) {
    int i = Sys_FindFreeHandle();
    FILE *f = fopen(path, "rb");
    if (!f) {
        *handle = -1;
        return -1;
    }
    sys_handles[i] = f;
    *handle = i;
    long length = FileLength(f);
    // Lengths travel as int32 everywhere; a file past 2 GiB cannot be game data.
    if (length < 0 || length > 0x7fffffff) length = 0x7fffffff;
    return int(length);
}

int Sys_FileOpenWrite(const char *path) {
    int i = Sys_FindFreeHandle();
    FILE *f = fopen(path, "wb");
    if (!f) Sys_Error("Error opening %s: %s", path, strerror(errno));
    sys_handles[i] = f;
    return i;
}

void Sys_FileClose(int handle) {
    FILE *f = HandleFile(handle);
    if (!f) return;
    fclose(f);
    sys_handles[handle] = nullptr;
}

void Sys_FileSeek(int handle, int position) {
    FILE *f = HandleFile(handle);
    if (f) fseek(f, position, SEEK_SET);
}

int Sys_FileRead(int handle, void *dest, int count) {
    FILE *f = HandleFile(handle);
    if (!f || count <= 0) return 0;
    byte *p = static_cast<byte *>(dest);
    int total = 0;
    while (total < count) {
        size_t n = fread(p + total, 1, size_t(count - total), f);
        if (n == 0) break;
        total += int(n);
    }
    return total;
}

int Sys_FileWrite(int handle, const void *data, int count) {
    FILE *f = HandleFile(handle);
    if (!f || count <= 0) return 0;
    const byte *p = static_cast<const byte *>(data);
    int total = 0;
    while (total < count) {
        size_t n = fwrite(p + total, 1, size_t(count - total), f);
        if (n == 0) break;
        total += int(n);
    }
    return total;
}

void Sys_FileFlush(int handle) {
    FILE *f = HandleFile(handle);
    if (f) fflush(f);
}

int Sys_FileTime(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return -1;
    fclose(f);
    return 1;
}

int Sys_mkdir(const char *path) {
    if (mkdir(path, 0755) == 0 || errno == EEXIST) return 0;
    return 1;
}

void Sys_AppendToFile(const char *path, const char *fmt, ...) {
    static char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    FILE *f = fopen(path, "ab");
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

void *Sys_AllocMainMemory(int *size) {
    double megabytes = 12;
    const char *opt = getenv("KORVAOPT");
    if (opt) {
        for (const char *p = opt; *p; p++) {
            if (*p == 'm' || *p == 'M') {
                megabytes = atof(p + 1);
                break;
            }
        }
    }
    double bytes = megabytes * 1024 * 1024;
    if (!(bytes > 0) || bytes > 0x7fffffff) bytes = 12 * 1024 * 1024;
    *size = int(bytes);
    return malloc(size_t(*size));
}

void Sys_Sleep() { SDL_Delay(1); }

double Sys_FloatTime() {
    struct timeval tp;
    gettimeofday(&tp, nullptr);
    if (!sys_time_base) {
        sys_time_base = int(tp.tv_sec);
        return double(float(tp.tv_usec * 1e-6f));
    }
    // Single precision on purpose: the clock's step grows with the running time.
    float seconds = float(tp.tv_sec - sys_time_base) + float(tp.tv_usec) * 1e-6f;
    return double(seconds);
}

void Sys_SendKeyEvents() {
    if (cls.conn_state == CONN_DEDICATED) return;
    sdlwCheckEvents();
    float grab = Cvar_VariableValue("input_grab");
    int want = Cvar_VariableValue("r_fullscreen") != 0 || grab == 1 ||
               (grab == 2 && Cvar_VariableValue("mouse_windowed") != 0);
    IN_SetMouseGrab(want);
}
