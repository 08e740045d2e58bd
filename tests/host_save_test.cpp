// Saved games: the comment, the refusals, the text the writer produces on a
// hand-made level, extensions, write failures and the reader's refusals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/host_env.h"
#include "support/sv_env.h"
#include "support/vm_env.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string &path) { return ReadFile(path) != "<missing>"; }

// ------------------------------------------------------------ comment

struct CommentCase {
    const char *title;
    int killed, total;
    const char *comment;
};

class SavegameComment : public testing::TestWithParam<CommentCase> {};

TEST_P(SavegameComment, TitleAndKillsInThirtyNineCharactersWithoutBlanks) {
    const CommentCase &c = GetParam();
    K_strncpy(cl.level_title, c.title, sizeof cl.level_title);
    cl.stats[STAT_KILLED_MONSTERS] = c.killed;
    cl.stats[STAT_TOTAL_MONSTERS] = c.total;
    char text[40];
    Host_SavegameComment(text);
    EXPECT_STREQ(text, c.comment);
    EXPECT_EQ(strlen(text), 39u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavegameComment,
    testing::Values(CommentCase{"Hall", 3, 20, "Hall__________________kills:__3/_20____"},
                    CommentCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 3, 20, "ABCDEFGHIJKLMNOPQRSTUVkills:__3/_20____"},
                    CommentCase{"", 0, 0, "______________________kills:__0/__0____"},
                    CommentCase{"Tab\there\nnew\x01line", 120, 999, "Tab_here_new_line_____kills:120/999____"},
                    CommentCase{"\xe9t\xe9 room", 1, 2, "\xe9t\xe9_room______________kills:__1/__2____"},
                    CommentCase{"x", -2147483647 - 1, 2147483647, "x_____________________kills:-2147483648"}));

// ------------------------------------------------------------ a level to save

// A level with one player and a few entities, saved into a scratch writable
// directory.
struct SaveLevel : testing::Test {
    ScratchDir scratch;
    std::string dir;

    void SetUp() override {
        ProgsBuilder b;
        b.global("level_count", PTYPE_FLOAT, true);
        b.field("lip", PTYPE_FLOAT);
        HostEnv_Level(b, 1);
        dir = scratch.sub("game");
        mkdir(dir.c_str(), 0755);
        K_strncpy(com_writableGamedir, dir.c_str(), sizeof com_writableGamedir);

        client_slot_t *client = HostEnv_Occupy(0, "}{x");
        client->edict->v.health = 100;
        client->edict->v.player_name = PR_SetSlotName(0, client->name);
        client->edict->v.classname = PR_SetEngineString("player");
        for (int i = 0; i < NUM_SPAWN_PARMS; i++) client->spawn_parms[i] = float(i) * 1.5f;
        edict_t *door = EDICT_NUM(2);
        door->free = 0;
        door->v.classname = PR_SetEngineString("func_door");
        door->v.origin[2] = 64;
        ED_FieldWord(door, ED_LookupField("lip")->ofs)->_float = 8;
        EDICT_NUM(3)->free = 1;
        sv.num_edicts = 4;
        sv.time = 12.5;
        current_skill = 2;
        K_strcpy(cl.level_title, "Test Hall");
        sv.lightstyles[0] = "az";
        sv.lightstyles[1] = "";
    }
    std::string Save(const std::string &name) { return HostEnv_Run("save " + name + "\n"); }
};

