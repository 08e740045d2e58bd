// A test client: the client end of a loopback connection, driven by a test
// through the real network layer. It answers the signon stages with
// "prespawn", "spawn" and "begin", sends movement, and decodes every server
// message into plain records the test can look at. It is not a client: it
// keeps only what tests check (baselines, the entities of the last frame,
// the last client data, prints, sounds and the raw bytes).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ksocket_t;

// An entity as the updates and baselines describe it.
struct TestEntityState {
    int model = 0, frame = 0, colormap = 0, skin = 0, effects = 0;
    float origin[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
};

struct TestEntityUpdate {
    int entity = 0;
    int bits = 0;           // the update bits as sent (EU_*)
    TestEntityState state;  // the baseline with the sent fields applied
};

struct TestClientData {
    int bits = 0;
    int view_height = 22, ideal_pitch = 0;
    int punch[3] = {0, 0, 0};
    int velocity[3] = {0, 0, 0};  // as sent: units / 16
    int items = 0, weapon_frame = 0, armor = 0, weapon_model = 0;
    int health = 0, current_ammo = 0, ammo[4] = {0, 0, 0, 0}, active_weapon = 0;
};

struct TestSound {
    int mask = 0, volume = 255;
    float attenuation = 1;
    int entity = 0, channel = 0, sound = 0;
    float origin[3] = {0, 0, 0};
};

struct TestDamage {
    int saved = 0, taken = 0;
    float from[3] = {0, 0, 0};
};

struct TestServerInfo {
    int protocol = 0, maxclients = 0, gametype = 0;
    std::string title;
    std::vector<std::string> models, sounds;  // from precache slot 1 on
};

// One message as received.
struct TestReceived {
    int type = 0;  // 1 reliable, 2 unreliable
    std::vector<uint8_t> bytes;
};

struct TestClient {
    ksocket_t *socket = nullptr;
    bool auto_signon = true;     // answer each signon stage as a client does
    std::string spawn_arguments;  // words after "spawn"

    // What was decoded.
    std::vector<TestReceived> received;
    std::string error;  // the first decoding fault; decoding stops there
    bool disconnected = false;  // svc_disconnect arrived
    int signon = 0;             // last svc_signonnum stage
    float server_time = 0;      // last svc_time
    int view_entity = 0;
    int cdtrack = -1, cdtrack_loop = -1;  // last svc_cdtrack
    TestServerInfo serverinfo;
    std::vector<std::string> prints, stufftexts, centerprints;
    std::vector<int> signons;  // every stage in order
    std::map<int, TestEntityState> baselines;
    std::vector<TestEntityUpdate> frame_updates;  // of the last message that held updates
    TestClientData clientdata;
    int clientdata_count = 0;
    std::vector<TestSound> sounds;
    int particle_count = 0;
    std::vector<TestDamage> damages;  // svc_damage in arrival order
    int killed_monsters = 0;  // svc_killedmonster messages
    int nop_count = 0;
    std::map<int, std::string> names;  // svc_updatename by slot
    std::map<int, int> frags, colors;
    std::map<int, std::string> lightstyles;
    std::map<int, int> stats;
    float setangle[3] = {0, 0, 0};
    int setangle_count = 0;
    std::vector<std::string> commands_sent;

    // Connects through the loopback driver; the server takes the connection
    // at its next frame.
    bool Connect();
    // Reads and decodes everything waiting, answering signon stages, then
    // sends queued reliable commands when the connection lets it.
    void Pump();
    // Queues a string command (clc_command) as one reliable message.
    void Command(const std::string &text);
    // Sends an unreliable clc_move with the last server time.
    void Move(float forward, float side = 0, float up = 0, const float angles[3] = nullptr, int buttons = 0,
              int impulse = 0);
    // Sends clc_disconnect unreliably and closes the connection.
    void Disconnect();

    // The entity's state in the last frame that held updates, or null when
    // it was not in that frame.
    const TestEntityUpdate *Entity(int number) const;

    // Decodes one message (exposed for byte-exact tests of written buffers).
    void Decode(const uint8_t *data, int length);

private:
    std::vector<std::string> outgoing;
    void SendOutgoing();
    void Answer(int stage);
};
