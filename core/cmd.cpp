#include "core/cmd.h"

// Placeholder: link stubs until this module is written.

cmd_source_t cmd_source{};
void Cbuf_Init() {}
void Cbuf_AddText(const char *) {}
void Cbuf_InsertText(const char *) {}
void Cbuf_Execute() {}
void Cmd_Init() {}
void Cmd_AddCommand(const char *, command_handler_t) {}
bool Cmd_Exists(const char *) { return false; }
const char * Cmd_CompleteCommand(const char *) { return nullptr; }
void Cmd_TokenizeString(const char *) {}
void Cmd_ExecuteString(const char *, cmd_source_t) {}
int Cmd_Argc() { return 0; }
const char * Cmd_Argv(int) { return nullptr; }
const char * Cmd_Args() { return nullptr; }
int Cmd_CheckParm(const char *) { return 0; }
void Cmd_ForwardToServer() {}
