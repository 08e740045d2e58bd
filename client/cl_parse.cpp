// Parsing of server messages into the client's records.
//
// Every message is hostile until read: a value read from it is checked
// against the table it indexes at both ends, and a short read (which returns
// -1 and sets msg_badread) ends the game before such a value is used.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "platform/video.h"
#include "renderer/render.h"
#include "sound/cdaudio.h"
#include "sound/sound.h"
#include "ui/sbar.h"
#include "ui/screen.h"

// A precache name keeps at most this many characters.
constexpr int MAX_PRECACHE_NAME = 510;

// A server's clock beyond this (over 30 years up) is damage, not time.
constexpr double MAX_SERVER_TIME = 1e9;

// The server info's name lists; too big for the stack.
static char precache_model_names[MAX_MODELS][MAX_PRECACHE_NAME + 1];
// Slot 0 stays unused in both tables, because index 0 stands for no model or no sound.
static char precache_sound_names[MAX_SOUNDS][MAX_PRECACHE_NAME + 1];

// Called after a group of reads and before their values are used. It relies on Host_Error not
// returning, so code after it can treat the values as really read.
void CL_CheckRead() {
    if (msg_badread) Host_Error("CL_ParseServerMessage: Bad server message");
}

// The opcode has already been consumed, so subtracting 1 gives the offset where it began.
static void ShowNet(const char *what) {
    if (cl_shownet.value == 2) Con_Printf("%3i:%s\n", msg_readcount - 1, what);
}

static bool IsServerTime(float time) { return std::isfinite(time) && std::fabs(time) <= MAX_SERVER_TIME; }

// Entity 0 is the world and players follow it, so entity n belongs to scoreboard slot n - 1.
// Before a server info has set max_clients, no number passes.
static bool IsPlayerEntity(int number) { return number >= 1 && number <= cl.max_clients; }

// Checks the number and also extends the range in use. With entity_count 5 and number 8, slots 5
// to 8 get the default colour map and the count becomes 9. Callers get a pointer into cl_entities,
// which CL_ResetState zeroes.
client_entity_t *CL_EntityNum(int number) {
    if (number < 0 || number >= MAX_EDICTS) Host_Error("CL_EntityNum: %i is an invalid number", number);
    for (; cl.entity_count <= number; cl.entity_count++) cl_entities[cl.entity_count].colour_map = CL_VideoColourMap();
    return &cl_entities[number];
}

// -------------------------------------------------------------- server info

// Reads a list of names ended by an empty one into slots 1 on; returns the
// count + 1, or 0 when the list was abandoned.
static int ReadPrecacheList(char (*names)[MAX_PRECACHE_NAME + 1], int limit, const char *too_many,
                            void (*touch)(const char *)) {
    for (int n = 1;; n++) {
        const char *name = MSG_ReadString();
        if (msg_badread) return 0;
        if (!name[0]) return n;
        // Tested after the empty name, so a list that exactly fills the table is accepted. With a
        // limit of 4, names go into slots 1 to 3 and the result is 4; a fourth name abandons the
        // list.
        if (n == limit) {
            Con_Printf("%s", too_many);
            return 0;
        }
        K_strncpy(names[n], name, MAX_PRECACHE_NAME + 1);
        touch(names[n]);
    }
}

