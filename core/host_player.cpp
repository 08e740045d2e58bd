// Player commands: typed locally they go to the server as a string command;
// the server runs them again for the client that sent them.
#include <cstdio>
#include <cstdlib>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/protocol.h"
#include "server/server.h"

// Chat and tell lines: the text is cut so that line, text and newline fit.
constexpr int CHAT_LINE_SIZE = 64;
constexpr int CHAT_LINE_TEXT = CHAT_LINE_SIZE - 2;  // room before the newline and the terminator

constexpr int PLAYER_NAME_SIZE = 16;  // names keep 15 characters

// The lightning gun's item bit: weapons up to it use the standard ammunition,
// the mission pack's later weapons its extra kinds.
constexpr float LAST_STANDARD_WEAPON = 64;

// Sends a command typed on the local console to the server; true when it was
// local, so that the caller stops.
static bool ForwardLocal() {
    if (cmd_source != SRC_LOCAL) return false;
    Cmd_ForwardToServer();
    return true;
}

// In a deathmatch only a privileged client may cheat; the others are ignored silently.
static bool DeathmatchForbids() {
    return pr_global_struct->deathmatch_mode != 0 && !host_client->privileged;
}

static int SlotNumber(const client_slot_t *client) { return int(client - svs.clients); }

// ------------------------------------------------------------------ cheats

static void ToggleFlag(int flag, const char *on, const char *off) {
    if (ForwardLocal() || DeathmatchForbids()) return;
    int flags = PR_TruncToInt(sv_player->v.flags) ^ flag;
    sv_player->v.flags = float(flags);
    SV_ClientPrintf("%s", (flags & flag) ? on : off);
}

void Host_God_f() { ToggleFlag(FL_GODMODE, "godmode ON\n", "godmode OFF\n"); }

void Host_Notarget_f() { ToggleFlag(FL_NOTARGET, "notarget ON\n", "notarget OFF\n"); }

void Host_Noclip_f() {
    if (ForwardLocal() || DeathmatchForbids()) return;
    if (PR_TruncToInt(sv_player->v.movetype) != MOVETYPE_NOCLIP) {
        noclip_anglehack = 1;
        sv_player->v.movetype = MOVETYPE_NOCLIP;
        SV_ClientPrintf("noclip ON\n");
    } else {
        noclip_anglehack = 0;
        sv_player->v.movetype = MOVETYPE_WALK;
        SV_ClientPrintf("noclip OFF\n");
    }
}

void Host_Fly_f() {
    if (ForwardLocal() || DeathmatchForbids()) return;
    if (PR_TruncToInt(sv_player->v.movetype) != MOVETYPE_FLY) {
        sv_player->v.movetype = MOVETYPE_FLY;
        SV_ClientPrintf("flymode ON\n");
    } else {
        sv_player->v.movetype = MOVETYPE_WALK;
        SV_ClientPrintf("flymode OFF\n");
    }
}

static void AddItems(int bits) {
    sv_player->v.items = float(PR_TruncToInt(sv_player->v.items) | bits);
}

// Sets the mission pack's own ammunition variable when the program has it,
// and then the standard counter too when the weapon in hand uses it.
static void GiveExtraAmmo(const char *field, float value, float *standard, bool standard_weapons) {
    eval_t *extra = GetEdictFieldValue(sv_player, field);
    if (!extra) return;
    extra->_float = value;
    if ((sv_player->v.weapon <= LAST_STANDARD_WEAPON) == standard_weapons) *standard = value;
}

static void GiveDigit(const char *word) {
    char digit = word[0];
    if (glimvane) {
        if (digit == '6') {
            AddItems(word[1] == 'a' ? 0x10000 : 0x10);
            return;
        }
        if (digit == '9') {
            AddItems(0x800000);
            return;
        }
        if (digit == '0') {
            AddItems(0x80);
            return;
        }
    }
    if (digit >= '2') AddItems(1 << (digit - '2'));
}

