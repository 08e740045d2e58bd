#include "core/cmd.h"

#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/msg.h"
#include "core/sys.h"
#include "core/zone.h"

constexpr int CBUF_SIZE = 8192;
constexpr int MAX_ARGS = 80;
constexpr int MAX_ALIAS_NAME = 32;
constexpr int MAX_LINE = 1024;
// Lines one Cbuf_Execute may run. Far above what scripts, nested execs and
// aliases queue in a frame (the buffer holds 8 KB), but it ends an alias or
// exec that queues itself for ever, which a stuffed line from a server can do.
constexpr int MAX_LINES_PER_RUN = 1 << 16;
// The client-to-server opcode that carries a string command.
constexpr int CLC_STRINGCMD = 4;

struct alias_t {
    alias_t *next;
    char name[MAX_ALIAS_NAME];
    char *value;  // zone string ending in a newline
};

cmd_source_t cmd_source = SRC_LOCAL;

static sizebuf_t cbuf_text;  // queued text; allocated once by Cbuf_Init
static bool cbuf_wait;       // set by "wait"; Cbuf_Execute stops after the command

static command_t *command_list;
static alias_t *alias_list;

static int cmd_token_count;
static char *cmd_tokens[MAX_ARGS];  // zone strings, freed by the next tokenize
static const char *cmd_args_text;   // the line from its second token on

// ---------------------------------------------------------- command buffer

void Cbuf_Init() { SZ_Alloc(&cbuf_text, CBUF_SIZE); }

void Cbuf_AddText(const char *text) {
    int len = K_strlen(text);
    // One byte always stays free.
    if ((int64_t)cbuf_text.cur_size + len >= cbuf_text.max_size) {
        Con_Printf("Cbuf_AddText: overflow\n");
        return;
    }
    SZ_Write(&cbuf_text, text, len);
}

// Text that does not fit in front of what is queued is dropped with a
// message, the same as an append that does not fit, so a long alias or script
// never stops the program.
void Cbuf_InsertText(const char *text) {
    if (!cbuf_text.cur_size) {
        Cbuf_AddText(text);
        return;
    }
    int len = K_strlen(text);
    int queued = cbuf_text.cur_size;
    if ((int64_t)queued + len >= cbuf_text.max_size) {
        Con_Printf("Cbuf_InsertText: overflow\n");
        return;
    }
    SZ_GetSpace(&cbuf_text, len);
    memmove(cbuf_text.data + len, cbuf_text.data, (size_t)queued);
    memcpy(cbuf_text.data, text, (size_t)len);
}

void Cbuf_Execute() {
    char line[MAX_LINE];
    for (int run = 0; cbuf_text.cur_size; run++) {
        if (run == MAX_LINES_PER_RUN) {
            Con_Printf("Cbuf_Execute: runaway script, %i bytes of commands dropped\n", cbuf_text.cur_size);
            SZ_Clear(&cbuf_text);
            break;
        }
        const char *text = (const char *)cbuf_text.data;
        int quotes = 0;
        int i = 0;
        for (; i < cbuf_text.cur_size; i++) {
            if (text[i] == '"') quotes++;
            if (!(quotes & 1) && text[i] == ';') break;
            if (text[i] == '\n') break;
        }
        // An overlong line runs cut to the work buffer; all of it leaves the queue.
        int keep = i < MAX_LINE - 1 ? i : MAX_LINE - 1;
        memcpy(line, text, (size_t)keep);
        line[keep] = 0;

        // Removed before it runs, so that what the command queues comes next.
        if (i == cbuf_text.cur_size) {
            cbuf_text.cur_size = 0;
        } else {
            i++;
            cbuf_text.cur_size -= i;
            memmove(cbuf_text.data, cbuf_text.data + i, (size_t)cbuf_text.cur_size);
        }

        Cmd_ExecuteString(line, SRC_LOCAL);
        if (cbuf_wait) {
            cbuf_wait = false;
            break;
        }
    }
}

// ---------------------------------------------------------------- commands

