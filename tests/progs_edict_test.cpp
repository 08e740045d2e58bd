// Entity records: allocation, value text, entity text of maps and saved games,
// spawning and the console commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "server/server.h"
#include "support/vm_env.h"

namespace {

// A program with a field for every kind of value and a counting spawn
// function "monster" (it adds 1 to the global "spawned").
struct EntityProgram {
    // Must be the first member: the constructor body defines fields, globals and functions through
    // it. Each test hands it to VmEnv_Load, which makes this the running program.
    ProgsBuilder b;
    // Word offsets and function numbers returned by the builder. Tests use them to reach values
    // the C structures have no member for, as in ED_FieldWord(e, p.target) or
    // pr_globals[p.spawned].
    int spawned, light_lev, target, enemy_field, think_target;
    EntityProgram() {
        light_lev = b.field("light_lev", PTYPE_FLOAT);
        target = b.field("target", PTYPE_STRING);
        enemy_field = b.field("aim_field", PTYPE_FIELD);
        // The last argument marks a global to be saved. "spawned", "level_title" and "boss" have
        // it and turn up in ED_WriteGlobals' text, while "not_saved" does not.
        spawned = b.global("spawned", PTYPE_FLOAT, true);
        b.global("level_title", PTYPE_STRING, true);
        b.global("boss", PTYPE_ENTITY, true);
        b.global("not_saved", PTYPE_FLOAT);
        // Carries the save flag in its type word, yet ED_WriteGlobals leaves it out because it is
        // a vector. GlobalsAreWrittenAndParsed relies on this.
        b.global("saved_vector", PTYPE_VECTOR | DEF_SAVEGLOBAL);
        think_target = b.begin_function("monster_think");
        b.end_function();
        // monster: spawned += 1; self.health = spawned
        int ptr = b.temp();
        b.begin_function("monster");
        b.op(OP_ADD_F, spawned, b.cfloat(1), spawned);
        // OP_ADDRESS turns the entity in self and the field's word offset into a pointer, and
        // OP_STOREP_F writes through it. The first monster so gets health 1, the second 2, which
        // later tells whether each call ran with its own self.
        b.op(OP_ADDRESS, PR_GLOBAL_WORD(self_entity), b.cint(PR_FIELD_WORD(health)), ptr);
        b.op(OP_STOREP_F, spawned, ptr);
        b.end_function();
        b.begin_function("worldspawn");
        b.end_function();
    }
};

// Takes a plain function pointer, so only lambdas without captures fit. The flush pushes buffered
// console text into the capture before it is read back.
std::string Capture(void (*body)()) {
    testing::internal::CaptureStdout();
    body();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct ParseContext {
    const char *text;
    edict_t *e;
    const char *rest;
};

// Parses one brace block (the opening brace included) into e.
const char *ParseBlock(const char *text, edict_t *e) {
    // COM_Parse leaves the token in com_token and returns the place behind it. ED_ParseEdict has
    // to start after the opening brace, so the brace is eaten here.
    text = COM_Parse(text);
    EXPECT_STREQ(com_token, "{");
    return ED_ParseEdict(text, e);
}

// One block covers the special keys: "angle" 90 becomes the yaw of "angles", "light" fills
// light_lev, "_color" is passed over in silence, and the spaces after "origin" are dropped. An
// unknown key is reported, but the keys around it still count.
TEST(EntityText, KeysAreRewrittenStrippedAndSkipped) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    testing::internal::CaptureStdout();
    const char *rest = ParseBlock(
        "{ \"angle\" \"90\" \"light\" \"300\" \"_color\" \"1 0 0\" \"origin  \" \"1 2 3\" "
        "\"target\" \"door\" \"nonsense\" \"1\" } tail",
        e);
    std::string out = testing::internal::GetCapturedStdout();
    // The returned pointer stands right behind the closing brace, which lets a caller go on to the
    // next entity.
    EXPECT_STREQ(rest, " tail");
    EXPECT_EQ(e->v.angles[0], 0);
    EXPECT_EQ(e->v.angles[1], 90);
    EXPECT_EQ(e->v.angles[2], 0);
    EXPECT_EQ(ED_FieldWord(e, p.light_lev)->_float, 300);
    EXPECT_EQ(e->v.origin[2], 3);
    EXPECT_STREQ(PR_GetString(ED_FieldWord(e, p.target)->string), "door");
    // The whole output is compared, so this also proves that "_color" printed nothing.
    EXPECT_EQ(out, "'nonsense' is not a field\n");
    EXPECT_EQ(e->free, 0);
}

TEST(EntityText, EmptyBlockLeavesTheRecordFree) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    ParseBlock("{ }", e);
    // A block without a single pair marks the record free again, although ED_Alloc had just handed
    // it out.
    EXPECT_EQ(e->free, 1);
}

