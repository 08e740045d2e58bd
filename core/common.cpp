/*
 * Implements the helpers that the rest of the engine leans on: byte swapping, string and memory
 * functions with int counts, number parsing, the argument table, a script tokenizer, path name
 * splitting and circular links. Most of it is stateless, but the argument table, com_token and the
 * static buffers behind va() and COM_FileExtension are shared, so a later call overwrites an
 * earlier result. COM_InitArgv must run before COM_CheckParm can find anything. Tokenizing is a
 * loop in the caller: pass the text to COM_Parse, read com_token, then pass the returned pointer
 * back until it is null.
 */
#include "core/common.h"

#include <cstdarg>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------- byte order

int ShortSwap(int v) {
    uint32_t u = (uint32_t)v;
    // The int16_t cast sign-extends the swapped half: 0x1234 becomes 0x3412, while 0x00FF becomes
    // 0xFF00 and so returns -256. The upper 16 bits of the argument are dropped.
    return (int16_t)(uint16_t)(((u & 0xFF) << 8) | ((u >> 8) & 0xFF));
}

int ShortNoSwap(int v) { return (int16_t)(uint16_t)(uint32_t)v; }

int LongSwap(int v) {
    uint32_t u = (uint32_t)v;
    // Each byte moves to its mirrored place, so 0x12345678 becomes 0x78563412. Working on an
    // unsigned value keeps the right shift from dragging in sign bits.
    return (int32_t)((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
}

int LongNoSwap(int v) { return v; }

float FloatSwap(float v) {
    int32_t bits;
    // The bit pattern goes through memcpy because reading a float through an int pointer would
    // break the aliasing rules.
    memcpy(&bits, &v, 4);
    bits = LongSwap(bits);
    float out;
    memcpy(&out, &bits, 4);
    return out;
}

float FloatNoSwap(float v) { return v; }

// The target is little-endian, so the little set is always the one installed.
// The pointers start out installed so that code running before COM_Init (and
// unit tests that never call it) still read files correctly.
int (*LittleShort)(int v) = ShortNoSwap;
int (*BigShort)(int v) = ShortSwap;
int (*LittleLong)(int v) = LongNoSwap;
int (*BigLong)(int v) = LongSwap;
float (*LittleFloat)(float v) = FloatNoSwap;
float (*BigFloat)(float v) = FloatSwap;

void COM_InstallByteOrder() {
    LittleShort = ShortNoSwap;
    BigShort = ShortSwap;
    LittleLong = LongNoSwap;
    BigLong = LongSwap;
    LittleFloat = FloatNoSwap;
    BigFloat = FloatSwap;
}

// ------------------------------------------------------ string and memory

void K_memset(void *dst, int value, int count) {
    // A negative count would turn into a huge size_t below, so it is treated as nothing to do.
    if (count <= 0) return;
    memset(dst, value, (size_t)count);
}

void K_memcpy(void *dst, const void *src, int count) {
    if (count <= 0) return;
    byte *d = (byte *)dst;
    const byte *s = (const byte *)src;
    // A forward copy is what callers may rely on when moving text down inside
    // one buffer; memmove gives exactly that result unless the destination
    // overlaps above the source, where a forward copy repeats the source.
    if (d <= s || d >= s + count) {
        memmove(d, s, (size_t)count);
        return;
    }
    // With dst one above src and count 4, "abcde" becomes "aaaaa": each step reads the byte that
    // the previous step wrote.
    for (int i = 0; i < count; i++) d[i] = s[i];
}

int K_memcmp(const void *a, const void *b, int count) {
    if (count <= 0) return 0;
    // Any difference gives -1, so the result tells equal from unequal but cannot be used for
    // sorting. The K_ string comparisons follow the same rule.
    return memcmp(a, b, (size_t)count) ? -1 : 0;
}

void K_strcpy(char *dst, const char *src) { strcpy(dst, src); }

// n is the full size of dst. At most n - 1 characters are copied and the rest is zeroed, so the
// result is terminated for any positive n: with n = 4, "abcdef" is stored as "abc".
void K_strncpy(char *dst, const char *src, int n) {
    if (n <= 0) return;
    int i = 0;
    for (; i < n - 1 && src[i]; i++) dst[i] = src[i];
    for (; i < n; i++) dst[i] = 0;
}

int K_strlen(const char *s) { return (int)strlen(s); }

// The loop stops before the terminator, so searching for 0 gives null, unlike strrchr.
char *K_strrchr(const char *s, char c) {
    const char *found = nullptr;
    for (; *s; s++)
        if (*s == c) found = s;
    return (char *)found;
}

void K_strcat(char *dst, const char *src) { strcat(dst, src); }

// Unlike strncat, n is the whole size of dst and not the room left in it. With n = 6, appending
// "defg" to "abc" gives "abcde". A dst with no terminator in its first n - 1 bytes is cut there.
void K_strncat(char *dst, const char *src, int n) {
    if (n <= 0) return;
    int len = 0;
    while (len < n - 1 && dst[len]) len++;
    while (len < n - 1 && *src) dst[len++] = *src++;
    dst[len] = 0;
}

int K_strcmp(const char *a, const char *b) { return strcmp(a, b) ? -1 : 0; }

int K_strncmp(const char *a, const char *b, int n) {
    for (int i = 0; i < n; i++) {
        if (a[i] != b[i]) return -1;
        if (!a[i]) return 0;
    }
    return 0;
}

static int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Only ASCII letters are folded; bytes from 128 up must match exactly. Stopping at a shared
// terminator keeps the loop from reading past the end of equal strings.
int K_strncasecmp(const char *a, const char *b, int n) {
    for (int i = 0; i < n; i++) {
        int c1 = UpperAscii((unsigned char)a[i]);
        int c2 = UpperAscii((unsigned char)b[i]);
        if (c1 != c2) return -1;
        if (!c1) return 0;
    }
    return 0;
}

int K_strcasecmp(const char *a, const char *b) { return K_strncasecmp(a, b, 99999); }

static int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Numbers wrap in 32 bits, as they always have; unsigned arithmetic keeps
// that wrap well defined.
int K_atoi(const char *s) {
    // Multiplying by an unsigned -1 negates modulo 2^32, which lets one final multiplication serve
    // both signs.
    uint32_t sign = 1;
    if (*s == '-') {
        sign = (uint32_t)-1;
        s++;
    }
    uint32_t val = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        for (int d; (d = HexDigit((unsigned char)*s)) >= 0; s++) val = val * 16 + (uint32_t)d;
        return (int32_t)(val * sign);
    }
    // A leading quote yields the character's code, so "'A" gives 65 and "-'A" gives -65.
    if (s[0] == '\'') return (int32_t)((uint32_t)(int32_t)(signed char)s[1] * sign);
    // Stops at the first non-digit and skips no leading blanks: "12ab" gives 12, while " 5" and
    // "+5" give 0.
    for (; *s >= '0' && *s <= '9'; s++) val = val * 10 + (uint32_t)(*s - '0');
    return (int32_t)(val * sign);
}

static float DoubleToFloat(double v) {
    // Out-of-range conversion to float is undefined; infinity is what the
    // hardware would give.
    constexpr double fmax = std::numeric_limits<float>::max();
    if (v > fmax) return std::numeric_limits<float>::infinity();
    if (v < -fmax) return -std::numeric_limits<float>::infinity();
    return (float)v;
}

float K_atof(const char *s) {
    double sign = 1;
    if (*s == '-') {
        sign = -1;
        s++;
    }
    double val = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        for (int d; (d = HexDigit((unsigned char)*s)) >= 0; s++) val = val * 16 + d;
        return DoubleToFloat(val * sign);
    }
    if (s[0] == '\'') return DoubleToFloat(sign * (signed char)s[1]);
    int decimal = -1;  // digits read before the last '.'
    int total = 0;
    for (;; s++) {
        if (*s == '.') {
            decimal = total;
        } else if (*s >= '0' && *s <= '9') {
            val = val * 10 + (*s - '0');
            total++;
        } else {
            break;
        }
    }
    // The digits were gathered as one whole number and are scaled down here. "1.25" leaves val =
    // 125, total = 3 and decimal = 1, so two steps of 0.1 bring it to 1.25. Exponents are not
    // read: "1e3" gives 1.
    if (decimal != -1)
        for (int i = decimal; i < total; i++) val *= 0.1;
    return DoubleToFloat(val * sign);
}