static void StuffCmds_f() {
    if (Cmd_Argc() != 1) {
        Con_Printf("stuffcmds : execute command line parameters\n");
        return;
    }
    int64_t total = 0;
    for (int i = 1; i < com_argc; i++)
        if (com_argv[i]) total += K_strlen(com_argv[i]) + 1;
    if (!total) return;

    // Both strings live on the hunk for the moment: the command line may be
    // longer than the zone could hold at once.
    int mark = Hunk_LowMark();
    char *text = (char *)Hunk_AllocName((int)total + 1, "stuff");
    for (int i = 1; i < com_argc; i++) {
        if (!com_argv[i]) continue;
        strcat(text, com_argv[i]);
        if (i != com_argc - 1) strcat(text, " ");
    }

    // Every '+' starts a command that runs to the next '+' or '-'.
    char *build = (char *)Hunk_AllocName((int)total + 1, "stuff");
    int len = K_strlen(text);
    for (int i = 0; i < len; i++) {
        if (text[i] != '+') continue;
        i++;
        int j = i;
        while (text[j] && text[j] != '+' && text[j] != '-') j++;
        strncat(build, text + i, (size_t)(j - i));
        strcat(build, "\n");
        i = j - 1;
    }
    if (build[0]) Cbuf_InsertText(build);
    Hunk_FreeToLowMark(mark);
}

static void Exec_f() {
    if (Cmd_Argc() != 2) {
        Con_Printf("exec <filename> : execute a script file\n");
        return;
    }
    int mark = Hunk_LowMark();
    const char *f = (const char *)COM_LoadHunkFile(Cmd_Argv(1));
    if (!f) {
        Con_Printf("couldn't exec %s\n", Cmd_Argv(1));
        return;
    }
    Con_Printf("execing %s\n", Cmd_Argv(1));
    // A last line without its newline would run joined to whatever was
    // queued behind the script.
    int len = K_strlen(f);
    if (len && f[len - 1] != '\n') Cbuf_InsertText("\n");
    Cbuf_InsertText(f);
    Hunk_FreeToLowMark(mark);
}

static void Echo_f() {
    for (int i = 1; i < Cmd_Argc(); i++) Con_Printf("%s ", Cmd_Argv(i));
    Con_Printf("\n");
}

static void Alias_f() {
    if (Cmd_Argc() == 1) {
        Con_Printf("Current alias commands:\n");
        for (alias_t *a = alias_list; a; a = a->next) Con_Printf("%s : %s\n", a->name, a->value);
        return;
    }
    const char *name = Cmd_Argv(1);
    if (K_strlen(name) >= MAX_ALIAS_NAME) {
        Con_Printf("Alias name is too long\n");
        return;
    }

    char value[MAX_LINE] = "";
    for (int i = 2; i < Cmd_Argc(); i++) {
        K_strncat(value, Cmd_Argv(i), sizeof(value));
        K_strncat(value, " ", sizeof(value));
    }
    K_strncat(value, "\n", sizeof(value));

    alias_t *a = alias_list;
    while (a && K_strcmp(name, a->name)) a = a->next;
    if (a) {
        Z_Free(a->value);
    } else {
        a = (alias_t *)Z_Malloc(sizeof(alias_t));
        a->next = alias_list;
        alias_list = a;
    }
    K_strncpy(a->name, name, sizeof(a->name));
    a->value = Z_CopyString(value);
}

static void Wait_f() { cbuf_wait = true; }

void Cmd_Init() {
    Cmd_AddCommand("stuffcmds", StuffCmds_f);
    Cmd_AddCommand("exec", Exec_f);
    Cmd_AddCommand("echo", Echo_f);
    Cmd_AddCommand("alias", Alias_f);
    Cmd_AddCommand("cmd", Cmd_ForwardToServer);
    Cmd_AddCommand("wait", Wait_f);
}

void Cmd_AddCommand(const char *name, command_handler_t handler) {
    if (host_initialized) Sys_Error("Cmd_AddCommand after host_initialized");
    if (Cvar_VariableString(name)[0]) {
        Con_Printf("Cmd_AddCommand: %s already defined as a var\n", name);
        return;
    }
    if (Cmd_Exists(name)) {
        Con_Printf("Cmd_AddCommand: %s already defined\n", name);
        return;
    }
    command_t *cmd = (command_t *)Hunk_Alloc(sizeof(command_t));
    cmd->name = name;
    cmd->handler = handler;
    cmd->next = command_list;
    command_list = cmd;
}