TEST_F(SaveLevel, WritesTheVersionFiveTextInItsOrder) {
    EXPECT_EQ(Save("t1"), "Saving game to " + dir + "/t1.sav...\ndone.\n");
    std::vector<std::string> lines = SplitLines(ReadFile(dir + "/t1.sav"));
    ASSERT_GT(lines.size(), 86u);
    EXPECT_EQ(lines[0], "5");
    EXPECT_EQ(lines[1], "Test_Hall_____________kills:__0/__0____");
    EXPECT_EQ(lines[2], "0.000000");
    EXPECT_EQ(lines[3], "1.500000");
    EXPECT_EQ(lines[17], "22.500000");
    EXPECT_EQ(lines[18], "2");
    EXPECT_EQ(lines[19], "test");
    EXPECT_EQ(lines[20], "12.500000");
    EXPECT_EQ(lines[21], "az");
    EXPECT_EQ(lines[22], "m");  // empty
    EXPECT_EQ(lines[23], "m");  // none
    EXPECT_EQ(lines[84], "m");
    EXPECT_EQ(lines[85], "{");
    EXPECT_FALSE(Exists(dir + "/t1.sav.tmp"));

    // The globals, then one block per slot, free ones included.
    std::string text = ReadFile(dir + "/t1.sav");
    std::string entities = text.substr(text.find("}\n", text.find("\n{\n")) + 2);
    EXPECT_EQ(entities.rfind("{\n", 0), 0u);
    EXPECT_NE(entities.find("\"player_name\" \"}{x\"\n"), std::string::npos) << entities;
    EXPECT_NE(entities.find("\"lip\" \"8.000000\"\n"), std::string::npos) << entities;
    EXPECT_NE(entities.find("}\n{\n}\n"), std::string::npos) << entities;
    int blocks = 0;
    for (size_t at = entities.find("{\n"); at != std::string::npos; at = entities.find("{\n", at + 1)) blocks++;
    EXPECT_EQ(blocks, 4);
}

TEST_F(SaveLevel, ExtensionIsAddedOnlyWhenTheNameHasNone) {
    Save("a.sav");
    Save("b.dat");
    Save("c");
    EXPECT_TRUE(Exists(dir + "/a.sav"));
    EXPECT_FALSE(Exists(dir + "/a.sav.sav"));
    EXPECT_TRUE(Exists(dir + "/b.dat"));
    EXPECT_TRUE(Exists(dir + "/c.sav"));
}

TEST_F(SaveLevel, RefusalsInTheirOrder) {
    struct {
        void (*arrange)();
        const char *line, *message;
    } cases[] = {
        {[] { sv.active = 0; }, "save r", "Not playing a local game.\n"},
        {[] { cl.intermission_mode = IM_SCORES; }, "save r", "Can't save in intermission.\n"},
        {[] { svs.maxclients = 2; }, "save r", "Can't save multiplayer games.\n"},
        {[] {}, "save", "save <savename> : save a game\n"},
        {[] {}, "save r s", "save <savename> : save a game\n"},
        {[] {}, "save ../r", "Relative pathnames are not allowed.\n"},
        {[] {}, "save a/../../r", "Relative pathnames are not allowed.\n"},
        {[] { svs.clients[0].edict->v.health = 0; }, "save r", "Can't savegame with a dead player\n"},
    };
    for (const auto &c : cases) {
        sv.active = 1;
        cl.intermission_mode = IM_NONE;
        svs.maxclients = 1;
        svs.clients[0].edict->v.health = 100;
        c.arrange();
        EXPECT_EQ(HostEnv_Run(std::string(c.line) + "\n"), c.message) << c.line;
    }
    EXPECT_FALSE(Exists(dir + "/r.sav"));
    EXPECT_FALSE(Exists(scratch.sub("r.sav")));
}

TEST_F(SaveLevel, MultiplayerIsRefusedWithOnePlayerConnected) {
    svs.maxclients = 2;
    EXPECT_EQ(Save("t1"), "Can't save multiplayer games.\n");
}

TEST_F(SaveLevel, ClientsCannotSaveOrLoad) {
    HostEnv_ClientCommand(0, "save t1");
    EXPECT_FALSE(Exists(dir + "/t1.sav"));
    cls.demo_loop_index = 3;
    HostEnv_ClientCommand(0, "load t1");
    EXPECT_EQ(cls.demo_loop_index, 3);
}

// In a child process: a file-size limit fails the writes past 300 bytes.
// Exits 0 when the save reported the failure and left the old file alone.
void SaveUnderSizeLimit(SaveLevel *level, const std::string &old) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    sv.time = 99;
    std::string out = level->Save("t1");
    bool ok = out.find("ERROR: couldn't write.\n") != std::string::npos && out.find("done.") == std::string::npos &&
              ReadFile(level->dir + "/t1.sav") == old && !Exists(level->dir + "/t1.sav.tmp");
    fprintf(stderr, "%s", out.c_str());
    exit(ok ? 0 : 2);
}

TEST_F(SaveLevel, AFailedWriteKeepsTheOldSave) {
    Save("t1");
    std::string old = ReadFile(dir + "/t1.sav");
    ASSERT_GT(old.size(), 300u);
    EXPECT_EXIT(SaveUnderSizeLimit(this, old), testing::ExitedWithCode(0), "");
}

