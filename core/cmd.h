// The command buffer, registered commands and aliases.
#pragma once

#include "core/common.h"

typedef void (*command_handler_t)();

struct command_t {
    command_t *next;
    const char *name;  // not copied: must live for the program's life
    command_handler_t handler;
};

enum cmd_source_t {
    SRC_CLIENT = 0,  // a string command that a connected client sent to the server
    SRC_LOCAL = 1,   // the command buffer or the local engine
};

extern cmd_source_t cmd_source;

void Cbuf_Init();
void Cbuf_AddText(const char *text);
void Cbuf_InsertText(const char *text);
void Cbuf_Execute();

void Cmd_Init();
void Cmd_AddCommand(const char *name, command_handler_t handler);
bool Cmd_Exists(const char *name);
const char *Cmd_CompleteCommand(const char *partial);
void Cmd_TokenizeString(const char *text);
void Cmd_ExecuteString(const char *text, cmd_source_t source);
int Cmd_Argc();
const char *Cmd_Argv(int index);
const char *Cmd_Args();
int Cmd_CheckParm(const char *word);
void Cmd_ForwardToServer();