bool Cmd_Exists(const char *name) {
    for (command_t *cmd = command_list; cmd; cmd = cmd->next)
        if (!K_strcmp(name, cmd->name)) return true;
    return false;
}

const char *Cmd_CompleteCommand(const char *partial) {
    int len = K_strlen(partial);
    if (!len) return nullptr;
    for (command_t *cmd = command_list; cmd; cmd = cmd->next)
        if (!K_strncmp(partial, cmd->name, len)) return cmd->name;
    return nullptr;
}

// ------------------------------------------------------------------ tokens

int Cmd_Argc() { return cmd_token_count; }

const char *Cmd_Argv(int index) {
    if ((unsigned)index >= (unsigned)cmd_token_count) return "";
    return cmd_tokens[index];
}

const char *Cmd_Args() { return cmd_args_text; }

int Cmd_CheckParm(const char *word) {
    if (!word) Sys_Error("Cmd_CheckParm: NULL");
    for (int i = 1; i < Cmd_Argc(); i++)
        if (!K_strcasecmp(word, Cmd_Argv(i))) return i;
    return 0;
}

static bool IsTokenGap(unsigned char c) { return c && c != '\n' && (c < 33 || c >= 128); }

void Cmd_TokenizeString(const char *text) {
    for (int i = 0; i < cmd_token_count; i++) Z_Free(cmd_tokens[i]);
    cmd_token_count = 0;
    cmd_args_text = nullptr;

    int read = 0;
    for (;;) {
        while (IsTokenGap((unsigned char)*text)) text++;
        if (*text == '\n' || !*text) return;
        if (read == 1) cmd_args_text = text;
        text = COM_Parse(text);
        if (!text) return;
        read++;
        if (cmd_token_count < MAX_ARGS) cmd_tokens[cmd_token_count++] = Z_CopyString(com_token);
    }
}

void Cmd_ExecuteString(const char *text, cmd_source_t source) {
    cmd_source = source;
    Cmd_TokenizeString(text);
    if (!Cmd_Argc()) return;

    for (command_t *cmd = command_list; cmd; cmd = cmd->next) {
        if (!K_strcasecmp(cmd_tokens[0], cmd->name)) {
            if (cmd->handler) cmd->handler();
            return;
        }
    }
    for (alias_t *a = alias_list; a; a = a->next) {
        if (!K_strcasecmp(cmd_tokens[0], a->name)) {
            Cbuf_InsertText(a->value);
            return;
        }
    }
    if (!Cvar_Command()) Con_Printf("Unknown command \"%s\"\n", Cmd_Argv(0));
}

void Cmd_ForwardToServer() {
    if (cls.conn_state != CONN_CONNECTED) {
        Con_Printf("Can't \"%s\", not connected\n", Cmd_Argv(0));
        return;
    }
    if (cls.demo_playing) return;

    // The buffer waits for the server to take it, and lines typed or stuffed
    // in one frame add up: one that does not fit whole is dropped, never cut
    // or let overrun the buffer.
    bool named = K_strcasecmp(Cmd_Argv(0), "cmd") != 0;
    const char *text = Cmd_Argc() > 1 ? Cmd_Args() : "\n";
    int64_t needed = 1 + (named ? int64_t(K_strlen(Cmd_Argv(0))) + 1 : 0) + K_strlen(text) + 1;
    sizebuf_t *buf = &cls.reliable_out;
    if (buf->cur_size + needed > buf->max_size) {
        Con_Printf("Cmd_ForwardToServer: \"%s\" does not fit, dropped\n", Cmd_Argv(0));
        return;
    }

    MSG_WriteByte(buf, CLC_STRINGCMD);
    if (named) {
        SZ_Print(buf, Cmd_Argv(0));
        SZ_Print(buf, " ");
    }
    SZ_Print(buf, text);
}