TEST_F(SaveLevel, ADirectoryThatCannotBeWrittenIsReported) {
    EXPECT_EQ(Save("missing/t1"), "Saving game to " + dir + "/missing/t1.sav...\nERROR: couldn't open.\n");
}

TEST_F(SaveLevel, APathLongerThan255CharactersIsCutAndStillEndsInTheExtension) {
    std::string name(300, 'n');
    std::string out = Save(name);
    std::string path = dir + "/" + name;
    path = path.substr(0, 251) + ".sav";
    EXPECT_EQ(out, "Saving game to " + path + "...\ndone.\n");
    EXPECT_TRUE(Exists(path));
}

// ------------------------------------------------------------ load refusals

TEST_F(SaveLevel, LoadRefusalsSwitchTheDemoLoopOffAndLeaveTheLevel) {
    EXPECT_EQ(HostEnv_Run("load\n"), "load <savename> : load a game\n");

    cls.demo_loop_index = 2;
    EXPECT_EQ(HostEnv_Run("load ../t1\n"), "Relative pathnames are not allowed.\n");
    EXPECT_EQ(cls.demo_loop_index, -1);

    cls.demo_loop_index = 2;
    EXPECT_EQ(HostEnv_Run("load nothing\n"), "Loading game from " + dir + "/nothing.sav...\nERROR: couldn't open.\n");
    EXPECT_EQ(cls.demo_loop_index, -1);

    std::ofstream(dir + "/old.sav") << "4\nTest_Hall\n";
    EXPECT_EQ(HostEnv_Run("load old\n"), "Loading game from " + dir + "/old.sav...\nSavegame is version 4, not 5\n");
    EXPECT_TRUE(sv.active);
    EXPECT_STREQ(sv.name, "test");
    EXPECT_EQ(current_skill, 2);
}

// ------------------------------------------------------------ round trips on the sample game

struct SavedGame : testing::Test {
    CoreScratch scratch;
    void SetUp() override {
        SvEnv_Init(scratch, SvEnv_SampleGame());
        SvEnv_Command("map start\n");
        ASSERT_TRUE(sv.active);
        // The player's entity as a spawned player leaves it, named so that a
        // reader stopping at the first brace would lose the rest of the file.
        edict_t *player = EDICT_NUM(1);
        player->free = 0;
        player->v.classname = PR_SetEngineString("player");
        player->v.health = 87;
        player->v.origin[0] = -12.375f;
        player->v.player_name = PR_SetEngineString("}{x \"quoted\" back\\slash");
        SV_LinkEdict(player, 0);
        for (int i = 0; i < NUM_SPAWN_PARMS; i++) svs.clients[0].spawn_parms[i] = 0.1f * float(i);
        sv.time = 3.25;
    }
    std::string Path(const std::string &name) const { return std::string(com_writableGamedir) + "/" + name + ".sav"; }
    // Rewrites line `index` (0-based) of a save.
    void EditLine(const std::string &name, size_t index, const std::string &text) {
        std::vector<std::string> lines = SplitLines(ReadFile(Path(name)));
        lines[index] = text;
        std::ofstream out(Path(name), std::ios::binary);
        for (const std::string &line : lines) out << line << "\n";
    }
};

TEST_F(SavedGame, SaveLoadSaveIsByteIdentical) {
    std::string out = SvEnv_Command("save t1\nload t1\nsave t2\n");
    EXPECT_NE(out.find("Loading game from " + Path("t1") + "...\n"), std::string::npos) << out;
    std::string t1 = ReadFile(Path("t1")), t2 = ReadFile(Path("t2"));
    EXPECT_EQ(t1, t2);
    EXPECT_NE(t1.find("\"player_name\" \"}{x 'quoted' back\\\\slash\"\n"), std::string::npos) << t1;

    EXPECT_TRUE(sv.active);
    EXPECT_EQ(sv.paused, 1);
    EXPECT_EQ(sv.loadgame, 1);
    EXPECT_EQ(sv.time, 3.25);
    EXPECT_STREQ(PR_GetString(EDICT_NUM(1)->v.player_name), "}{x 'quoted' back\\slash");
    EXPECT_EQ(EDICT_NUM(1)->v.origin[0], -12.375f);
    EXPECT_EQ(svs.clients[0].spawn_parms[3], 0.3f);
    EXPECT_EQ(cls.demo_loop_index, -1);
}