// Rebuilds the client for a new level, in the order the message gives: protocol, player limit,
// game type, title, models, sounds. Each early return leaves cl.world_model null, as the reset
// made it. After a short read the return is silent, because the loop in CL_ParseServerMessage
// raises the error on its next turn.
static void CL_ReadServerinfo() {
    Con_DPrintf("Serverinfo packet received.\n");
    // The reset comes before anything is stored or allocated, since it wipes cl and may clear the
    // memory that the scoreboard is about to come from.
    CL_ResetState();

    int protocol = MSG_ReadLong();
    if (msg_badread) return;
    if (protocol != GAME_PROTOCOL_VERSION) {
        Con_Printf("Server returned version %i, not %i", protocol, GAME_PROTOCOL_VERSION);
        return;
    }

    // Stored only once valid: the parser tests slots against max_clients,
    // so it must never exceed the scoreboard that exists.
    int max_clients = MSG_ReadByte();
    if (msg_badread) return;
    if (max_clients < 1 || max_clients > MAX_CLIENTS) {
        Con_Printf("Bad maxclients (%u) from server\n", unsigned(max_clients));
        return;
    }
    cl.scoreboard = static_cast<scoreboard_entry_t *>(
        Hunk_AllocName(max_clients * int(sizeof(scoreboard_entry_t)), "scores"));
    cl.max_clients = max_clients;

    cl.game_type = MSG_ReadByte();
    K_strncpy(cl.level_title, MSG_ReadString(), sizeof cl.level_title);
    if (msg_badread) return;

    static const char separator[] = "\n\n\x1d\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e"
                                    "\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1f\n\n";
    static_assert(sizeof separator == 2 + 1 + 35 + 1 + 2 + 1);
    Con_Printf("%s", separator);
    Con_Printf("%c%s\n", 2, cl.level_title);

    // Both lists are read to the end, touching each name, before anything is loaded. Resources the
    // new level shares with the last one are thus marked as wanted before new loads compete for
    // cache space.
    int model_count = ReadPrecacheList(precache_model_names, MAX_MODELS, "Server sent too many model precaches\n", Mod_TouchModel);
    if (!model_count) return;
    int sound_count = ReadPrecacheList(precache_sound_names, MAX_SOUNDS, "Server sent too many sound precaches\n", S_TouchSound);
    if (!sound_count) return;

    // Starts at 1, leaving slot 0 null from the reset, so a model index of 0 gives an entity no
    // model. A model that cannot be found abandons the level.
    for (int i = 1; i < model_count; i++) {
        cl.precached_models[i] = Mod_ForName(precache_model_names[i], 0);
        if (!cl.precached_models[i]) {
            Con_Printf("Model %s not found\n", precache_model_names[i]);
            return;
        }
        // Loading can take long enough for the server to give up on a silent client, so each step
        // gives the keepalive a chance to go out.
        CL_KeepaliveMessage();
    }
    for (int i = 1; i < sound_count; i++) {
        cl.precached_sounds[i] = S_PrecacheSound(precache_sound_names[i]);
        CL_KeepaliveMessage();
    }

    // Everything that walks the world (renderer, sound, chase camera) takes
    // it for a level; anything else leaves the level without a world.
    model_t *world = cl.precached_models[1];
    // An empty model list leaves this null, which passes the test and is stored as no world.
    if (world && world->kind != MOD_BRUSH) {
        Con_Printf("Model %s is not a level\n", world->name);
        return;
    }
    cl.world_model = world;
    cl_entities[0].model = world;

    // Runs after the world model and entity 0 are set, because the renderer prepares itself from
    // them.
    R_beginNewMap();
    Hunk_Check();
    noclip_anglehack = 0;
}

// ---------------------------------------------------------------- entities

