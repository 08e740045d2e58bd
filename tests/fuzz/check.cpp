#include <cstdio>
#include <cstdlib>

#include "fuzz.h"

void FuzzCheck(bool ok, const char *what) {
    if (ok) return;
    fprintf(stderr, "fuzz invariant broken: %s\n", what);
    abort();
}
