// The server tick as the host frame drives it.
#include <gtest/gtest.h>

#include "core/host.h"
#include "server/progs.h"
#include "server/server.h"
#include "support/sv_env.h"

namespace {

TEST(HostServerFrame, GivesTheGameProgramTheFrameTime) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    ASSERT_TRUE(SvEnv_Spawn("start"));
    host_frametime = 0.025;
    Host_ServerFrame();
    EXPECT_FLOAT_EQ(pr_global_struct->frame_time, 0.025f);
}

}  // namespace
