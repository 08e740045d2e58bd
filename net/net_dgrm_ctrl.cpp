// The datagram control protocol: connect, accept and reject, the server
// search, the player and rule queries, and the driver's start, listen, close
// and shutdown; with the commands "ban", "test" and "test2".
//
// Control packets come from anyone: each one is checked against the bytes
// actually read before a field is looked at, and every field read is bounded
// by the message reader.
#include <arpa/inet.h>

#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/keys.h"
#include "core/sys.h"
#include "net/net_dgrm.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "ui/menu.h"
#include "ui/screen.h"

// Lets two machines meet over datagrams before game traffic starts: a request goes to one socket,
// the accept names the port of a second one, and the connection record carries the session from
// there on. Requests and replies are built and parsed in the one shared net_message, so a received
// packet has to be read out before an answer is begun. Loops over the transports count with
// lan_currentDriver, from which new records and host-cache entries take their index. Searches and
// queries read what has arrived and return, while a connect attempt blocks until it is settled.
int datagram_driverIndex;
uint32_t banAddress;
// All ones compare the whole address, so the ban covers a single host.
uint32_t banAddressMask = 0xffffffff;

// Each query has its own active flag, transport and socket, so one "test" and one "test2" can run
// side by side, but a second of the same kind is refused until the first has closed its socket.
static int testQueryActive;
static int testPollsLeft;
static int testTransport;
static int testQuerySocket;
static int test2QueryActive;
static int test2Transport;
static int test2QuerySocket;

static void Test_Poll(void *);
static void Test2_Poll(void *);
// The scheduler links these records into its list and calls them after the command has returned,
// so they have static storage.
static poll_procedure_t testQueryPoll = {nullptr, 0.0, Test_Poll, nullptr, 0};
static poll_procedure_t test2QueryPoll = {nullptr, 0.0, Test2_Poll, nullptr, 0};

// ------------------------------------------------------------ packet helpers

static void BeginControlPacket(int command) {
    SZ_Clear(&net_message);
    MSG_WriteLong(&net_message, 0);  // the header, filled in once the length is known
    MSG_WriteByte(&net_message, command);
}

static void FinishControlPacket() {
    // The length counts the header itself. An accept has 4 header bytes, 1 command byte and a
    // 4-byte port, so its header is DGRAM_CONTROL combined with 9.
    PutBigLong(net_message.data, DGRAM_CONTROL | (uint32_t(net_message.cur_size) & DGRAM_LENGTH_MASK));
}

static void SendControlPacket(lan_driver_t *transport, int socket, const net_address_t *to) {
    FinishControlPacket();
    transport->Write(socket, net_message.data, net_message.cur_size, to);
    SZ_Clear(&net_message);
}

// Reads one packet into net_message; true when it is a well-formed control
// packet, with the reader placed on its command byte.
static bool ReadControlPacket(lan_driver_t *transport, int socket, net_address_t *from, int *length) {
    *length = transport->Read(socket, net_message.data, net_message.max_size, from);
    // Too short to hold a header. Silence (0) and a read error (-1) end here too, and *length is
    // what lets a caller tell them apart from a bad packet.
    if (*length < 4) return false;
    net_message.cur_size = *length;
    uint32_t header = GetBigLong(net_message.data);
    if (header == 0xffffffff) return false;
    if ((header & DGRAM_FLAG_MASK) != DGRAM_CONTROL) return false;
    if (int(header & DGRAM_LENGTH_MASK) != *length) return false;
    MSG_BeginReading();
    MSG_ReadLong();
    return true;
}

// A string field, copied before the reader's shared buffer is reused, cut
// to fit `size` bytes.
static void ReadStringField(char *out, int size) { K_strncpy(out, MSG_ReadString(), size); }

static void WriteAccept(lan_driver_t *transport, int acceptSocket, int connectionSocket, const net_address_t *to) {
    net_address_t own;
    // Asks the new socket for its port, because that is where the client must send from now on;
    // the accept itself leaves through acceptSocket.
    transport->SocketAddress(connectionSocket, &own);
    BeginControlPacket(CTRL_ACCEPT);
    MSG_WriteLong(&net_message, transport->AddressPort(&own));
    SendControlPacket(transport, acceptSocket, to);
}