TEST(EntityText, StringEscapesAndValueForms) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    ParseBlock("{ \"target\" \"a\\nb\" \"model\" \"a\\tb\" \"enemy\" \"1\" \"aim_field\" \"health\" "
               "\"think_fn\" \"monster_think\" \"mins\" \"-16 8\" }",
               e);
    // Backslash and n become a newline. Any other escape, as the next check shows, keeps the
    // backslash and loses the letter: a, backslash, t, b is stored as a, backslash, b.
    EXPECT_STREQ(PR_GetString(ED_FieldWord(e, p.target)->string), "a\nb");
    EXPECT_STREQ(PR_GetString(e->v.model), "a\\b");
    // The text holds an entity number, but the field holds the program's own form of a reference,
    // so the number goes through EDICT_NUM and EDICT_TO_PROG. Field and function names are
    // likewise stored as a word offset and a function number.
    EXPECT_EQ(e->v.enemy, EDICT_TO_PROG(EDICT_NUM(1)));
    EXPECT_EQ(ED_FieldWord(e, p.enemy_field)->_int, PR_FIELD_WORD(health));
    EXPECT_EQ(e->v.think_fn, p.think_target);
    // Missing vector components read as zero.
    EXPECT_EQ(e->v.mins[0], -16);
    EXPECT_EQ(e->v.mins[1], 8);
    EXPECT_EQ(e->v.mins[2], 0);
}

// A map's entity text keeps a quoted value whole across lines, whatever
// follows its closing quote: only the saved-game reader, which knows how its
// writer lays out a pair, ends a value early.
TEST(EntityText, AQuotedValueRunsAcrossLines) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    EXPECT_STREQ(ParseBlock("{\n\"target\" \"first\nsecond\" \"model\" \"m\"\n} tail", e), " tail");
    EXPECT_STREQ(PR_GetString(ED_FieldWord(e, p.target)->string), "first\nsecond");
    EXPECT_STREQ(PR_GetString(e->v.model), "m");
}

// Texts longer than the fixed buffers are cut, never overrun.
TEST(EntityText, OversizedTextsAreCut) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    std::string long_key(400, 'k');
    // 61 characters. A cut to 31 and a terminator leaves "1" and 30 zeros, which still fits a
    // float; the uncut 1e60 would not.
    std::string long_angle = "1" + std::string(60, '0');
    std::string long_vector = "1 2 " + std::string(300, '3');
    std::string text = "{ \"" + long_key + "\" \"1\" \"angle\" \"" + long_angle + "\" \"mins\" \"" + long_vector +
                       "\" \"target\" \"" + std::string(900, 't') + "\" }";
    testing::internal::CaptureStdout();
    ParseBlock(text.c_str(), e);
    std::string out = testing::internal::GetCapturedStdout();
    // The 400-letter key comes back with 255, the most a 256-byte buffer can hold beside its
    // terminator.
    EXPECT_EQ(out, "'" + std::string(255, 'k') + "' is not a field\n");
    EXPECT_FLOAT_EQ(e->v.angles[1], 1e30f);  // "1" and 30 zeros survive the 32-byte cut
    // The cut falls inside the third component, so the first two are unharmed. Plain string
    // values, like the 900 letters below, are not cut at all.
    EXPECT_EQ(e->v.mins[1], 2);
    EXPECT_EQ(std::string(PR_GetString(ED_FieldWord(e, p.target)->string)), std::string(900, 't'));
}