TEST_F(SavedGame, SkillIsTheSavedValuePlusATenthTruncated) {
    SvEnv_Command("save t1\n");
    for (auto [text, skill] : {std::pair{"1.95", 2}, std::pair{"2", 2}, std::pair{"0.85", 0}}) {
        EditLine("t1", 18, text);
        SvEnv_Command("load t1\n");
        EXPECT_EQ(current_skill, skill) << text;
        EXPECT_EQ(Cvar_VariableValue("skill"), skill) << text;
    }
}

// Each pattern is kept as a client keeps it: at most 63 characters, which
// is also what lets the signon carry all 64.
TEST_F(SavedGame, LightStylesComeFromTheFileCutToWhatAClientKeeps) {
    SvEnv_Command("save t1\n");
    struct {
        std::string line, style;
    } cases[] = {
        {"abcxyz", "abcxyz"},
        {std::string(63, 'q'), std::string(63, 'q')},
        {"z" + std::string(63, 'q'), "z" + std::string(62, 'q')},
        {std::string(9000, 'a'), std::string(63, 'a')},
    };
    for (const auto &c : cases) {
        EditLine("t1", 21, c.line);
        SvEnv_Command("load t1\n");
        ASSERT_TRUE(sv.active) << c.line.size();
        EXPECT_EQ(std::string(sv.lightstyles[0]), c.style) << c.line.size();
        EXPECT_STREQ(sv.lightstyles[63], "m");
    }
}

TEST_F(SavedGame, AFileThatEndsEarlyEndsTheEntityList) {
    SvEnv_Command("save t1\n");
    std::string text = ReadFile(Path("t1"));
    // The header, the light styles and the globals only.
    size_t globals_end = text.find("}\n", text.find("\n{\n")) + 2;
    std::ofstream(Path("short"), std::ios::binary) << text.substr(0, globals_end);
    SvEnv_Command("load short\n");
    EXPECT_TRUE(sv.active);
    EXPECT_EQ(sv.num_edicts, svs.maxclients + 1);
}

// The spawned door is solid in the world; a save that leaves it out (the list
// ends before it) or empties its block must not leave it there.
struct DoorCase {
    const char *what;
    bool cut_before_door;  // else the door's block becomes "{ }"
};
void PrintTo(const DoorCase &c, std::ostream *os) { *os << c.what; }

class SavedGameDoor : public SavedGame, public testing::WithParamInterface<DoorCase> {};

int DoorNumber() {
    for (int i = 0; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (!e->free && e->v.classname && !strcmp(PR_GetString(e->v.classname), "func_door")) return i;
    }
    return -1;
}

TEST_P(SavedGameDoor, AnEntityTheFileDoesNotKeepIsOutOfTheWorld) {
    int door = DoorNumber();
    ASSERT_GT(door, svs.maxclients);
    edict_t *e = EDICT_NUM(door);
    ASSERT_NE(e->area.prev, nullptr);
    float mid[3], start[3], point[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++) mid[k] = start[k] = (e->v.abs_mins[k] + e->v.abs_maxs[k]) / 2;
    start[0] = e->v.abs_mins[0] - 30;
    ASSERT_EQ(SV_Move(start, point, point, mid, 0, EDICT_NUM(1)).ent, e);

    int spawned = sv.num_edicts;
    SvEnv_Command("save t1\n");
    std::string text = ReadFile(Path("t1"));
    // Blocks are the globals, then entities 0, 1, ...: the door's is number door + 1.
    size_t at = text.find("\n{\n");
    for (int i = 0; i <= door; i++) at = text.find("}\n", at) + 2;
    size_t end = text.find("}\n", at) + 2;
    std::string edited = GetParam().cut_before_door ? text.substr(0, at) : text.substr(0, at) + "{\n}\n" + text.substr(end);
    ASSERT_NE(text.substr(at, end - at).find("\"func_door\""), std::string::npos) << text;
    std::ofstream(Path("edited"), std::ios::binary) << edited;
    SvEnv_Command("load edited\n");
    ASSERT_TRUE(sv.active);

    EXPECT_EQ(sv.num_edicts, GetParam().cut_before_door ? door : spawned);  // the entities after the door are kept
    EXPECT_EQ(e->area.prev, nullptr);
    trace_t trace = SV_Move(start, point, point, mid, 0, EDICT_NUM(1));
    EXPECT_NE(trace.ent, e);
    EXPECT_EQ(trace.fraction, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, SavedGameDoor,
                         testing::Values(DoorCase{"ListEndsBeforeIt", true}, DoorCase{"EmptyBlock", false}),
                         [](const testing::TestParamInfo<DoorCase> &info) { return std::string(info.param.what); });

TEST_F(SavedGame, AMissingMapLeavesNoServer) {
    SvEnv_Command("save t1\n");
    EditLine("t1", 19, "nosuchmap");
    std::string out = SvEnv_Command("load t1\n");
    EXPECT_NE(out.find("Couldn't load map\n"), std::string::npos) << out;
    EXPECT_FALSE(sv.active);
}

// Damage a hand edit or a bad disk leaves in a saved game: each ends the game
// with its message (the level it was loaded into is gone, no connection is
// left), and the next "map start" plays as usual.
struct DamageCase {
    const char *what;
    std::string (*damage)(const std::string &text);
    const char *error;
};
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.what; }

