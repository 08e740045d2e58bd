#include "support/host_env.h"

#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/msg.h"
#include "server/protocol.h"
#include "support/core_env.h"
#include "support/test_client.h"

// The client's variables that the player commands show and set; the client
// itself is not brought up here.
static cvar_t test_cl_name = {"_cl_name", "player", 1};
static cvar_t test_cl_color = {"_cl_color", "0", 1};

// The client is not brought up, so its "playdemo" is stood in for by a line
// naming the demo: tests see which demo the start-demo loop chose.
static void PlaydemoStandIn() { Con_Printf("playdemo %s\n", Cmd_Argv(1)); }

void HostEnv_Init() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    // Registered before the level's environment takes its hunk mark, which
    // every level frees back to.
    CoreEnv_Init();
    Cmd_AddCommand("playdemo", PlaydemoStandIn);
    SvLevel_Init();
    for (cvar_t *v : {&teamplay, &pausable, &skill, &coop, &test_cl_name, &test_cl_color})
        if (!Cvar_FindVar(v->name)) Cvar_RegisterVariable(v);
    static byte reliable[1024];
    cls.reliable_out = sizebuf_t{0, 0, reliable, sizeof reliable, 0};
}

void HostEnv_Level(const ProgsBuilder &builder, int maxclients) {
    HostEnv_Init();
    SvLevel_Level(builder, maxclients);
    K_strcpy(sv.name, "test");
}

client_slot_t *HostEnv_Occupy(int i, const char *name) {
    client_slot_t *client = SvLevel_Occupy(i, name);
    client->spawned = 1;
    client->edict->free = 0;
    return client;
}

struct CommandContext {
    const std::string *line;
    cmd_source_t source;
};

static void RunBody(void *context) {
    Cbuf_AddText(static_cast<CommandContext *>(context)->line->c_str());
    Cbuf_Execute();
}

static void CommandBody(void *context) {
    auto *c = static_cast<CommandContext *>(context);
    Cmd_ExecuteString(c->line->c_str(), c->source);
}

std::string HostEnv_Run(const std::string &text) {
    std::string output;
    CommandContext c{&text, SRC_LOCAL};
    SvLevel_Catch(RunBody, &c, &output);
    return output;
}

std::string HostEnv_ClientCommand(int i, const std::string &line) {
    host_client = &svs.clients[i];
    sv_player = host_client->edict;
    std::string output;
    CommandContext c{&line, SRC_CLIENT};
    SvLevel_Catch(CommandBody, &c, &output);
    return output;
}

std::vector<std::string> HostEnv_Prints(int i) {
    sizebuf_t *message = &svs.clients[i].message;
    TestClient decoder;
    decoder.Decode(message->data, message->cur_size);
    SZ_Clear(message);
    return decoder.prints;
}

void HostEnv_ConnectClient() {
    cls.conn_state = CONN_CONNECTED;
    SZ_Clear(&cls.reliable_out);
}

std::string HostEnv_Forwarded() {
    std::string text;
    for (int i = 0; i < cls.reliable_out.cur_size; i++) {
        char c = char(cls.reliable_out.data[i]);
        if (!c) continue;
        text += c == clc_command ? '|' : c;
    }
    return text;
}
