// Common helpers: byte order, the K_ string functions, the argument table,
// the tokenizer, path names, va() and the circular linked list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef uint8_t byte;

#ifdef __GNUC__
#define K_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define K_NORETURN __attribute__((noreturn))
#else
#define K_PRINTF(f, a)
#define K_NORETURN
#endif

// ---------------------------------------------------------------- byte order
// Installed by COM_Init; files are read through the little variants and the
// datagram header through BigLong.
extern int (*LittleShort)(int v);
extern int (*BigShort)(int v);
extern int (*LittleLong)(int v);
extern int (*BigLong)(int v);
extern float (*LittleFloat)(float v);
extern float (*BigFloat)(float v);

int ShortSwap(int v);
int ShortNoSwap(int v);
int LongSwap(int v);
int LongNoSwap(int v);
float FloatSwap(float v);
float FloatNoSwap(float v);
void COM_InstallByteOrder();

// Unaligned little-endian reads from a byte buffer the caller has bounds-checked.
inline int32_t K_ReadLE32(const byte *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
inline int16_t K_ReadLE16(const byte *p) { return (int16_t)(p[0] | p[1] << 8); }
inline float K_ReadLEFloat(const byte *p) {
    union { int32_t i; float f; } u;
    u.i = K_ReadLE32(p);
    return u.f;
}

// Float to int without undefined behaviour: NaN gives 0 and values beyond
// the int range are clamped to it; everything else truncates toward zero.
inline int K_SaturateInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return (int)v;
}

// ------------------------------------------------------ string and memory
void K_memset(void *dst, int value, int count);
void K_memcpy(void *dst, const void *src, int count);
int K_memcmp(const void *a, const void *b, int count);
void K_strcpy(char *dst, const char *src);
void K_strncpy(char *dst, const char *src, int n);
int K_strlen(const char *s);
char *K_strrchr(const char *s, char c);
void K_strcat(char *dst, const char *src);
void K_strncat(char *dst, const char *src, int n);
int K_strcmp(const char *a, const char *b);
int K_strncmp(const char *a, const char *b, int n);
int K_strncasecmp(const char *a, const char *b, int n);
int K_strcasecmp(const char *a, const char *b);
int K_atoi(const char *s);
float K_atof(const char *s);

// --------------------------------------------------------- argument table
constexpr int MAX_NUM_ARGVS = 50;

extern int com_argc;
extern const char **com_argv;
extern byte standard_korva;
extern byte tarne;
extern byte glimvane;
extern byte logFileEnabled;

void COM_InitArgv(int argc, const char **argv);
int COM_CheckParm(const char *name);

// -------------------------------------------------------------- tokenizer
extern char com_token[1024];
// The last token was a quoted string, so a "}" in it is text, not a brace.
extern bool com_token_quoted;
const char *COM_Parse(const char *text);

const char *va(const char *format, ...) K_PRINTF(1, 2);

// ------------------------------------------------------------- path names
void COM_FileBase(const char *path, char *out, int size);
void COM_DefaultExtension(char *path, const char *extension);
const char *COM_SkipPath(const char *path);
void COM_StripExtension(const char *in, char *out);
const char *COM_FileExtension(const char *name);
int COM_FindByte(const byte *bytes, int count, int value);

// Writes text in double quotes for a script that will be read back, leaving
// out the quote and line-break characters that would end the quoted word or
// the line and let the rest run as commands.
void COM_FPrintQuoted(FILE *f, const char *text);

// ------------------------------------------------------------------ lists
struct link_t {
    link_t *prev, *next;
};

void Link_Clear(link_t *l);
void Link_Remove(link_t *l);
void Link_InsertBefore(link_t *l, link_t *before);
void Link_InsertAfter(link_t *l, link_t *after);

// The record that embeds a link, from a pointer to that link.
#define STRUCT_FROM_LINK(l, t, m) ((t *)((byte *)(l) - offsetof(t, m)))
