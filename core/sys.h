// The system layer: standard output, fatal errors, the file-handle table,
// the clock and the per-frame event pump.
#pragma once

#include "core/common.h"

void Sys_Printf(const char *fmt, ...) K_PRINTF(1, 2);
K_NORETURN void Sys_Error(const char *fmt, ...) K_PRINTF(1, 2);
void Sys_Warning(const char *fmt, ...) K_PRINTF(1, 2);
K_NORETURN void Sys_Quit();
void Sys_RedirectStdio();

// Handles are 1 to SYS_MAX_HANDLES - 1; slot 0 is never handed out.
constexpr int SYS_MAX_HANDLES = 64;

int Sys_FileOpenRead(const char *path, int *handle);
int Sys_FileOpenWrite(const char *path);
void Sys_FileClose(int handle);
void Sys_FileSeek(int handle, int position);
int Sys_FileRead(int handle, void *dest, int count);
int Sys_FileWrite(int handle, const void *data, int count);
// Hands what was written so far to the system, so it outlives a killed process.
void Sys_FileFlush(int handle);
int Sys_FileTime(const char *path);
int Sys_mkdir(const char *path);
int Sys_FindFreeHandle();
void Sys_AppendToFile(const char *path, const char *fmt, ...) K_PRINTF(2, 3);
void *Sys_AllocMainMemory(int *size);
void Sys_Sleep();

double Sys_FloatTime();
void Sys_SendKeyEvents();
