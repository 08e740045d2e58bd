// Server message sending: the frame's shared events (sounds, particles), and
// once per frame each client's datagram (time, its own player, the entities
// it can see as deltas against their baselines, the shared events), its
// reliable message and the keepalives of clients still signing on.
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"

// Shared events are dropped once the frame's datagram has less room than the
// largest of them needs.
constexpr int DATAGRAM_EVENT_ROOM = 16;
// Entity writing stops when fewer bytes than this remain in a client's datagram.
constexpr int ENTITY_ROOM = 16;
constexpr double KEEPALIVE_SECONDS = 5.0;

// Visibility rows are expanded into buffers of MAX_VIS_ROW bytes, so the
// merged row never reads or writes past that.
static_assert(MAX_VIS_ROW == 1024);
static byte fat_pvs[MAX_VIS_ROW];  // the merged row of the client being served
static int fat_bytes;              // bytes of fat_pvs in use for the current map

// An overflowed datagram (the game program wrote more than it holds) is
// left out of this frame's sends; the next frame starts it afresh.
void SV_ClearDatagram() {
    SZ_Clear(&sv.datagram);
    sv.datagram.overflowed = 0;
}

static bool DatagramFull() {
    return sv.datagram.overflowed || sv.datagram.cur_size > MAX_DATAGRAM - DATAGRAM_EVENT_ROOM;
}

static_assert(MAX_MODELS == MAX_SOUNDS);
int SV_PrecacheSlot(const char *const *table, int first, const char *name) {
    for (int i = first; i < MAX_MODELS && table[i]; i++)
        if (!K_strcmp(table[i], name)) return i;
    return -1;
}

bool SV_SoundInRange(int channel, int volume, float attenuation, char *error, int size) {
    if (volume < 0 || volume > 255)
        snprintf(error, size_t(size), "SV_StartSound: volume = %i", volume);
    // Written this way round so that a NaN is out of range too.
    else if (!(attenuation >= 0 && attenuation <= 4))
        snprintf(error, size_t(size), "SV_StartSound: attenuation = %f", attenuation);
    else if (channel < 0 || channel > 7)
        snprintf(error, size_t(size), "SV_StartSound: channel = %i", channel);
    else
        return true;
    return false;
}

static void WriteBoxCentre(sizebuf_t *msg, const edict_t *e) {
    for (int i = 0; i < 3; i++) MSG_WriteCoord(msg, e->v.origin[i] + 0.5f * (e->v.mins[i] + e->v.maxs[i]));
}

void SV_StartSound(edict_t *entity, int channel, const char *sample, int volume, float attenuation) {
    // The game program's values are checked by its builtin first; here only
    // the engine's own calls arrive.
    char error[128];
    if (!SV_SoundInRange(channel, volume, attenuation, error, sizeof error)) Sys_Error("%s", error);
    if (DatagramFull()) return;

    int index = SV_PrecacheSlot(sv.sound_precache, 1, sample);
    if (index < 0) {
        Con_Printf("SV_StartSound: %s not precacheed\n", sample);
        return;
    }

    int mask = 0;
    if (volume != DEFAULT_SOUND_VOLUME) mask |= SOUNDF_VOLUME;
    if (attenuation != DEFAULT_SOUND_ATTENUATION) mask |= SOUNDF_ATTENUATION;

    sizebuf_t *msg = &sv.datagram;
    MSG_WriteByte(msg, svc_sound);
    MSG_WriteByte(msg, mask);
    if (mask & SOUNDF_VOLUME) MSG_WriteByte(msg, volume);
    // 4 x 64 does not fit the byte; the loudest fall-off it can carry stands in.
    if (mask & SOUNDF_ATTENUATION) {
        int scaled = int(attenuation * 64);
        MSG_WriteByte(msg, scaled > 255 ? 255 : scaled);
    }
    MSG_WriteShort(msg, NUM_FOR_EDICT(entity) * 8 + channel);
    MSG_WriteByte(msg, index);
    WriteBoxCentre(msg, entity);
}

