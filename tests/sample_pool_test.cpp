// The hall's pool on the real programs, played with the bindings the sample
// game ships: the handheld's d-pad turns and walks the player into the
// water, and forward with jump held brings it out again onto the hall floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/keys.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/display.h"
#include "support/engine_run.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// default.cfg's "bind KEY \"command\"" lines, by key name.
std::map<std::string, std::string> ShippedBindings() {
    std::string cfg;
    for (const auto &[name, bytes] : SampleGameFiles())
        if (name == "default.cfg") cfg.assign(bytes.begin(), bytes.end());
    std::map<std::string, std::string> out;
    for (const std::string &line : Lines(cfg)) {
        if (line.compare(0, 5, "bind ")) continue;
        size_t blank = line.find(' ', 5), open = line.find('"', 5), close = line.rfind('"');
        if (blank == std::string::npos || open == std::string::npos || close <= open) continue;
        out[line.substr(5, blank - 5)] = line.substr(open + 1, close - open - 1);
    }
    return out;
}

// What the key handler queues when a key with a button binding goes down or up.
std::string KeyEvent(const std::map<std::string, std::string> &bindings, const char *name, int key, bool down) {
    auto it = bindings.find(name);
    if (it == bindings.end() || it->second.empty() || it->second[0] != '+') {
        ADD_FAILURE() << name << " has no button binding";
        return "";
    }
    return (down ? it->second : "-" + it->second.substr(1)) + " " + std::to_string(key) + "\n";
}

std::string Waits(int frames) {
    std::string text;
    for (int i = 0; i < frames; i++) text += "wait\n";
    return text;
}

// One "edict 1" dump: the player's fields that are not zero.
struct PlayerDump {
    float origin[3] = {0, 0, 0};
    int flags = 0, water_level = 0;
};

std::vector<PlayerDump> PlayerDumps(const std::string &out) {
    std::vector<PlayerDump> dumps;
    size_t at = 0;
    while ((at = out.find("\nEDICT 1:\n", at)) != std::string::npos) {
        at += 10;
        size_t end = out.find("\n\n", at);
        size_t next = out.find("\nEDICT ", at);
        if (next < end) end = next;
        std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        PlayerDump d;
        for (const std::string &text : Lines(block)) {
            float f;
            if (sscanf(text.c_str(), "origin '%f %f %f'", &d.origin[0], &d.origin[1], &d.origin[2]) == 3) continue;
            if (sscanf(text.c_str(), "flags %f", &f) == 1) d.flags = int(f);
            if (sscanf(text.c_str(), "water_level %f", &f) == 1) d.water_level = int(f);
        }
        dumps.push_back(d);
    }
    return dumps;
}

class PoolOnTheProgram : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

constexpr int FL_ONGROUND_ = 0x200;
constexpr int WALK_FRAMES = 30;   // from the turn to over the water
constexpr int SWIM_FRAMES = 150;  // three seconds more at the fixed frame time
constexpr int DUMP_EVERY = 2;

TEST_P(PoolOnTheProgram, WalkInThenForwardAndJumpClimbOutOntoTheHallFloor) {
    const std::map<std::string, std::string> keys = ShippedBindings();
    // Fixed frames of 0.02 s make the walk the same on every run. From the
    // start, facing north-east, d-pad RIGHT turns the player to the pool in
    // the south, and d-pad UP with X held walks it in: a run, or a jump
    // from the floor, would carry it over the narrow pool onto the far edge
    // without getting wet.
    std::string script = "host_framerate 0.02\nmap start\n" + Waits(40) + "edict 1\n";
    script += KeyEvent(keys, "RIGHT", KEY_RIGHT, true) + Waits(48) + KeyEvent(keys, "RIGHT", KEY_RIGHT, false);
    script += KeyEvent(keys, "X", 'X', true) + KeyEvent(keys, "UP", KEY_UP, true);
    for (int i = 0; i < WALK_FRAMES / DUMP_EVERY; i++) script += Waits(DUMP_EVERY) + "edict 1\n";
    // Over the water: Y held as well.
    script += KeyEvent(keys, "Y", 'Y', true);
    for (int i = 0; i < SWIM_FRAMES / DUMP_EVERY; i++) script += Waits(DUMP_EVERY) + "edict 1\n";
    script += KeyEvent(keys, "Y", 'Y', false) + KeyEvent(keys, "UP", KEY_UP, false) + KeyEvent(keys, "X", 'X', false);
    script += "toggleconsole\nquit\n";
    WriteFileBytes(scratch.sub("game/vk1/autoexec.cfg"), std::vector<uint8_t>(script.begin(), script.end()));

    EngineOptions options;
    options.program = GetParam();
    options.env = {{"SDL_VIDEODRIVER", "x11"}};
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240"}, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<PlayerDump> dumps = PlayerDumps(r.out);
    const size_t walked = 1 + WALK_FRAMES / DUMP_EVERY;
    ASSERT_EQ(dumps.size(), walked + SWIM_FRAMES / DUMP_EVERY) << r.out;

    // At the start on the floor; then in the pool, the water over its waist.
    EXPECT_NEAR(dumps[0].origin[2], 24, 0.1f);
    size_t in = 1;
    while (in < dumps.size() && dumps[in].water_level < 2) in++;
    ASSERT_LT(in, dumps.size()) << "never in the water";
    EXPECT_LT(dumps[in].origin[2], -12);
    // Then out: on the ground of the hall floor south of the pool (whose
    // hole ends at y = 32 for the player's box), and dry to the end.
    size_t out = in;
    while (out < dumps.size() && !(dumps[out].flags & FL_ONGROUND_ && dumps[out].origin[2] > 23.5f)) out++;
    ASSERT_LT(out, dumps.size()) << "still in the pool at y " << dumps.back().origin[1] << ", z "
                                 << dumps.back().origin[2];
    for (size_t i = out; i < dumps.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(dumps[i].origin[2], 24, 0.1f);
        EXPECT_LT(dumps[i].origin[1], 32);
        EXPECT_TRUE(dumps[i].flags & FL_ONGROUND_);
        EXPECT_EQ(dumps[i].water_level, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PoolOnTheProgram, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "gles2" : "gles1");
                         });

}  // namespace