// The text up to the first block (the globals' opening brace).
std::string Header(const std::string &text) { return text.substr(0, text.find("\n{\n") + 1); }
std::string InPlayer(const std::string &text, const std::string &pair) {
    std::string edited = text;
    const std::string key = "\"classname\" \"player\"\n";
    return edited.insert(edited.find(key) + key.size(), pair);
}

const DamageCase kDamage[] = {
    {"CutInsideABlock", [](const std::string &t) { return t.substr(0, t.find("\"func_door\"") + 4); },
     "ED_ParseEntity: EOF without closing brace"},
    {"ZeroByteInABlock",
     [](const std::string &t) {
         std::string edited = t;
         return edited.replace(edited.find("\"func_door\""), 1, 1, '\0');
     },
     "ED_ParseEntity: EOF without closing brace"},
    {"EnemyPastTheRecords", [](const std::string &t) { return InPlayer(t, "\"enemy\" \"99999\"\n"); },
     "EDICT_NUM: bad number 99999 for \"enemy\""},
    {"NegativeOwner", [](const std::string &t) { return InPlayer(t, "\"owner\" \"-1\"\n"); },
     "EDICT_NUM: bad number -1 for \"owner\""},
    {"MoreBlocksThanRecords",
     [](const std::string &t) {
         std::string edited = t;
         for (int i = 0; i < MAX_EDICTS; i++) edited += "{\n}\n";
         return edited;
     },
     "EDICT_NUM: bad number 600"},
    {"BlockOver32K",
     [](const std::string &t) { return Header(t) + "{\n\"a\" \"" + std::string(40000, 'x') + "\"\n}\n"; },
     "Loadgame buffer overflow"},
    {"OpenQuoteOnAnEndlessLine",
     [](const std::string &t) { return Header(t) + "{ \"a " + std::string(40000, '}'); }, "Loadgame buffer overflow"},
    {"StringsPastTheMemory",
     [](const std::string &t) {
         // Each value is kept whole up to a token's 1023 characters, and
         // each key of a block takes its own copy.
         std::string block = "{\n";
         for (int k = 0; k < 30; k++) block += "\"message\" \"" + std::string(1000, 'm') + "\"\n";
         block += "}\n";
         std::string edited = t;
         for (int i = 0; i < 560; i++) edited += block;
         return edited;
     },
     "Hunk_Alloc: failed on"},
    {"NoBrace", [](const std::string &t) { return Header(t) + "( \"a\" \"b\" }\n"; }, "First token isn't a brace"},
    {"KeyWithoutValue",
     [](const std::string &t) {
         std::string edited = t;
         return edited.insert(edited.find("\n}\n", edited.find("\"classname\" \"player\"")) + 1, "\"health\"\n");
     },
     "ED_ParseEntity: closing brace without data"},
};

class SavedGameDamage : public SavedGame, public testing::WithParamInterface<DamageCase> {};

TEST_P(SavedGameDamage, EndsTheGameAndTheNextMapStarts) {
    SvEnv_Command("save t1\n");
    std::ofstream(Path("bad"), std::ios::binary) << GetParam().damage(ReadFile(Path("t1")));
    std::string out = SvEnv_Command("load bad\n");
    EXPECT_NE(out.find("Host_Error: " + std::string(GetParam().error)), std::string::npos) << out;
    EXPECT_FALSE(sv.active);
    EXPECT_NE(cls.conn_state, CONN_CONNECTED);

    SvEnv_Command("map start\n");
    EXPECT_TRUE(sv.active);
    EXPECT_EQ(sv.loadgame, 0);
    EXPECT_EQ(sv.paused, 0);
    // And a sound save still loads.
    out = SvEnv_Command("load t1\n");
    EXPECT_EQ(out.find("Host_Error"), std::string::npos) << out;
    EXPECT_TRUE(sv.active);
    EXPECT_EQ(sv.loadgame, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SavedGameDamage, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.what); });

