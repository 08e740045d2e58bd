// The loopback driver. Each end's receive buffer is a queue of framed records
// that the other end appends to; a reliable send closes the sender's gate
// until the receiver has read that record, so at most one reliable message is
// ever queued in each direction.
#include "net/net_loop.h"

#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/sys.h"
#include "server/server.h"

// Joins the client and the server of one process without a network. Loop_Connect creates or reuses
// both ends, links them and leaves a mark that Loop_AcceptNewConnection clears when it hands over
// the server's end. Each send writes straight into the other end's receive buffer, and
// Loop_GetMessage takes the oldest record out and moves the rest up. Closing one end unlinks it
// from the other, which can then no longer send.
ksocket_t *loop_clientSocket;
ksocket_t *loop_serverSocket;
int loop_connectPending;

// Rounds up to a multiple of 4: 5 data bytes take 4 + 5 = 9, stored as 12, and an empty message
// takes 4.
static int RecordSize(int length) { return (LOOP_RECORD_HEADER + length + 3) & ~3; }

static void ResetEnd(ksocket_t *sock) {
    sock->recvLength = 0;
    sock->sendLength = 0;
    sock->canSend = 1;
}

int Loop_Init() { return cls.conn_state == CONN_DEDICATED ? -1 : 0; }

void Loop_Listen(int) {}

void Loop_SearchServers(int) {
    if (!sv.active) return;
    hostcache_entry_t *entry = &hostcache[0];
    hostCacheCount = 1;
    const char *name = K_strcmp(hostname.string, "UNNAMED") == 0 ? "local" : hostname.string;
    K_strncpy(entry->name, name, sizeof entry->name);
    K_strncpy(entry->map, sv.name, sizeof entry->map);
    entry->users = net_activeconnections;
    entry->maxUsers = svs.maxclients;
    entry->driverIndex = net_driverlevel;
    K_strncpy(entry->connectName, "local", sizeof entry->connectName);
}

// Takes a record for one end, or reports that the pool is spent.
static ksocket_t *NewEnd(const char *addressText) {
    ksocket_t *sock = NET_NewKSocket();
    if (!sock) {
        Con_Printf("Loop_Connect: no ksocket available\n");
        return nullptr;
    }
    K_strncpy(sock->addressText, addressText, sizeof sock->addressText);
    return sock;
}

ksocket_t *Loop_Connect(const char *host) {
    // The layer routes "local" here in any letter case; this driver itself
    // answers only to the exact lower-case name.
    if (!host || K_strcmp(host, "local") != 0) return nullptr;

    loop_connectPending = 1;

    // An end that is still held is reused, so connecting again takes no second record from the
    // pool.
    if (!loop_clientSocket) {
        loop_clientSocket = NewEnd("localhost");
        if (!loop_clientSocket) return nullptr;
    }
    ResetEnd(loop_clientSocket);

    if (!loop_serverSocket) {
        loop_serverSocket = NewEnd("LOCAL");
        if (!loop_serverSocket) return nullptr;
    }
    ResetEnd(loop_serverSocket);

    loop_clientSocket->driverLink = loop_serverSocket;
    loop_serverSocket->driverLink = loop_clientSocket;
    return loop_clientSocket;
}

ksocket_t *Loop_AcceptNewConnection() {
    if (!loop_connectPending || !loop_clientSocket || !loop_serverSocket) return nullptr;
    loop_connectPending = 0;
    // Discards anything queued before the server took its end and opens both gates.
    ResetEnd(loop_clientSocket);
    ResetEnd(loop_serverSocket);
    return loop_serverSocket;
}

int Loop_GetMessage(ksocket_t *sock) {
    if (sock->recvLength == 0) return 0;

    const byte *record = sock->recvBuffer;
    int type = record[0];
    // Low byte first: 300 is stored as 44 and 1, and 44 + 256 gives 300 again.
    int length = record[1] | record[2] << 8;

    SZ_Clear(&net_message);
    SZ_Write(&net_message, record + LOOP_RECORD_HEADER, length);

    int size = RecordSize(length);
    sock->recvLength -= size;
    // Source and target overlap, which memmove allows and memcpy does not.
    if (sock->recvLength > 0) memmove(sock->recvBuffer, sock->recvBuffer + size, size_t(sock->recvLength));

    // The link is null when the sender has closed; its last records can still be read.
    if (type == LOOP_TYPE_RELIABLE && sock->driverLink) sock->driverLink->canSend = 1;
    return type;
}

static void AppendRecord(ksocket_t *peer, int type, const sizebuf_t *message) {
    byte *record = peer->recvBuffer + peer->recvLength;
    record[0] = byte(type);
    record[1] = byte(message->cur_size & 0xff);
    record[2] = byte(message->cur_size >> 8);
    record[3] = 0;
    if (message->cur_size > 0) memcpy(record + LOOP_RECORD_HEADER, message->data, size_t(message->cur_size));
    peer->recvLength += RecordSize(message->cur_size);
}

int Loop_SendMessage(ksocket_t *sock, const sizebuf_t *message) {
    ksocket_t *peer = sock->driverLink;
    if (!peer) return -1;
    // A full buffer is fatal here, as a reliable message must not be lost; the unreliable send
    // just returns 0 instead.
    if (peer->recvLength + message->cur_size > NET_MAXMESSAGE - LOOP_RECORD_HEADER)
        Sys_Error("Loop_SendMessage: overflow\n");
    AppendRecord(peer, LOOP_TYPE_RELIABLE, message);
    sock->canSend = 0;
    return 1;
}

int Loop_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message) {
    ksocket_t *peer = sock->driverLink;
    if (!peer) return -1;
    if (LOOP_RECORD_HEADER + message->cur_size > NET_MAXMESSAGE - peer->recvLength) return 0;
    AppendRecord(peer, LOOP_TYPE_UNRELIABLE, message);
    return 1;
}

int Loop_CanSendMessage(ksocket_t *sock) { return sock->driverLink ? sock->canSend : 0; }

int Loop_CanSendUnreliableMessage(ksocket_t *) { return 1; }

void Loop_Close(ksocket_t *sock) {
    // The record goes back to the pool after this, so the other end must not keep a pointer to it.
    if (sock->driverLink) sock->driverLink->driverLink = nullptr;
    ResetEnd(sock);
    // Forgotten so that the next Loop_Connect takes a new record.
    if (sock == loop_clientSocket)
        loop_clientSocket = nullptr;
    else if (sock == loop_serverSocket)
        loop_serverSocket = nullptr;
}

void Loop_Shutdown() {}