void SV_StartParticle(const float origin[3], const float direction[3], int colour, int count) {
    if (DatagramFull()) return;
    sizebuf_t *msg = &sv.datagram;
    MSG_WriteByte(msg, svc_particle);
    for (int i = 0; i < 3; i++) MSG_WriteCoord(msg, origin[i]);
    for (int i = 0; i < 3; i++) {
        int v = K_SaturateInt(double(direction[i]) * 16);
        MSG_WriteChar(msg, v < -128 ? -128 : v > 127 ? 127 : v);
    }
    MSG_WriteByte(msg, count);
    MSG_WriteByte(msg, colour);
}

// ------------------------------------------------------------- visibility

// Every leaf within 8 units of the point adds its row, so an eye close to a
// leaf boundary sees what either side sees.
static void SV_MergeNearbyPVS(const float point[3], bsp_node_t *node) {
    for (;;) {
        if (node->contents < 0) {
            if (node->contents == CONTENTS_SOLID) return;
            const byte *row = Mod_LeafPVS(reinterpret_cast<bsp_leaf_t *>(node), sv.worldmodel);
            for (int i = 0; i < fat_bytes; i++) fat_pvs[i] |= row[i];
            return;
        }
        const bsp_plane_t *plane = node->plane;
        float d = DotProduct(point, plane->normal) - plane->dist;
        if (d > 8) {
            node = node->children[0];
        } else if (d < -8) {
            node = node->children[1];
        } else {
            SV_MergeNearbyPVS(point, node->children[0]);
            node = node->children[1];
        }
    }
}

byte *SV_BuildViewPVS(const float point[3]) {
    // A row is (leaves + 31) / 8 bytes; the largest maps would need a few
    // bytes more than the buffer holds, and their last leaves fit anyway.
    fat_bytes = (sv.worldmodel->numleaves + 31) >> 3;
    if (fat_bytes > int(sizeof fat_pvs)) fat_bytes = int(sizeof fat_pvs);
    memset(fat_pvs, 0, size_t(fat_bytes));
    SV_MergeNearbyPVS(point, sv.worldmodel->nodes);
    return fat_pvs;
}

static bool InView(const edict_t *ent, const byte *row) {
    for (int i = 0; i < ent->leaf_count && i < MAX_ENT_LEAFS; i++) {
        unsigned leaf = uint16_t(ent->leaf_indices[i]);
        if (int(leaf >> 3) < fat_bytes && (row[leaf >> 3] & (1 << (leaf & 7)))) return true;
    }
    return false;
}

// ---------------------------------------------------------- entity deltas

static int EntityUpdateBits(const edict_t *ent, int number) {
    const entity_baseline_t &base = ent->baseline;
    int bits = 0;
    for (int i = 0; i < 3; i++) {
        float miss = ent->v.origin[i] - base.origin[i];
        if (miss < -0.1f || miss > 0.1f) bits |= EU_ORIGIN_X << i;
    }
    if (ent->v.angles[0] != base.angles[0]) bits |= EU_ANGLE_PITCH;
    if (ent->v.angles[1] != base.angles[1]) bits |= EU_ANGLE_YAW;
    if (ent->v.angles[2] != base.angles[2]) bits |= EU_ANGLE_ROLL;
    if (ent->v.movetype == MOVETYPE_STEP) bits |= EU_NO_LERP;
    if (base.colormap != ent->v.colormap) bits |= EU_COLORMAP;
    if (base.skin != ent->v.skin) bits |= EU_SKIN;
    if (base.frame != ent->v.frame) bits |= EU_FRAME;
    if (base.effects != ent->v.effects) bits |= EU_EFFECTS;
    if (base.modelindex != ent->v.model_index) bits |= EU_MODEL;
    if (number >= 256) bits |= EU_LONG_ENTITY;
    if (bits >= 256) bits |= EU_MORE_BITS;
    return bits;
}

