// The sample levels' skies at the default settings, as both programs draw
// them: each frame is read back and compared with the same frame drawn with
// the sky cut into 8-unit pieces, where the sky's per-corner projection is
// as good as exact. A seam shifts the clouds on one side of a polygon edge
// by texels, which shows as a band of pixels that differ from that frame;
// clouds and stars that are only a little off differ at most along their
// outlines. The clock is held still, so both frames scroll alike.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/host.h"
#include "lib/sample_game.h"
#include "support/level_env.h"

namespace {

struct Eye {
    float x, y, z, pitch, yaw;
};

// The player's eye is 46 above the floor; the client lets it look up 70
// degrees, a test can look straight up.
struct SkyView {
    const char *name;
    BspMapSpec (*level)();
    std::vector<Eye> eyes;
};

const SkyView kViews[] = {
    {"Hall", SampleMap,
     {{64, 192, 46, -70, 45}, {64, 192, 46, -90, 0}, {128, 128, 46, -90, 0}, {200, 60, 46, -60, 200},
      {30, 30, 46, -50, 45}}},
    {"FarRoom", SampleSecondMap, {{48, 160, 46, -70, 0}, {192, 160, 46, -90, 0}, {320, 40, 46, -60, 135}}},
};

void PrintTo(const SkyView &view, std::ostream *os) { *os << view.name; }

class SampleSky : public LevelRenderTest, public testing::WithParamInterface<SkyView> {
protected:
    SampleSky() { window_width = window_height = 192; }

    std::vector<uint8_t> Look(const Eye &e) {
        View(e.x, e.y, e.z, e.pitch, e.yaw);
        realtime = 3.25;
        Frame(2);
        std::vector<uint8_t> rgba(size_t(window_width) * size_t(window_height) * 4);
        glReadPixels(0, 0, window_width, window_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The views of the level loaded with the sky cut at subdivision (null:
    // the default).
    std::vector<std::vector<uint8_t>> LookAll(const char *subdivision, const std::string &name) {
        if (subdivision) Cvar_Set("r_sky_subdivision", subdivision);
        LoadLevel(GetParam().level(), name);
        std::vector<std::vector<uint8_t>> frames;
        for (const Eye &e : GetParam().eyes) frames.push_back(Look(e));
        return frames;
    }
};

// Pixels where a colour byte is off by more than a fifth of its range.
int Differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        n += d > 48;
    }
    return n;
}

TEST_P(SampleSky, ReadsBackWholeAtTheDefaults) {
    std::vector<std::vector<uint8_t>> drawn = LookAll(nullptr, "maps/a.bsp");
    EXPECT_STREQ(Cvar_VariableString("r_sky_subdivision"), "256");
    std::vector<std::vector<uint8_t>> exact = LookAll("8", "maps/b.bsp");
    for (size_t i = 0; i < drawn.size(); i++) {
        const Eye &e = GetParam().eyes[i];
        SCOPED_TRACE(testing::Message() << "eye " << e.x << " " << e.y << " " << e.z << ", pitch " << e.pitch
                                        << ", yaw " << e.yaw);
        // The sky fills most of these views; no more than 1 in 100 of
        // their pixels may be off.
        EXPECT_LE(Differing(drawn[i], exact[i]), window_width * window_height / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SampleSky, testing::ValuesIn(kViews),
                         [](const testing::TestParamInfo<SkyView> &info) { return std::string(info.param.name); });

}  // namespace
