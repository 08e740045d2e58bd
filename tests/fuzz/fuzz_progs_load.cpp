// The game-program loader over arbitrary files, then everything the engine
// reads from a bound program without running it: the look-ups by name and
// offset, the value texts of every definition (printing, saving), and the
// entity records sized from the header. A file either ends in the loader's
// fatal error or every one of these stays inside the program.
#include <cstdio>
#include <cstring>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    (void)ready;
    FuzzHunkRelease();
    Hunk_FreeToLowMark(level_mark);
    // On the hunk as PR_LoadProgs puts it: engine strings are offsets from
    // the program's string block, so they must lie near it.
    byte *image = FuzzHunkCopy(data, size, "progs");
    if (FuzzGuard([&] { PR_BindProgs(image, int(size)); })) FuzzCheck(FuzzGuard(Inspect), "bound program failed");
    progs = nullptr;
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
    return {FuzzText(small.build()), FuzzText(ProgsBuilder().build()), FuzzText(SampleProgs())};
}