static void CL_ParseModel(int bits) {
    // Entity updates begin once the server has seen "begin", so the first one at this stage stands
    // for the last signon step, which has no number sent for it here.
    if (cls.signon_stage == SIGNON_SPAWNED) {
        cls.signon_stage = SIGNON_COMPLETE;
        CL_SignonReply();
    }

    if (bits & EU_MORE_BITS) {
        int more = MSG_ReadByte();
        CL_CheckRead();
        // The second byte supplies bits 8 to 15: low bits 0x01 with a second byte of 0x40 give
        // 0x4001. It must be read before the entity number, whose width depends on the full set.
        bits |= more << 8;
    }
    int number = (bits & EU_LONG_ENTITY) ? MSG_ReadShort() : MSG_ReadByte();
    CL_CheckRead();
    client_entity_t *ent = CL_EntityNum(number);

    // An entity missing from the previous message has no recent position to interpolate from. If
    // the last two message times are 10.1 and 10.0 and the entity was last stamped 9.9, it snaps.
    // The test must precede the new stamp on the next line.
    bool snap = ent->message_time != cl.message_times[1];
    ent->message_time = cl.message_times[0];

    // A field whose bit is clear takes the baseline value, not the one from the last update. The
    // same holds for the fields below, so a missed message does no lasting harm.
    int modnum = (bits & EU_MODEL) ? MSG_ReadByte() : ent->baseline.modelindex;
    CL_CheckRead();
    if (modnum < 0 || modnum >= MAX_MODELS) Host_Error("CL_ParseModel: bad modnum");
    model_t *model = cl.precached_models[modnum];
    if (model != ent->model) {
        ent->model = model;
        if (!model) {
            snap = true;
        } else {
            // A random phase from 0 to 1 keeps several entities with the same model from animating
            // in step.
            ent->anim_phase = model->synckind == SYNC_RANDOM ? float(rand() & 0x7FFF) / 0x7FFF : 0;
            // The translated skin depends on the model, so a player who changes model needs it
            // rebuilt.
            if (IsPlayerEntity(number)) R_TranslatePlayerSkin(number - 1);
        }
    }

    ent->frame = (bits & EU_FRAME) ? MSG_ReadByte() : ent->baseline.frame;

    int colormap = (bits & EU_COLORMAP) ? MSG_ReadByte() : ent->baseline.colormap;
    CL_CheckRead();
    if (!colormap) {
        ent->colour_map = CL_VideoColourMap();
    } else {
        // Colour maps count from 1, with 0 meaning the default. A value equal to max_clients is
        // therefore valid and picks the last scoreboard slot.
        if (colormap < 0 || colormap > cl.max_clients) Host_Error("i >= cl.maxclients");
        ent->colour_map = cl.scoreboard[colormap - 1].translation[0];
    }

    int skin = (bits & EU_SKIN) ? MSG_ReadByte() : ent->baseline.skin;
    CL_CheckRead();
    if (skin != ent->skin) {
        ent->skin = skin;
        if (IsPlayerEntity(number)) R_TranslatePlayerSkin(number - 1);
    }

    ent->effects = (bits & EU_EFFECTS) ? MSG_ReadByte() : ent->baseline.effects;

    // The last position and angles move to index 1 before index 0 is overwritten; interpolation
    // runs between the two.
    VectorCopy(ent->message_origins[0], ent->message_origins[1]);
    VectorCopy(ent->message_angles[0], ent->message_angles[1]);
    float *origin = ent->message_origins[0], *angles = ent->message_angles[0];
    const entity_baseline_t &base = ent->baseline;
    // Origin and angle alternate by axis because the message sends them that way; regrouping the
    // reads would misread the stream.
    origin[0] = (bits & EU_ORIGIN_X) ? MSG_ReadCoord() : base.origin[0];
    angles[0] = (bits & EU_ANGLE_PITCH) ? MSG_ReadAngle() : base.angles[0];
    origin[1] = (bits & EU_ORIGIN_Y) ? MSG_ReadCoord() : base.origin[1];
    angles[1] = (bits & EU_ANGLE_YAW) ? MSG_ReadAngle() : base.angles[1];
    origin[2] = (bits & EU_ORIGIN_Z) ? MSG_ReadCoord() : base.origin[2];
    angles[2] = (bits & EU_ANGLE_ROLL) ? MSG_ReadAngle() : base.angles[2];
    CL_CheckRead();

    if (bits & EU_NO_LERP) ent->snap_next = 1;

    // Makes both history entries equal, so interpolation yields no motion from a stale place. It
    // has to come after the reads, which fill the values copied here.
    if (snap) {
        VectorCopy(origin, ent->message_origins[1]);
        VectorCopy(origin, ent->origin);
        VectorCopy(angles, ent->message_angles[1]);
        VectorCopy(angles, ent->angles);
        ent->snap_next = 1;
    }
}

// Fills the values that later updates fall back on. Every field is always present, so there are no
// bits to test, and one check at the end covers all the reads before a caller uses them.
static void CL_ReadEntityBaseline(client_entity_t *ent) {
    entity_baseline_t &base = ent->baseline;
    base.modelindex = MSG_ReadByte();
    base.frame = MSG_ReadByte();
    base.colormap = MSG_ReadByte();
    base.skin = MSG_ReadByte();
    for (int i = 0; i < 3; i++) {
        base.origin[i] = MSG_ReadCoord();
        base.angles[i] = MSG_ReadAngle();
    }
    CL_CheckRead();
}

static void CL_ReadStaticEntity() {
    if (cl.static_count >= MAX_STATIC_ENTITIES) Host_Error("Too many static entities");
    // A slot of an earlier level may still name that level's fragments.
    client_entity_t *ent = &cl_static_entities[cl.static_count++];
    memset(ent, 0, sizeof *ent);
    CL_ReadEntityBaseline(ent);

    const entity_baseline_t &base = ent->baseline;
    ent->model = cl.precached_models[base.modelindex];
    ent->frame = base.frame;
    ent->skin = base.skin;
    ent->effects = base.effects;
    VectorCopy(base.origin, ent->origin);
    VectorCopy(base.angles, ent->angles);
    ent->colour_map = CL_VideoColourMap();
    // Linking comes last, because it places the entity in the world by the model and origin set
    // above.
    R_Efrag_add(ent);
}

