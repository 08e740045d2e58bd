// Entity text as a map or a saved game feeds it, over a fixed program with
// fields and globals of every type: the first byte picks the reader.
//   even: ED_LoadFromFile over the text, running the spawn functions;
//   odd:  the saved-game reader (Host_ReadSavedEntities): the globals
//         (ED_ParseGlobals), then the entities in order (ED_ParseEdict).
// Every run ends normally or in the readers' error (Host_Error, which is
// fatal here: the host is not up). What then stands is saved
// (ED_WriteGlobals, ED_Write) and read back: a game the engine has saved must
// load again without an error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "fuzz.h"
#include "lib/progs_builder.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

namespace {

constexpr int kRecords = 24;
int level_mark;

constexpr int Word(size_t byte_offset) { return int(byte_offset / 4); }

std::vector<uint8_t> BuildProgram() {
    ProgsBuilder b;
    b.field("wait", PTYPE_FLOAT);
    b.field("target", PTYPE_STRING);
    b.field("aim", PTYPE_VECTOR);
    b.field("buddy", PTYPE_ENTITY);
    b.field("th_pain", PTYPE_FUNCTION);
    b.field("which", PTYPE_FIELD);
    b.global("total", PTYPE_FLOAT, true);
    b.global("title", PTYPE_STRING, true);
    b.global("hero", PTYPE_ENTITY, true);
    b.global("next_fn", PTYPE_FUNCTION, true);
    b.global("field_of", PTYPE_FIELD, true);
    b.global("where", PTYPE_VECTOR, true);
    const int self = Word(offsetof(progs_globals_t, self_entity));
    const int health = b.cint(Word(offsetof(entity_vars_t, health)));
    for (const char *name : {"worldspawn", "info_player_start", "light", "func_door"}) {
        b.begin_function(name, {}, 1);
        b.op(OP_ADDRESS, self, health, b.local(0));
        b.op(OP_STOREP_F, b.cfloat(10), b.local(0));
        b.end_function();
    }
    // A spawn function that never returns: the runaway limit ends it.
    b.begin_function("trigger_forever");
    b.label("top");
    b.jump("top");
    b.end_function();
    return b.build();
}

bool Init() {
    FuzzCoreInit(64);
    FuzzSilence();
    level_mark = Hunk_LowMark();
    return true;
}

// Every level binds the program anew, as a level spawn loads it.
void NewLevel() {
    static const std::vector<uint8_t> program = BuildProgram();
    Hunk_FreeToLowMark(level_mark);
    byte *copy = static_cast<byte *>(Hunk_AllocName(int(program.size()), "progs"));
    memcpy(copy, program.data(), program.size());
    PR_BindProgs(copy, int(program.size()));
    memset(&sv, 0, sizeof sv);
    svs.maxclients = 1;
    sv.max_edicts = kRecords;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(kRecords * pr_edict_size, "edicts"));
    sv.num_edicts = svs.maxclients + 1;
    sv.state = SS_LOADING;
    memset(pr_globals + PROGS_SYSTEM_GLOBALS, 0, size_t(progs->global_count - PROGS_SYSTEM_GLOBALS) * 4);
}

// What "load" reads after its header lines. The stream holds the text's
// terminating zero too (an empty stream cannot be opened), where the reader
// stops as it does at the end of a file.
FILE *OpenText(const char *text) {
    FILE *f = fmemopen(const_cast<char *>(text), strlen(text) + 1, "r");
    if (!f) abort();
    return f;
}

void ReadSavedEntities(FILE *f) {
    int count = Host_ReadSavedEntities(f);
    sv.num_edicts = count < 1 ? 1 : count;
}