// --------------------------------------------------------- argument table

// 50 arguments, the three that "-safe" adds and the closing " ".
static const char *com_argv_table[MAX_NUM_ARGVS + 3 + 1] = {" "};
static const char *const safe_args[] = {"-nolan", "-nosound", "-nocdaudio"};

int com_argc;
const char **com_argv = com_argv_table;
byte standard_korva = 1;
byte tarne;
byte glimvane;
byte logFileEnabled;

void COM_InitArgv(int argc, const char **argv) {
    com_argc = 0;
    for (int i = 0; i < argc && i < MAX_NUM_ARGVS; i++) com_argv_table[com_argc++] = argv[i];

    bool safe = false;
    for (int i = 1; i < com_argc; i++)
        if (com_argv_table[i] && !strcmp(com_argv_table[i], "-safe")) safe = true;
    // The extras are added after the scan has finished, so they may go past MAX_NUM_ARGVS into the
    // three spare slots of the table.
    if (safe)
        for (const char *extra : safe_args) com_argv_table[com_argc++] = extra;
    // This closing entry is not counted in com_argc, so COM_CheckParm does not look at it.
    com_argv_table[com_argc] = " ";
    com_argv = com_argv_table;

    standard_korva = 1;
    tarne = glimvane = logFileEnabled = 0;
    // These checks read com_argc and com_argv, so they must come after the table is complete.
    if (COM_CheckParm("-log")) logFileEnabled = 1;
    if (COM_CheckParm("-tarne")) {
        tarne = 1;
        standard_korva = 0;
    }
    if (COM_CheckParm("-glimvane")) {
        glimvane = 1;
        standard_korva = 0;
    }
}