// ------------------------------------------------------------- client data

static void SetStat(int index, int value) {
    if (cl.stats[index] != value) Sbar_Changed();
    cl.stats[index] = value;
}

// Reads the player's own state. Optional fields whose bit is clear return to their defaults
// instead of keeping old values, and the reads must stay in this order to match the message.
static void CL_ReadClientdata(int bits) {
    cl.view_height = (bits & CD_VIEW_HEIGHT) ? MSG_ReadChar() : DEFAULT_VIEW_HEIGHT;
    cl.ideal_pitch = (bits & CD_IDEAL_PITCH) ? MSG_ReadChar() : 0;

    VectorCopy(cl.message_velocities[0], cl.message_velocities[1]);
    for (int i = 0; i < 3; i++) {
        cl.punch_angles[i] = (bits & (CD_PUNCH_PITCH << i)) ? MSG_ReadChar() : 0;
        // Velocity travels as a signed byte in units of 16, so 20 means 320 and the range is -2048
        // to 2032. Punch and velocity alternate by axis in the message.
        cl.message_velocities[0][i] = (bits & (CD_VELOCITY_X << i)) ? MSG_ReadChar() * 16 : 0;
    }

    int items = MSG_ReadLong();
    CL_CheckRead();
    if (items != cl.items) {
        Sbar_Changed();
        // Stamps only the bits that are newly set: going from items 5 to 7 stamps bit 1 alone.
        // Lost items get no stamp. The comparison needs the old set, so cl.items is replaced
        // afterwards.
        for (int j = 0; j < MAX_ITEM_BITS; j++) {
            uint32_t bit = 1u << j;
            if ((uint32_t(items) & bit) && !(uint32_t(cl.items) & bit)) cl.item_pickup_times[j] = float(cl.client_time);
        }
        cl.items = items;
    }

    cl.on_ground = (bits & CD_ON_GROUND) != 0;
    cl.in_water = (bits & CD_IN_WATER) != 0;

    // Stored without SetStat, so a weapon animation does not mark the status bar as changed on
    // each frame.
    cl.stats[STAT_WEAPON_FRAME] = (bits & CD_WEAPON_FRAME) ? MSG_ReadByte() : 0;
    SetStat(STAT_ARMOR, (bits & CD_ARMOR) ? MSG_ReadByte() : 0);
    SetStat(STAT_WEAPON_MODEL, (bits & CD_WEAPON_MODEL) ? MSG_ReadByte() : 0);
    SetStat(STAT_HEALTH, MSG_ReadShort());
    SetStat(STAT_CURRENT_AMMO, MSG_ReadByte());
    // Relies on the ammo stats being consecutive and in the order the message sends them.
    for (int stat = STAT_SHELLS; stat <= STAT_CELLS; stat++) SetStat(stat, MSG_ReadByte());

    // With standard_korva set the byte is used as it stands. Otherwise it is a bit number, so 5
    // becomes 32.
    int weapon = MSG_ReadByte();
    CL_CheckRead();
    // A bit number the item set cannot hold names no weapon.
    if (!standard_korva) weapon = weapon < MAX_ITEM_BITS ? int(1u << weapon) : 0;
    SetStat(STAT_ACTIVE_WEAPON, weapon);
}

// Rebuilds one player's colour table from the scoreboard colours: the whole default map is copied
// first, then the shirt and pants columns are replaced in each row. Without a colour map only the
// skin is retranslated. The entry's colors must already be set.
void CL_NewTranslation(int slot) {
    if (slot < 0 || slot >= cl.max_clients) Sys_Error("CL_NewTranslation: slot > cl.maxclients");
    scoreboard_entry_t *entry = &cl.scoreboard[slot];
    const byte *source = CL_VideoColourMap();
    if (source) memcpy(entry->translation, source, sizeof entry->translation);
    // Colours of 0x4D give top 64 and bottom 208. Top is below 128, so its columns copy 64 to 79
    // in order; bottom is not, so its columns copy 223 down to 208.
    int top = entry->colors & 0xF0;
    int bottom = (entry->colors & 15) << 4;
    R_TranslatePlayerSkin(slot);
    if (!source) return;

    // Ranges 1 (shirt, from column 16) and 6 (pants, from column 96); the
    // upper half of the palette runs its ramps the other way.
    for (int row = 0; row < 64; row++) {
        byte *dest = entry->translation[row];
        const byte *from = source + row * 256;
        for (int j = 0; j < 16; j++) {
            dest[16 + j] = top < 128 ? from[top + j] : from[top + 15 - j];
            dest[96 + j] = bottom < 128 ? from[bottom + j] : from[bottom + 15 - j];
        }
    }
}

