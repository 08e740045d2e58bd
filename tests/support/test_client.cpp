/*
 * Plays the client end of a connection for tests, turning server messages into records and sending
 * commands and moves back. Pump is the centre: it takes waiting messages, keeps a raw copy of
 * each, passes it to Decode, and finally sends the queued commands. Decode reads through a Reader
 * cursor and may queue a signon answer, which leaves in the same Pump if the connection accepts
 * it. The first decoding fault is kept in error and halts decoding from then on, since a lost
 * position in the stream makes later bytes meaningless.
 */
#include "support/test_client.h"

#include <cstring>

#include "core/msg.h"
#include "net/net.h"
#include "server/protocol.h"

namespace {

// A bounds-checked cursor over one message; the first short read is sticky.
struct Reader {
    const uint8_t *p, *end;
    bool bad = false;

    // Checks that n bytes are left but does not consume them; the caller advances p. On failure p
    // jumps to end, so later reads return zero and the loop in Decode finishes.
    bool Take(int n) {
        if (bad || end - p < n) {
            bad = true;
            p = end;
            return false;
        }
        return true;
    }
    int Byte() {
        if (!Take(1)) return 0;
        return *p++;
    }
    // Reinterprets the byte as signed: 0xFE reads as -2.
    int Char() { return int8_t(Byte()); }
    int Short() {
        if (!Take(2)) return 0;
        // The low byte comes first, and the cast restores the sign: FE FF gives 0xFFFE, which is
        // -2.
        int v = int16_t(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    int Long() {
        if (!Take(4)) return 0;
        // The bytes are widened to unsigned first, because shifting a high byte into the sign bit
        // of an int is a trap to avoid.
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return int32_t(v);
    }
    float Float() {
        int32_t bits = Long();
        float f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        memcpy(&f, &bits, 4);
        return f;
    }
    // Coordinates travel as shorts in eighths of a unit: 100 reads as 12.5.
    float Coord() { return float(Short()) * (1.0f / 8); }
    // A full turn is split into 256 steps and the byte is signed: 64 reads as 90 degrees and -64
    // as -90.
    float Angle() { return float(Char()) * (360.0f / 256); }
    std::string String() {
        std::string s;
        for (;;) {
            // A string cut off before its terminating zero returns the characters read so far,
            // with bad set.
            if (!Take(1)) return s;
            char c = char(*p++);
            if (!c) return s;
            s += c;
        }
    }
};

// Origin and angle alternate axis by axis on the wire, so the two reads must stay in one loop.
// Effects are not part of a baseline and keep the value they had.
void ReadBaseline(Reader &r, TestEntityState *s) {
    s->model = r.Byte();
    s->frame = r.Byte();
    s->colormap = r.Byte();
    s->skin = r.Byte();
    for (int i = 0; i < 3; i++) {
        s->origin[i] = r.Coord();
        s->angles[i] = r.Angle();
    }
}

void ReadClientData(Reader &r, TestClientData *d) {
    *d = TestClientData{};
    // Short sign-extends, so the mask is needed to keep the flags as a plain 16-bit value when the
    // top bit is set.
    int bits = d->bits = r.Short() & 0xffff;
    if (bits & CD_VIEW_HEIGHT) d->view_height = r.Char();
    if (bits & CD_IDEAL_PITCH) d->ideal_pitch = r.Char();
    // Shifting the first flag by i relies on the three flags of each group being adjacent bits.
    // Punch and velocity alternate for each axis.
    for (int i = 0; i < 3; i++) {
        if (bits & (CD_PUNCH_PITCH << i)) d->punch[i] = r.Char();
        if (bits & (CD_VELOCITY_X << i)) d->velocity[i] = r.Char();
    }
    // Items, health, the ammo counts and the active weapon have no flag of their own and are read
    // unconditionally.
    d->items = r.Long();
    if (bits & CD_WEAPON_FRAME) d->weapon_frame = r.Byte();
    if (bits & CD_ARMOR) d->armor = r.Byte();
    if (bits & CD_WEAPON_MODEL) d->weapon_model = r.Byte();
    d->health = r.Short();
    d->current_ammo = r.Byte();
    for (int i = 0; i < 4; i++) d->ammo[i] = r.Byte();
    d->active_weapon = r.Byte();
}

// Nothing is stored, but the exact length must be consumed or the next command would be read from
// the wrong place. A beam takes 14 bytes after the type: a short and six 2-byte coordinates.
void SkipTempEntity(Reader &r) {
    int type = r.Byte();
    switch (type) {
    case TENT_LIGHTNING1:
    case TENT_LIGHTNING2:
    case TENT_LIGHTNING3:
    case TENT_BEAM:
        r.Short();
        for (int i = 0; i < 6; i++) r.Coord();
        break;
    case TENT_COLOR_EXPLOSION:
        for (int i = 0; i < 3; i++) r.Coord();
        r.Byte();
        r.Byte();
        break;
    default:
        // The length of an unknown type cannot be told, so the message is marked bad instead of
        // being skipped by guesswork.
        if (type > TENT_BEAM) r.bad = true;
        for (int i = 0; i < 3; i++) r.Coord();
        break;
    }
}

}  // namespace

bool TestClient::Connect() {
    socket = NET_Connect("local");
    return socket != nullptr;
}

// The pointer leads into frame_updates, so it is good only until another message with updates is
// decoded.
const TestEntityUpdate *TestClient::Entity(int number) const {
    for (const TestEntityUpdate &u : frame_updates)
        if (u.entity == number) return &u;
    return nullptr;
}

void TestClient::Command(const std::string &text) { outgoing.push_back(text); }

void TestClient::SendOutgoing() {
    // Commands go out in order, one message each, while the connection accepts them. The rest stay
    // queued for the next Pump, and commands_sent lists only those already handed to the network.
    while (socket && !outgoing.empty() && NET_CanSendMessage(socket)) {
        uint8_t data[1024];
        sizebuf_t buf = {};
        buf.data = data;
        buf.max_size = sizeof data;
        MSG_WriteByte(&buf, clc_command);
        MSG_WriteString(&buf, outgoing.front().c_str());
        NET_SendMessage(socket, &buf);
        commands_sent.push_back(outgoing.front());
        outgoing.erase(outgoing.begin());
    }
}

// Only queues the reply; SendOutgoing delivers it once Pump has read what was waiting. Other
// stages need no answer.
void TestClient::Answer(int stage) {
    if (!auto_signon) return;
    if (stage == 1) Command("prespawn");
    if (stage == 2) Command("spawn " + spawn_arguments);
    if (stage == 3) Command("begin");
}

void TestClient::Move(float forward, float side, float up, const float angles[3], int buttons, int impulse) {
    if (!socket) return;
    uint8_t data[64];
    sizebuf_t buf = {};
    buf.data = data;
    buf.max_size = sizeof data;
    MSG_WriteByte(&buf, clc_move);
    MSG_WriteFloat(&buf, server_time);
    // Null angles are sent as zeros.
    for (int i = 0; i < 3; i++) MSG_WriteAngle(&buf, angles ? angles[i] : 0);
    // The conversion drops the fraction toward zero, so 200.9 is sent as 200.
    MSG_WriteShort(&buf, int(forward));
    MSG_WriteShort(&buf, int(side));
    MSG_WriteShort(&buf, int(up));
    MSG_WriteByte(&buf, buttons);
    MSG_WriteByte(&buf, impulse);
    NET_SendUnreliableMessage(socket, &buf);
}

void TestClient::Disconnect() {
    if (!socket) return;
    uint8_t data[4];
    sizebuf_t buf = {};
    buf.data = data;
    buf.max_size = sizeof data;
    MSG_WriteByte(&buf, clc_disconnect);
    NET_SendUnreliableMessage(socket, &buf);
    NET_Close(socket);
    // A null socket turns later calls of Move, Pump and Disconnect into no-ops.
    socket = nullptr;
}

void TestClient::Pump() {
    while (socket) {
        int type = NET_GetMessage(socket);
        // Zero means nothing is waiting and a negative value is a failure; either one ends the
        // reading.
        if (type <= 0) break;
        TestReceived message;
        message.type = type;
        // The bytes are copied because net_message is one shared buffer that the next read fills
        // again.
        message.bytes.assign(net_message.data, net_message.data + net_message.cur_size);
        received.push_back(message);
        Decode(message.bytes.data(), int(message.bytes.size()));
    }
    SendOutgoing();
}

void TestClient::Decode(const uint8_t *data, int length) {
    Reader r{data, data + length};
    bool updates_seen = false;
    while (error.empty() && r.p < r.end) {
        int cmd = r.Byte();
        // A set high bit marks an entity update rather than a numbered command; the low seven bits
        // are then the first update flags.
        if (cmd & EU_FAST_SIGNAL) {
            // The first update in a message drops the previous frame's list. A message without
            // updates leaves the old list in place.
            if (!updates_seen) frame_updates.clear();
            updates_seen = true;
            TestEntityUpdate u;
            u.bits = cmd & 0x7f;
            // The second flag byte lands above the first: 0x40 there becomes 0x4000.
            if (u.bits & EU_MORE_BITS) u.bits |= r.Byte() << 8;
            u.entity = (u.bits & EU_LONG_ENTITY) ? r.Short() : r.Byte();
            // Updates are differences from the baseline, not from the last frame, so unsent fields
            // return to their baseline values. An entity without a baseline gets a default one,
            // added to the map here.
            u.state = baselines[u.entity];
            TestEntityState &s = u.state;
            if (u.bits & EU_MODEL) s.model = r.Byte();
            if (u.bits & EU_FRAME) s.frame = r.Byte();
            if (u.bits & EU_COLORMAP) s.colormap = r.Byte();
            if (u.bits & EU_SKIN) s.skin = r.Byte();
            if (u.bits & EU_EFFECTS) s.effects = r.Byte();
            // Origin and angle fields alternate in the order they are sent; regrouping these reads
            // would shift the fields that follow.
            if (u.bits & EU_ORIGIN_X) s.origin[0] = r.Coord();
            if (u.bits & EU_ANGLE_PITCH) s.angles[0] = r.Angle();
            if (u.bits & EU_ORIGIN_Y) s.origin[1] = r.Coord();
            if (u.bits & EU_ANGLE_YAW) s.angles[1] = r.Angle();
            if (u.bits & EU_ORIGIN_Z) s.origin[2] = r.Coord();
            if (u.bits & EU_ANGLE_ROLL) s.angles[2] = r.Angle();
            frame_updates.push_back(u);
        } else {
            switch (cmd) {
            case svc_nop:
                nop_count++;
                break;
            case svc_disconnect:
                disconnected = true;
                break;
            case svc_updatestat: {
                int index = r.Byte();
                stats[index] = r.Long();
                break;
            }
            case svc_version:
                serverinfo.protocol = r.Long();
                break;
            case svc_setview:
                view_entity = r.Short();
                break;
            case svc_sound: {
                TestSound s;
                s.mask = r.Byte();
                if (s.mask & SOUNDF_VOLUME) s.volume = r.Byte();
                // Attenuation is sent in 1/64 steps, so 64 means 1.0. Without their flags, volume
                // stays 255 and attenuation 1.
                if (s.mask & SOUNDF_ATTENUATION) s.attenuation = float(r.Byte()) / 64;
                // Entity and channel share 16 bits, with the channel in the low three: 42 is
                // entity 5, channel 2. The mask keeps entities from 4096 up from turning negative.
                int channel = r.Short() & 0xffff;
                s.entity = channel >> 3;
                s.channel = channel & 7;
                s.sound = r.Byte();
                for (float &o : s.origin) o = r.Coord();
                sounds.push_back(s);
                break;
            }
            case svc_time:
                server_time = r.Float();
                break;
            case svc_print:
                prints.push_back(r.String());
                break;
            case svc_stufftext:
                stufftexts.push_back(r.String());
                break;
            case svc_setangle:
                for (float &a : setangle) a = r.Angle();
                setangle_count++;
                break;
            case svc_serverinfo: {
                TestServerInfo &info = serverinfo;
                info = TestServerInfo{};
                signon = 0;  // a new level: the stages run again
                info.protocol = r.Long();
                info.maxclients = r.Byte();
                info.gametype = r.Byte();
                info.title = r.String();
                // An empty string ends each list. The check of bad keeps a name cut off by the
                // message's end from being added.
                for (std::string s; !(s = r.String()).empty() && !r.bad;) info.models.push_back(s);
                for (std::string s; !(s = r.String()).empty() && !r.bad;) info.sounds.push_back(s);
                break;
            }
            case svc_lightstyle: {
                int style = r.Byte();
                lightstyles[style] = r.String();
                break;
            }
            case svc_updatename: {
                int slot = r.Byte();
                names[slot] = r.String();
                break;
            }
            case svc_updatefrags: {
                int slot = r.Byte();
                frags[slot] = r.Short();
                break;
            }
            case svc_clientdata:
                ReadClientData(r, &clientdata);
                clientdata_count++;
                break;
            case svc_stopsound:
                r.Short();
                break;
            case svc_updatecolors: {
                int slot = r.Byte();
                colors[slot] = r.Byte();
                break;
            }
            // Only counted: the position, direction and two final bytes, 11 in all, are read to
            // move past them.
            case svc_particle:
                for (int i = 0; i < 3; i++) r.Coord();
                for (int i = 0; i < 3; i++) r.Char();
                r.Byte();
                r.Byte();
                particle_count++;
                break;
            case svc_damage: {
                TestDamage d;
                d.saved = r.Byte();
                d.taken = r.Byte();
                for (float &c : d.from) c = r.Coord();
                damages.push_back(d);
                break;
            }
            case svc_spawnstatic: {
                // Static entities are not kept; the local record only serves to consume the
                // fields.
                TestEntityState s;
                ReadBaseline(r, &s);
                break;
            }
            case svc_spawnbaseline: {
                int entity = r.Short();
                ReadBaseline(r, &baselines[entity]);
                break;
            }
            case svc_temp_entity:
                SkipTempEntity(r);
                break;
            case svc_setpause:
                r.Byte();
                break;
            case svc_signonnum: {
                int stage = r.Byte();
                // Stages must rise within a level, so a repeated or lower one is a fault. A new
                // svc_serverinfo sets signon back to 0, which lets stage 1 come again.
                if (stage <= signon) {
                    error = "Received signon " + std::to_string(stage) + " when at " + std::to_string(signon);
                    break;
                }
                signon = stage;
                signons.push_back(stage);
                Answer(stage);
                break;
            }
            case svc_centerprint:
                centerprints.push_back(r.String());
                break;
            case svc_killedmonster:
                killed_monsters++;
                break;
            // These commands carry no data here, so there is nothing to consume.
            case svc_foundsecret:
            case svc_intermission:
            case svc_sellscreen:
                break;
            case svc_spawnstaticsound:
                // A static sound is skipped whole: three coordinates and three bytes, 9 in total.
                for (int i = 0; i < 3; i++) r.Coord();
                r.Byte();
                r.Byte();
                r.Byte();
                break;
            case svc_finale:
            case svc_cutscene:
                r.String();
                break;
            case svc_cdtrack:
                cdtrack = r.Byte();
                cdtrack_loop = r.Byte();
                break;
            default:
                // Without knowing the command its length is unknown too, so decoding cannot resume
                // at the next one.
                error = "illegible server message " + std::to_string(cmd);
                break;
            }
        }
        // Checked after each command, and only when no earlier fault is recorded, so error keeps
        // the first cause. Records filled by the short read remain, with zeros for the missing
        // values.
        if (r.bad && error.empty()) error = "read past the end of a message";
    }
}