// Entity text comes from maps and saved games: every fault in it ends the
// game with its message, never the program.
TEST(EntityText, MalformedTextEndsTheGame) {
    // "error" is the text after "Host_Error: ", and "printed" is what the console shows before it.
    // Both are compared in full.
    struct Case {
        bool globals;  // parsed as the globals' block, else as an entity's
        const char *text, *error, *printed;
    } cases[] = {
        {false, "{ \"origin\" \"1 2 3\"", "ED_ParseEntity: EOF without closing brace", ""},
        {false, "{ \"origin\" \"1 2 3\" \"angles\"", "ED_ParseEntity: EOF without closing brace", ""},
        {false, "{ \"origin\" }", "ED_ParseEntity: closing brace without data", ""},
        {false, "{ \"enemy\" \"600\" }", "EDICT_NUM: bad number 600 for \"enemy\"", ""},
        {false, "{ \"enemy\" \"-1\" }", "EDICT_NUM: bad number -1 for \"enemy\"", ""},
        {false, "{ \"think_fn\" \"nowhere\" }", "ED_ParseEdict: parse error", "Can't find function nowhere\n"},
        {true, "\"spawned\" \"4\"", "ED_ParseEntity: EOF without closing brace", ""},
        {true, "\"spawned\" }", "ED_ParseEntity: closing brace without data", ""},
        {true, "\"boss\" \"70000\" }", "EDICT_NUM: bad number 70000 for \"boss\"", ""},
    };
    // VmEnv_Catch takes a plain function and a context pointer, so the case travels through the
    // context.
    struct Body {
        static void Run(void *context) {
            const Case *c = static_cast<const Case *>(context);
            // ED_ParseGlobals expects the text behind the opening brace, which is why the globals'
            // cases have none, while ParseBlock eats the brace of the others.
            if (c->globals)
                ED_ParseGlobals(c->text);
            else
                ParseBlock(c->text, ED_Alloc());
        }
    };
    for (const Case &c : cases) {
        // A fresh program for each case, since a parse that ended in an error stops halfway and
        // leaves its records behind.
        EntityProgram p;
        VmEnv_Load(p.b);
        std::string out;
        EXPECT_FALSE(VmEnv_Catch(Body::Run, const_cast<Case *>(&c), &out)) << c.text;
        EXPECT_EQ(out, std::string(c.printed) + "Host_Error: " + c.error + "\n") << c.text;
    }
    // The last record is still a record.
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    // Only a few records are in use here, yet 599 is accepted: a reference is checked against the
    // size of the table, 600, and not against sv.num_edicts. A saved entity may therefore refer to
    // one that comes later in the text.
    ParseBlock("{ \"enemy\" \"599\" }", e);
    EXPECT_EQ(e->v.enemy, EDICT_TO_PROG(EDICT_NUM(599)));
}