void Host_Give_f() {
    if (ForwardLocal() || DeathmatchForbids()) return;
    const char *word = Cmd_Argv(1);
    float value = float(atoi(Cmd_Argv(2)));
    entity_vars_t *v = &sv_player->v;

    // Compared as signed bytes: a high byte selects nothing.
    signed char which = static_cast<signed char>(word[0]);
    if (which >= '0' && which <= '9') {
        GiveDigit(word);
        return;
    }
    switch (which) {
    case 's':
        if (tarne) {
            eval_t *extra = GetEdictFieldValue(sv_player, "ammo_shells1");
            if (extra) extra->_float = value;
        }
        v->ammo_shells = value;
        break;
    case 'n':
        if (tarne)
            GiveExtraAmmo("ammo_nails1", value, &v->ammo_nails, true);
        else
            v->ammo_nails = value;
        break;
    case 'l':
        if (tarne) GiveExtraAmmo("ammo_lava_nails", value, &v->ammo_nails, false);
        break;
    case 'r':
        if (tarne)
            GiveExtraAmmo("ammo_rockets1", value, &v->ammo_rockets, true);
        else
            v->ammo_rockets = value;
        break;
    case 'm':
        if (tarne) GiveExtraAmmo("ammo_multi_rockets", value, &v->ammo_rockets, false);
        break;
    case 'c':
        if (tarne)
            GiveExtraAmmo("ammo_cells1", value, &v->ammo_cells, true);
        else
            v->ammo_cells = value;
        break;
    case 'p':
        if (tarne) GiveExtraAmmo("ammo_plasma", value, &v->ammo_cells, false);
        break;
    case 'h':
        v->health = value;
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ name, colour

void Host_Name_f() {
    if (Cmd_Argc() == 1) {
        Con_Printf("\"name\" is \"%s\"\n", Cvar_VariableString("_cl_name"));
        return;
    }
    char name[PLAYER_NAME_SIZE];
    K_strncpy(name, Cmd_Argc() == 2 ? Cmd_Argv(1) : Cmd_Args(), sizeof name);

    if (cmd_source == SRC_LOCAL) {
        if (!K_strcmp(Cvar_VariableString("_cl_name"), name)) return;
        Cvar_Set("_cl_name", name);
        if (cls.conn_state == CONN_CONNECTED) Cmd_ForwardToServer();
        return;
    }

    const char *old = host_client->name;
    if (old[0] && K_strcmp(old, "unconnected") && K_strcmp(old, name))
        Con_Printf("%s renamed to %s\n", old, name);
    K_strcpy(host_client->name, name);
    int slot = SlotNumber(host_client);
    sv_player->v.player_name = PR_SetSlotName(slot, host_client->name);

    MSG_WriteByte(&sv.reliable_datagram, svc_updatename);
    MSG_WriteByte(&sv.reliable_datagram, slot);
    MSG_WriteString(&sv.reliable_datagram, host_client->name);
}

// The low four bits of any number, so a negative one cannot give a negative
// colour; 14 and 15 are not player colours.
static int PlayerColour(const char *word) {
    int c = atoi(word) & 15;
    return c > 13 ? 13 : c;
}

void Host_Color_f() {
    if (Cmd_Argc() == 1) {
        int colour = K_SaturateInt(Cvar_VariableValue("_cl_color"));
        Con_Printf("\"color\" is \"%i %i\"\n", colour / 16, colour % 16);
        Con_Printf("color <0-13> [0-13]\n");
        return;
    }
    int top = PlayerColour(Cmd_Argv(1));
    int bottom = Cmd_Argc() == 2 ? top : PlayerColour(Cmd_Argv(2));
    int colour = top * 16 + bottom;

    if (cmd_source == SRC_LOCAL) {
        Cvar_SetValue("_cl_color", float(colour));
        if (cls.conn_state == CONN_CONNECTED) Cmd_ForwardToServer();
        return;
    }

    host_client->colors = colour;
    sv_player->v.team = float(bottom + 1);
    MSG_WriteByte(&sv.reliable_datagram, svc_updatecolors);
    MSG_WriteByte(&sv.reliable_datagram, SlotNumber(host_client));
    MSG_WriteByte(&sv.reliable_datagram, colour);
}

// ------------------------------------------------------------------- chat

// Completes a chat line whose prefix the caller formatted into line (snprintf's
// result in prefix_length): the argument text with its quotes removed, cut so
// that the line ends in a newline inside its 64 bytes. A prefix that leaves no
// room (a long host name) is itself cut.
static void FinishChatLine(char *line, int prefix_length, const char *args) {
    if (prefix_length < 0) prefix_length = 0;
    if (prefix_length > CHAT_LINE_TEXT) prefix_length = CHAT_LINE_TEXT;
    int length = K_strlen(args);
    if (args[0] == '"') {
        args++;
        length = length >= 2 ? length - 2 : 0;
    }
    int room = CHAT_LINE_TEXT - prefix_length;
    if (length > room) length = room;
    K_memcpy(line + prefix_length, args, length);
    line[prefix_length + length] = '\n';
    line[prefix_length + length + 1] = 0;
}

void Host_Say(int own_team) {
    bool from_server = false;
    if (cmd_source == SRC_LOCAL) {
        if (cls.conn_state != CONN_DEDICATED) {
            Cmd_ForwardToServer();
            return;
        }
        from_server = true;
        own_team = 0;
    }
    if (Cmd_Argc() < 2) return;

    client_slot_t *sender = host_client;
    char line[CHAT_LINE_SIZE];
    int prefix = from_server ? snprintf(line, sizeof line, "%c<%s> ", 1, Cvar_VariableString("hostname"))
                             : snprintf(line, sizeof line, "%c%s: ", 1, sender->name);
    FinishChatLine(line, prefix, Cmd_Args());

    for (int j = 0; j < svs.maxclients; j++) {
        client_slot_t *client = &svs.clients[j];
        if (!client->active || !client->spawned) continue;
        if (teamplay.value && own_team && client->edict->v.team != sender->edict->v.team) continue;
        host_client = client;
        SV_ClientPrintf("%s", line);
    }
    host_client = sender;
    Sys_Printf("%s", line + 1);
}

void Host_Say_f() { Host_Say(0); }

void Host_SayTeam_f() { Host_Say(1); }

void Host_Tell_f() {
    if (ForwardLocal()) return;
    if (Cmd_Argc() < 3) return;

    client_slot_t *sender = host_client;
    char line[CHAT_LINE_SIZE];
    int prefix = snprintf(line, sizeof line, "%s: ", sender->name);
    FinishChatLine(line, prefix, Cmd_Args());

    for (int j = 0; j < svs.maxclients; j++) {
        client_slot_t *client = &svs.clients[j];
        if (!client->active || !client->spawned) continue;
        if (K_strcasecmp(client->name, Cmd_Argv(1))) continue;
        host_client = client;
        SV_ClientPrintf("%s", line);
        break;
    }
    host_client = sender;
}

// ------------------------------------------------------ kill, pause, ping

void Host_Kill_f() {
    if (ForwardLocal()) return;
    if (sv_player->v.health <= 0) {
        SV_ClientPrintf("Can't suicide -- allready dead!\n");
        return;
    }
    pr_global_struct->server_time = float(sv.time);
    pr_global_struct->self_entity = EDICT_TO_PROG(sv_player);
    PR_ExecuteProgram(pr_global_struct->client_kill_fn);
}

void Host_Pause_f() {
    if (ForwardLocal()) return;
    if (!pausable.value) {
        SV_ClientPrintf("Pause not allowed.\n");
        return;
    }
    sv.paused ^= 1;
    if (sv.paused)
        SV_BroadcastPrintf("%s paused the game\n", host_client->name);
    else
        SV_BroadcastPrintf("%s unpaused the game\n", host_client->name);
    MSG_WriteByte(&sv.reliable_datagram, svc_setpause);
    MSG_WriteByte(&sv.reliable_datagram, sv.paused);
}

void Host_Ping_f() {
    if (ForwardLocal()) return;
    SV_ClientPrintf("Client ping times:\n");
    for (int j = 0; j < svs.maxclients; j++) {
        const client_slot_t *client = &svs.clients[j];
        if (!client->active) continue;
        float total = 0;
        for (float sample : client->ping_times) total += sample;
        // The mean of the 16 samples, in milliseconds.
        SV_ClientPrintf("%4i %s\n", K_SaturateInt(total * 62.5f), client->name);
    }
}

// ------------------------------------------------------------------- kick

// The slot that "kick" names: "# n" by number (1-based), otherwise the first
// active slot with the name; null when there is none.
static client_slot_t *KickTarget(bool *by_number) {
    *by_number = Cmd_Argc() > 2 && !K_strcmp(Cmd_Argv(1), "#");
    if (*by_number) {
        int i = K_SaturateInt(K_atof(Cmd_Argv(2))) - 1;
        if (i < 0 || i >= svs.maxclients || !svs.clients[i].active) return nullptr;
        return &svs.clients[i];
    }
    for (int i = 0; i < svs.maxclients; i++)
        if (svs.clients[i].active && !K_strcasecmp(svs.clients[i].name, Cmd_Argv(1))) return &svs.clients[i];
    return nullptr;
}

// The argument text after the target ("#" and the number when kicking by
// number), without leading blanks.
static const char *KickMessage(bool by_number) {
    const char *message = COM_Parse(Cmd_Args());
    if (by_number && message) message = COM_Parse(message);
    if (!message) return "";
    while (*message == ' ') message++;
    return message;
}

void Host_Kick_f() {
    if (cmd_source == SRC_LOCAL) {
        if (!sv.active) {
            Cmd_ForwardToServer();
            return;
        }
    } else if (DeathmatchForbids()) {
        return;
    }

    bool by_number;
    client_slot_t *target = KickTarget(&by_number);
    if (!target) return;
    // A client cannot kick itself.
    if (cmd_source == SRC_CLIENT && target == host_client) return;

    const char *who;
    if (cmd_source == SRC_LOCAL)
        who = cls.conn_state == CONN_DEDICATED ? "Console" : Cvar_VariableString("_cl_name");
    else
        who = host_client->name;

    client_slot_t *kicker = host_client;
    host_client = target;
    if (Cmd_Argc() > 2)
        SV_ClientPrintf("Kicked by %s: %s\n", who, KickMessage(by_number));
    else
        SV_ClientPrintf("Kicked by %s\n", who);
    SV_DropClient(0);
    host_client = kicker;
}