// Bytes the update with these bits takes: at most 18.
static int EntityUpdateSize(int bits) {
    constexpr unsigned one_byte_fields =
        EU_MODEL | EU_FRAME | EU_COLORMAP | EU_SKIN | EU_EFFECTS | EU_ANGLE_PITCH | EU_ANGLE_YAW | EU_ANGLE_ROLL;
    constexpr unsigned coordinates = EU_ORIGIN_X | EU_ORIGIN_Y | EU_ORIGIN_Z;
    unsigned b = unsigned(bits);
    // The first bits byte and the entity number byte, then the extras.
    return 2 + ((b & EU_MORE_BITS) ? 1 : 0) + ((b & EU_LONG_ENTITY) ? 1 : 0) + std::popcount(b & one_byte_fields) +
           2 * std::popcount(b & coordinates);
}

static void WriteEntityUpdate(sizebuf_t *msg, const edict_t *ent, int number, int bits) {
    MSG_WriteByte(msg, (bits & 0xff) | EU_FAST_SIGNAL);
    if (bits & EU_MORE_BITS) MSG_WriteByte(msg, bits >> 8);
    if (bits & EU_LONG_ENTITY)
        MSG_WriteShort(msg, number);
    else
        MSG_WriteByte(msg, number);
    if (bits & EU_MODEL) MSG_WriteByte(msg, PR_TruncToInt(ent->v.model_index));
    if (bits & EU_FRAME) MSG_WriteByte(msg, PR_TruncToInt(ent->v.frame));
    if (bits & EU_COLORMAP) MSG_WriteByte(msg, PR_TruncToInt(ent->v.colormap));
    if (bits & EU_SKIN) MSG_WriteByte(msg, PR_TruncToInt(ent->v.skin));
    if (bits & EU_EFFECTS) MSG_WriteByte(msg, PR_TruncToInt(ent->v.effects));
    if (bits & EU_ORIGIN_X) MSG_WriteCoord(msg, ent->v.origin[0]);
    if (bits & EU_ANGLE_PITCH) MSG_WriteAngle(msg, ent->v.angles[0]);
    if (bits & EU_ORIGIN_Y) MSG_WriteCoord(msg, ent->v.origin[1]);
    if (bits & EU_ANGLE_YAW) MSG_WriteAngle(msg, ent->v.angles[1]);
    if (bits & EU_ORIGIN_Z) MSG_WriteCoord(msg, ent->v.origin[2]);
    if (bits & EU_ANGLE_ROLL) MSG_WriteAngle(msg, ent->v.angles[2]);
}

void SV_WriteEntityDeltas(edict_t *clent, sizebuf_t *msg) {
    vec3_t eye;
    VectorAdd(clent->v.origin, clent->v.view_offset, eye);
    const byte *row = SV_BuildViewPVS(eye);

    edict_t *ent = NEXT_EDICT(sv.edicts);
    for (int e = 1; e < sv.num_edicts; e++, ent = NEXT_EDICT(ent)) {
        if (ent != clent) {
            if (!ent->v.model_index) continue;
            const char *model = PR_CheckedString(ent->v.model);
            if (!model || !*model || !InView(ent, row)) continue;
        }
        // The frame buffer cannot overflow: an update that does not fit
        // whole ends this client's entities for the frame.
        int bits = EntityUpdateBits(ent, e);
        int room = msg->max_size - msg->cur_size;
        if (room < ENTITY_ROOM || room < EntityUpdateSize(bits)) {
            Con_Printf("packet overflow\n");
            return;
        }
        WriteEntityUpdate(msg, ent, e, bits);
    }
}

// -------------------------------------------------------------- client data

static int ActiveWeaponByte(float weapon) {
    int w = PR_TruncToInt(weapon);
    if (standard_korva) return w;
    // The client turns n back into 1 << n; without any weapon bit 0 is sent.
    for (int i = 0; i < 32; i++)
        if (uint32_t(w) & (1u << i)) return i;
    return 0;
}

