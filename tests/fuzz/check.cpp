#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "fuzz.h"

void FuzzCheck(bool ok, const char *what) {
    if (ok) return;
    fprintf(stderr, "fuzz invariant broken: %s\n", what);
    abort();
}

jmp_buf fuzz_fatal_point;
int fuzz_fatal_armed;
char fuzz_fatal_message[1024];

// The linker sends every engine call of Sys_Error here (the mangled name of
// void Sys_Error(const char *, ...)); the real one stays reachable as
// __real_.
extern "C" [[noreturn]] void __real__Z9Sys_ErrorPKcz(const char *fmt, ...);

extern "C" [[noreturn]] void __wrap__Z9Sys_ErrorPKcz(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(fuzz_fatal_message, sizeof fuzz_fatal_message, fmt, ap);
    va_end(ap);
    // KORVA_FUZZ_VERBOSE=1 shows where each input ended, for triage.
    static const bool verbose = getenv("KORVA_FUZZ_VERBOSE") != nullptr;
    if (verbose) fprintf(stderr, "fatal: %s\n", fuzz_fatal_message);
    if (fuzz_fatal_armed) longjmp(fuzz_fatal_point, 1);
    __real__Z9Sys_ErrorPKcz("%s", fuzz_fatal_message);
}
