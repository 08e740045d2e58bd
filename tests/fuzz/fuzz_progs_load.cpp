// The game-program loader over arbitrary files, then everything the engine
// reads from a bound program without running it: the look-ups by name and
// offset, the value texts of every definition (printing, saving), and the
// entity records sized from the header. A file either ends in the loader's
// refusal, which leaves nothing of it bound, or every one of these stays
// inside the program. Each input also runs once more with one table moved
// onto another, and a bound program's globals, written over whole, must
// leave every other byte of the file as it was.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/zone.h"
#include "fuzz.h"
#include "lib/progs_builder.h"
#include "lib/sample_game.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/server.h"

namespace {

constexpr int kRecords = 4;
int level_mark;
FILE *sink;

bool Init() {
    FuzzCoreInit(64);
    FuzzSilence();
    sink = fopen("/dev/null", "w");
    level_mark = Hunk_LowMark();
    return true;
}

void Inspect() {
    memset(&sv, 0, sizeof sv);
    svs.maxclients = 1;
    sv.max_edicts = kRecords;
    sv.num_edicts = kRecords;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(kRecords * pr_edict_size, "edicts"));
    // Record 1 holds whatever the program's globals hold, so every field
    // definition meets a hostile value.
    edict_t *e = EDICT_NUM(1);
    int words = progs->entityfields < progs->global_count ? progs->entityfields : progs->global_count;
    memcpy(&e->v, pr_globals, size_t(words) * 4);
    ED_Write(sink, e);
    ED_Print(e);
    ED_WriteGlobals(sink);
    for (int i = 0; i < progs->globaldef_count; i++) {
        const progs_def_t *d = &pr_globaldefs[i];
        const eval_t *v = reinterpret_cast<const eval_t *>(&pr_globals[d->ofs]);
        FuzzCheck(strlen(PR_DescribeValue(d->type, v)) < 256, "value text too long");
        PR_SaveValueText(d->type, v);
        FuzzCheck(ED_GlobalDefForOffset(d->ofs) != nullptr, "definition not found by its offset");
    }
    for (int i = 0; i < progs->function_count; i++) {
        const char *name = PR_CheckedString(pr_functions[i].s_name);
        FuzzCheck(name != nullptr, "function name outside the strings");
        FuzzCheck(ED_LookupFunction(name) != nullptr, "function not found by its name");
    }
    for (const char *name : {"classname", "origin", "health", "nothing"}) {
        ED_LookupField(name);
        ED_LookupGlobal(name);
        GetEdictFieldValue(e, name);
    }
    PR_SetEngineString("engine text");
}

// A refused file ends a game, not the engine, so the engine goes on: nothing
// of the file may stay reachable, and what reads the program while no level
// runs (the look-ups, "profile", the string space, entry calls) finds none.
void ExpectNothingBound() {
    FuzzCheck(!progs && !pr_statements && !pr_globaldefs && !pr_fielddefs && !pr_functions && !pr_strings &&
                  !pr_globals && !pr_global_struct && pr_edict_size == 0,
              "a refused program stays bound");
    FuzzCheck(!ED_LookupFunction("main") && !ED_LookupField("origin") && !ED_LookupGlobal("self_entity") &&
                  !ED_FieldDefForOffset(0) && !PR_CheckedString(0),
              "a refused program is still looked up");
    PR_Profile_f();
    FuzzCheck(!FuzzGuard([] { PR_ExecuteProgram(1); }), "a refused program ran");
}

// The program writes its globals: doing so over all of them may change no
// byte of the header, the statements, the definitions, the functions or the
// strings.
void WriteEveryGlobal(byte *image, size_t size) {
    std::vector<uint8_t> before(image, image + size);
    const progs_header_t h = *progs;  // the header could be among what is written
    const int64_t tables[][2] = {
        {0, int64_t(sizeof h)},
        {h.statements_offset, h.statements_offset + int64_t(h.statement_count) * 8},
        {h.globaldefs_offset, h.globaldefs_offset + int64_t(h.globaldef_count) * 8},
        {h.fielddefs_offset, h.fielddefs_offset + int64_t(h.fielddef_count) * 8},
        {h.functions_offset, h.functions_offset + int64_t(h.function_count) * 36},
        {h.strings_offset, h.strings_offset + int64_t(h.strings_size)},
    };
    for (int i = 0; i < h.global_count; i++) G_INT(i) = int32_t(0x7fff0000 + i);
    for (const auto &t : tables) {
        FuzzCheck(t[0] >= 0 && t[0] <= t[1] && t[1] <= int64_t(size), "table outside the file");
        for (int64_t i = t[0]; i < t[1]; i++)
            FuzzCheck(image[i] == before[size_t(i)], "writing the globals changed another table");
    }
}