static int ClientItems(edict_t *ent) {
    uint32_t items = uint32_t(PR_TruncToInt(ent->v.items));
    if (const eval_t *items2 = GetEdictFieldValue(ent, "items2"))
        return int32_t(items | uint32_t(PR_TruncToInt(items2->_float)) << 23);
    return int32_t(items | uint32_t(PR_TruncToInt(pr_global_struct->server_flags)) << 28);
}

// The game program names the view weapon: a name it did not precache ends
// the game, not the engine.
void SV_WriteClientdataToMessage(edict_t *ent, sizebuf_t *msg) {
    if (ent->v.damage_taken || ent->v.damage_saved) {
        edict_t *source = PROG_TO_EDICT(ent->v.damage_source);
        MSG_WriteByte(msg, svc_damage);
        MSG_WriteByte(msg, PR_TruncToInt(ent->v.damage_saved));
        MSG_WriteByte(msg, PR_TruncToInt(ent->v.damage_taken));
        WriteBoxCentre(msg, source);
        ent->v.damage_taken = 0;
        ent->v.damage_saved = 0;
    }

    SV_SetIdealPitch();

    if (ent->v.fix_angle) {
        MSG_WriteByte(msg, svc_setangle);
        for (int i = 0; i < 3; i++) MSG_WriteAngle(msg, ent->v.angles[i]);
        ent->v.fix_angle = 0;
    }

    int bits = CD_ITEMS | CD_WEAPON_MODEL;
    if (ent->v.view_offset[2] != DEFAULT_VIEW_HEIGHT) bits |= CD_VIEW_HEIGHT;
    if (ent->v.ideal_pitch) bits |= CD_IDEAL_PITCH;
    if (PR_TruncToInt(ent->v.flags) & FL_ONGROUND) bits |= CD_ON_GROUND;
    if (ent->v.water_level >= 2) bits |= CD_IN_WATER;
    for (int i = 0; i < 3; i++) {
        if (ent->v.punch_angles[i]) bits |= CD_PUNCH_PITCH << i;
        if (ent->v.velocity[i]) bits |= CD_VELOCITY_X << i;
    }
    if (ent->v.weapon_frame) bits |= CD_WEAPON_FRAME;
    if (ent->v.armor_value) bits |= CD_ARMOR;

    MSG_WriteByte(msg, svc_clientdata);
    MSG_WriteShort(msg, bits);
    if (bits & CD_VIEW_HEIGHT) MSG_WriteChar(msg, PR_TruncToInt(ent->v.view_offset[2]));
    if (bits & CD_IDEAL_PITCH) MSG_WriteChar(msg, PR_TruncToInt(ent->v.ideal_pitch));
    for (int i = 0; i < 3; i++) {
        if (bits & (CD_PUNCH_PITCH << i)) MSG_WriteChar(msg, PR_TruncToInt(ent->v.punch_angles[i]));
        if (bits & (CD_VELOCITY_X << i)) MSG_WriteChar(msg, PR_TruncToInt(ent->v.velocity[i] / 16));
    }
    MSG_WriteLong(msg, ClientItems(ent));
    if (bits & CD_WEAPON_FRAME) MSG_WriteByte(msg, PR_TruncToInt(ent->v.weapon_frame));
    if (bits & CD_ARMOR) MSG_WriteByte(msg, PR_TruncToInt(ent->v.armor_value));
    MSG_WriteByte(msg, SV_ModelIndex(PR_GetString(ent->v.weapon_model)));
    MSG_WriteShort(msg, PR_TruncToInt(ent->v.health));
    MSG_WriteByte(msg, PR_TruncToInt(ent->v.current_ammo));
    MSG_WriteByte(msg, PR_TruncToInt(ent->v.ammo_shells));
    MSG_WriteByte(msg, PR_TruncToInt(ent->v.ammo_nails));
    MSG_WriteByte(msg, PR_TruncToInt(ent->v.ammo_rockets));
    MSG_WriteByte(msg, PR_TruncToInt(ent->v.ammo_cells));
    MSG_WriteByte(msg, ActiveWeaponByte(ent->v.weapon));
}