// The search starts at 1 because entry 0 is the program name; that leaves 0 free to mean "not
// found". The match is case-sensitive and the first of several duplicates wins.
int COM_CheckParm(const char *name) {
    for (int i = 1; i < com_argc; i++)
        if (com_argv[i] && !strcmp(name, com_argv[i])) return i;
    return 0;
}

// -------------------------------------------------------------- tokenizer

char com_token[1024];
bool com_token_quoted;

// The terminator counts as blank too, so loops over blanks need their own test for the end of the
// text.
static bool IsBlank(unsigned char c) { return c < 33 || c >= 128; }
static bool IsSingleCharToken(unsigned char c) {
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

// Stores at most 1023 characters of a token; the rest of an overlong token is
// still consumed, so the text position stays where an uncut token would end.
const char *COM_Parse(const char *text) {
    constexpr int limit = (int)sizeof(com_token) - 1;
    int len = 0;
    com_token[0] = 0;
    com_token_quoted = false;
    if (!text) return nullptr;

    for (;;) {
        while (IsBlank((unsigned char)*text)) {
            // Null means that no token was left. An empty quoted string also leaves com_token
            // empty, but returns a pointer, so callers should test the pointer.
            if (!*text) return nullptr;
            text++;
        }
        // Comments are recognised only where a token would start; "a//b" is a single word.
        if (text[0] != '/' || text[1] != '/') break;
        while (*text && *text != '\n') text++;
    }

    unsigned char c = (unsigned char)*text;
    if (c == '"') {
        com_token_quoted = true;
        text++;
        for (;;) {
            c = (unsigned char)*text;
            // An unclosed quote ends at the terminator without stepping over it, so the next call
            // finds the end of the text. Line breaks inside quotes are kept.
            if (!c) break;
            text++;
            if (c == '"') break;
            if (len < limit) com_token[len++] = (char)c;
        }
        com_token[len] = 0;
        return text;
    }
    if (IsSingleCharToken(c)) {
        com_token[0] = (char)c;
        com_token[1] = 0;
        return text + 1;
    }
    // A single-character token ends a word without a blank: "foo{bar" is read as "foo", "{" and
    // "bar" by three calls.
    for (; !IsBlank(c) && !IsSingleCharToken(c); c = (unsigned char)*++text)
        if (len < limit) com_token[len++] = (char)c;
    com_token[len] = 0;
    return text;
}

// The result lives in one static buffer, cut to 1023 characters. Use or copy it before the next
// va() call, and do not pass two va() results to the same function.
const char *va(const char *format, ...) {
    static char string[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(string, sizeof(string), format, ap);
    va_end(ap);
    return string;
}

// ------------------------------------------------------------- path names

void COM_FileBase(const char *path, char *out, int size) {
    if (size <= 0) return;
    const char *dot = path;
    if (*path) {
        dot = path + strlen(path) - 1;
        while (dot > path && *dot != '.') dot--;
    }
    const char *start = path;
    if (dot > path) {
        const char *slash = dot;
        while (slash > path && *slash != '/') slash--;
        // For "progs/player.mdl" the dot is at 12 and the slash at 5, so start is 6 and the six
        // characters of "player" are copied. A path without a dot falls through to the placeholder
        // name.
        start = (*slash == '/') ? slash + 1 : path;
    }
    if (dot <= start) {
        // Fixed-size writers used to stamp 32 bytes here whatever the room.
        K_strncpy(out, "?model?", size);
        return;
    }
    int len = (int)(dot - start);
    if (len > size - 1) len = size - 1;
    memcpy(out, start, (size_t)len);
    out[len] = 0;
}

// Appends in place, so path needs room for the extension. The scan stops at a slash, so a dot in a
// directory name does not count: "a.b/c" still gets the extension.
void COM_DefaultExtension(char *path, const char *extension) {
    size_t len = strlen(path);
    if (len) {
        for (const char *s = path + len - 1; s != path && *s != '/'; s--)
            if (*s == '.') return;
    }
    strcat(path, extension);
}

const char *COM_SkipPath(const char *path) {
    const char *last = path;
    for (; *path; path++)
        if (*path == '/') last = path + 1;
    return last;
}

// in and out may be the same buffer, because writing never gets ahead of reading.
void COM_StripExtension(const char *in, char *out) {
    while (*in && *in != '.') *out++ = *in++;
    *out = 0;
}

// The result is a shared static buffer holding at most seven characters after the first dot; the
// next call overwrites it.
const char *COM_FileExtension(const char *name) {
    static char exten[8];
    while (*name && *name != '.') name++;
    if (!*name) {
        exten[0] = 0;
        return exten;
    }
    name++;
    int i = 0;
    for (; i < 7 && name[i]; i++) exten[i] = name[i];
    exten[i] = 0;
    return exten;
}

int COM_FindByte(const byte *bytes, int count, int value) {
    for (int i = 0; i < count; i++)
        if (bytes[i] == value) return i;
    return -1;
}

void COM_FPrintQuoted(FILE *f, const char *text) {
    fputc('"', f);
    for (; *text; text++)
        if (*text != '"' && *text != '\n' && *text != '\r') fputc(*text, f);
    fputc('"', f);
}

// ------------------------------------------------------------------ lists

void Link_Clear(link_t *l) { l->prev = l->next = l; }

// The removed link keeps its old pointers. Removing it again would patch neighbours that may have
// changed, so clear or reinsert it first.
void Link_Remove(link_t *l) {
    l->next->prev = l->prev;
    l->prev->next = l->next;
}

// The link's own pointers are set first, because the neighbours are then reached through them.
// With a list head as before, this appends at the tail, and it also works on an empty head that
// points to itself.
void Link_InsertBefore(link_t *l, link_t *before) {
    l->next = before;
    l->prev = before->prev;
    l->prev->next = l;
    l->next->prev = l;
}

void Link_InsertAfter(link_t *l, link_t *after) {
    l->next = after->next;
    l->prev = after;
    l->prev->next = l;
    l->next->prev = l;
}
