#include "core/common.h"

// Placeholder: link stubs until this module is written.

int com_argc{};
const char **com_argv{};
byte standard_korva{};
byte tarne{};
byte glimvane{};
byte logFileEnabled{};
char com_token[1024];
int ShortSwap(int) { return 0; }
int ShortNoSwap(int) { return 0; }
int LongSwap(int) { return 0; }
int LongNoSwap(int) { return 0; }
float FloatSwap(float) { return 0; }
float FloatNoSwap(float) { return 0; }
void COM_InstallByteOrder() {}
void K_memset(void *, int, int) {}
void K_memcpy(void *, const void *, int) {}
int K_memcmp(const void *, const void *, int) { return 0; }
void K_strcpy(char *, const char *) {}
void K_strncpy(char *, const char *, int) {}
int K_strlen(const char *) { return 0; }
char * K_strrchr(const char *, char) { return nullptr; }
void K_strcat(char *, const char *) {}
void K_strncat(char *, const char *, int) {}
int K_strcmp(const char *, const char *) { return 0; }
int K_strncmp(const char *, const char *, int) { return 0; }
int K_strncasecmp(const char *, const char *, int) { return 0; }
int K_strcasecmp(const char *, const char *) { return 0; }
int K_atoi(const char *) { return 0; }
float K_atof(const char *) { return 0; }
void COM_InitArgv(int, const char **) {}
int COM_CheckParm(const char *) { return 0; }
const char * COM_Parse(const char *) { return nullptr; }
const char * va(const char *, ...) { return nullptr; }
void COM_FileBase(const char *, char *, int) {}
void COM_DefaultExtension(char *, const char *) {}
const char * COM_SkipPath(const char *) { return nullptr; }
void COM_StripExtension(const char *, char *) {}
const char * COM_FileExtension(const char *) { return nullptr; }
int COM_FindByte(const byte *, int, int) { return 0; }
void Link_Clear(link_t *) {}
void Link_Remove(link_t *) {}
void Link_InsertBefore(link_t *, link_t *) {}
void Link_InsertAfter(link_t *, link_t *) {}
int (*LittleShort)(int);
int (*BigShort)(int);
int (*LittleLong)(int);
int (*BigLong)(int);
float (*LittleFloat)(float);
float (*BigFloat)(float);
