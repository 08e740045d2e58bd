// The search path: game directories and the pack archives in them, newest
// first, and the loads of whole files into the engine's memory pools.
#include "core/filesys.h"

#include <SDL.h>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "renderer/draw.h"

search_path_t *search_paths;
char com_writableGamedir[512];
// Length of the file found last, or -1 after a failed lookup. The next lookup overwrites it, so
// read it straight after the load it belongs to.
int com_filesize;

static char com_gamedir_name[512] = "vk1";  // the game directory being set up
// Set by -proghack; makes COM_FindFile pass over the head of the search path for progs.dat.
static int com_proghack;

// Searched as well when the base directory's copy of a game directory holds no pack.
static const char FIXED_DATA_ROOT[] = "/media/data/Korva";

// ------------------------------------------------------------------ helpers

void COM_StripTrailingSlash(char *path) {
    // Removes a single separator. A bare "/" becomes empty, which still joins correctly as
    // "/name".
    size_t n = strlen(path);
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[n - 1] = 0;
}

// Copies at most size - 1 characters; false when the text did not fit.
static bool CopyBounded(char *out, size_t size, const char *in) {
    size_t n = strlen(in);
    if (n >= size) {
        memcpy(out, in, size - 1);
        out[size - 1] = 0;
        return false;
    }
    memcpy(out, in, n + 1);
    return true;
}

