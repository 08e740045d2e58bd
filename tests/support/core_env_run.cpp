// The part of the core environment that needs GoogleTest: capturing what a
// script prints. The bring-up itself (core_env.cpp) also serves the benchmarks.
#include <gtest/gtest.h>

#include "core/cmd.h"
#include "support/core_env.h"

std::string CoreEnv_Run(const std::string &text) {
    testing::internal::CaptureStdout();
    Cbuf_AddText(text.c_str());
    Cbuf_Execute();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
