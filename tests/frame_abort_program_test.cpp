// Both real programs when a game error jumps out of the middle of a frame
// or a load. While a level runs, the sample game's meshes (or the sounds
// playing) are damaged and the cache is flushed, so the next drawing of the
// level (the loading plaque's own frame, an environment capture,
// timerefresh) has to load one again and fails. The error ends that game
// only: no error follows from what the abandoned frame left behind, and
// "map start" of a good level is drawn whole in the window again. A load
// that runs out of memory half-way leaves nothing for a later refusal to
// give back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "lib/alias.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/demo_file.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

int Occurrences(const std::string &text, const std::string &word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// The share of the area's pixels whose channels all lie within 8 of the
// other shot's.
double SameShare(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1) {
    if (a.width != b.width || a.height != b.height) return 0;
    int same = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            size_t at = (size_t(a.height - 1 - y) * size_t(a.width) + size_t(x)) * 3;
            bool close = true;
            for (int c = 0; c < 3; c++) close = close && std::abs(a.bgr[at + c] - b.bgr[at + c]) <= 8;
            same += close;
        }
    return double(same) / double((x1 - x0) * (y1 - y0));
}

// A script run in stages. The program announces the end of each stage on
// its console; the test then does what comes between (damages or mends the
// game's files) and hands the program the next stage, which it has been
// polling for. Each stage polls a file of its own, so none runs twice.
struct StagedRun {
    struct Stage {
        std::function<void()> before;  // done by the test once the previous stage is over
        std::string script;
    };
    std::vector<Stage> stages;

    static std::string Marker(size_t n) { return "korva-stage-" + std::to_string(n) + " done"; }
    static std::string File(size_t n) { return "stage" + std::to_string(n) + ".cfg"; }

    // The stage's script, then the hand-over to the next one.
    std::string Text(size_t n) const {
        std::string text = stages[n].script;
        if (n + 1 == stages.size()) return text;
        std::string poll = "poll" + std::to_string(n + 1);
        return text + "echo " + Marker(n) + "\nalias " + poll + " \"wait; exec " + File(n + 1) + "\"\n" + poll + "\n";
    }

    EngineResult Run(const ScratchDir &scratch, const std::string &gamedir, const char *program) {
        for (size_t n = 1; n < stages.size(); n++)
            WriteFileText(gamedir + "/" + File(n), "poll" + std::to_string(n) + "\n");
        WriteFileText(gamedir + "/autoexec.cfg", Text(0));
        size_t next = 1;
        EngineOptions options;
        options.program = program;
        options.env = {{"SDL_VIDEODRIVER", "x11"}};
        options.on_output = [&](const std::string &out) {
            while (next < stages.size() && out.find(Marker(next - 1)) != std::string::npos) {
                if (stages[next].before) stages[next].before();
                // Whole or not at all: the program may be reading the file this moment.
                std::string path = gamedir + "/" + File(next), part = path + ".part";
                WriteFileText(part, Text(next));
                std::rename(part.c_str(), path.c_str());
                next++;
            }
        };
        return RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240"}, options);
    }
};

std::vector<uint8_t> Junk() { return {'j', 'u', 'n', 'k'}; }

// A mesh whose load fails half-way: after its header, its hunk memory and
// its skin's texture.
std::vector<uint8_t> CutShortMesh() {
    std::vector<uint8_t> mesh = AliasWrite(AliasCube());
    mesh.resize(mesh.size() - 64);
    return mesh;
}

// More than the whole memory block: reading it fails before it is parsed.
std::vector<uint8_t> OversizedFile() { return std::vector<uint8_t>(17 * 1024 * 1024); }

const std::vector<std::string> kMeshes = {SAMPLE_PLAYER_MODEL, SAMPLE_GUN_MODEL, SAMPLE_HEALTH_MODEL,
                                          SAMPLE_SHELLS_MODEL, SAMPLE_DRONE_MODEL};
// The hall's ambient sounds, which keep playing while the level is drawn.
const std::vector<std::string> kAmbientSounds = {"sound/ambience/water1.wav", "sound/ambience/wind2.wav"};

// What draws the level again once files it uses are damaged and the cache
// is flushed, and what fails to load then.
struct FrameCase {
    const char *name;
    const char *command;
    const std::vector<std::string> *damaged;
    std::vector<uint8_t> (*bytes)();
};

void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

const FrameCase kFrameCases[] = {
    // The plaque's own frame shows the level under it.
    {"PlaqueFrame_JunkMesh", "reconnect", &kMeshes, Junk},
    {"PlaqueFrame_CutShortMesh", "reconnect", &kMeshes, CutShortMesh},
    {"EnvironmentCapture_JunkMesh", "r_envMap", &kMeshes, Junk},
    {"EnvironmentCapture_CutShortMesh", "r_envMap", &kMeshes, CutShortMesh},
    // The mixer, run in the middle of each view, reloads what is playing.
    {"EnvironmentCapture_OversizedSound", "r_envMap", &kAmbientSounds, OversizedFile},
    {"Timerefresh_JunkMesh", "timerefresh", &kMeshes, Junk},
};