bool COM_IsSafeRelativePath(const char *name) {
    // Components are split at either kind of slash, and one is refused only if it is exactly two
    // dots: "maps/../x" fails at its second component, while "a..b" and "..." pass.
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
    const char *p = name;
    while (*p) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\') end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// Formats a path into out; false when it had to be cut to fit.
static bool FormatPath(char *out, size_t size, const char *fmt, ...) K_PRINTF(3, 4);
static bool FormatPath(char *out, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(out, size, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs without its NUL, so 512 characters for a
    // 512-byte buffer already count as cut.
    return n >= 0 && size_t(n) < size;
}

static bool IsRegularFile(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char *COM_GetPrefPath() {
    static bool asked;
    static char *pref;
    // The flag is kept apart from the pointer so that a null answer is remembered too and SDL is
    // asked once. The string stays owned here; callers must not free it.
    if (!asked) {
        asked = true;
        pref = SDL_GetPrefPath("Welkavar", "Korva");
    }
    return pref;
}

int COM_CreatePath(const char *path) {
    char buf[1024];
    if (!CopyBounded(buf, sizeof buf, path)) return 1;
    // Cuts the copy at each slash in turn and creates what stands before it. "a/b/c.cfg" makes "a"
    // and "a/b" but not the last component; "a/b/" makes both. Starting at the second character
    // steps over a leading slash.
    for (char *p = buf + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        int err = Sys_mkdir(buf);
        *p = '/';
        if (err) return err;
    }
    return 0;
}

void COM_CopyFile(const char *netpath, const char *cachepath) {
    int in;
    int remaining = Sys_FileOpenRead(netpath, &in);
    // A source that cannot be opened leaves the destination untouched. Otherwise the copy runs in
    // pieces: 10000 bytes go as 4096, 4096 and 1808.
    if (remaining < 0) return;
    COM_CreatePath(cachepath);
    int out = Sys_FileOpenWrite(cachepath);
    byte buf[4096];
    while (remaining > 0) {
        int count = remaining < int(sizeof buf) ? remaining : int(sizeof buf);
        int got = Sys_FileRead(in, buf, count);
        if (got > 0) Sys_FileWrite(out, buf, got);
        if (got < count) break;  // the source shrank under us
        remaining -= count;
    }
    Sys_FileClose(in);
    Sys_FileClose(out);
}

// ------------------------------------------------------------ pack archives

// Packs come from the user's data directories and from downloads alike, so
// every count, offset and length is checked against the file's real size
// before it is kept.
static pak_t *COM_LoadPackFile(const char *packfile) {
    int handle;
    int filesize = Sys_FileOpenRead(packfile, &handle);
    // Null means only that the pack could not be opened, which COM_AddDirectory takes as the end
    // of the numbering. A pack that opens but is malformed stops the program.
    if (handle == -1) return nullptr;

    byte header[PACK_HEADER_SIZE];
    if (Sys_FileRead(handle, header, PACK_HEADER_SIZE) != PACK_HEADER_SIZE || memcmp(header, "PACK", 4) != 0)
        Sys_Error("%s is not a packfile", packfile);
    int dirofs = K_ReadLE32(header + 4);
    int dirlen = K_ReadLE32(header + 8);
    if (dirofs < 0 || dirlen < 0) Sys_Error("%s is not a packfile", packfile);

    // Whole entries only: a directory length of 130 gives 2 entries and ignores the last 2 bytes.
    int numfiles = dirlen / PACK_DIRENTRY_SIZE;
    if (numfiles > MAX_FILES_IN_PACK) Sys_Error("%s has %i files", packfile, numfiles);
    // Summed in 64 bits, because two large ints could overflow to a negative number and pass the
    // test. The entry check below widens for the same reason.
    if (int64_t(dirofs) + int64_t(numfiles) * PACK_DIRENTRY_SIZE > filesize)
        Sys_Error("%s is not a packfile", packfile);

    pak_entry_t *files = static_cast<pak_entry_t *>(Hunk_AllocName(numfiles * int(sizeof(pak_entry_t)), "packfile"));
    Sys_FileSeek(handle, dirofs);
    for (int i = 0; i < numfiles; i++) {
        byte raw[PACK_DIRENTRY_SIZE];
        if (Sys_FileRead(handle, raw, PACK_DIRENTRY_SIZE) != PACK_DIRENTRY_SIZE)
            Sys_Error("%s is not a packfile", packfile);
        pak_entry_t *e = &files[i];
        // The name need not be terminated on disk.
        memcpy(e->name, raw, PACK_NAME_SIZE);
        e->name[PACK_NAME_SIZE] = 0;
        e->offset = K_ReadLE32(raw + 56);
        e->length = K_ReadLE32(raw + 60);
        if (e->offset < 0 || e->length < 0 || int64_t(e->offset) + e->length > filesize)
            Sys_Error("%s is not a packfile", packfile);
    }

    pak_t *pack = static_cast<pak_t *>(Hunk_Alloc(int(sizeof(pak_t))));
    CopyBounded(pack->filename, sizeof pack->filename, packfile);
    // The handle stays open: FoundInPack seeks and hands out this same one for each file read from
    // the pack by handle.
    pack->handle = handle;
    pack->numfiles = numfiles;
    pack->files = files;

    Con_Printf("Added packfile %s (%i files)\n", packfile, numfiles);
    return pack;
}

static void PushSearchPath(const char *dir, pak_t *pack) {
    // Adds at the head, so what is pushed last is searched first. Callers give either a directory
    // or a pack, not both.
    search_path_t *search = static_cast<search_path_t *>(Hunk_Alloc(int(sizeof(search_path_t))));
    if (dir) CopyBounded(search->filename, sizeof search->filename, dir);
    search->pack = pack;
    search->next = search_paths;
    search_paths = search;
}

// The directory, then pak0, pak1, ... up to the first missing one, each put
// ahead of the last, so the highest-numbered pack is searched first.
static int COM_AddDirectory(const char *dir) {
    // The plain directory goes in first and so ends up behind its own packs: with pak0 and pak1
    // the search order is pak1, pak0, then loose files.
    PushSearchPath(dir, nullptr);
    int added = 0;
    for (int i = 0;; i++) {
        char packfile[512];
        if (!FormatPath(packfile, sizeof packfile, "%s/pak%i.pak", dir, i)) break;
        pak_t *pack = COM_LoadPackFile(packfile);
        if (!pack) break;
        PushSearchPath(nullptr, pack);
        added++;
    }
    return added;
}

static void COM_AddGameDirectory(const char *base, const char *name) {
    // Remembers the name added last, from which COM_InitWritableDirectory later builds the
    // directory for written files.
    CopyBounded(com_gamedir_name, sizeof com_gamedir_name, name);
    char dir[512];
    FormatPath(dir, sizeof dir, "%s/%s", base, name);
    // The first directory stays on the path even without packs; the fixed root's copy is then put
    // ahead of it.
    if (COM_AddDirectory(dir) == 0) {
        FormatPath(dir, sizeof dir, "%s/%s", FIXED_DATA_ROOT, name);
        COM_AddDirectory(dir);
    }
}

static void COM_InitWritableDirectory(const char *basedir) {
    const char *pref = COM_GetPrefPath();
    char dir[512];
    // No separator is added after the preference path because SDL returns it with one at the end.
    // Without such a path, files are written under the base directory.
    if (pref && pref[0])
        FormatPath(dir, sizeof dir, "%s%s", pref, com_gamedir_name);
    else
        FormatPath(dir, sizeof dir, "%s/%s", basedir, com_gamedir_name);
    COM_StripTrailingSlash(dir);
    CopyBounded(com_writableGamedir, sizeof com_writableGamedir, dir);

    char withslash[520];
    // COM_CreatePath creates only what stands before a slash, so one is appended to have the
    // directory itself made.
    FormatPath(withslash, sizeof withslash, "%s/", com_writableGamedir);
    COM_CreatePath(withslash);
    // Pushed after all the game directories, so files written by the program are found ahead of
    // the installed ones.
    COM_AddDirectory(com_writableGamedir);
    Con_Printf("Using '%s' for writing.\n", com_writableGamedir);
}

static void COM_InitFilesystem() {
    char basedir[512];
    int i = COM_CheckParm("-basedir");
    // The option counts only when a value follows it: with 3 arguments, -basedir is accepted at
    // index 1 but not at index 2. Otherwise the host's base directory is used, or the current one.
    if (i && i < com_argc - 1)
        CopyBounded(basedir, sizeof basedir, com_argv[i + 1]);
    else
        CopyBounded(basedir, sizeof basedir, host_parms.base_dir ? host_parms.base_dir : ".");
    COM_StripTrailingSlash(basedir);

    // The order of these calls sets the priority, lowest first: the base game, the mission packs,
    // the -game directory, and last the writable directory.
    COM_AddGameDirectory(basedir, "vk1");
    if (COM_CheckParm("-tarne")) {
        Con_Printf("Tarne mission pack selected.\n");
        COM_AddGameDirectory(basedir, "tarne");
    }
    if (COM_CheckParm("-glimvane")) {
        Con_Printf("Glimvane mission pack selected.\n");
        COM_AddGameDirectory(basedir, "glimvane");
    }
    i = COM_CheckParm("-game");
    if (i && i < com_argc - 1) COM_AddGameDirectory(basedir, com_argv[i + 1]);

    // Has to follow every COM_AddGameDirectory call, since it uses the last game name and must
    // land at the head of the path.
    COM_InitWritableDirectory(basedir);

    if (COM_CheckParm("-proghack")) com_proghack = 1;
}

void COM_Path_f() {
    Con_Printf("Current search path:\n");
    for (search_path_t *s = search_paths; s; s = s->next) {
        if (s->pack)
            Con_Printf("%s (%i files)\n", s->pack->filename, s->pack->numfiles);
        else
            Con_Printf("%s\n", s->filename);
    }
}

void COM_Init() {
    COM_InstallByteOrder();
    Cmd_AddCommand("path", COM_Path_f);
    // Needs the command line and the hunk in place: the options are read here, and the search
    // entries and pack directories are allocated from the hunk.
    COM_InitFilesystem();
}

// ------------------------------------------------------------------ finding

static int NotFound(const char *filename, int *handle, FILE **file) {
    Sys_Printf("FindFile: can't find %s\n", filename);
    // Callers test different results, so the handle, the stream, com_filesize and the return value
    // all report the miss.
    if (handle) *handle = -1;
    if (file) *file = nullptr;
    com_filesize = -1;
    return -1;
}

static int FoundInPack(pak_t *pak, const pak_entry_t *entry, int *handle, FILE **file) {
    Sys_Printf("PackFile: %s : %s\n", pak->filename, entry->name);
    // A handle caller gets the pack's shared handle, placed at the entry, so reading two files of
    // one pack alternately would disturb both positions. A stream caller gets its own FILE.
    // Neither stops at the entry's end; the caller must count against the returned length.
    if (handle) {
        *handle = pak->handle;
        Sys_FileSeek(pak->handle, entry->offset);
    } else {
        *file = fopen(pak->filename, "rb");
        if (!*file) {
            com_filesize = -1;
            return -1;
        }
        fseek(*file, entry->offset, SEEK_SET);
    }
    com_filesize = entry->length;
    return entry->length;
}

static int FoundInDirectory(const char *path, int h, int length, int *handle, FILE **file) {
    Sys_Printf("FindFile: %s\n", path);
    // Takes over the open handle h: it is either passed to the caller or closed in favour of a
    // stream on the same path.
    if (handle) {
        *handle = h;
    } else {
        Sys_FileClose(h);
        *file = fopen(path, "rb");
        if (!*file) length = -1;
    }
    com_filesize = length;
    return length;
}

int COM_FindFile(const char *filename, int *handle, FILE **file) {
    // Exactly one output must be given, since it decides whether the caller receives a handle or a
    // stream. The result is the length, or -1 when nothing was found.
    if (handle && file) Sys_Error("COM_FindFile: both handle and file set");
    if (!handle && !file) Sys_Error("COM_FindFile: neither handle or file set");

    // Names reach here from game data, saved games, demos and servers: none
    // of them may leave the game directories.
    if (!COM_IsSafeRelativePath(filename)) return NotFound(filename ? filename : "", handle, file);

    search_path_t *search = search_paths;
    // Skips one entry, not a whole directory. After start-up the head belongs to the writable
    // directory: its highest pack, or the directory itself when it has none.
    if (com_proghack && search && strcmp(filename, "progs.dat") == 0) search = search->next;

    for (; search; search = search->next) {
        if (search->pack) {
            pak_t *pak = search->pack;
            // Names are compared whole and case-sensitively. If a pack lists a name twice, the
            // first entry wins.
            for (int i = 0; i < pak->numfiles; i++)
                if (strncmp(pak->files[i].name, filename, sizeof pak->files[i].name) == 0)
                    return FoundInPack(pak, &pak->files[i], handle, file);
            continue;
        }
        char path[512];
        // A path that was cut could name a different file, so this directory is passed over
        // instead.
        if (!FormatPath(path, sizeof path, "%s/%s", search->filename, filename)) continue;
        // A directory opens as a stream too; only a regular file is a hit.
        if (!IsRegularFile(path)) continue;
        int h;
        int length = Sys_FileOpenRead(path, &h);
        // A file that exists but cannot be opened does not end the search; later entries may still
        // supply it.
        if (h == -1) continue;
        return FoundInDirectory(path, h, length, handle, file);
    }
    return NotFound(filename, handle, file);
}

int COM_OpenFile(const char *filename, int *handle) { return COM_FindFile(filename, handle, nullptr); }

int COM_FOpenFile(const char *filename, FILE **file) { return COM_FindFile(filename, nullptr, file); }

void COM_CloseFile(int handle) {
    // Pack handles are shared by all files in the pack and must stay open, so only a handle
    // belonging to no pack is closed.
    for (search_path_t *s = search_paths; s; s = s->next)
        if (s->pack && s->pack->handle == handle) return;
    Sys_FileClose(handle);
}

// ------------------------------------------------------------------ loading

// A file too big for the memory it was asked into ends the game once one can
// be abandoned; during start-up it is fatal.
K_NORETURN static void NoSpaceFor(const char *path, int handle) {
    COM_CloseFile(handle);
    if (host_initialized) Host_Error("COM_LoadFile: not enough space for %s", path);
    Sys_Error("COM_LoadFile: not enough space for %s", path);
}

static byte *LoadFile(const char *path, int usehunk, cache_handle_t *cache, byte *buffer, int bufsize) {
    int h;
    int len = COM_OpenFile(path, &h);
    // A missing file is the one failure reported as null; a lack of memory or a bad usehunk does
    // not return.
    if (h == -1) return nullptr;

    // The file's base name serves as the label of the hunk or cache block.
    char base[32];
    COM_FileBase(path, base, int(sizeof base));

    // The extra byte holds the NUL that lets text files be parsed in place;
    // a file too long for that cannot be held in the engine's memory anyway.
    // The file is closed before a refusal, which may abandon the game.
    bool room = len >= 0 && len < 0x7fffffff;
    // Only the hunk and the cache are asked beforehand. For the other kinds a null from the
    // allocator is caught after the switch.
    if (room && usehunk == LOADFILE_HUNK) room = Hunk_CanAlloc(len + 1);
    if (room && usehunk == LOADFILE_CACHE) room = Cache_CanAlloc(len + 1);
    if (!room) NoSpaceFor(path, h);
    byte *buf = nullptr;
    switch (usehunk) {
    case LOADFILE_ZONE: buf = static_cast<byte *>(Z_Malloc(len + 1)); break;
    case LOADFILE_HUNK: buf = static_cast<byte *>(Hunk_AllocName(len + 1, base)); break;
    case LOADFILE_TEMP: buf = static_cast<byte *>(Hunk_TempAlloc(len + 1)); break;
    case LOADFILE_CACHE:
        if (!cache) Sys_Error("COM_LoadFile: bad usehunk");
        buf = static_cast<byte *>(Cache_Alloc(cache, len + 1, base));
        break;
    case LOADFILE_BUFFER:
        if (!buffer) Sys_Error("COM_LoadFile: bad usehunk");
        // The NUL must fit too: with a 1024-byte buffer a 1023-byte file goes into it, and a
        // 1024-byte file goes to temporary memory.
        buf = len + 1 <= bufsize ? buffer : static_cast<byte *>(Hunk_TempAlloc(len + 1));
        break;
    default: Sys_Error("COM_LoadFile: bad usehunk");
    }
    if (!buf) NoSpaceFor(path, h);

    buf[len] = 0;
    Draw_BeginDisc();
    int got = Sys_FileRead(h, buf, len);
    // A short read is reported but not refused: if 300 of 1000 bytes arrive, the last 700 are
    // cleared, and a negative result clears them all. The caller still gets a buffer of the full
    // length.
    if (got < len) {
        Con_Printf("COM_LoadFile: cannot load file %s", path);
        // Whatever the short read left behind would look like file data.
        memset(buf + (got > 0 ? got : 0), 0, size_t(len - (got > 0 ? got : 0)));
    }
    COM_CloseFile(h);
    Draw_EndDisc();
    return buf;
}

// Suits the zone, hunk and temp kinds only. The cache and buffer kinds need a pointer that is
// passed as null here, which ends in Sys_Error.
byte *COM_LoadFile(const char *path, int usehunk) { return LoadFile(path, usehunk, nullptr, nullptr, 0); }

byte *COM_LoadHunkFile(const char *path) { return LoadFile(path, LOADFILE_HUNK, nullptr, nullptr, 0); }

byte *COM_LoadTempFile(const char *path) { return LoadFile(path, LOADFILE_TEMP, nullptr, nullptr, 0); }

byte *COM_LoadCacheFile(const char *path, cache_handle_t *cu) { return LoadFile(path, LOADFILE_CACHE, cu, nullptr, 0); }

byte *COM_LoadIntoBuffer(const char *path, byte *buffer, int bufsize) {
    // The result may point to temporary memory instead of buffer, so callers must use the returned
    // pointer.
    return LoadFile(path, LOADFILE_BUFFER, nullptr, buffer, bufsize);
}

// ------------------------------------------------------------------ writing

void COM_WriteFile(const char *filename, const void *data, int len) {
    char path[512];
    // The name is checked before it is formatted, so a null name never reaches FormatPath. A path
    // too long for the buffer is refused, not cut.
    if (!COM_IsSafeRelativePath(filename) ||
        !FormatPath(path, sizeof path, "%s/%s", com_writableGamedir, filename)) {
        Con_Printf("COM_WriteFile: refusing to write %s\n", filename ? filename : "");
        return;
    }
    int handle = Sys_FileOpenWrite(path);
    Sys_Printf("COM_WriteFile: %s\n", path);
    Sys_FileWrite(handle, data, len);
    Sys_FileClose(handle);
}