static void WriteReject(lan_driver_t *transport, int socket, const net_address_t *to, const char *reason) {
    BeginControlPacket(CTRL_REJECT);
    MSG_WriteString(&net_message, reason);
    SendControlPacket(transport, socket, to);
}

// ---------------------------------------------------------- driver start-up

static void Datagram_Ban_f();
static void Datagram_Test_f();
static void Datagram_Test2_f();

// Returns -1 to keep the driver out of use; with "-nolan" only net_stats is registered. Otherwise
// it returns 0 even when no transport came up, and the loops over the transport table then find
// nothing to do.
int Datagram_Init() {
    // NET_Init counts through the drivers with net_driverlevel, so at this moment it holds this
    // driver's own index; ResolveQueryHost later uses it to pick out the cache entries found by
    // this driver.
    datagram_driverIndex = net_driverlevel;
    Cmd_AddCommand("net_stats", Datagram_Stats_f);

    if (COM_CheckParm("-nolan")) return -1;

    for (int i = 0; i < lan_driverCount; i++) {
        lan_driver_t *transport = &lan_driverTable[i];
        int control = transport->Init();
        if (control == -1) continue;
        transport->initialized = 1;
        transport->controlSocket = control;
    }

    Cmd_AddCommand("ban", Datagram_Ban_f);
    Cmd_AddCommand("test", Datagram_Test_f);
    Cmd_AddCommand("test2", Datagram_Test2_f);
    return 0;
}

void Datagram_Listen(int state) {
    for (int i = 0; i < lan_driverCount; i++)
        if (lan_driverTable[i].initialized) lan_driverTable[i].Listen(state);
}

// Closes just the transport's socket. The record stays in the active list until NET_Close hands it
// back to the pool right afterwards.
void Datagram_Close(ksocket_t *sock) { lan_driverTable[sock->lanDriverIndex].CloseSocket(sock->lanSocket); }

void Datagram_Shutdown() {
    for (int i = 0; i < lan_driverCount; i++) {
        if (!lan_driverTable[i].initialized) continue;
        lan_driverTable[i].Shutdown();
        lan_driverTable[i].initialized = 0;
    }
}

// ------------------------------------------------------------------ "ban"

static void PrintBan() {
    if (!banAddress) {
        Con_Printf("Banning not active\n");
        return;
    }
    char address[32], mask[32];
    struct in_addr in;
    in.s_addr = banAddress;
    // inet_ntoa returns the same static buffer on each call, so the address is copied out before
    // the mask is converted.
    K_strncpy(address, inet_ntoa(in), sizeof address);
    in.s_addr = banAddressMask;
    K_strncpy(mask, inet_ntoa(in), sizeof mask);
    Con_Printf("Banning %s [%s]\n", address, mask);
}

static void Datagram_Ban_f() {
    // The ban list belongs to whoever runs the server: a client's "ban" is
    // ignored, whatever the game mode.
    if (cmd_source == SRC_CLIENT) return;
    if (!sv.active) {
        Cmd_ForwardToServer();
        return;
    }

    switch (Cmd_Argc()) {
    case 1:
        PrintBan();
        break;
    case 2:
        if (K_strcasecmp(Cmd_Argv(1), "off") == 0)
            banAddress = 0;
        else
            banAddress = inet_addr(Cmd_Argv(1));
        // Resets a mask left by an earlier two-argument ban, which would otherwise widen this one
        // to a whole range.
        banAddressMask = 0xffffffff;
        break;
    case 3:
        banAddress = inet_addr(Cmd_Argv(1));
        banAddressMask = inet_addr(Cmd_Argv(2));
        break;
    default:
        Con_Printf("BAN ip_address [mask]\n");
        break;
    }
}

// A ban matches when the masked address equals banAddress. With mask bytes 255 255 255 0 the last
// byte is cleared before the comparison, so a ban address ending in 0 covers all 256 values of
// that byte.
static bool IsBanned(const net_address_t *addr) {
    if (!banAddress || addr->family != NET_ADDRESS_FAMILY_IPV4) return false;
    uint32_t ip;
    // Stays in network order, like banAddress, so neither side needs swapping.
    memcpy(&ip, addr->data + 2, 4);  // bytes 4..7 of the address
    return (ip & banAddressMask) == banAddress;
}

// ------------------------------------------------------------ server side

static int ClientFrags(const client_slot_t *client) {
    return client->edict ? PR_TruncToInt(client->edict->v.frags) : 0;
}