// ------------------------------------------------------------------ sounds

static void CL_ReadStaticSound() {
    vec3_t origin;
    for (int i = 0; i < 3; i++) origin[i] = MSG_ReadCoord();
    int sound = MSG_ReadByte();
    int volume = MSG_ReadByte();
    int attenuation = MSG_ReadByte();
    CL_CheckRead();
    S_StaticSound(cl.precached_sounds[sound], origin, float(volume), float(attenuation));
}

static void CL_ParseStartSoundPacket() {
    int mask = MSG_ReadByte();
    // An omitted volume or attenuation means 1. When sent, a volume byte of 255 is full and an
    // attenuation byte of 64 is 1.
    float volume = (mask & SOUNDF_VOLUME) ? MSG_ReadByte() / 255.0f : 1.0f;
    float attenuation = (mask & SOUNDF_ATTENUATION) ? MSG_ReadByte() / 64.0f : 1.0f;
    int value = MSG_ReadShort();
    int sound = MSG_ReadByte();
    CL_CheckRead();

    // Entity and channel share one short, the channel in the low three bits: 83 is entity 10,
    // channel 3. The shift keeps the sign, so a negative short gives a negative entity and is
    // refused.
    int entity = value >> 3, channel = value & 7;
    if (entity < 0 || entity > MAX_EDICTS) Host_Error("CL_ParseStartSoundPacket: ent = %i", entity);

    vec3_t origin;
    for (int i = 0; i < 3; i++) origin[i] = MSG_ReadCoord();
    CL_CheckRead();
    S_StartSound(entity, channel, cl.precached_sounds[sound], origin, volume, attenuation);
}

// Keeps a remote connection alive while a level loads. It is called in the middle of parsing the
// server info, so it must leave the message and read position just as it found them. A local
// server or a demo needs none of this.
void CL_KeepaliveMessage() {
    static double last_keepalive;
    static byte saved[NET_MAXMESSAGE];

    if (sv.active || cls.demo_playing) return;

    // The message being parsed waits while the connection is drained.
    sizebuf_t old = net_message;
    int old_readcount = msg_readcount, old_badread = msg_badread;
    int size = old.cur_size;
    if (size > NET_MAXMESSAGE) size = NET_MAXMESSAGE;
    if (size > 0) memcpy(saved, old.data, size_t(size));

    for (;;) {
        int result = CL_GetMessage();
        if (result == 0) break;
        // Only nop datagrams, result 2, may arrive here. A reliable message cannot be handled
        // while another is half parsed, and dropping it would lose data the server counts as
        // delivered.
        if (result == 1) Host_Error("CL_KeepaliveMessage: received a message");
        if (result != 2) Host_Error("CL_KeepaliveMessage: CL_GetMessage failed");
        if (net_message.cur_size < 1 || net_message.data[0] != svc_nop)
            Host_Error("CL_KeepaliveMessage: datagram wasn't a nop");
    }

    net_message = old;
    if (size > 0) memcpy(net_message.data, saved, size_t(size));
    msg_readcount = old_readcount;
    msg_badread = old_badread;

    double time = Sys_FloatTime();
    // Sends at most once in five seconds, however often the loading loops call. The time is
    // static, so it carries over between levels.
    if (time - last_keepalive < 5) return;
    last_keepalive = time;

    Con_Printf("--> client to server keepalive\n");
    // Anything already queued in the reliable buffer goes out together with the nop.
    MSG_WriteByte(&cls.reliable_out, clc_nop);
    NET_SendMessage(cls.connection, &cls.reliable_out);
    SZ_Clear(&cls.reliable_out);
}

// --------------------------------------------------------------- the loop

static int ReadScoreboardSlot(const char *error) {
    int slot = MSG_ReadByte();
    CL_CheckRead();
    if (slot < 0 || slot >= cl.max_clients) Host_Error("%s", error);
    return slot;
}

