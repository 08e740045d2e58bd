#include <gtest/gtest.h>

#include "server/protocol.h"

TEST(Protocol, OpcodeNamesFollowOpcodes) {
    EXPECT_STREQ(svc_strings[svc_bad], "svc_bad");
    EXPECT_STREQ(svc_strings[svc_spawnbinary], "OBSOLETE svc_spawnbinary");
    EXPECT_STREQ(svc_strings[svc_cutscene], "svc_cutscene");
}
