// The interpreter over arbitrary programs that pass the loader: the input
// becomes statements (operands folded into range the way the loader demands)
// and the initial values of some globals, so entity references, fields,
// pointers, function indexes and string offsets take hostile values. Every
// run must end normally or in a run error, never outside its memory, and
// leave no call frame behind.
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"
#include "fuzz.h"
#include "lib/progs_builder.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/server.h"

namespace {

constexpr int kGlobals = 160;    // words the statements may address
constexpr int kVariables = 16;   // globals set from the input
constexpr int kRecords = 8;      // entity records of the level

int level_mark;

void Init() {
    static void *block = malloc(4 << 20);
    const char *argv[] = {"fuzz"};
    COM_InitArgv(1, argv);
    COM_InstallByteOrder();
    Memory_Init(block, 4 << 20);
    cls.conn_state = CONN_DISCONNECTED;
    host_initialized = 1;
    level_mark = Hunk_LowMark();
}

uint16_t Word(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

int Fold(int kind, uint16_t v, int index, int count) {
    switch (kind) {
    case PR_OPERAND_W:
        return v % kGlobals;
    case PR_OPERAND_V:
        return v % (kGlobals - 2);
    case PR_OPERAND_J:
        return int(v % count) - index;
    default:
        return v;
    }
}

// Values worth finding in a global: records, fields, pointers, functions.
int32_t Interesting(uint32_t v) {
    switch (v & 7) {
    case 0:
        return int32_t((v >> 3) % kRecords) * pr_edict_size;
    case 1:
        return int32_t((v >> 3) % 110);
    case 2:
        return PR_EDICT_HEADER + int32_t((v >> 3) % (kRecords * pr_edict_size));
    case 3:
        return int32_t((v >> 3) % 6);
    default:
        return int32_t(v);
    }
}

std::vector<uint8_t> Build(const uint8_t *data, size_t size) {
    ProgsBuilder b;
    b.temp(kGlobals - int(b.globals.size()));
    int helper = b.begin_function("helper", {1, 3}, 4);
    b.function(helper).parm_start = 120;
    b.builtin("unimplemented", 0);
    b.builtin("bad_number", 200);
    int main = b.begin_function("main", {}, 8);
    b.function(main).parm_start = 130;
    size_t count = size / 8;
    if (count > 400) count = 400;
    int first = b.statement_count();
    int total = int(count) + 1;
    for (size_t i = 0; i < count; i++) {
        const uint8_t *s = data + i * 8;
        int op = s[0] % PR_OPCODE_COUNT;
        const pr_opcode_info_t &info = pr_opcode_info[op];
        int index = int(i);
        b.op(op, Fold(info.operand[0], Word(s + 2), index, total), Fold(info.operand[1], Word(s + 4), index, total),
             Fold(info.operand[2], Word(s + 6), index, total));
    }
    b.op(OP_DONE);
    // Jumps were folded relative to main's body; main and helper share it.
    b.function(main).first_statement = first;
    b.function(helper).first_statement = first + int(data[0] % total);
    return b.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        Init();
        ready = true;
    }
    Hunk_FreeToLowMark(level_mark);
    std::vector<uint8_t> file = Build(data, size);
    byte *copy = static_cast<byte *>(Hunk_AllocName(int(file.size()) + 1, "progs"));
    memcpy(copy, file.data(), file.size());
    PR_BindProgs(copy, int(file.size()));

    memset(&sv, 0, sizeof(sv));
    svs.maxclients = 1;
    sv.max_edicts = kRecords;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(kRecords * pr_edict_size, "edicts"));
    sv.num_edicts = kRecords;
    sv.state = size % 2 ? SS_ACTIVE : SS_LOADING;
    for (int i = 0; i < kVariables && size >= size_t(i + 1) * 4; i++) {
        uint32_t v = uint32_t(data[size - 1 - i * 4]) | uint32_t(data[size - 2 - i * 4]) << 8 |
                     uint32_t(data[size - 3 - i * 4]) << 16 | uint32_t(data[size - 4 - i * 4]) << 24;
        G_INT(PROGS_SYSTEM_GLOBALS + i) = Interesting(v);
    }

    // Run errors print their report; keep it off the replay's output.
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (!setjmp(host_abort_point)) PR_ExecuteProgram(func_t(ED_LookupFunction("main") - pr_functions));
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);

    FuzzCheck(pr_call_depth == 0, "call frames left behind");
    FuzzCheck(pr_local_stack_used == 0, "local stack words left behind");
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    auto statement = [](int op, int a, int b, int c) {
        std::string s(8, '\0');
        s[0] = char(op);
        s[2] = char(a), s[3] = char(a >> 8);
        s[4] = char(b), s[5] = char(b >> 8);
        s[6] = char(c), s[7] = char(c >> 8);
        return s;
    };
    const int v = PROGS_SYSTEM_GLOBALS;
    return {
        // Field access through the input's globals.
        statement(OP_ADDRESS, v, v + 1, v + 2) + statement(OP_STOREP_V, v + 3, v + 2, 0) +
            statement(OP_INDIRECT_V, v, v + 1, v + 4) + std::string(64, '\x11'),
        // Calls of the helper, the builtins and whatever a global holds.
        statement(OP_CALL2, v + 5, 0, 0) + statement(OP_CALL0, v + 6, 0, 0) + statement(OP_GOTO, 0, 0, 0) +
            std::string(64, '\x03'),
        // Strings and state.
        statement(OP_EQ_S, v + 7, v + 8, v + 9) + statement(OP_NOT_S, v + 10, 0, v + 11) +
            statement(OP_STATE, v + 12, v + 13, 0) + std::string(64, '\xA5'),
        // A loop that runs into the runaway counter.
        statement(OP_ADD_F, v, v, v) + statement(OP_GOTO, 0, 0, 0) + std::string(64, '\x00'),
    };
}