// Freezes the completion time when the mode begins, since client_time runs on during the
// intermission. The view is recalculated because its layout depends on the mode.
static void SetIntermission(int mode) {
    cl.intermission_mode = mode;
    cl.completed_time = K_SaturateInt(cl.client_time);
    vid.recalculateView = 1;
}

// Counters bumped by the game program wrap instead of overflowing.
static void BumpStat(int index) { cl.stats[index] = int(uint32_t(cl.stats[index]) + 1u); }

// Handles one command whose opcode the caller has already checked. Each case must consume exactly
// its own arguments, or the next byte would be taken for an opcode.
static void ParseCommand(int command) {
    switch (command) {
    case svc_nop:
        break;

    case svc_disconnect:
        // There is no break because Host_EndGame does not return.
        Host_EndGame("Server disconnected\n");

    case svc_updatestat: {
        int index = MSG_ReadByte();
        CL_CheckRead();
        if (index < 0 || index >= STAT_COUNT) Host_Error("svc_updatestat: %i is invalid", index);
        cl.stats[index] = MSG_ReadLong();
        break;
    }

    case svc_version: {
        int protocol = MSG_ReadLong();
        CL_CheckRead();
        if (protocol != GAME_PROTOCOL_VERSION)
            Host_Error("CL_ParseServerMessage: Server is protocol %i instead of %i\n", protocol,
                       GAME_PROTOCOL_VERSION);
        break;
    }

    case svc_setview: {
        // Renderer, view, beams and sound index entities by it.
        int entity = MSG_ReadShort();
        CL_CheckRead();
        if (entity < 0 || entity >= MAX_EDICTS) Host_Error("CL_ParseServerMessage: svc_setview %i is invalid", entity);
        cl.view_entity = entity;
        break;
    }

    case svc_sound:
        CL_ParseStartSoundPacket();
        break;

    case svc_time: {
        float time = MSG_ReadFloat();
        CL_CheckRead();
        // The shift happens even when the new time is refused, which leaves both slots equal.
        cl.message_times[1] = cl.message_times[0];
        // A time that is not a number, or one so large that a tenth of a
        // second no longer changes it, would hold a demo's pacing at this
        // message for good: the message keeps the time of the one before.
        if (IsServerTime(time)) cl.message_times[0] = time;
        break;
    }

    case svc_print:
        Con_Printf("%s", MSG_ReadString());
        break;

    case svc_stufftext:
        // The text is only added to the command buffer; it runs when the buffer is next executed,
        // not in the middle of parsing.
        Cbuf_AddText(MSG_ReadString());
        break;

    case svc_setangle:
        for (int i = 0; i < 3; i++) cl.view_angles[i] = MSG_ReadAngle();
        break;

    case svc_serverinfo:
        CL_ReadServerinfo();
        vid.recalculateView = 1;
        break;

    case svc_lightstyle: {
        int style = MSG_ReadByte();
        CL_CheckRead();
        if (style < 0 || style >= MAX_LIGHTSTYLES) Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
        light_style_t *ls = &cl_light_styles[style];
        K_strncpy(ls->pattern, MSG_ReadString(), MAX_STYLESTRING);
        // Measured on the stored copy, so the length never reaches past a pattern that was cut.
        ls->length = K_strlen(ls->pattern);
        break;
    }

    case svc_updatename: {
        Sbar_Changed();
        int slot = ReadScoreboardSlot("CL_ParseServerMessage: svc_updatename > MAX_SCOREBOARD");
        K_strncpy(cl.scoreboard[slot].name, MSG_ReadString(), sizeof cl.scoreboard[slot].name);
        break;
    }

    case svc_updatefrags: {
        Sbar_Changed();
        int slot = ReadScoreboardSlot("CL_ParseServerMessage: svc_updatefrags > MAX_SCOREBOARD");
        cl.scoreboard[slot].frags = MSG_ReadShort();
        break;
    }

    case svc_clientdata: {
        int bits = MSG_ReadShort();
        CL_CheckRead();
        CL_ReadClientdata(bits);
        break;
    }

    case svc_stopsound: {
        int value = MSG_ReadShort();
        CL_CheckRead();
        // Uses the same packing as a started sound, with the entity above the low three channel
        // bits.
        S_StopSound(value >> 3, value & 7);
        break;
    }

    case svc_updatecolors: {
        Sbar_Changed();
        int slot = ReadScoreboardSlot("CL_ParseServerMessage: svc_updatecolors > MAX_SCOREBOARD");
        int colors = MSG_ReadByte();
        CL_CheckRead();
        // Must be stored before the call below, which takes the colours from the scoreboard entry.
        cl.scoreboard[slot].colors = colors;
        CL_NewTranslation(slot);
        break;
    }

    case svc_particle:
        R_ParseParticleEffect();
        break;

    case svc_damage:
        V_ParseDamage();
        break;

    case svc_spawnstatic:
        CL_ReadStaticEntity();
        break;

    case svc_spawnbaseline: {
        int number = MSG_ReadShort();
        CL_CheckRead();
        // CL_EntityNum both checks the number and extends the entity range, so a baseline can
        // introduce an entity that no update has named yet.
        CL_ReadEntityBaseline(CL_EntityNum(number));
        break;
    }

    case svc_temp_entity:
        CL_ParseTEnt();
        break;

    case svc_setpause:
        cl.paused = MSG_ReadByte();
        if (cl.paused)
            CDAudio_Pause();
        else
            CDAudio_Resume();
        break;

    case svc_signonnum: {
        int stage = MSG_ReadByte();
        CL_CheckRead();
        // Beyond the last stage there is nothing to reach.
        if (stage <= cls.signon_stage || stage > SIGNON_COMPLETE)
            Host_Error("Received signon %i when at %i", stage, cls.signon_stage);
        // Stored before the reply, because CL_SignonReply chooses its commands by this field.
        cls.signon_stage = signon_stage_t(stage);
        CL_SignonReply();
        break;
    }

    case svc_centerprint:
        SCR_CenterPrint(MSG_ReadString());
        break;

    case svc_killedmonster:
        BumpStat(STAT_KILLED_MONSTERS);
        break;

    case svc_foundsecret:
        BumpStat(STAT_FOUND_SECRETS);
        break;

    case svc_spawnstaticsound:
        CL_ReadStaticSound();
        break;

    case svc_intermission:
        SetIntermission(IM_SCORES);
        break;

    case svc_finale:
        SetIntermission(IM_FINALE);
        SCR_CenterPrint(MSG_ReadString());
        break;

    case svc_cdtrack:
        cl.cd_track = MSG_ReadByte();
        // Read here even though playback below does not use it, so that the next opcode starts at
        // the right byte.
        cl.loop_track = MSG_ReadByte();
        // While a demo plays or records, a forced track other than -1 replaces the one the server
        // asked for.
        if ((cls.demo_playing || cls.demo_recording) && cls.forced_cd_track != -1)
            CDAudio_Play(byte(cls.forced_cd_track & 255), 1);
        else
            CDAudio_Play(byte(cl.cd_track & 255), 1);
        break;

    case svc_sellscreen:
        Cmd_ExecuteString("help", SRC_LOCAL);
        break;

    case svc_cutscene:
        SetIntermission(IM_CUTSCENE);
        SCR_CenterPrint(MSG_ReadString());
        break;
    }
}

