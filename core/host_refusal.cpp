// The end of a refusal that must first undo what it had begun.
#include <cstdarg>
#include <cstdio>

#include "core/host.h"

void Host_ErrorAfter(void (*clean_up)(const char *text), const char *fmt, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, fmt, ap);
    clean_up(text);
    Host_Error("%s", text);
}
