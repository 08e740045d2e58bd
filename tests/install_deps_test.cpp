// The package installer that the sample's launcher and the test script run
// first: on a machine that has every package it asks the package manager
// for nothing, and where one is missing or only remembered it updates the
// package lists and installs. The package tools are stand-ins that write
// down what they were asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "lib/bytes.h"
#include "support/engine_run.h"

#ifndef KORVA_SOURCE_DIR
#define KORVA_SOURCE_DIR "."
#endif

namespace {

// dpkg-query -W -f=FORMAT NAME...: one status line per name; a name in
// STUB_UNKNOWN is not known at all, one in STUB_REMOVED left only its
// configuration behind.
const char *const dpkg_query_stub = R"(#!/bin/sh
shift 2
status=0
for name in "$@"; do
  case " $STUB_UNKNOWN " in *" $name "*)
    echo "dpkg-query: no packages found matching $name" >&2; status=1; continue;;
  esac
  case " $STUB_REMOVED " in *" $name "*) echo config-files; continue;; esac
  echo installed
done
exit $status
)";

const char *const apt_get_stub = "#!/bin/sh\necho \"apt-get $1\" >> \"$STUB_LOG\"\n";
const char *const dpkg_stub = "#!/bin/sh\ncase \"$1\" in --print-architecture) echo amd64;; esac\n";
const char *const sudo_stub = "#!/bin/sh\nexec \"$@\"\n";

struct InstallCase {
    const char *name;
    std::vector<std::string> args;
    const char *unknown, *removed;
    std::string calls;  // what apt-get was asked, in order
};

void PrintTo(const InstallCase &c, std::ostream *os) { *os << c.name; }

class InstallDeps : public testing::TestWithParam<InstallCase> {};

TEST_P(InstallDeps, AsksThePackageManagerOnlyWhenAPackageIsMissing) {
    const InstallCase &c = GetParam();
    ScratchDir scratch;
    const std::string bin = scratch.sub("bin");
    MakeDirs(bin);
    const std::pair<const char *, const char *> stubs[] = {
        {"dpkg-query", dpkg_query_stub}, {"apt-get", apt_get_stub}, {"dpkg", dpkg_stub}, {"sudo", sudo_stub}};
    for (auto [name, text] : stubs) {
        std::string path = bin + "/" + name;
        ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(text, text + strlen(text))));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    EngineOptions options;
    options.program = "/bin/sh";
    const char *path = getenv("PATH");
    options.env = {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                   {"STUB_LOG", scratch.sub("calls")},
                   {"STUB_UNKNOWN", c.unknown},
                   {"STUB_REMOVED", c.removed}};
    std::vector<std::string> args = {KORVA_SOURCE_DIR "/tools/install-deps.sh"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EngineResult r = RunEngine(scratch, args, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<uint8_t> calls = ReadFileBytes(scratch.sub("calls"));
    EXPECT_EQ(std::string(calls.begin(), calls.end()), c.calls);
}

const std::string update_and_install = "apt-get update\napt-get install\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, InstallDeps,
    testing::Values(InstallCase{"AllThere", {}, "", "", ""},
                    InstallCase{"OneUnknown", {}, "libsdl2-dev", "", update_and_install},
                    InstallCase{"OneRemoved", {}, "", "xvfb", update_and_install},
                    InstallCase{"AllThereFor32Bit", {"--32bit"}, "", "", ""},
                    // Only a 32-bit package is missing: both lists are installed.
                    InstallCase{"One32BitUnknown", {"--32bit"}, "libgtest-dev:i386", "",
                                update_and_install + "apt-get install\n"}),
    [](const testing::TestParamInfo<InstallCase> &info) { return std::string(info.param.name); });

}  // namespace