// Collects what a writer sends to a FILE. The writer leaves the position at the end, so the file
// is rewound before reading; tmpfile removes it on close.
std::string WriteToText(void (*writer)(FILE *, void *), void *context) {
    FILE *f = tmpfile();
    writer(f, context);
    fflush(f);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

std::string WriteEdict(edict_t *e) {
    return WriteToText([](FILE *f, void *c) { ED_Write(f, static_cast<edict_t *>(c)); }, e);
}

TEST(EntityText, WriteThenParseGivesTheSameEntity) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *a = ED_Alloc();
    ParseBlock("{ \"classname\" \"monster\" \"origin\" \"1.5 -2 300\" \"angles\" \"0 0 7\" \"health\" \"100\" "
               "\"aim_field\" \"frags\" \"think_fn\" \"monster_think\" \"enemy\" \"1\" }",
               a);
    // Set directly rather than parsed, because it needs a double quote inside the value, and in
    // entity text that character ends the value.
    ED_FieldWord(a, p.target)->string = PR_SetEngineString("two\nlines \\ \"quote");
    std::string text = WriteEdict(a);
    // Vector parts are not written; a vector with one non-zero component is
    // written whole; the saved string escapes the newline and the backslash.
    EXPECT_EQ(text.find("origin_x"), std::string::npos);
    EXPECT_NE(text.find("\"angles\" \"0.000000 0.000000 7.000000\"\n"), std::string::npos) << text;
    // A field that is zero throughout is not written; the reader finds it zero in a new record
    // anyway.
    EXPECT_EQ(text.find("\"mins\""), std::string::npos);
    EXPECT_NE(text.find("\"target\" \"two\\nlines \\\\ 'quote\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"aim_field\" \"frags\"\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 2), "{\n");

    edict_t *b = ED_Alloc();
    ParseBlock(text.c_str(), b);
    for (int w = 0; w < progs->entityfields; w++) {
        // Strings are stored as references, so equal texts can have different words. These two are
        // compared by content below; the remaining words must match bit for bit.
        if (w == PR_FIELD_WORD(classname) || w == p.target) continue;
        EXPECT_EQ(ED_FieldWord(a, w)->_int, ED_FieldWord(b, w)->_int) << "word " << w;
    }
    EXPECT_STREQ(PR_GetString(b->v.classname), "monster");
    // The double quote is the one character that does not survive: it was written as an
    // apostrophe. From then on the text is stable, so writing b gives the same text again.
    EXPECT_STREQ(PR_GetString(ED_FieldWord(b, p.target)->string), "two\nlines \\ 'quote");
    EXPECT_EQ(WriteEdict(b), text);

    ED_Free(b);
    // A free record is written as an empty block, and an empty block is read as a free record.
    // Saved entities so keep their numbers.
    EXPECT_EQ(WriteEdict(b), "{\n}\n");
}

TEST(EntityText, GlobalsAreWrittenAndParsed) {
    EntityProgram p;
    VmEnv_Load(p.b);
    ED_Alloc();
    testing::internal::CaptureStdout();
    // "not_saved" and "saved_vector" are accepted without a message, since the reader does not ask
    // for the save flag. Only "absent", which the program lacks, is reported.
    ED_ParseGlobals("\"spawned\" \"4\" \"level_title\" \"The \\\\ Hall\" \"boss\" \"2\" \"not_saved\" \"9\" "
                    "\"saved_vector\" \"1 2 3\" \"absent\" \"1\" }");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "'absent' is not a global\n");
    EXPECT_EQ(pr_globals[p.spawned], 4);
    std::string text = WriteToText([](FILE *f, void *) { ED_WriteGlobals(f); }, nullptr);
    // The doubled backslash was read as one and is doubled again on writing.
    EXPECT_EQ(text,
              "{\n\"spawned\" \"4.000000\"\n\"level_title\" \"The \\\\ Hall\"\n\"boss\" \"2\"\n}\n");
}

TEST(EntityText, ValueTexts) {
    EntityProgram p;
    VmEnv_Load(p.b);
    ED_Alloc();
    eval_t v{};
    // "readable" is the form for the console, "saved" the one for saved games. A null "saved"
    // means the value is damaged and PR_SaveValueText has no text for it. Entity words are byte
    // offsets into the table: twice pr_edict_size is entity 2, while 5 is no record's start.
    struct Case {
        int type;
        int32_t word;
        const char *readable, *saved;
    } cases[] = {
        {PTYPE_VOID, 0, "void", "void"},
        {PTYPE_FLOAT, 0x40200000, "  2.5", "2.500000"},
        {PTYPE_ENTITY, pr_edict_size * 2, "entity 2", "2"},
        {PTYPE_ENTITY, 5, "bad entity 5", nullptr},
        {PTYPE_FIELD, PR_FIELD_WORD(health), ".health", "health"},
        {PTYPE_FIELD, 999, ".bad field", nullptr},
        {PTYPE_FUNCTION, p.think_target, "monster_think()", "monster_think"},
        {PTYPE_FUNCTION, 5000, "bad function()", nullptr},
        {PTYPE_POINTER, 0, "pointer", "bad type 7"},
        {9, 0, "bad type 9", "bad type 9"},
        {PTYPE_STRING, 1 << 29, "bad string", nullptr},
        {PTYPE_FLOAT | DEF_SAVEGLOBAL, 0, "  0.0", "0.000000"},
    };
    for (const Case &t : cases) {
        // The raw word is set whatever the type; 0x40200000, for example, is the float 2.5.
        v._int = t.word;
        EXPECT_STREQ(PR_DescribeValue(t.type, &v), t.readable) << t.type;
        const char *saved = PR_SaveValueText(t.type, &v);
        if (t.saved)
            EXPECT_STREQ(saved, t.saved) << t.type;
        else
            EXPECT_EQ(saved, nullptr) << t.type;
    }
    float vec[3] = {1, -2, 0.25f};
    // 0.25 lies exactly between two one-digit values and is printed as 0.2.
    EXPECT_STREQ(PR_DescribeValue(PTYPE_VECTOR, reinterpret_cast<eval_t *>(vec)), "'  1.0  -2.0   0.2'");
}

TEST(Edicts, AllocationReuseDelay) {
    EntityProgram p;
    VmEnv_Load(p.b, 1);
    // Record 0 is the world and 1 belongs to the client, so "early" and "late" below become 3 and
    // 4.
    EXPECT_EQ(NUM_FOR_EDICT(ED_Alloc()), 2);  // 1 is the client's
    edict_t *early = ED_Alloc(), *late = ED_Alloc();
    sv.time = 1.5;
    ED_Free(early);
    EXPECT_EQ(ED_Alloc(), early);  // freed within the first two seconds
    sv.time = 5.0;
    ED_Free(late);
    EXPECT_EQ(late->v.next_think, -1);
    sv.time = 5.5;
    // Exactly half a second after the release is still too soon, so a new record, 5, is added. At
    // 5.51 the wait is over and "late" is handed out again.
    EXPECT_EQ(NUM_FOR_EDICT(ED_Alloc()), 5);
    sv.time = 5.51;
    EXPECT_EQ(ED_Alloc(), late);
    EXPECT_EQ(late->free, 0);
}

TEST(Edicts, AllSixHundredRecordsAndNoMore) {
    EntityProgram p;
    VmEnv_Load(p.b, 1);
    edict_t *last = nullptr;
    // Starts at 2 because the world and the client already hold records 0 and 1.
    for (int i = 2; i < MAX_EDICTS; i++) last = ED_Alloc();
    EXPECT_EQ(NUM_FOR_EDICT(last), 599);
    // A map or a program that wants more ends the game.
    std::string out;
    EXPECT_FALSE(VmEnv_Catch([](void *) { ED_Alloc(); }, nullptr, &out));
    EXPECT_EQ(out, "Host_Error: ED_Alloc: no free edicts\n");
    // The refused call must not have raised the count past the table.
    EXPECT_EQ(sv.num_edicts, MAX_EDICTS);
    // The engine's own conversions stay fatal.
    EXPECT_EXIT(EDICT_NUM(600), testing::ExitedWithCode(1), "Error: EDICT_NUM: bad number 600");
    // NEXT_EDICT(last) is the address one record past the table. EXPECT_EXIT runs the statement in
    // a child process, so the exit does not end the test program.
    EXPECT_EXIT(NUM_FOR_EDICT(NEXT_EDICT(last)), testing::ExitedWithCode(1), "Error: NUM_FOR_EDICT: bad pointer");
}

const char *map_text =
    "{ \"classname\" \"worldspawn\" \"message\" \"Test Hall\" }\n"
    "{ \"classname\" \"monster\" \"spawn_flags\" \"256\" }\n"   // not in skill 0
    "{ \"classname\" \"monster\" \"spawn_flags\" \"512\" }\n"   // not in skill 1
    "{ \"classname\" \"monster\" \"spawn_flags\" \"1024\" }\n"  // not in skill 2 and up
    "{ \"classname\" \"monster\" \"spawn_flags\" \"2048\" }\n"  // not in deathmatch
    "{ \"classname\" \"monster\" }\n"
    "{ \"origin\" \"0 0 0\" }\n"
    "{ \"classname\" \"unknown_thing\" }\n";

struct SpawnResult {
    float spawned;
    std::string output;
    std::vector<int> kept;  // spawn flags of the monsters left in use, in entity order
};

// Only the count and the flags are copied out, because p ends with this function. The server's
// records stay loaded, and SpawningWithInhibitRules looks at them after its last call.
SpawnResult SpawnMap(int skill, float dm) {
    EntityProgram p;
    VmEnv_Load(p.b);
    current_skill = skill;
    deathmatch.value = dm;
    developer.value = 1;
    SpawnResult r;
    struct Body {
        static void Run(void *) { ED_LoadFromFile(map_text); }
    };
    EXPECT_TRUE(VmEnv_Catch(Body::Run, nullptr, &r.output)) << r.output;
    r.spawned = pr_globals[p.spawned];
    for (int n = 1; n < sv.num_edicts; n++) {
        const edict_t *e = EDICT_NUM(n);
        // Records without a classname, such as the client's, are passed over before the string is
        // looked up.
        if (!e->free && e->v.classname && !strcmp(PR_GetString(e->v.classname), "monster"))
            r.kept.push_back(PR_TruncToInt(e->v.spawn_flags));
    }
    return r;
}

TEST(EntityText, SpawningWithInhibitRules) {
    // Deathmatch drops only its own flag; otherwise the skill picks one.
    struct Case {
        int skill;
        float dm;
        std::vector<int> kept;
    } cases[] = {
        {0, 0, {512, 1024, 2048, 0}}, {1, 0, {256, 1024, 2048, 0}}, {2, 0, {256, 512, 2048, 0}},
        {3, 0, {256, 512, 2048, 0}},  {0, 1, {256, 512, 1024, 0}},  {3, 1, {256, 512, 1024, 0}},
    };
    for (const Case &t : cases) {
        SpawnResult r = SpawnMap(t.skill, t.dm);
        // The map has five monsters, and each setting drops exactly one. The monster without flags
        // is kept every time and gives the closing 0 in each list.
        EXPECT_EQ(r.spawned, 4) << t.skill << " " << t.dm;
        EXPECT_EQ(r.kept, t.kept) << t.skill << " " << t.dm;
        EXPECT_NE(r.output.find("1 entities inhibited\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("No classname for:\n"), std::string::npos);
        EXPECT_NE(r.output.find("No spawn function for:\n\nEDICT "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(":\nclassname      unknown_thing\n"), std::string::npos) << r.output;
    }
    SpawnMap(3, 0);
    EXPECT_STREQ(PR_GetString(sv.edicts->v.message), "Test Hall");
    // Each spawn function ran on its own entity.
    int numbered = 0;
    // The health a monster got is its place in the spawn order, here used as a bit number. Four
    // monsters give bits 1 to 4: 2 + 4 + 8 + 16 = 0x1e.
    for (int n = 2; n < sv.num_edicts; n++)
        if (!EDICT_NUM(n)->free && EDICT_NUM(n)->v.health > 0) numbered |= 1 << int(EDICT_NUM(n)->v.health);
    EXPECT_EQ(numbered, 0x1e);
    EXPECT_EQ(pr_global_struct->server_time, 1.0f);
}

TEST(EntityText, LoadFromFileWantsBracesAndRecords) {
    struct Case {
        const char *text, *error;
        float spawned;  // spawn functions run before the fault
    } cases[] = {
        {"classname", "ED_LoadFromFile: found classname when expecting {", 0},
        {"{ \"classname\" \"worldspawn\" } { \"classname\" \"monster\" } }", "ED_LoadFromFile: found } when expecting {",
         1},
        // Refused while the text is read, before the entity's spawn function runs.
        {"{ \"classname\" \"worldspawn\" } { \"classname\" \"monster\" } "
         "{ \"classname\" \"monster\" \"enemy\" \"9999\" }",
         "EDICT_NUM: bad number 9999 for \"enemy\"", 1},
    };
    for (const Case &c : cases) {
        EntityProgram p;
        VmEnv_Load(p.b);
        std::string out;
        EXPECT_FALSE(VmEnv_Catch([](void *text) { ED_LoadFromFile(static_cast<const char *>(text)); },
                                 const_cast<char *>(c.text), &out));
        EXPECT_EQ(out, "Host_Error: " + std::string(c.error) + "\n") << c.text;
        // Entities are spawned one by one as they are read, so the monsters before the fault have
        // already counted.
        EXPECT_EQ(pr_globals[p.spawned], c.spawned) << c.text;
    }
}

TEST(Edicts, ConsoleCommands) {
    EntityProgram p;
    VmEnv_Load(p.b);
    edict_t *e = ED_Alloc();
    // The command counts records by non-zero fields: a model for "view", a solid value for
    // "touch". The movetype makes this one count as "step" too.
    e->v.model = 1;
    e->v.solid = 2;
    e->v.movetype = MOVETYPE_STEP;
    e->v.health = 50;
    // Leaves a free record 3, which counts in num_edicts but not as active: world, client and e
    // make 3 of 4.
    ED_Free(ED_Alloc());
    std::string count = Capture([] { Cmd_ExecuteString("edictcount", SRC_LOCAL); });
    EXPECT_EQ(count, "num_edicts:  4\nactive    :  3\nview      :  1\ntouch     :  1\nstep      :  1\n");
    std::string one = Capture([] { Cmd_ExecuteString("edict 2", SRC_LOCAL); });
    EXPECT_NE(one.find("\nEDICT 2:\n"), std::string::npos);
    // Names are padded to 15 columns: 6 letters and 9 spaces, then the value.
    EXPECT_NE(one.find("health" + std::string(9, ' ') + " 50.0\n"), std::string::npos) << one;
    // 4 is the first number past the records in use. The last two are the lowest int and a number
    // too big for an int, which would be -1 if it wrapped.
    for (const char *line : {"edict 4", "edict -1", "edict -2147483648", "edict 4294967295"}) {
        testing::internal::CaptureStdout();
        Cmd_ExecuteString(line, SRC_LOCAL);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad edict number\n") << line;
    }
    std::string all = Capture([] { Cmd_ExecuteString("edicts", SRC_LOCAL); });
    EXPECT_EQ(all.substr(0, 11), "4 entities\n");
    EXPECT_NE(all.find("FREE\n"), std::string::npos);
}

TEST(Vm, InitRegistersTheVariables) {
    VmEnv_Init();
    // Compares addresses: the name must lead to the engine's own variable, not to a copy.
    EXPECT_EQ(Cvar_FindVar("nomonsters"), &nomonsters);
    EXPECT_STREQ(Cvar_VariableString("scratch4"), "0");
    // The saved variables are archived and so outlive a session; the scratch ones are not.
    EXPECT_EQ(saved3.archive, 1);
    EXPECT_EQ(scratch1.archive, 0);
    EXPECT_TRUE(Cmd_Exists("profile"));
}

}  // namespace
