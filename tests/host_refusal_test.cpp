// Refusals that undo what they had begun before ending the game.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/host.h"
#include "support/vm_env.h"

namespace {

// Stands for a refused file: the clean-up releases it, and what is left in
// its bytes afterwards is no longer the name the refusal quoted.
char refused_file[64];
std::string clean_up_saw;

void ReleaseFile(const char *text) {
    clean_up_saw = text;
    memset(refused_file, 'x', sizeof refused_file - 1);
}

void EndItsOwnWay(const char *text) { Host_Error("own end: %s", text); }

void (*clean_up)(const char *);

K_PRINTF(1, 2) void Refuse(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Host_ErrorAfter(clean_up, fmt, ap);
}

void RefuseBody(void *) {
    K_strncpy(refused_file, "maps/e1m1.bsp", sizeof refused_file);
    Refuse("%s has %i bad lumps", refused_file, 3);
}

TEST(HostRefusal, TextIsTakenBeforeTheCleanUpReleasesWhatItQuotes) {
    VmEnv_Init();
    clean_up = ReleaseFile;
    clean_up_saw.clear();
    std::string out;
    EXPECT_FALSE(VmEnv_Catch(RefuseBody, nullptr, &out));
    EXPECT_EQ(clean_up_saw, "maps/e1m1.bsp has 3 bad lumps");
    EXPECT_NE(out.find("Host_Error: maps/e1m1.bsp has 3 bad lumps\n"), std::string::npos) << out;
    EXPECT_EQ(refused_file[0], 'x');

    // A clean-up that ends the game itself has the last word.
    clean_up = EndItsOwnWay;
    out.clear();
    EXPECT_FALSE(VmEnv_Catch(RefuseBody, nullptr, &out));
    EXPECT_NE(out.find("Host_Error: own end: maps/e1m1.bsp has 3 bad lumps\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Host_Error: maps/e1m1.bsp"), std::string::npos) << out;
}

}  // namespace