void RunPhysicsFrame(void *) { SV_Physics(); }

// A move type no entity can have loads (it is the game's own data) and ends
// the game on the first frame that moves it.
TEST_F(SavedGame, ABadMoveTypeEndsTheGameOnItsFirstFrame) {
    SvEnv_Command("save t1\n");
    std::string text = ReadFile(Path("t1"));
    const std::string door = "\"classname\" \"func_door\"\n";
    std::ofstream(Path("bad"), std::ios::binary) << text.insert(text.find(door) + door.size(), "\"movetype\" \"99\"\n");
    SvEnv_Command("load bad\n");
    ASSERT_TRUE(sv.active);
    sv.paused = 0;
    std::string out;
    EXPECT_FALSE(VmEnv_Catch(RunPhysicsFrame, nullptr, &out));
    EXPECT_NE(out.find("Host_Error: SV_Physics: bad movetype 99\n"), std::string::npos) << out;
    EXPECT_FALSE(sv.active);
    SvEnv_Command("map start\n");
    EXPECT_TRUE(sv.active);
    EXPECT_TRUE(VmEnv_Catch(RunPhysicsFrame, nullptr));
}

// Values over several lines and quotes lost in a hand edit. Every writer
// ends a pair with its line, so the quote that closes a value running past
// its line ends a line too: such a value is read whole, line breaks and all.
// A quote followed by more text on its line opens a later key, so the value
// before it lost its closing quote and ends with its first line; so does a
// value that never closes. Either way each block ends at its own brace and
// every later entity loads.
struct QuoteCase {
    const char *what;
    const char *line;      // text of the save
    const char *edited;    // what the edit puts in its place
    const char *reloaded;  // what a save of the loaded game writes there
};
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.what; }

class SavedGameQuote : public SavedGame, public testing::WithParamInterface<QuoteCase> {};

TEST_P(SavedGameQuote, LoadsWithEveryEntity) {
    const QuoteCase &c = GetParam();
    SvEnv_Command("save t1\n");
    std::string text = ReadFile(Path("t1"));
    size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << text;
    std::string edited = text, expected = text;
    edited.replace(at, strlen(c.line), c.edited);
    expected.replace(at, strlen(c.line), c.reloaded);
    std::ofstream(Path("edited"), std::ios::binary) << edited;
    std::string out = SvEnv_Command("load edited\nsave t2\n");
    ASSERT_TRUE(sv.active) << out;
    EXPECT_EQ(out.find("Host_Error"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(Path("t2")), expected) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedGameQuote,
    testing::Values(
        QuoteCase{"ValueOverTwoLines", "\"message\" \"The Sample Hall\"\n", "\"message\" \"The Sample\nHall\"\n",
                  "\"message\" \"The Sample\\nHall\"\n"},
        QuoteCase{"ValueOpeningAndEndingWithLineBreaks", "\"message\" \"The Sample Hall\"\n",
                  "\"message\" \"\nThe\n\nSample Hall\n\"\n", "\"message\" \"\\nThe\\n\\nSample Hall\\n\"\n"},
        QuoteCase{"ValueWithBracesOnLinesOfTheirOwn", "\"player_name\" \"}{x 'quoted' back\\\\slash\"\n",
                  "\"player_name\" \"}{x\n}\n{\n'quoted' back\\\\slash\"\n",
                  "\"player_name\" \"}{x\\n}\\n{\\n'quoted' back\\\\slash\"\n"},
        QuoteCase{"ClosingQuoteBeforeBlanksAndACarriageReturn", "\"message\" \"The Sample Hall\"\n",
                  "\"message\" \"The Sample\r\nHall\" \t\r\n", "\"message\" \"The Sample\r\\nHall\"\n"},
        QuoteCase{"ValueWithoutClosingQuote", "\"message\" \"The Sample Hall\"\n", "\"message\" \"The Sample Hall\n",
                  "\"message\" \"The Sample Hall\"\n"},
        QuoteCase{"LastValueOfTheBlockWithoutClosingQuote", "\"sounds\" \"2.000000\"\n}", "\"sounds\" \"2.000000\n}",
                  "\"sounds\" \"2.000000\"\n}"},
        QuoteCase{"LastValueOfTheFileWithoutClosingQuote", "\"pain_sound\" \"drone/pain.wav\"\n}",
                  "\"pain_sound\" \"drone/pain.wav\n}", "\"pain_sound\" \"drone/pain.wav\"\n}"},
        QuoteCase{"KeyWithoutClosingQuote", "\"message\" \"The Sample Hall\"\n", "\"message \"The Sample Hall\"\n",
                  "\"message\" \"The\"\n"},
        QuoteCase{"LostQuoteBeforeAValueOverTwoLines",
                  "\"classname\" \"worldspawn\"\n\"model\" \"maps/start.bsp\"\n\"message\" \"The Sample Hall\"\n",
                  "\"classname\" \"worldspawn\n\"model\" \"maps/start.bsp\"\n\"message\" \"The Sample\nHall\"\n",
                  "\"classname\" \"worldspawn\"\n\"model\" \"maps/start.bsp\"\n\"message\" \"The Sample\\nHall\"\n"}),
    [](const testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.what); });

}  // namespace

