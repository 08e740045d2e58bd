// Screenshots: the numbered file names and the TGA written from the viewport,
// read back from the writable game directory.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/filesys.h"
#include "lib/bytes.h"
#include "renderer/render.h"
#include "support/core_start.h"
#include "support/gl_window.h"
#include "ui/screenshot.h"

namespace {

// Takes screenshots into a scratch game directory and reads them back to check the chosen name and
// the bytes. The name tests run with an empty viewport, so a shot is a bare header; the pixel
// tests draw into a GL window first. SetViewport has to come before TakeShot, which takes no size
// of its own, and the shared viewport variables keep their values until set again.
std::string ShotName(int n) {
    char name[16];
    snprintf(name, sizeof name, "korva%02d.tga", n);
    return name;
}

std::string WritablePath(int n) { return std::string(com_writableGamedir) + "/" + ShotName(n); }

void TakeShot(std::string *out = nullptr) {
    testing::internal::CaptureStdout();
    SCR_ScreenShot_f();
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
}

void SetViewport(int x, int y, int w, int h) {
    r_viewportX = x;
    r_viewportY = y;
    r_viewportWidth = w;
    r_viewportHeight = h;
}

// Low byte first, and the shift binds tighter than the or: bytes 0x40, 0x01 give 0x40 | 0x100 =
// 320.
int Le16(const std::vector<uint8_t> &b, size_t at) { return b[at] | b[at + 1] << 8; }

struct ScreenShotNames : testing::Test {
    CoreScratch scratch;
    void SetUp() override {
        testing::internal::CaptureStdout();
        scratch.StartFileSystem();
        testing::internal::GetCapturedStdout();
        SetViewport(0, 0, 0, 0);  // no pixels to read: only the names and the header matter here
    }
};

TEST_F(ScreenShotNames, FirstFreeNumberIsTaken) {
    struct Case {
        std::vector<int> present;
        int expected;
    };
    // The lowest gap wins, not the number after the highest: with 0, 1 and 3 present the shot
    // becomes 2.
    for (const Case &c : {Case{{}, 0}, Case{{0, 1, 2, 3, 4}, 5}, Case{{0, 1, 3}, 2}, Case{{1, 2}, 0}}) {
        // Also removes the shot written by the previous case, which would otherwise count as
        // present.
        for (int n = 0; n < 100; n++) remove(WritablePath(n).c_str());
        // One byte marks a file as untouched, since a shot has at least its 18-byte header.
        for (int n : c.present) ASSERT_TRUE(WriteFileBytes(WritablePath(n), {1}));
        std::string out;
        TakeShot(&out);
        EXPECT_NE(out.find("Wrote " + ShotName(c.expected) + "\n"), std::string::npos) << out;
        EXPECT_EQ(ReadFileBytes(WritablePath(c.expected)).size(), 18u) << c.expected;
        // The files that were there stay as they were.
        for (int n : c.present) EXPECT_EQ(ReadFileBytes(WritablePath(n)).size(), 1u) << n;
    }
}

TEST_F(ScreenShotNames, HundredFilesLeaveNoName) {
    for (int n = 0; n < 100; n++) ASSERT_TRUE(WriteFileBytes(WritablePath(n), {1}));
    std::string out;
    TakeShot(&out);
    EXPECT_NE(out.find("SCR_ScreenShot_f: Couldn't create a TGA file\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Wrote"), std::string::npos);
    for (int n = 0; n < 100; n++) EXPECT_EQ(ReadFileBytes(WritablePath(n)).size(), 1u) << n;
}

TEST_F(ScreenShotNames, HeaderDescribesAnUncompressedBottomUpImage) {
    SetViewport(0, 0, 320, 240);
    TakeShot();
    std::vector<uint8_t> file = ReadFileBytes(WritablePath(0));
    // 18 header bytes plus 320 x 240 x 3 = 230400 pixel bytes.
    ASSERT_EQ(file.size(), 230418u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    // Type 2 is uncompressed true colour. Width is 0x0140 = 320 and height 0x00F0 = 240, then 24
    // bits a pixel; descriptor 0 puts the first row at the bottom.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 24, 0};
    EXPECT_EQ(header, expected);
}

// ----------------------------------------------------------- read back

struct ScreenShotPixels : GlWindowTest {
    CoreScratch scratch;
    void SetUp() override {
        GlWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here.
        if (IsSkipped() || HasFatalFailure()) return;
        testing::internal::CaptureStdout();
        scratch.StartFileSystem();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ScreenShotPixels, PixelsAreBlueGreenRedFromTheBottomRow) {
    ClearTo(0, 0, 1, 1);
    DrawQuad(0, 0, 1, 1, 1, 0, 0, 1);                                // bottom-left: red
    DrawQuad(kWidth - 1, kHeight - 1, kWidth, kHeight, 0, 1, 0, 1);  // top-right: green
    SetViewport(0, 0, kWidth, kHeight);
    TakeShot();

    std::vector<uint8_t> file = ReadFileBytes(WritablePath(0));
    ASSERT_EQ(file.size(), size_t(18 + kWidth * kHeight * 3));
    EXPECT_EQ(Le16(file, 12), kWidth);
    EXPECT_EQ(Le16(file, 14), kHeight);
    auto at = [&](int x, int y) {
        // Rows follow each other without padding, the bottom one first: (1, 0) starts at byte 18 +
        // 3 = 21.
        size_t i = 18 + size_t(y * kWidth + x) * 3;
        return std::vector<int>{file[i], file[i + 1], file[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(1, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(kWidth - 1, kHeight - 1), (std::vector<int>{0, 255, 0}));
}

TEST_F(ScreenShotPixels, OddSizedViewportKeepsItsOriginAndRowLength) {
    // A width whose three-byte rows are not a multiple of four.
    ClearTo(0, 0, 0, 1);
    DrawQuad(3, 5, 4, 6, 1, 1, 1, 1);  // one white pixel at (3, 5)
    // A row is 13 x 3 = 39 bytes; GL's default pack alignment of 4 would pad it to 40.
    SetViewport(3, 5, 13, 7);
    TakeShot();

    std::vector<uint8_t> file = ReadFileBytes(WritablePath(0));
    ASSERT_EQ(file.size(), size_t(18 + 13 * 7 * 3));
    EXPECT_EQ(Le16(file, 12), 13);
    EXPECT_EQ(Le16(file, 14), 7);
    for (int i = 0; i < 13 * 7; i++) {
        // The white pixel sits on the viewport's own corner, so it must be pixel 0; read from the
        // window's origin it would be pixel 5 x 13 + 3 = 68.
        int expected = i == 0 ? 255 : 0;
        for (int c = 0; c < 3; c++) ASSERT_EQ(file[18 + size_t(i) * 3 + c], expected) << "pixel " << i;
    }
}

}  // namespace