void Load(const uint8_t *data, size_t size) {
    FuzzHunkRelease();
    Hunk_FreeToLowMark(level_mark);
    // On the hunk as PR_LoadProgs puts it: engine strings are offsets from
    // the program's string block, so they must lie near it.
    byte *image = FuzzHunkCopy(data, size, "progs");
    if (FuzzGuard([&] { PR_BindProgs(image, int(size)); })) {
        FuzzCheck(FuzzGuard(Inspect), "bound program failed");
        WriteEveryGlobal(image, size);
    } else {
        ExpectNothingBound();
    }
    PR_UnloadProgs();
}

void PutWord(std::vector<uint8_t> &file, int word, int32_t value) {
    for (int i = 0; i < 4; i++) file[size_t(word) * 4 + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Header words 2, 4, ... 12 hold the offsets of the six tables.
int OffsetWord(uint8_t pick) { return 2 + 2 * (pick % 6); }

// The file with one table's offset moved onto another table (or a few
// words into it), or onto the header. The offset found may be any word, so
// the sum wraps as a 32-bit word would: a few words past the largest offset
// gives a negative one, which the loader must refuse like any other.
std::vector<uint8_t> Overlapped(const std::vector<uint8_t> &file, uint8_t moved, uint8_t onto, uint8_t words) {
    std::vector<uint8_t> out = file;
    int32_t target = onto % 7 == 6 ? 0 : ProgsHeaderWord(file, OffsetWord(onto));
    PutWord(out, OffsetWord(moved), int32_t(uint32_t(target) + 4u * (words % 8u)));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    (void)ready;
    Load(data, size);
    if (size >= sizeof(progs_header_t)) {
        std::vector<uint8_t> file(data, data + size);
        std::vector<uint8_t> moved = Overlapped(file, data[size - 1], data[size / 2], data[size / 3]);
        Load(moved.data(), moved.size());
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    ProgsBuilder small;
    small.field("wait", PTYPE_FLOAT);
    small.field("target", PTYPE_STRING);
    small.global("total", PTYPE_FLOAT, true);
    small.global("title", PTYPE_STRING, true);
    small.set_int(small.global("fn", PTYPE_FUNCTION), 1);
    small.begin_function("main", {1, 3}, 2);
    small.op(OP_ADD_F, small.param(0), small.param(0), small.local(0));
    small.label("top");
    small.jump_ifnot(small.local(0), "top");
    small.end_function();
    small.builtin("print", 1);
    std::vector<uint8_t> file = small.build();
    std::vector<std::string> seeds = {FuzzText(file), FuzzText(ProgsBuilder().build()), FuzzText(SampleProgs())};
    // Globals laid over the header, the statements and the function table,
    // statements over the functions, and an empty table sharing another's
    // offset (which holds no byte of it).
    seeds.push_back(FuzzText(Overlapped(file, 5, 6, 0)));
    seeds.push_back(FuzzText(Overlapped(file, 5, 0, 1)));
    seeds.push_back(FuzzText(Overlapped(file, 5, 3, 0)));
    seeds.push_back(FuzzText(Overlapped(file, 0, 3, 2)));
    std::vector<uint8_t> empty_fields = Overlapped(file, 2, 3, 0);
    PutWord(empty_fields, 7, 0);
    seeds.push_back(FuzzText(empty_fields));
    // The statements at the largest offset, and the bytes that pick the
    // second load's move (the last, middle and third bytes) set to move the
    // global definitions a word past them.
    std::vector<uint8_t> far = file;
    far.resize(far.size() < 300 ? 300 : far.size());
    PutWord(far, OffsetWord(0), 0x7fffffff);
    far[far.size() - 1] = 1;
    far[far.size() / 2] = 0;
    far[far.size() / 3] = 1;
    seeds.push_back(FuzzText(far));
    return seeds;
}