// ------------------------------------------------------------- the send

// An unreliable send; a connection that failed drops its client (crash).
// False when the client was dropped.
static bool SendUnreliable(client_slot_t *client, const sizebuf_t *msg) {
    if (NET_SendUnreliableMessage(client->netconnection, msg) != -1) return true;
    SV_DropClient(1);
    return false;
}

static bool SV_SendFrameToClient(client_slot_t *client) {
    byte data[MAX_DATAGRAM];
    sizebuf_t msg = {0, 0, data, sizeof data, 0};
    MSG_WriteByte(&msg, svc_time);
    MSG_WriteFloat(&msg, float(sv.time));
    SV_WriteClientdataToMessage(client->edict, &msg);
    SV_WriteEntityDeltas(client->edict, &msg);
    if (!sv.datagram.overflowed && msg.cur_size + sv.datagram.cur_size < msg.max_size)
        SZ_Write(&msg, sv.datagram.data, sv.datagram.cur_size);
    return SendUnreliable(client, &msg);
}

static void SV_SendKeepalive(client_slot_t *client) {
    byte data[4];
    sizebuf_t msg = {0, 0, data, sizeof data, 0};
    MSG_WriteByte(&msg, svc_nop);
    if (SendUnreliable(client, &msg)) client->last_message = realtime;
}

static void SV_DistributeReliable() {
    for (int i = 0; i < svs.maxclients; i++) {
        client_slot_t *client = &svs.clients[i];
        if (!client->edict) continue;
        int frags = PR_TruncToInt(client->edict->v.frags);
        if (client->old_frags == frags) continue;
        for (int j = 0; j < svs.maxclients; j++) {
            client_slot_t *to = &svs.clients[j];
            if (!to->active) continue;
            MSG_WriteByte(&to->message, svc_updatefrags);
            MSG_WriteByte(&to->message, i);
            MSG_WriteShort(&to->message, frags);
        }
        client->old_frags = frags;
    }
    for (int j = 0; j < svs.maxclients; j++) {
        client_slot_t *to = &svs.clients[j];
        if (to->active) SZ_Write(&to->message, sv.reliable_datagram.data, sv.reliable_datagram.cur_size);
    }
    SZ_Clear(&sv.reliable_datagram);
}

// The slot's reliable message goes out once the connection has taken the last one.
static void SendReliable(client_slot_t *client) {
    if (client->message.overflowed) {
        SV_DropClient(1);
        client->message.overflowed = 0;
        return;
    }
    if (!client->message.cur_size || !NET_CanSendMessage(client->netconnection)) return;
    if (NET_SendMessage(client->netconnection, &client->message) == -1) SV_DropClient(1);
    SZ_Clear(&client->message);
    client->last_message = realtime;
    client->send_signon = 0;
}

void SV_SendClientMessages() {
    SV_DistributeReliable();

    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (!host_client->active) continue;
        // The ideal pitch written with the client data is this client's own.
        sv_player = host_client->edict;
        if (host_client->spawned) {
            if (!SV_SendFrameToClient(host_client)) continue;
        } else if (!host_client->send_signon) {
            if (realtime - host_client->last_message > KEEPALIVE_SECONDS) SV_SendKeepalive(host_client);
            continue;
        }
        SendReliable(host_client);
    }

    // A muzzle flash lasts one frame's updates.
    edict_t *ent = NEXT_EDICT(sv.edicts);
    for (int e = 1; e < sv.num_edicts; e++, ent = NEXT_EDICT(ent))
        ent->v.effects = float(PR_TruncToInt(ent->v.effects) & ~EFFECT_MUZZLE_FLASH);
}
