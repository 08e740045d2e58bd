// Saved games: "save" writes the running single-player level as text, "load"
// spawns the same map again and puts the saved state in place of the new one.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"
#include "ui/screen.h"

constexpr int SAVEGAME_VERSION = 5;
constexpr int SAVEGAME_COMMENT_LENGTH = 39;
constexpr int SAVEGAME_KILLS_COLUMN = 22;

// The whole save path stays within 255 characters.
constexpr int SAVE_PATH_SIZE = 256;
// Load paths are cut to 510 characters before the extension is added.
constexpr int LOAD_PATH_SIZE = 511;

// Reading limits: a word (comment, light style) and a brace block each keep
// fewer than 32,768 characters, the map name 511.
constexpr int SAVEGAME_WORD_SIZE = 32768;
constexpr int SAVEGAME_MAP_SIZE = 512;

void Host_SavegameComment(char *text) {
    for (int i = 0; i < SAVEGAME_COMMENT_LENGTH; i++) text[i] = ' ';
    int title = K_strlen(cl.level_title);
    if (title > SAVEGAME_COMMENT_LENGTH) title = SAVEGAME_COMMENT_LENGTH;
    K_memcpy(text, cl.level_title, title);

    char kills[32];
    snprintf(kills, sizeof kills, "kills:%3i/%3i", cl.stats[STAT_KILLED_MONSTERS], cl.stats[STAT_TOTAL_MONSTERS]);
    int length = K_strlen(kills);
    if (length > SAVEGAME_COMMENT_LENGTH - SAVEGAME_KILLS_COLUMN) length = SAVEGAME_COMMENT_LENGTH - SAVEGAME_KILLS_COLUMN;
    K_memcpy(text + SAVEGAME_KILLS_COLUMN, kills, length);

    // The comment is read back as one word: no blank or control byte may split it.
    for (int i = 0; i < SAVEGAME_COMMENT_LENGTH; i++)
        if (static_cast<unsigned char>(text[i]) <= ' ') text[i] = '_';
    text[SAVEGAME_COMMENT_LENGTH] = 0;
}

// The file name in the writable game directory, cut to fit size bytes.
static void GamedirPath(char *out, int size, const char *name) {
    K_strncpy(out, com_writableGamedir, size);
    K_strncat(out, "/", size);
    K_strncat(out, name, size);
}

// A ".." anywhere could climb out of the writable game directory.
static bool RefuseRelativePath(const char *name) {
    if (!strstr(name, "..")) return false;
    Con_Printf("Relative pathnames are not allowed.\n");
    return true;
}

// ------------------------------------------------------------------- save

static bool SaveRefused() {
    if (!sv.active) {
        Con_Printf("Not playing a local game.\n");
        return true;
    }
    if (cl.intermission_mode) {
        Con_Printf("Can't save in intermission.\n");
        return true;
    }
    if (svs.maxclients != 1) {
        Con_Printf("Can't save multiplayer games.\n");
        return true;
    }
    if (Cmd_Argc() != 2) {
        Con_Printf("save <savename> : save a game\n");
        return true;
    }
    if (RefuseRelativePath(Cmd_Argv(1))) return true;
    for (int i = 0; i < svs.maxclients; i++) {
        if (svs.clients[i].active && svs.clients[i].edict->v.health <= 0) {
            Con_Printf("Can't savegame with a dead player\n");
            return true;
        }
    }
    return false;
}

// False when the stream reported a write error.
static bool WriteSavegame(FILE *f) {
    char comment[SAVEGAME_COMMENT_LENGTH + 1];
    Host_SavegameComment(comment);
    fprintf(f, "%i\n", SAVEGAME_VERSION);
    fprintf(f, "%s\n", comment);
    for (float parm : svs.clients[0].spawn_parms) fprintf(f, "%f\n", double(parm));
    fprintf(f, "%d\n", current_skill);
    fprintf(f, "%s\n", sv.name);
    fprintf(f, "%f\n", sv.time);
    // An empty pattern would vanish from a file read word by word.
    for (const char *style : sv.lightstyles) fprintf(f, "%s\n", style && style[0] ? style : "m");

    ED_WriteGlobals(f);
    for (int i = 0; i < sv.num_edicts; i++) {
        ED_Write(f, EDICT_NUM(i));
        fflush(f);
    }
    return !ferror(f);
}