// What "save" writes after its header lines.
char *SaveEntities() {
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    ED_WriteGlobals(f);
    for (int i = 0; i < sv.num_edicts; i++) ED_Write(f, EDICT_NUM(i));
    fclose(f);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    (void)ready;
    if (!size) return 0;
    // Text ends at its first NUL, as a file read into memory does.
    char *text = static_cast<char *>(malloc(size));
    memcpy(text, data + 1, size - 1);
    text[size - 1] = 0;
    NewLevel();
    bool saved_game = data[0] & 1;
    FILE *stream = saved_game ? OpenText(text) : nullptr;
    bool ok = FuzzGuard([&] {
        if (saved_game) ReadSavedEntities(stream);
        else ED_LoadFromFile(text);
    });
    if (stream) fclose(stream);
    free(text);
    if (!ok) return 0;

    char *save = SaveEntities();
    NewLevel();
    stream = OpenText(save);
    bool reloaded = FuzzGuard([&] { ReadSavedEntities(stream); });
    fclose(stream);
    if (!reloaded) {
        fprintf(stderr, "saved text:\n%s\nerror: %s\n", save, fuzz_fatal_message);
        FuzzCheck(false, "a saved game does not load again");
    }
    free(save);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    const std::string map =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"The Hall\"\n\"wad\" \"gfx/base.wad\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 64 24\"\n\"angle\" \"90\"\n}\n"
        "{\n\"classname\" \"light\"\n\"light\" \"300\"\n\"_color\" \"1 0.5 0\"\n\"spawn_flags\" \"1792\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"target\" \"t1\"\n\"th_pain\" \"light\"\n"
        "\"which\" \"health\"\n\"buddy\" \"1\"\n\"aim\" \"1 2\"\n}\n"
        "{\n\"classname\" \"monster_none\"\n}\n{\n}\n";
    const std::string save =
        "{\n\"total\" \"12.000000\"\n\"title\" \"a\\\\b\\nc\"\n\"hero\" \"1\"\n\"next_fn\" \"light\"\n"
        "\"field_of\" \"wait\"\n}\n"
        "{\n\"classname\" \"worldspawn\"\n\"health\" \"10.000000\"\n}\n"
        "{\n}\n"
        "{\n\"classname\" \"func_door\"\n\"origin\" \"1.000000 2.000000 3.000000\"\n\"buddy\" \"0\"\n"
        "\"owner\" \"2\"\n\"think_fn\" \"func_door\"\n}\n";
    // Stray and lost quotes: a value or a key that lost its closing quote
    // (in the middle of a block and just before its brace), quotes inside a
    // value, and a quoted brace that is a value, not the end of the block.
    const std::string quotes =
        "{\n\"total\" \"3.000000\n\"title\" \"a \"b\" c\"\n}\n"
        "{\n\"classname\" \"worldspawn\n\"message\" \"The Hall\"\n\"wait\" \"2.000000\n}\n"
        "{\n\"classname \"func_door\"\n\"target\" \"}{x\"\n\"buddy\" \"1\"\n}\n"
        "{\n\"target\" \"\"\n\"aim\" \"1 2 3\"\n}\n"
        "{\n\"classname\" \"light\"\n}\n";
    // Values over several lines, as a writer that keeps line breaks leaves
    // them: one that starts and ends with a break, one with braces on lines of
    // their own, one closed before blanks and a carriage return, and one cut
    // off by the end of the text.
    const std::string lines =
        "{\n\"title\" \"\nThe\n\nHall\n\"\n\"total\" \"1.000000\"\n}\n"
        "{\n\"classname\" \"worldspawn\"\n\"target\" \"}{x\n}\n{\ny\"\n}\n"
        "{\n\"classname\" \"light\"\n\"target\" \"a\r\nb\" \t\r\n\"wait\" \"2\"\n}\n"
        "{\n\"target\" \"open\nvalue\n}\n";
    const std::string map_mode(1, '\0'), save_mode(1, '\1');
    return {map_mode + map,
            save_mode + save,
            map_mode + "{\n\"classname\" \"trigger_forever\"\n}\n",
            save_mode + quotes,
            map_mode + quotes.substr(quotes.find("}\n") + 2),
            save_mode + lines};
}
