// The system layer: file handles, directories, fatal errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/sys.h"
#include "lib/bytes.h"
#include "support/engine_run.h"

namespace {

TEST(SysFiles, MissingFileGivesMinusOneAndClosingMinusOneIsHarmless) {
    int handle = 7;
    EXPECT_EQ(Sys_FileOpenRead("/nonexistent/korva/file", &handle), -1);
    EXPECT_EQ(handle, -1);
    Sys_FileClose(-1);
    Sys_FileClose(1000);
    char buf[4];
    EXPECT_EQ(Sys_FileRead(-1, buf, 4), 0);
    EXPECT_EQ(Sys_FileWrite(0, buf, 4), 0);
}

TEST(SysFiles, ReadWriteSeekAndLength) {
    ScratchDir scratch;
    std::string path = scratch.sub("f.bin");
    int w = Sys_FileOpenWrite(path.c_str());
    ASSERT_GT(w, 0);
    EXPECT_EQ(Sys_FileWrite(w, "abcdef", 6), 6);
    Sys_FileClose(w);

    int h;
    ASSERT_EQ(Sys_FileOpenRead(path.c_str(), &h), 6);
    char buf[8] = {};
    EXPECT_EQ(Sys_FileRead(h, buf, 0), 0);
    Sys_FileSeek(h, 2);
    EXPECT_EQ(Sys_FileRead(h, buf, 8), 4);  // a short read returns what there was
    EXPECT_EQ(std::string(buf, 4), "cdef");
    Sys_FileClose(h);
    EXPECT_EQ(Sys_FileTime(path.c_str()), 1);
    EXPECT_EQ(Sys_FileTime(scratch.sub("missing").c_str()), -1);
}

TEST(SysFiles, HandlesAreReusedAfterClose) {
    ScratchDir scratch;
    std::string path = scratch.sub("f");
    WriteFileText(path, "x");
    int a, b;
    Sys_FileOpenRead(path.c_str(), &a);
    Sys_FileClose(a);
    Sys_FileOpenRead(path.c_str(), &b);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 1);
}

TEST(SysFiles, AFullHandleTableIsFatalEvenForAMissingFile) {
    ScratchDir scratch;
    std::string path = scratch.sub("f");
    WriteFileText(path, "x");
    EXPECT_EXIT(
        {
            int h;
            for (;;) Sys_FileOpenRead(path.c_str(), &h);
        },
        testing::ExitedWithCode(1), "Error: out of handles");
}

TEST(SysFiles, WritingWhereNoFileCanBeCreatedIsFatal) {
    EXPECT_EXIT(Sys_FileOpenWrite("/nonexistent/korva/out"), testing::ExitedWithCode(1),
                "Error: Error opening /nonexistent/korva/out: No such file or directory");
}

TEST(SysDirectories, MkdirSucceedsTwice) {
    ScratchDir scratch;
    std::string dir = scratch.sub("d");
    EXPECT_EQ(Sys_mkdir(dir.c_str()), 0);
    EXPECT_EQ(Sys_mkdir(dir.c_str()), 0);
    EXPECT_EQ(Sys_mkdir("/nonexistent/korva/d"), 1);
}

TEST(SysErrors, LongMessagesAreCutTo1023Characters) {
    std::string long_text(2000, 'x');
    std::string expected = "Error: " + std::string(1023, 'x') + "\n";
    EXPECT_EXIT(Sys_Error("%s", long_text.c_str()), testing::ExitedWithCode(1), "^" + expected + "$");
}

TEST(SysClock, StartsNearZeroAndNeverGoesBack) {
    double first = Sys_FloatTime();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 2.0);
    double last = first;
    for (int i = 0; i < 1000; i++) {
        double now = Sys_FloatTime();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST(SysEvents, DedicatedHostPollsNothing) {
    cls.conn_state = CONN_DEDICATED;
    Sys_SendKeyEvents();  // no window, no SDL: must simply return
}

}  // namespace
