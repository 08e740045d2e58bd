#include "server/interp.h"

// Placeholder: the engine's builtin functions arrive with their own module.
// Until then every number raises the run error of an unimplemented builtin.
static void PF_unimplemented() { PR_RunError("unimplemented bulitin"); }

static builtin_t builtins[PR_BUILTIN_COUNT] = {
#define PF_U4 PF_unimplemented, PF_unimplemented, PF_unimplemented, PF_unimplemented
    PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4,
    PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4, PF_U4,
    PF_unimplemented, PF_unimplemented, PF_unimplemented,
#undef PF_U4
};

builtin_t *pr_builtin_table = builtins;
int pr_builtin_count = PR_BUILTIN_COUNT;