// ------------------------------------------------------------ the real program

TEST(SaveRealProgram, MapSaveLoadSaveGivesTheSameFile) {
    SKIP_WITHOUT_DISPLAY();  // a client run stops without video
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    // The console takes the keys before the first save, so the single-player
    // level stands still from then on: the reloaded level signs on again
    // without moving, and the second save sees what the first one wrote.
    std::string script = "map start\n" + WaitLines(40) + "toggleconsole\nsave t1\nsave ../x\nload t1\n" +
                         WaitLines(40) + "save t2\nquit\n";
    std::ofstream(scratch.sub("game/vk1/autoexec.cfg")) << script;
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Relative pathnames are not allowed.\n"), std::string::npos) << r.out;
    std::string dir = scratch.writable("vk1");
    EXPECT_NE(r.out.find("Loading game from " + dir + "/t1.sav...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saving game to " + dir + "/t2.sav...\ndone.\n"), std::string::npos) << r.out;

    std::string t1 = ReadFile(dir + "/t1.sav"), t2 = ReadFile(dir + "/t2.sav");
    EXPECT_EQ(t1, t2);
    std::vector<std::string> lines = SplitLines(t1);
    ASSERT_GT(lines.size(), 90u) << t1;
    EXPECT_EQ(lines[0], "5");
    EXPECT_EQ(lines[1], "The_Sample_Hall_______kills:__0/__1____");  // the drone
    EXPECT_EQ(lines[18], "1");
    EXPECT_EQ(lines[19], "start");
    for (int i = 21; i < 85; i++) EXPECT_EQ(lines[size_t(i)], "m") << i;
    EXPECT_EQ(lines[85], "{");
    EXPECT_NE(t1.find("\"classname\" \"player\"\n"), std::string::npos) << t1;
    EXPECT_FALSE(Exists(scratch.sub("x.sav")));
}

TEST(SaveRealProgram, AMultiplayerGameIsNotSaved) {
    SKIP_WITHOUT_DISPLAY();  // a client run stops without video
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    std::ofstream(scratch.sub("game/vk1/autoexec.cfg")) << "map start\nwait\nwait\ntoggleconsole\nsave m1\nquit\n";
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-listen", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Can't save multiplayer games.\n"), std::string::npos) << r.out;
    EXPECT_FALSE(Exists(scratch.writable("vk1") + "/m1.sav"));
}

// Saves the sample level on the real program as "base" and gives the file's
// text; the next run starts from the scratch game's autoexec.cfg again.
std::string SaveTheSampleLevel(ScratchDir &scratch) {
    std::string dir = scratch.writable("vk1");
    std::ofstream(scratch.sub("game/vk1/autoexec.cfg"))
        << "map start\n" + WaitLines(40) + "toggleconsole\nsave base\nquit\n";
    EngineResult first = RunEngine(scratch, {"-basedir", scratch.sub("game")});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    // The configuration written at shutdown would run in place of the next script.
    remove((dir + "/autoexec.cfg").c_str());
    return ReadFile(dir + "/base.sav");
}