void Host_Save_f() {
    if (cmd_source != SRC_LOCAL) return;
    if (SaveRefused()) return;

    // Room is kept for the extension, so the whole path fits in 255 characters.
    char path[SAVE_PATH_SIZE];
    GamedirPath(path, sizeof path - 4, Cmd_Argv(1));
    COM_DefaultExtension(path, ".sav");
    Con_Printf("Saving game to %s...\n", path);

    // Written beside the old file and renamed over it, so a failed write
    // never leaves a damaged save where a good one was.
    char temp[SAVE_PATH_SIZE + 8];
    snprintf(temp, sizeof temp, "%s.tmp", path);
    FILE *f = fopen(temp, "wb");
    if (!f) {
        Con_Printf("ERROR: couldn't open.\n");
        return;
    }
    bool written = WriteSavegame(f);
    written = fclose(f) == 0 && written;
    if (!written || rename(temp, path) != 0) {
        remove(temp);
        Con_Printf("ERROR: couldn't write.\n");
        return;
    }
    Con_Printf("done.\n");
}

// ------------------------------------------------------------------- load

// One blank-delimited word, as the system's "%s" conversion reads it; at most
// size - 1 characters are kept and the rest of a longer word is skipped.
// Empty at the end of the stream.
static void ReadWord(FILE *f, char *out, int size) {
    int c;
    do c = getc(f);
    while (c == ' ' || (c >= '\t' && c <= '\r'));
    int n = 0;
    for (; c != EOF && c != ' ' && !(c >= '\t' && c <= '\r'); c = getc(f))
        if (n < size - 1) out[n++] = char(c);
    if (c != EOF) ungetc(c, f);
    out[n] = 0;
}

static char save_word[SAVEGAME_WORD_SIZE];   // the word being read
static char save_block[SAVEGAME_WORD_SIZE];  // the brace block being read

static double ReadNumber(FILE *f) {
    ReadWord(f, save_word, sizeof save_word);
    return strtod(save_word, nullptr);
}

// The values that "load" takes before it spawns the map.
struct savegame_header_t {
    float spawn_parms[NUM_SPAWN_PARMS];
    char map[SAVEGAME_MAP_SIZE];
    double time;
};

static void ReadHeader(FILE *f, savegame_header_t *header) {
    ReadWord(f, save_word, sizeof save_word);  // the comment
    for (float &parm : header->spawn_parms) {
        ReadWord(f, save_word, sizeof save_word);
        parm = strtof(save_word, nullptr);
    }
    // A skill of 1.95 is skill 2.
    current_skill = K_SaturateInt(ReadNumber(f) + 0.1);
    Cvar_SetValue("skill", float(current_skill));
    ReadWord(f, header->map, sizeof header->map);
    header->time = ReadNumber(f);
}

// The stream being loaded. Game code runs while it is open (the spawn, the
// entity parser), and a Host_Error there jumps past the close; the next load
// closes what such an abandoned load left open.
static FILE *load_file;

static void CloseLoadFile() {
    if (load_file) fclose(load_file);
    load_file = nullptr;
}

// A file the reader cannot take ends the game it was loading into.
K_NORETURN static void LoadFailed(const char *fmt, ...) K_PRINTF(1, 2);
static void LoadFailed(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Host_ErrorAfter([](const char *) { CloseLoadFile(); }, fmt, ap);
}

static void ReadLightStyles(FILE *f) {
    for (const char *&style : sv.lightstyles) {
        ReadWord(f, save_word, sizeof save_word);
        // A client keeps no more of a pattern than this, and the signon
        // carries all 64: a longer one would overflow it.
        int length = K_strlen(save_word);
        if (length > MAX_STYLESTRING - 1) length = MAX_STYLESTRING - 1;
        char *copy = static_cast<char *>(Hunk_Alloc(length + 1));
        K_memcpy(copy, save_word, length);
        copy[length] = 0;
        style = copy;
    }
}

static int block_length;

static void StoreBlockChar(int c) {
    if (block_length == SAVEGAME_WORD_SIZE - 2) LoadFailed("Loadgame buffer overflow");
    save_block[block_length++] = char(c);
}

// Whether only blanks are left on the line the stream is in; the stream
// stays where it was.
static bool RestOfLineIsBlank(FILE *f) {
    long at = ftell(f);
    int c;
    do c = getc(f);
    while (c == ' ' || c == '\t' || c == '\r');
    return fseek(f, at, SEEK_SET) == 0 && (c == '\n' || c == EOF || c == 0);
}