using FrameParam = std::tuple<const char *, FrameCase>;

// The sample game in a scratch directory; loose files put in the writable
// directory come before its pack.
template <typename Param> class SampleGameProgram : public testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

class FrameAbortProgram : public SampleGameProgram<FrameParam> {};

TEST_P(FrameAbortProgram, AFileThatFailsToReloadMidFrameEndsOnlyTheGame) {
    const char *program = std::get<0>(GetParam());
    const FrameCase &c = std::get<1>(GetParam());
    StagedRun run;
    // The console goes up at once, so the shots see the whole view.
    run.stages.push_back({nullptr, "scr_conspeed 0.001\nmap start\n" + WaitLines(30) + "screenshot\n"});
    run.stages.push_back({[&] {
                              for (const std::string &path : *c.damaged) scratch.putWritable(path, c.bytes());
                          },
                          std::string("flush; ") + c.command + "\n" + WaitLines(30) + "screenshot\n"});
    run.stages.push_back({[&] {
                              for (const std::string &path : *c.damaged)
                                  std::remove((scratch.writable() + "/" + path).c_str());
                          },
                          "map start\n" + WaitLines(30) + "screenshot\ntoggleconsole\nquit\n"});
    EngineResult r = run.Run(scratch, scratch.sub("game/vk1"), program);

    ExpectCleanRun(r);
    EXPECT_EQ(r.err.find("recursively entered"), std::string::npos) << r.err;
    // The one file that failed, and nothing after it.
    EXPECT_EQ(Occurrences(r.out, "Host_Error: "), 1) << r.out;

    Shot before, after;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &before)) << r.out;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva02.tga", &after)) << r.out;
    // The level again as it was first drawn, below the console's notify lines.
    EXPECT_GT(SameShare(before, after, 0, 40, 320, 190), 0.9) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameAbortProgram,
                         testing::Combine(testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                                          testing::ValuesIn(kFrameCases)),
                         [](const testing::TestParamInfo<FrameParam> &info) {
                             return ProgramTestName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// A mesh whose skin the hunk cannot hold a copy of beside the file: its load
// fails half-way, in an allocation rather than in the loader's own checks.
std::vector<uint8_t> HugeMesh() {
    AliasModelSpec mesh = AliasCube();
    mesh.skinwidth = 32767;
    mesh.skinheight = 320;
    mesh.skins = {AliasPlainSkin(mesh.skinwidth, mesh.skinheight, 40, 40)};
    return AliasWrite(mesh);
}

class LoadAbortProgram : public SampleGameProgram<const char *> {};

// The load that ran out of memory is over once its error is: the next one
// to be refused (a model list longer than the table) gives back nothing of
// it, and the level after that loads and is drawn.
TEST_P(LoadAbortProgram, ALoadCutShortByAFullHunkLeavesNothingOfItsOwn) {
    ASSERT_TRUE(scratch.putWritable("progs/huge.mdl", HugeMesh()));
    ASSERT_TRUE(scratch.putWritable("huge.dem", ServerInfoDemo({"maps/start.bsp", "progs/huge.mdl"})));
    // Two lists of 255 names fill the table of 512.
    for (std::string list : {"0", "1"}) {
        std::vector<std::string> names = NumberedNames("progs/many" + list + "_", 255, ".mdl");
        ASSERT_TRUE(scratch.putWritable("models" + list + ".dem", ServerInfoDemo(names)));
    }
    StagedRun run;
    run.stages.push_back({nullptr, "scr_conspeed 0.001\nplaydemo huge\n" + WaitLines(3) + "playdemo models0\n" +
                                       WaitLines(3) + "playdemo models1\n" + WaitLines(3) + "map start\n" +
                                       WaitLines(30) + "screenshot\ntoggleconsole\nquit\n"});
    EngineResult r = run.Run(scratch, scratch.sub("game/vk1"), GetParam());

    ExpectCleanRun(r);
    EXPECT_EQ(r.err.find("bad mark"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Host_Error: Hunk_Alloc: failed on "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Host_Error: mod_numknown == MAX_MOD_KNOWN\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player entered the game"), std::string::npos) << r.out;
    Shot shot;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shot)) << r.out;
    // The textured, lit hall in many shades.
    EXPECT_GT(shot.Distinct(0, 0, 320, 190), 60);
}

INSTANTIATE_TEST_SUITE_P(Programs, LoadAbortProgram, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