// Walks one message from start to end: a byte with the fast flag goes to CL_ParseModel, any other
// opcode to ParseCommand. Handlers may leave a short read pending, and the test at the top of the
// loop picks it up.
void CL_ParseServerMessage() {
    if (cl_shownet.value == 1)
        Con_Printf("%i ", net_message.cur_size);
    else if (cl_shownet.value == 2)
        Con_Printf("------------------\n");

    // Assumed airborne until client data in this message says otherwise.
    cl.on_ground = 0;
    MSG_BeginReading();

    for (;;) {
        // Tested before the next opcode is read, because running out of bytes there is the normal
        // end of a message and also sets msg_badread. Testing after the read would turn every
        // clean end into an error.
        if (msg_badread) Host_Error("CL_ParseServerMessage: Bad server message");

        int command = MSG_ReadByte();
        if (command == -1) {
            ShowNet("END OF MESSAGE");
            return;
        }
        if (command & EU_FAST_SIGNAL) {
            ShowNet("fast update");
            // The flag is stripped and the low seven bits become the first update bits, so a byte
            // of 0x83 passes 3.
            CL_ParseModel(command & 127);
            continue;
        }
        // Also guards the svc_strings lookup below, which is indexed by the opcode.
        if (command >= SVC_COUNT || command == svc_bad || command == svc_spawnbinary)
            Host_Error("CL_ParseServerMessage: Illegible server message\n");
        ShowNet(svc_strings[command]);
        ParseCommand(command);
    }
}