// Characters up to and including the next "}" outside a quoted value, so a
// value such as a player's name "}{x" does not end the block. A value may
// hold line breaks, and every writer ends a pair with its line, so the quote
// that closes a value running past its line ends a line too. A quote followed
// by more text on its line opens a later key instead: the value lost its own
// closing quote. It is then closed at its first line end and the text is read
// again from there, so the damage stays inside that one value; a value that
// never closes is cut the same way. Stops early at the end of the stream or a
// zero byte (neither stored).
static void ReadBlock(FILE *f) {
    block_length = 0;
    bool quoted = false;
    // Where the open value first ran past its line: the characters stored
    // before that newline and the newline's place in the stream. None while
    // the value is on its first line, or when the stream cannot go back.
    int cut_length = -1;
    long cut_offset = 0;
    for (;;) {
        int c = getc(f);
        bool stream_end = c == EOF || c == 0;
        bool lost_quote = cut_length >= 0 && (stream_end || (c == '"' && !RestOfLineIsBlank(f)));
        if (lost_quote && fseek(f, cut_offset, SEEK_SET) == 0) {
            block_length = cut_length;
            StoreBlockChar('"');
            quoted = false;
            cut_length = -1;
            continue;
        }
        if (stream_end) break;
        if (c == '\n' && quoted && cut_length < 0) {
            long after = ftell(f);
            if (after > 0) {
                cut_length = block_length;
                cut_offset = after - 1;
            }
        }
        StoreBlockChar(c);
        if (c == '"') {
            quoted = !quoted;
            cut_length = -1;
        } else if (c == '}' && !quoted) {
            break;
        }
    }
    save_block[block_length] = 0;
}

int Host_ReadSavedEntities(FILE *f) {
    int entnum = -1;
    while (!feof(f)) {
        ReadBlock(f);
        const char *rest = COM_Parse(save_block);
        if (!com_token[0]) break;
        if (K_strcmp(com_token, "{")) LoadFailed("First token isn't a brace");

        if (entnum == -1) {
            ED_ParseGlobals(rest);
        } else {
            if (entnum >= sv.max_edicts) LoadFailed("EDICT_NUM: bad number %i", entnum);
            edict_t *ent = EDICT_NUM(entnum);
            memset(&ent->v, 0, size_t(progs->entityfields) * 4);
            ent->free = 0;
            ED_ParseEdict(rest, ent);
            // What the spawn linked stays in the collision world only if
            // the file keeps it in use.
            if (!ent->free) SV_LinkEdict(ent, 0);
            else SV_UnlinkEdict(ent);
        }
        entnum++;
    }
    return entnum < 0 ? 0 : entnum;
}

// The file is open and its version checked; the current game ends here.
static void LoadSavegame(FILE *f) {
    savegame_header_t header;
    ReadHeader(f, &header);

    CL_Disconnect_f();
    SV_SpawnServer(header.map);
    if (!sv.active) {
        CloseLoadFile();
        Con_Printf("Couldn't load map\n");
        return;
    }
    sv.paused = 1;
    sv.loadgame = 1;

    ReadLightStyles(f);
    int spawned = sv.num_edicts;
    int count = Host_ReadSavedEntities(f);
    // The world and the players' entities exist in every level, so a file
    // that ends early cannot leave them uncounted.
    sv.num_edicts = count > svs.maxclients ? count : svs.maxclients + 1;
    // Entities the spawn made past the end of a short list are no longer
    // counted, so nothing may still collide with them or touch them: a
    // trace would hand the game an entity that no entity number reaches.
    for (int i = sv.num_edicts; i < spawned; i++) SV_UnlinkEdict(EDICT_NUM(i));
    sv.time = header.time;
    CloseLoadFile();

    for (int i = 0; i < NUM_SPAWN_PARMS; i++) svs.clients[0].spawn_parms[i] = header.spawn_parms[i];

    if (cls.conn_state != CONN_DEDICATED) {
        CL_EstablishConnection("local");
        Host_Reconnect_f();
    }
}

void Host_Load_f() {
    if (cmd_source != SRC_LOCAL) return;
    if (Cmd_Argc() != 2) {
        Con_Printf("load <savename> : load a game\n");
        return;
    }
    cls.demo_loop_index = -1;
    if (RefuseRelativePath(Cmd_Argv(1))) return;

    char path[LOAD_PATH_SIZE + 4];
    GamedirPath(path, LOAD_PATH_SIZE, Cmd_Argv(1));
    COM_DefaultExtension(path, ".sav");
    Con_Printf("Loading game from %s...\n", path);

    CloseLoadFile();
    load_file = fopen(path, "rb");
    if (!load_file) {
        Con_Printf("ERROR: couldn't open.\n");
        return;
    }
    ReadWord(load_file, save_word, sizeof save_word);
    int version = K_SaturateInt(double(strtol(save_word, nullptr, 0)));
    if (version != SAVEGAME_VERSION) {
        CloseLoadFile();
        Con_Printf("Savegame is version %i, not %i\n", version, SAVEGAME_VERSION);
        return;
    }
    LoadSavegame(load_file);
}
