// The program loader: header checks, the checks of every table against the
// file, look-ups and the field cache.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/filesys.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/sample_game.h"
#include "support/core_start.h"
#include "support/vm_env.h"

namespace {

// Binds the bytes as PR_LoadProgs would after reading the file.
void Bind(const std::vector<uint8_t> &file) {
    VmEnv_Init();
    byte *data = static_cast<byte *>(Hunk_AllocName(int(file.size()) + 1, "progs"));
    memcpy(data, file.data(), file.size());
    PR_BindProgs(data, int(file.size()));
}

void BindBody(void *file) { Bind(*static_cast<const std::vector<uint8_t> *>(file)); }

// No pointer of the loader state may lead into a refused file (or into the
// program before it, whose memory a level spawn has released): look-ups,
// "profile" and entry calls must all find nothing.
void ExpectNothingBound() {
    EXPECT_EQ(progs, nullptr);
    EXPECT_EQ(pr_statements, nullptr);
    EXPECT_EQ(pr_globaldefs, nullptr);
    EXPECT_EQ(pr_fielddefs, nullptr);
    EXPECT_EQ(pr_functions, nullptr);
    EXPECT_EQ(pr_strings, nullptr);
    EXPECT_EQ(pr_globals, nullptr);
    EXPECT_EQ(pr_global_struct, nullptr);
    EXPECT_EQ(pr_edict_size, 0);
    EXPECT_EQ(pr_temp_string, nullptr);
    EXPECT_EQ(PR_CheckedString(1), nullptr);
    EXPECT_EQ(ED_LookupFunction("main"), nullptr);
    EXPECT_EQ(ED_LookupField("origin"), nullptr);
    EXPECT_EQ(ED_LookupGlobal("self_entity"), nullptr);
    EXPECT_EQ(ED_GlobalDefForOffset(PR_GLOBAL_WORD(self_entity)), nullptr);
    std::string out;
    Cbuf_AddText("profile\n");
    EXPECT_TRUE(VmEnv_Catch([](void *) { Cbuf_Execute(); }, nullptr, &out));
    EXPECT_EQ(out, "");
    VmRun run = VmEnv_Run(1);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("Host_Error: PR_ExecuteProgram: NULL function\n"), std::string::npos) << run.output;
}

// Binds a program that loads, then the file, which the loader must refuse
// with Host_Error and the message (a regular expression after the host's
// prefix), leaving nothing bound.
void ExpectRefused(const std::vector<uint8_t> &file, const std::string &message);

ProgsBuilder SmallProgram() {
    ProgsBuilder b;
    b.global("score", PTYPE_FLOAT, true);
    b.field("light_lev", PTYPE_FLOAT);
    b.begin_function("main", {1}, 2);
    b.op(OP_ADD_F, b.param(0), b.cfloat(1), b.local(0));
    b.op(OP_RETURN, b.local(0));
    b.end_function();
    return b;
}

void ExpectRefused(const std::vector<uint8_t> &file, const std::string &message) {
    Bind(SmallProgram().build());
    ASSERT_NE(progs, nullptr);
    std::string out;
    EXPECT_FALSE(VmEnv_Catch(BindBody, const_cast<std::vector<uint8_t> *>(&file), &out));
    EXPECT_TRUE(std::regex_search(out, std::regex("Host_Error: " + message))) << out;
    ExpectNothingBound();
    // The refusal ended only that load.
    Bind(SmallProgram().build());
    EXPECT_NE(ED_LookupFunction("main"), nullptr);
}

TEST(ProgsLoader, LoadsProgsDatThroughTheSearchPath) {
    CoreScratch scratch;
    ProgsBuilder b = SmallProgram();
    b.string(std::string(2500, 's'));
    ASSERT_TRUE(b.write(scratch.game() + "/progs.dat"));
    scratch.StartFileSystem();
    VmEnv_Init();
    developer.value = 1;
    testing::internal::CaptureStdout();
    PR_LoadProgs();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Programs occupy " + std::to_string(b.build().size() / 1024) + "K.\n"), std::string::npos)
        << out;
    EXPECT_NE(ED_LookupFunction("main"), nullptr);
}

// A game directory without a program (a mod that lacks one) ends the
// attempt to start a level; the program that ran before is gone with it.
TEST(ProgsLoader, MissingFileEndsTheGame) {
    CoreScratch scratch;
    scratch.StartFileSystem();
    VmEnv_Init();
    Bind(SmallProgram().build());
    std::string out;
    EXPECT_FALSE(VmEnv_Catch([](void *) { PR_LoadProgs(); }, nullptr, &out));
    EXPECT_NE(out.find("Host_Error: PR_LoadProgs: couldn't load progs.dat\n"), std::string::npos) << out;
    ExpectNothingBound();
}

