// The client brought up inside a test process the way the host's start-up
// does (network layer, model table, view and chase variables, CL_Init), with
// a colour map standing in for video, and server messages built with the
// engine's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/msg.h"
#include "models/model.h"
#include "net/net.h"

// Once per process; a CoreScratch started before it provides the file system.
void ClientEnv_Init(const std::vector<std::string> &args = {});
// Writes the four beam models (small meshes) into a game directory.
void ClientEnv_WriteBeamModels(const std::string &gamedir);

// The colour map the environment hands to video: row r, column c holds
// (c + r) & 255, so every translated entry can be traced back.
const uint8_t *ClientEnv_ColourMap();

// A server-to-client message written with the MSG_ writers.
struct ServerMessage {
    std::vector<uint8_t> storage = std::vector<uint8_t>(NET_MAXMESSAGE);
    sizebuf_t buf{};

    ServerMessage() {
        buf.data = storage.data();
        buf.max_size = int(storage.size());
    }
    ServerMessage &Byte(int v) { return MSG_WriteByte(&buf, v), *this; }
    ServerMessage &Char(int v) { return MSG_WriteChar(&buf, v), *this; }
    ServerMessage &Short(int v) { return MSG_WriteShort(&buf, v), *this; }
    ServerMessage &Long(int v) { return MSG_WriteLong(&buf, v), *this; }
    ServerMessage &Float(float v) { return MSG_WriteFloat(&buf, v), *this; }
    ServerMessage &Coord(float v) { return MSG_WriteCoord(&buf, v), *this; }
    ServerMessage &Angle(float v) { return MSG_WriteAngle(&buf, v), *this; }
    ServerMessage &String(const std::string &s) { return MSG_WriteString(&buf, s.c_str()), *this; }
    ServerMessage &Coords(float x, float y, float z) { return Coord(x).Coord(y).Coord(z); }
    // A message cut short by n bytes.
    ServerMessage &Drop(int n) { return buf.cur_size -= n, *this; }
    int size() const { return buf.cur_size; }
};

// svc_serverinfo for a level with the given models and sounds (slot 1 on).
ServerMessage &ClientEnv_ServerInfo(ServerMessage &m, int max_clients, const std::vector<std::string> &models = {},
                                    const std::vector<std::string> &sounds = {}, const std::string &title = "Test");

// Puts the bytes into net_message and parses them; returns what was printed.
std::string ClientEnv_Parse(const ServerMessage &m);
// The same, catching the end of the game: *ended tells whether Host_Error or
// Host_EndGame cut the parse short.
std::string ClientEnv_ParseCatching(const ServerMessage &m, bool *ended);
// Runs fn, catching the end of the game as above; returns what was printed.
std::string ClientEnv_Catch(void (*fn)(), bool *ended);

// A fresh level without a network: a server info of max_clients players and
// no models; the tests put ClientEnv_Model records into the precache slots.
void ClientEnv_NewLevel(int max_clients);
// A level loaded from the file system: a server info of the models given,
// read as with a local server (nothing to keep alive meanwhile).
void ClientEnv_LoadLevel(int max_clients, const std::vector<std::string> &models);
// A model record outside the table, for precache slots.
model_t *ClientEnv_Model(const std::string &name, int kind = MOD_ALIAS, int flags = 0, int synckind = 0);

// A new newest message time, as svc_time does.
void ClientEnv_ServerTime(double t);
// A fast update of an entity: model, origin and yaw always, the effects and
// colour map bytes when not -1, and EU_NO_LERP on request.
struct EntityUpdate {
    int number = 1;
    int model = 1;
    float origin[3] = {0, 0, 0};
    float yaw = 0;
    int effects = -1;
    int colormap = -1;
    bool no_lerp = false;
};
ServerMessage &ClientEnv_FastUpdate(ServerMessage &m, const EntityUpdate &u);