// The game name is checked first, and a mismatch gets no answer at all. The fields go out in the
// order in which AddServerInfo reads them: address, host name, map, users, limit, version.
static void ReplyServerInfo(lan_driver_t *transport, int socket, const net_address_t *from) {
    if (K_strcmp(MSG_ReadString(), NET_GAME_NAME) != 0) return;
    net_address_t own;
    transport->SocketAddress(socket, &own);
    BeginControlPacket(CTRL_SERVER_INFO);
    MSG_WriteString(&net_message, transport->AddressToText(&own));
    MSG_WriteString(&net_message, hostname.string);
    MSG_WriteString(&net_message, sv.name);
    MSG_WriteByte(&net_message, net_activeconnections);
    MSG_WriteByte(&net_message, svs.maxclients);
    MSG_WriteByte(&net_message, NET_CONTROL_VERSION);
    SendControlPacket(transport, socket, from);
}

// The number asked for counts active clients, not slots. With slots 0 and 2 active, number 1
// passes slot 0 as the first, skips the empty slot 1 and finds slot 2. A number past the last
// active client gets no answer, which is how "test" can ask for every possible player at once.
static void ReplyPlayerInfo(lan_driver_t *transport, int socket, const net_address_t *from) {
    int wanted = MSG_ReadByte();
    if (msg_badread) return;
    const client_slot_t *client = nullptr;
    for (int i = 0, active = 0; i < svs.maxclients; i++) {
        if (!svs.clients[i].active) continue;
        if (active++ == wanted) {
            client = &svs.clients[i];
            break;
        }
    }
    if (!client || !client->netconnection) return;

    BeginControlPacket(CTRL_PLAYER_INFO);
    MSG_WriteByte(&net_message, wanted);
    MSG_WriteString(&net_message, client->name);
    MSG_WriteLong(&net_message, client->colors);
    MSG_WriteLong(&net_message, ClientFrags(client));
    MSG_WriteLong(&net_message, int(net_time - client->netconnection->connectTime));
    MSG_WriteString(&net_message, client->netconnection->addressText);
    SendControlPacket(transport, socket, from);
}

// Serves the server variables one per request: the asker sends the name it got last and receives
// the next one, so no position is kept on this side. An empty name starts from the head of the
// list.
static void ReplyRuleInfo(lan_driver_t *transport, int socket, const net_address_t *from) {
    char previous[256];
    ReadStringField(previous, sizeof previous);

    const cvar_t *var = cvar_list;
    if (previous[0]) {
        var = Cvar_FindVar(previous);
        if (!var) return;
        var = var->next;
    }
    while (var && !var->server) var = var->next;

    BeginControlPacket(CTRL_RULE_INFO);
    // Past the last server variable the reply carries no strings; Test2_Poll reads that as an
    // empty name and stops.
    if (var) {
        MSG_WriteString(&net_message, var->name);
        MSG_WriteString(&net_message, var->string);
    }
    SendControlPacket(transport, socket, from);
}

// A connect request; the new connection, or null when there is none to make.
static ksocket_t *AcceptConnectRequest(lan_driver_t *transport, int acceptSocket, const net_address_t *from) {
    if (K_strcmp(MSG_ReadString(), NET_GAME_NAME) != 0) return nullptr;
    if (MSG_ReadByte() != NET_CONTROL_VERSION) {
        WriteReject(transport, acceptSocket, from, "Incompatible version.\n");
        return nullptr;
    }
    if (IsBanned(from)) {
        WriteReject(transport, acceptSocket, from, "You have been banned.\n");
        return nullptr;
    }

    // A client we know already: its accept was lost, or it starts over.
    for (ksocket_t *s = net_activeSockets; s; s = s->next) {
        if (s->driverIndex != net_driverlevel) continue;
        int same = transport->CompareAddresses(from, &s->peerAddress);
        // A negative result is a stranger; zero is the very same peer, and a positive one is a
        // partial match that counts as known but is not sent the old accept again.
        if (same < 0) continue;
        // A repeat within 2 seconds is taken for the same attempt and gets the same port again.
        // RequestConnection waits 2.5 seconds before it repeats, so its second request finds an
        // older record, which is closed, and the third can get a new one.
        if (same == 0 && net_time - s->connectTime < 2.0)
            WriteAccept(transport, acceptSocket, s->lanSocket, from);
        else
            NET_Close(s);  // its next try gets a fresh connection
        // Leaving the loop here is required: NET_Close moves s to the free list, so s->next no
        // longer leads through the active connections.
        return nullptr;
    }

    // Fails when the pool is empty or the client limit is reached. From here each failure gives
    // back what was taken before it, the socket first and then the record.
    ksocket_t *sock = NET_NewKSocket();
    if (!sock) {
        WriteReject(transport, acceptSocket, from, "Server is full.\n");
        return nullptr;
    }
    int newSocket = transport->OpenSocket(0);
    if (newSocket == -1) {
        NET_FreeKSocket(sock);
        return nullptr;
    }
    if (transport->ConnectSocket(newSocket, from) == -1) {
        transport->CloseSocket(newSocket);
        NET_FreeKSocket(sock);
        return nullptr;
    }

    sock->lanSocket = newSocket;
    sock->lanDriverIndex = lan_currentDriver;
    sock->peerAddress = *from;
    K_strncpy(sock->addressText, transport->AddressToText(from), sizeof sock->addressText);
    // Sent from acceptSocket because the client takes an answer only from the address it asked;
    // the new socket's port travels inside the packet.
    WriteAccept(transport, acceptSocket, newSocket, from);
    return sock;
}

