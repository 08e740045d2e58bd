// The "cd" command accepts a music player's words and plays nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "sound/cdaudio.h"
#include "support/core_env.h"

namespace {

// Runs each line through the command buffer and expects no output, whether the word is known, in
// capitals, or lacks its track number; then calls the player's functions directly, which only have
// to return.
TEST(CdCommand, EveryWordIsAcceptedSilently) {
    CoreEnv_Init();
    EXPECT_EQ(CDAudio_Init(), 0);
    ASSERT_TRUE(Cmd_Exists("cd"));
    for (const char *line : {"cd\n", "cd play 2\n", "cd PLAY 2\n", "cd loop 7\n", "cd play\n", "cd on\n", "cd off\n",
                             "cd stop\n", "cd pause\n", "cd resume\n", "cd eject\n", "cd info\n", "cd bogus 3\n"})
        EXPECT_EQ(CoreEnv_Run(line), "") << line;
    CDAudio_Play(2, 1);
    CDAudio_Pause();
    CDAudio_Resume();
    CDAudio_Stop();
    CDAudio_Update();
    CDAudio_Shutdown();
}

}  // namespace