TEST(ProgsLoader, HeaderErrors) {
    ProgsBuilder b = SmallProgram();
    b.version = 7;
    ExpectRefused(b.build(), "progs.dat has wrong version number \\(7 should be 6\\)\n");
    b.version = PROG_VERSION;
    b.system_crc = 5926;
    ExpectRefused(b.build(), "progs.dat system vars have been modified, progdefs is out of date\n");
}

TEST(ProgsLoader, SaveFlagIsRefusedOnFieldsAndAcceptedOnGlobals) {
    ProgsBuilder b = SmallProgram();
    b.field_def("bad", PTYPE_FLOAT | DEF_SAVEGLOBAL, 5);
    ExpectRefused(b.build(), "PR_LoadProgs: pr_fielddefs\\[i\\].type & DEF_SAVEGLOBAL\n");
    Bind(SmallProgram().build());
    const progs_def_t *score = ED_LookupGlobal("score");
    ASSERT_NE(score, nullptr);
    EXPECT_TRUE(score->type & DEF_SAVEGLOBAL);
}

// The file is untrusted: every count, offset and index is checked before the
// engine uses it.
TEST(ProgsLoader, MalformedFilesStopTheLoad) {
    std::vector<uint8_t> good = SmallProgram().build();
    int32_t statements = ProgsHeaderWord(good, 2), strings = ProgsHeaderWord(good, 10);
    int32_t functions = ProgsHeaderWord(good, 8);
    struct Case {
        const char *label;
        ProgsCorruption corruption;
        const char *message;
    } cases[] = {
        {"short file", {{}, {}, 40}, "progs.dat is too short"},
        {"truncated tables", {{}, {}, size_t(strings)}, "string block lies outside progs.dat"},
        {"statement count", {{{3, 0x7fffffff}}, {}, 0}, "statements lies outside progs.dat"},
        {"negative count", {{{5, -1}}, {}, 0}, "global definitions lies outside progs.dat"},
        {"offset past the end", {{{8, int32_t(good.size()) + 4}}, {}, 0}, "function table lies outside"},
        {"misaligned globals", {{{12, ProgsHeaderWord(good, 12) - 1}}, {}, 0}, "globals is misaligned"},
        {"unterminated strings", {{{11, 3}}, {}, 0}, "string block is not terminated"},
        {"entityfields", {{{14, 100}}, {}, 0}, "bad entityfields 100"},
        {"global count", {{{13, 91}}, {}, 0}, "bad global count 91"},
        {"opcode", {{}, {{size_t(statements) + 8, 66}}, 0}, "bad opcode in statement 1"},
        {"operand", {{}, {{size_t(statements) + 8 + 3, 0x7f}}, 0}, "bad operand in statement 1"},
        {"function start", {{}, {{size_t(functions) + 36 + 3, 0x10}}, 0}, "bad function 1"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        ExpectRefused(SmallProgram().build(t.corruption), std::string("PR_LoadProgs: ") + t.message);
    }
}

// The program writes its globals; no other table may share their bytes (a
// program could then rewrite the checked counts, statements and function
// records), and the read-only tables may not share bytes either.
TEST(ProgsLoader, TablesThatShareBytesAreRefused) {
    std::vector<uint8_t> good = SmallProgram().build();
    int32_t statements = ProgsHeaderWord(good, 2), globaldefs = ProgsHeaderWord(good, 4);
    int32_t functions = ProgsHeaderWord(good, 8), strings = ProgsHeaderWord(good, 10);
    struct Case {
        const char *label;
        std::map<int, int32_t> header;
        const char *message;  // null: the file loads
    } cases[] = {
        {"globals over the header", {{12, 0}}, "header and globals overlap"},
        {"globals over the statements", {{12, statements}}, "statements and globals overlap"},
        {"globals over the function table", {{12, functions}}, "function table and globals overlap"},
        {"globals over the strings", {{12, strings}}, "string block and globals overlap"},
        {"statements over the functions", {{2, functions}, {3, 2}}, "statements and function table overlap"},
        {"field definitions over the global definitions", {{6, globaldefs}}, "global definitions and field definitions overlap"},
        {"strings over the header", {{10, 4}, {11, 8}}, "header and string block overlap"},
        {"one shared byte", {{11, ProgsHeaderWord(good, 11) + 1}}, "string block and globals overlap"},
        // Empty tables hold no bytes, wherever they are said to start.
        {"empty field definitions at the functions", {{6, functions}, {7, 0}}, nullptr},
        {"empty statements in the header", {{2, 8}, {3, 0}}, nullptr},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        ProgsBuilder b = SmallProgram();
        std::vector<uint8_t> file = b.build({t.header, {}, 0});
        if (!t.message) {
            // No field definitions leave no field to check; no statements, no function to run.
            if (t.header.count(3)) b.functions.resize(1);
            file = b.build({t.header, {}, 0});
            Bind(file);
            continue;
        }
        ExpectRefused(file, std::string("PR_LoadProgs: ") + t.message);
    }
}

TEST(ProgsLoader, DefinitionsFunctionsAndStatementsAreRangeChecked) {
    struct Case {
        const char *label;
        void (*edit)(ProgsBuilder &);
        const char *message;
    } cases[] = {
        {"global def past the globals", [](ProgsBuilder &b) { b.global_def("v", PTYPE_VECTOR, int(b.globals.size())); },
         "bad global definition"},
        {"field def past entityfields", [](ProgsBuilder &b) { b.field_def("f", PTYPE_FLOAT, 200); },
         "bad field definition"},
        {"def name", [](ProgsBuilder &b) { b.globaldefs.back().s_name = 1 << 20; }, "bad global definition"},
        {"locals past the globals", [](ProgsBuilder &b) { b.function(1).locals = 5000; }, "bad function 1"},
        {"negative locals", [](ProgsBuilder &b) { b.function(1).locals = -1; }, "bad function 1"},
        {"parameter count", [](ProgsBuilder &b) { b.function(1).numparms = 9; }, "bad function 1"},
        {"parameter size", [](ProgsBuilder &b) { b.function(1).parm_size[0] = 4; }, "bad function 1"},
        {"file name", [](ProgsBuilder &b) { b.function(1).s_file = -3; }, "bad function 1"},
        {"vector operand at the end",
         [](ProgsBuilder &b) {
             b.begin_function("v");
             b.op(OP_STORE_V, 0, int(b.globals.size()));
             b.end_function();
         },
         "bad operand"},
        {"jump before the table",
         [](ProgsBuilder &b) {
             b.begin_function("j");
             b.op(OP_GOTO, -100);
             b.end_function();
         },
         "bad operand"},
        {"falls off the end", [](ProgsBuilder &b) { b.op(OP_STORE_F, 0, 0); }, "statement [0-9]+ runs off the end"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        ProgsBuilder b = SmallProgram();
        t.edit(b);
        ExpectRefused(b.build(), std::string("PR_LoadProgs: ") + t.message);
    }
}

TEST(ProgsLoader, TablesAreBoundAndLookedUp) {
    ProgsBuilder b = SmallProgram();
    Bind(b.build());
    EXPECT_EQ(progs->version, PROG_VERSION);
    EXPECT_EQ(progs->entityfields, PROGS_SYSTEM_FIELDS + 1);
    EXPECT_EQ(pr_edict_size % int(alignof(edict_t)), 0);
    EXPECT_GE(pr_edict_size, PR_EDICT_HEADER + 4 * progs->entityfields);
    EXPECT_EQ(static_cast<void *>(pr_global_struct), static_cast<void *>(pr_globals));

    const progs_def_t *light = ED_LookupField("light_lev");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->ofs, PROGS_SYSTEM_FIELDS);
    EXPECT_EQ(ED_FieldDefForOffset(PROGS_SYSTEM_FIELDS), light);
    EXPECT_EQ(ED_LookupField("origin")->ofs, PR_FIELD_WORD(origin));
    EXPECT_EQ(ED_LookupField("Origin"), nullptr);  // names are case-sensitive
    EXPECT_EQ(ED_LookupGlobal("self_entity")->ofs, PR_GLOBAL_WORD(self_entity));
    EXPECT_EQ(ED_GlobalDefForOffset(PR_GLOBAL_WORD(map_name)), ED_LookupGlobal("map_name"));
    const progs_function_t *main = ED_LookupFunction("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->numparms, 1);
    EXPECT_EQ(ED_LookupFunction("absent"), nullptr);
}

// Independent bitwise CRC-16 (polynomial 0x1021, start 0xFFFF).
uint16_t Crc16(const std::vector<uint8_t> &bytes) {
    uint16_t crc = 0xffff;
    for (uint8_t byte_value : bytes) {
        crc ^= uint16_t(byte_value << 8);
        for (int i = 0; i < 8; i++) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(ProgsLoader, CrcCoversTheFileAsStored) {
    std::vector<uint8_t> file = SmallProgram().build();
    Bind(file);
    EXPECT_EQ(pr_crc, Crc16(file));
    uint16_t first = pr_crc;
    // One letter of a name in the string block.
    size_t at = size_t(ProgsHeaderWord(file, 10)) + size_t(ED_LookupFunction("main")->s_name);
    file[at] = 'M';
    Bind(file);
    EXPECT_NE(pr_crc, first);
    EXPECT_EQ(pr_crc, Crc16(file));
}

TEST(ProgsLoader, FieldValueCache) {
    ProgsBuilder b = SmallProgram();
    b.field("gravity", PTYPE_FLOAT);
    b.field(std::string(70, 'g'), PTYPE_FLOAT);
    VmEnv_Load(b);
    edict_t *e = EDICT_NUM(1);
    e->v.origin[0] = 5;

    eval_t *gravity = GetEdictFieldValue(e, "gravity");
    ASSERT_NE(gravity, nullptr);
    EXPECT_EQ(gravity, ED_FieldWord(e, ED_LookupField("gravity")->ofs));
    EXPECT_EQ(GetEdictFieldValue(e, "items2"), nullptr);

    // A cached miss stays a miss even when a field of that name appears.
    char *name = pr_strings + ED_LookupField("gravity")->s_name;
    memcpy(name, "items2\0", 8);
    EXPECT_EQ(GetEdictFieldValue(e, "items2"), nullptr);
    EXPECT_EQ(GetEdictFieldValue(e, "items2"), nullptr);
    // Long names are never cached: each call looks again.
    std::string long_name(70, 'g');
    char *long_def = pr_strings + ED_LookupField(long_name.c_str())->s_name;
    EXPECT_NE(GetEdictFieldValue(e, long_name.c_str()), nullptr);
    long_def[0] = 'h';
    EXPECT_EQ(GetEdictFieldValue(e, long_name.c_str()), nullptr);

    // A new program forgets every cached look-up.
    ProgsBuilder second = SmallProgram();
    second.field("items2", PTYPE_FLOAT);
    VmEnv_Load(second);
    EXPECT_NE(GetEdictFieldValue(EDICT_NUM(1), "items2"), nullptr);
}

// Strings the engine hands the program keep 32-bit offsets on every host.
TEST(ProgsLoader, EngineStringsAreReachableByOffset) {
    VmEnv_Load(SmallProgram());
    char name[] = "maps/e1m1.bsp";
    string_t s = PR_SetEngineString(name);
    EXPECT_STREQ(PR_GetString(s), "maps/e1m1.bsp");
    EXPECT_NE(PR_GetString(s), name);
    // A string already in the string space keeps its own offset.
    EXPECT_EQ(PR_SetEngineString(PR_GetString(s)), s);
    EXPECT_EQ(PR_SetEngineString(pr_strings + 1), 1);

    string_t slot = PR_SetSlotName(3, "player");
    EXPECT_STREQ(PR_GetString(slot), "player");
    EXPECT_EQ(PR_SetSlotName(3, std::string(40, 'n').c_str()), slot);
    EXPECT_EQ(std::string(PR_GetString(slot)), std::string(31, 'n'));
    EXPECT_STREQ(PR_GetString(pr_temp_string_ofs), "");
    EXPECT_EQ(pr_temp_string, PR_GetString(pr_temp_string_ofs));

    // Many strings spill into further areas, each still reachable.
    std::vector<string_t> many;
    for (int i = 0; i < 4000; i++) many.push_back(PR_SetEngineString(std::string(20, char('a' + i % 26)).c_str()));
    for (int i = 0; i < 4000; i += 97) EXPECT_EQ(PR_GetString(many[size_t(i)])[0], char('a' + i % 26));
    EXPECT_EQ(PR_CheckedString(-1), nullptr);
    EXPECT_EQ(PR_CheckedString(1 << 28), nullptr);
}

TEST(ProgsLoader, SampleGameProgramLoads) {
    Bind(SampleProgs());
    EXPECT_NE(ED_LookupFunction("worldspawn"), nullptr);
    EXPECT_EQ(pr_global_struct->client_place_fn, ED_LookupFunction("PutClientInServer") - pr_functions);
}

}  // namespace
