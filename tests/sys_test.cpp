// The system layer: file handles, directories, fatal errors.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/input.h"
#include "core/cvar.h"
#include "core/sys.h"
#include "lib/bytes.h"
#include "platform/sdlw.h"
#include "support/core_env.h"
#include "support/engine_run.h"

namespace {

// Checks the system calls by their return values, and by death tests where a call ends the
// process. Opening a file for reading returns its length and passes the handle out through a
// pointer, while opening for writing returns the handle itself; reads, writes, seeks and closes
// then take that handle. Files live in a scratch directory made by each test. The event test at
// the end works on a real SDL window, with RecordPolled noting in polled what the handler was
// given.
TEST(SysFiles, MissingFileGivesMinusOneAndClosingMinusOneIsHarmless) {
    // Starts at a value other than -1, so the check below proves that the failed open wrote it.
    int handle = 7;
    EXPECT_EQ(Sys_FileOpenRead("/nonexistent/korva/file", &handle), -1);
    EXPECT_EQ(handle, -1);
    Sys_FileClose(-1);
    Sys_FileClose(1000);
    char buf[4];
    // Neither number stands for an open file, so both calls return 0 and buf needs no contents.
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
    // The offset counts from the start of the file: from 2, four of the six bytes are left for the
    // read of 8.
    Sys_FileSeek(h, 2);
    EXPECT_EQ(Sys_FileRead(h, buf, 8), 4);  // a short read returns what there was
    EXPECT_EQ(std::string(buf, 4), "cdef");
    Sys_FileClose(h);
    // An existing file gives a plain 1, not a time stamp.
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
    // Nothing else is opened in between, so the slot just freed is again the first free one.
    Sys_FileOpenRead(path.c_str(), &b);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 1);
}

TEST(SysFiles, AFullHandleTableIsFatalEvenForAMissingFile) {
    ScratchDir scratch;
    std::string path = scratch.sub("f");
    WriteFileText(path, "x");
    std::string missing = scratch.sub("missing");
    // The body runs in a child process, so the full table does not reach other tests. Status 2
    // means the table never filled and 0 that the last open returned; neither passes. The "table
    // full" line proves that the missing file's open was the fatal one, so a slot is claimed
    // before the file is looked for.
    EXPECT_EXIT(
        {
            // Handles go to the first free slot, so the last slot is handed
            // out only once every other one is taken.
            int h = 0;
            for (int i = 1; i < SYS_MAX_HANDLES && h != SYS_MAX_HANDLES - 1; i++) Sys_FileOpenRead(path.c_str(), &h);
            if (h != SYS_MAX_HANDLES - 1) exit(2);
            fprintf(stderr, "table full\n");
            Sys_FileOpenRead(missing.c_str(), &h);
            exit(0);
        },
        testing::ExitedWithCode(1), "table full\nError: out of handles");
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
    // Parents are not created: a missing one gives 1.
    EXPECT_EQ(Sys_mkdir("/nonexistent/korva/d"), 1);
}

TEST(SysErrors, LongMessagesAreCutTo1023Characters) {
    std::string long_text(2000, 'x');
    std::string expected = "Error: " + std::string(1023, 'x') + "\n";
    // The anchors make the length exact, since one more x would break the match.
    EXPECT_EXIT(Sys_Error("%s", long_text.c_str()), testing::ExitedWithCode(1), "^" + expected + "$");
}

TEST(SysClock, StartsNearZeroAndNeverGoesBack) {
    double first = Sys_FloatTime();
    EXPECT_GE(first, 0);
    // Rules out a clock counted from a distant epoch.
    EXPECT_LT(first, 2.0);
    double last = first;
    for (int i = 0; i < 1000; i++) {
        double now = Sys_FloatTime();
        // Equal readings are allowed, as two quick calls may fall on the same tick.
        EXPECT_GE(now, last);
        last = now;
    }
}

// Kept outside the test because the handler receives only the event and has no other place to
// leave its record.
std::vector<Uint32> polled;
int RecordPolled(const SDL_Event *event) {
    polled.push_back(event->type);
    return 1;
}

// A dedicated host has no window to pump or grab, even when one exists in
// the process: the queued event stays queued and the window stays free.
// The same call in client mode takes the event and grabs, as it should.
TEST(SysEvents, DedicatedHostPollsNothing) {
    CoreEnv_Init();
    IN_Init();
    ASSERT_EQ(sdlwInitialize(RecordPolled, SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(sdlwCreateWindow("t", 64, 64, 0), 0) << SDL_GetError();
    // Creating the window can post events of its own; pumping brings them into the queue and the
    // flush drops them, leaving only the event pushed below.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Cvar_Set("input_grab", "1");  // every client frame asks for the grab
    SDL_Event event = {};
    event.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);

    // The order matters: the event is pushed once, and the dedicated round must leave it for the
    // client round, which takes it and grabs the window.
    for (conn_state_t state : {CONN_DEDICATED, CONN_DISCONNECTED}) {
        bool dedicated = state == CONN_DEDICATED;
        SCOPED_TRACE(dedicated ? "dedicated" : "client");
        cls.conn_state = state;
        polled.clear();
        testing::internal::CaptureStdout();
        Sys_SendKeyEvents();
        std::string out = testing::internal::GetCapturedStdout();
        bool grabbed = SDL_GetWindowFlags(sdlwContext->window) & SDL_WINDOW_MOUSE_GRABBED;
        // Peeking with no array counts the matching events without removing them.
        int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT);
        if (dedicated) {
            EXPECT_TRUE(polled.empty());
            EXPECT_EQ(queued, 1);
            EXPECT_FALSE(grabbed);
            EXPECT_EQ(out, "");
        } else {
            // Searched for rather than compared as a whole list, since the window may add events
            // of its own.
            EXPECT_NE(std::find(polled.begin(), polled.end(), Uint32(SDL_USEREVENT)), polled.end());
            EXPECT_EQ(queued, 0);
            EXPECT_TRUE(grabbed);
        }
    }
    sdlwFinalize();
}

}  // namespace