// Damaged saves on the real program: each bad one ends only the game, a
// pattern too long for a client is cut so the level still signs on, a lost
// quote costs nothing, and the program then plays a new level and quits.
TEST(SaveRealProgram, DamagedSavesEndOnlyTheGame) {
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    std::string dir = scratch.writable("vk1");
    std::string base = SaveTheSampleLevel(scratch);
    std::vector<std::string> lines = SplitLines(base);
    ASSERT_GT(lines.size(), 90u) << base;

    auto write = [&](const std::string &name, std::string text) {
        std::ofstream(dir + "/" + name + ".sav", std::ios::binary) << text;
    };
    auto with_style = [&](size_t length) {
        std::vector<std::string> edited = lines;
        edited[21] = std::string(length, 'a');
        std::string text;
        for (const std::string &line : edited) text += line + "\n";
        return text;
    };
    auto after = [&](const std::string &key, const std::string &pair) {
        std::string text = base;
        return text.insert(text.find(key) + key.size(), pair);
    };
    std::string quote = base;
    quote.replace(quote.find("\"The Sample Hall\""), 17, "\"The Sample Hall");
    write("quote", quote);
    write("style9000", with_style(9000));
    write("style5000", with_style(5000));
    write("move", after("\"classname\" \"player\"\n", "\"movetype\" \"99\"\n"));
    write("enemy", after("\"classname\" \"player\"\n", "\"enemy\" \"99999\"\n"));
    write("cut", base.substr(0, base.find("\"func_door\"")));

    // The console has the keys while the first two load, so nothing moves
    // and the quote case saves what it read.
    std::string script = "toggleconsole\nload quote\n" + WaitLines(40) + "save quote2\nload style9000\n" +
                         WaitLines(40) + "load style5000\n" + WaitLines(40) + "toggleconsole\nload move\n" +
                         WaitLines(40) + "load enemy\n" + WaitLines(10) + "load cut\n" + WaitLines(10) + "map start\n" +
                         WaitLines(40) + "toggleconsole\nstatus\nquit\n";
    std::ofstream(scratch.sub("game/vk1/autoexec.cfg")) << script;
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(ReadFile(dir + "/quote2.sav"), base);
    EXPECT_EQ(r.out.find("Illegible server message"), std::string::npos) << r.out;
    size_t at = 0;
    for (const char *error : {"SV_Physics_client: bad movetype 99", "EDICT_NUM: bad number 99999 for \"enemy\"",
                              "ED_ParseEntity: EOF without closing brace"}) {
        at = r.out.find("Host_Error: " + std::string(error) + "\n", at);
        ASSERT_NE(at, std::string::npos) << error << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("map:     start\nplayers: 1 active (1 max)", at), std::string::npos) << r.out;
    // The client was sent the server info for each of the four loads that
    // spawned their level and for the last level.
    int signons = 0;
    for (size_t p = r.out.find("VERSION 1.09 SERVER"); p != std::string::npos;
         p = r.out.find("VERSION 1.09 SERVER", p + 1))
        signons++;
    EXPECT_EQ(signons, 5) << r.out;
}

// A save whose level title a writer or a hand edit split over two lines
// loads whole on the real program: the title keeps its line break, no key
// is lost, and a save of the loaded game differs only in writing the break
// as an escape.
TEST(SaveRealProgram, AValueOverTwoLinesLoadsWithEveryEntity) {
    SKIP_WITHOUT_DISPLAY();  // a client run stops without video
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    std::string dir = scratch.writable("vk1");
    std::string base = SaveTheSampleLevel(scratch);
    const std::string title = "\"message\" \"The Sample Hall\"\n";
    size_t at = base.find(title);
    ASSERT_NE(at, std::string::npos) << base;
    std::string split = base, expected = base;
    std::ofstream(dir + "/split.sav", std::ios::binary)
        << split.replace(at, title.size(), "\"message\" \"The Sample\nHall\"\n");
    expected.replace(at, title.size(), "\"message\" \"The Sample\\nHall\"\n");

    // The console has the keys while it loads, so nothing moves before the
    // second save.
    std::ofstream(scratch.sub("game/vk1/autoexec.cfg"))
        << "toggleconsole\nload split\n" + WaitLines(40) + "save again\nquit\n";
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("is not a field"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Host_Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saving game to " + dir + "/again.sav...\ndone.\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir + "/again.sav"), expected);
}