// Handles at most one packet per transport and call, and returns as soon as one yields a
// connection. Queries are answered on the way and do not end the loop.
ksocket_t *Datagram_AcceptNewConnection() {
    for (lan_currentDriver = 0; lan_currentDriver < lan_driverCount; lan_currentDriver++) {
        lan_driver_t *transport = &lan_driverTable[lan_currentDriver];
        if (!transport->initialized) continue;
        int acceptSocket = transport->PendingSocket();
        if (acceptSocket == -1) continue;

        net_address_t from;
        int length;
        if (!ReadControlPacket(transport, acceptSocket, &from, &length)) continue;

        switch (MSG_ReadByte()) {
        case CTRL_SERVER_INFO_REQ:
            ReplyServerInfo(transport, acceptSocket, &from);
            break;
        case CTRL_PLAYER_INFO_REQ:
            ReplyPlayerInfo(transport, acceptSocket, &from);
            break;
        case CTRL_RULE_INFO_REQ:
            ReplyRuleInfo(transport, acceptSocket, &from);
            break;
        case CTRL_CONNECT_REQ:
            if (ksocket_t *sock = AcceptConnectRequest(transport, acceptSocket, &from)) return sock;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------ search

// Makes the name of host-cache entry n unlike every other entry's.
static void MakeNameUnique(int n) {
    char *name = hostcache[n].name;
    for (int i = 0; i < hostCacheCount; i++) {
        if (i == n || K_strcasecmp(name, hostcache[i].name) != 0) continue;
        int length = K_strlen(name);
        // A last character above 8 gets a 0 appended while there is room; otherwise it is raised
        // by one. Thus Korva becomes Korva0, then Korva1 and so on to Korva9, and after that
        // Korva90.
        if (length < 15 && (length == 0 || byte(name[length - 1]) > '8')) {
            name[length] = '0';
            name[length + 1] = 0;
        } else {
            name[length - 1]++;
        }
        // The new name may clash with an entry already passed, so the comparison starts over from
        // the first one.
        i = -1;
    }
}

// Adds the server to the cache unless its address is there already. The entry goes to index
// hostCacheCount, so the caller must have checked that one is free, as Datagram_SearchServers
// does.
static void AddServerInfo(lan_driver_t *transport, net_address_t *from) {
    char addressText[64], name[16], map[16];
    ReadStringField(addressText, sizeof addressText);
    ReadStringField(name, sizeof name);
    ReadStringField(map, sizeof map);
    int users = MSG_ReadByte();
    int maxUsers = MSG_ReadByte();
    int version = MSG_ReadByte();
    if (msg_badread) return;  // cut short: nothing here to trust

    // Turns the address the server states into from, replacing the packet's sender, so duplicates
    // are judged by the stated address.
    transport->NameToAddress(addressText, from);
    for (int i = 0; i < hostCacheCount; i++)
        if (transport->CompareAddresses(from, &hostcache[i].address) == 0) return;

    hostcache_entry_t *entry = &hostcache[hostCacheCount];
    if (version != NET_CONTROL_VERSION) {
        entry->name[0] = '*';
        K_strncpy(entry->name + 1, name, 15);
    } else {
        K_strncpy(entry->name, name, sizeof entry->name);
    }
    K_strncpy(entry->map, map, sizeof entry->map);
    entry->users = users;
    entry->maxUsers = maxUsers;
    entry->address = *from;
    entry->lanDriverIndex = lan_currentDriver;
    entry->driverIndex = net_driverlevel;
    // NET_Connect passes this text on instead of the display name, which MakeNameUnique may
    // change.
    K_strncpy(entry->connectName, transport->AddressToText(from), sizeof entry->connectName);
    hostCacheCount++;
    MakeNameUnique(hostCacheCount - 1);
}

void Datagram_SearchServers(int transmit) {
    for (lan_currentDriver = 0; lan_currentDriver < lan_driverCount; lan_currentDriver++) {
        if (hostCacheCount == HOSTCACHESIZE) break;
        lan_driver_t *transport = &lan_driverTable[lan_currentDriver];
        if (!transport->initialized) continue;

        net_address_t own;
        transport->SocketAddress(transport->controlSocket, &own);

        if (transmit) {
            BeginControlPacket(CTRL_SERVER_INFO_REQ);
            MSG_WriteString(&net_message, NET_GAME_NAME);
            MSG_WriteByte(&net_message, NET_CONTROL_VERSION);
            FinishControlPacket();
            transport->Broadcast(transport->controlSocket, net_message.data, net_message.cur_size);
            SZ_Clear(&net_message);
        }

        for (;;) {
            net_address_t from;
            int length;
            bool valid = ReadControlPacket(transport, transport->controlSocket, &from, &length);
            // Judged by the length, not by valid: a malformed packet is skipped, and the packets
            // behind it are still read.
            if (length <= 0) break;
            if (!valid || transport->CompareAddresses(&from, &own) >= 0) continue;
            // With the cache full the rest is still read and dropped, which empties the socket and
            // keeps AddServerInfo within the table.
            if (hostCacheCount == HOSTCACHESIZE) continue;
            if (MSG_ReadByte() != CTRL_SERVER_INFO) continue;
            AddServerInfo(transport, &from);
        }
        SZ_Clear(&net_message);
    }
}

// ----------------------------------------------------------------- connect

// Waits for the server's answer to a connect request: 1 with the reply in
// net_message, 0 on silence, -1 on a read error.
static int AwaitConnectReply(lan_driver_t *transport, int socket, const net_address_t *server, double start) {
    do {
        net_address_t from;
        int length;
        bool valid = ReadControlPacket(transport, socket, &from, &length);
        if (length == -1) return -1;
        if (length > 0 && valid && transport->CompareAddresses(&from, server) == 0) return 1;
    } while (SetNetTime() - start < 2.5);
    return 0;
}

// Sends the request up to three times; the answer as AwaitConnectReply's.
static int RequestConnection(lan_driver_t *transport, int socket, const net_address_t *server) {
    double start = SetNetTime();
    for (int attempt = 0; attempt < 3; attempt++) {
        // Built anew each time, because waiting for the answer reads packets into net_message.
        BeginControlPacket(CTRL_CONNECT_REQ);
        MSG_WriteString(&net_message, NET_GAME_NAME);
        MSG_WriteByte(&net_message, NET_CONTROL_VERSION);
        SendControlPacket(transport, socket, server);

        int answer = AwaitConnectReply(transport, socket, server, start);
        if (answer) return answer;

        Con_Printf("still trying...\n");
        SCR_UpdateScreen();
        // Restarted after the screen update, so that drawing does not shorten the next wait. Three
        // silent rounds take about 7.5 seconds.
        start = SetNetTime();
    }
    return 0;
}

static void SetReason(const char *reason) { K_strncpy(menu_return_reason, reason, sizeof menu_return_reason); }

// Points the record at the connection's own socket on the server; false
// when the socket cannot be bound to it.
static bool TakeAccept(lan_driver_t *transport, int socket, const net_address_t *server, int port, ksocket_t *sock) {
    sock->peerAddress = *server;
    transport->SetAddressPort(&sock->peerAddress, port);
    transport->AddressToName(server, sock->addressText, sizeof sock->addressText);
    Con_Printf("Connection accepted\n");
    // The record was made before the wait began; without this the idle timeout in NET_GetMessage
    // would count that time as silence.
    sock->lastReceiveTime = SetNetTime();
    return transport->ConnectSocket(socket, &sock->peerAddress) != -1;
}

// One transport's attempt; the connection, or null after reporting why.
static ksocket_t *ConnectThrough(lan_driver_t *transport, const char *host) {
    net_address_t server;
    if (transport->NameToAddress(host, &server) == -1) return nullptr;
    int socket = transport->OpenSocket(0);
    if (socket == -1) return nullptr;

    const char *reason = nullptr;
    ksocket_t *sock = NET_NewKSocket();
    if (sock) {
        sock->lanSocket = socket;
        sock->lanDriverIndex = lan_currentDriver;
        if (transport->ConnectSocket(socket, &server) != -1) {
            Con_Printf("trying...\n");
            SCR_UpdateScreen();
            int answer = RequestConnection(transport, socket, &server);
            if (answer == 0) {
                reason = "No Response";
            } else if (answer == -1) {
                reason = "Network Error";
            } else {
                int command = MSG_ReadByte();
                if (command == CTRL_REJECT) {
                    const char *text = MSG_ReadString();
                    // The text comes from the other side, so it is printed through %s and never
                    // used as a format.
                    Con_Printf("%s", text);
                    // Stored here at once, so reason stays null and the text is not printed a
                    // second time below.
                    SetReason(text);
                } else if (command == CTRL_ACCEPT) {
                    int port = MSG_ReadLong();
                    if (msg_badread) {
                        // Without its port an accept names no socket to talk to.
                        reason = "Bad Response";
                    } else if (TakeAccept(transport, socket, &server, port, sock)) {
                        menu_return_on_error = 0;
                        return sock;
                    } else {
                        reason = "Connect to Game failed";
                    }
                } else {
                    reason = "Bad Response";
                }
            }
        }
        if (reason) {
            Con_Printf("%s\n", reason);
            SetReason(reason);
        }
        // NET_FreeKSocket, not NET_Close: the socket is closed below, and going through the driver
        // would close it twice.
        NET_FreeKSocket(sock);
    }

    transport->CloseSocket(socket);
    if (menu_return_on_error) {
        menu_return_on_error = 0;
        key_dest = KD_MENU;
        menu_state = menu_return_state;
    }
    return nullptr;
}

ksocket_t *Datagram_Connect(const char *host) {
    for (lan_currentDriver = 0; lan_currentDriver < lan_driverCount; lan_currentDriver++) {
        lan_driver_t *transport = &lan_driverTable[lan_currentDriver];
        if (!transport->initialized) continue;
        if (ksocket_t *sock = ConnectThrough(transport, host)) return sock;
    }
    return nullptr;
}

// ------------------------------------------------------- "test" and "test2"

// The transport and address that a query names: a host-cache entry of this
// driver, else the first transport that resolves the text. False when none.
static bool ResolveQueryHost(const char *host, int *transportIndex, net_address_t *addr, int *players) {
    for (int i = 0; i < hostCacheCount; i++) {
        if (hostcache[i].driverIndex != datagram_driverIndex) continue;
        if (K_strcasecmp(host, hostcache[i].name) != 0) continue;
        *transportIndex = hostcache[i].lanDriverIndex;
        *addr = hostcache[i].address;
        *players = hostcache[i].maxUsers;
        return true;
    }
    for (int i = 0; i < lan_driverCount; i++) {
        if (!lan_driverTable[i].initialized) continue;
        if (lan_driverTable[i].NameToAddress(host, addr) == -1) continue;
        *transportIndex = i;
        *players = MAX_CLIENTS;
        return true;
    }
    return false;
}

static void Datagram_Test_f() {
    if (testQueryActive) return;

    int transportIndex, players;
    net_address_t addr;
    if (!ResolveQueryHost(Cmd_Argv(1), &transportIndex, &addr, &players)) return;
    // The table may have lost the transport since the entry was found.
    if (transportIndex < 0 || transportIndex >= lan_driverCount) return;
    lan_driver_t *transport = &lan_driverTable[transportIndex];

    testQuerySocket = transport->OpenSocket(0);
    if (testQuerySocket == -1) return;
    testTransport = transportIndex;
    testQueryActive = 1;
    // 20 polls, 0.1 seconds apart, keep the query open for about 2 seconds.
    testPollsLeft = 20;

    for (int n = 0; n < players; n++) {
        BeginControlPacket(CTRL_PLAYER_INFO_REQ);
        MSG_WriteByte(&net_message, n);
        SendControlPacket(transport, testQuerySocket, &addr);
    }
    SchedulePollProcedure(&testQueryPoll, 0.1);
}

static void EndTestQuery() {
    lan_driverTable[testTransport].CloseSocket(testQuerySocket);
    testQueryActive = 0;
}

static void Test_Poll(void *) {
    lan_driver_t *transport = &lan_driverTable[testTransport];
    lan_currentDriver = testTransport;

    for (;;) {
        net_address_t from;
        int length;
        // Ends this pass on silence and on a malformed packet alike; what waits behind the latter
        // is read by the next poll.
        if (!ReadControlPacket(transport, testQuerySocket, &from, &length)) break;
        if (MSG_ReadByte() != CTRL_PLAYER_INFO) {
            // Anyone can send us anything: a wrong answer ends the query,
            // never the program.
            Con_Printf("Unexpected repsonse to Player Info request\n");
            EndTestQuery();
            return;
        }
        char name[32], address[64];
        MSG_ReadByte();  // the player number asked for
        ReadStringField(name, sizeof name);
        int colors = MSG_ReadLong();
        int frags = MSG_ReadLong();
        int seconds = MSG_ReadLong();
        ReadStringField(address, sizeof address);
        // The two colors share one number: 77 gives 4 in the upper part and 13 in the low four
        // bits. The time is cut to whole minutes, so 150 seconds print as 2.
        Con_Printf("%s\n  frags:%3i  colors:%u %u  time:%u\n  %s\n", name, frags, unsigned(colors) >> 4,
                   unsigned(colors) & 15, unsigned(seconds) / 60, address);
    }
    SZ_Clear(&net_message);

    testPollsLeft--;
    if (testPollsLeft > 0)
        SchedulePollProcedure(&testQueryPoll, 0.1);
    else
        EndTestQuery();
}

static void SendRuleRequest(const char *previous, const net_address_t *to) {
    BeginControlPacket(CTRL_RULE_INFO_REQ);
    MSG_WriteString(&net_message, previous);
    SendControlPacket(&lan_driverTable[test2Transport], test2QuerySocket, to);
}

// Kept between polls, because each answer leads to another request to the same server.
static net_address_t test2Address;

// Starts a chain: the empty name asks for the first rule, and Test2_Poll sends each name it
// receives back to get the next one. One request is under way at a time, unlike "test".
static void Datagram_Test2_f() {
    if (test2QueryActive) return;

    int transportIndex, players;
    if (!ResolveQueryHost(Cmd_Argv(1), &transportIndex, &test2Address, &players)) return;
    if (transportIndex < 0 || transportIndex >= lan_driverCount) return;

    test2QuerySocket = lan_driverTable[transportIndex].OpenSocket(0);
    if (test2QuerySocket == -1) return;
    test2Transport = transportIndex;
    test2QueryActive = 1;
    SendRuleRequest("", &test2Address);
    SchedulePollProcedure(&test2QueryPoll, 0.05);
}

static void EndTest2Query() {
    lan_driverTable[test2Transport].CloseSocket(test2QuerySocket);
    test2QueryActive = 0;
}

static void Test2_Poll(void *) {
    lan_driver_t *transport = &lan_driverTable[test2Transport];
    lan_currentDriver = test2Transport;

    net_address_t from;
    int length;
    bool valid = ReadControlPacket(transport, test2QuerySocket, &from, &length);
    if (length < 4) {
        SchedulePollProcedure(&test2QueryPoll, 0.05);
        return;
    }
    if (!valid || MSG_ReadByte() != CTRL_RULE_INFO) {
        Con_Printf("Unexpected repsonse to Rule Info request\n");
        EndTest2Query();
        return;
    }

    char name[256], value[256];
    ReadStringField(name, sizeof name);
    if (!name[0]) {
        EndTest2Query();
        return;
    }
    ReadStringField(value, sizeof value);
    // Both columns are padded or cut to 16 characters; just the printout is cut, as the full name
    // is needed for the next request.
    Con_Printf("%-16.16s  %-16.16s\n", name, value);

    SendRuleRequest(name, &test2Address);
    SchedulePollProcedure(&test2QueryPoll, 0.05);
}
