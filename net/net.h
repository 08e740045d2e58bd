// The network layer: connections, the driver table and message delivery.
//
// Every operation is dispatched to the driver that owns a connection; the
// layer adds the checks, the idle timeout, the traffic counters and the hooks
// of traffic recording. Main thread only.
#pragma once

#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"

constexpr int NET_MAXMESSAGE = 8192;
constexpr int NET_NAMELEN = 64;
constexpr int HOSTCACHESIZE = 8;
constexpr int MAX_NET_DRIVERS = 2;
constexpr int DEFAULT_NET_HOSTPORT = 26000;

// A transport's address. Opaque to the layer; the datagram driver's ban test
// reads the family and the IPv4 bytes.
struct net_address_t {
    int16_t family;  // 2 = IPv4
    byte data[14];   // bytes 2..3 the transport's, 4..7 the IPv4 address in network order
};
static_assert(sizeof(net_address_t) == 16, "net_address_t is 16 bytes");

constexpr int NET_ADDRESS_FAMILY_IPV4 = 2;

// One end of a connection. Allocated from the hunk at start-up and never
// freed; only net/ writes a field. Outside net/ read only connectTime and
// addressText.
struct ksocket_t {
    ksocket_t *next;          // link in net_activeSockets or net_freeSockets
    double connectTime;       // net_time when the record was taken
    double lastReceiveTime;   // net_time of the last message; kept for remote drivers only
    double lastTransmitTime;  // datagram: time of the last reliable fragment sent
    int closed;               // 1 while free or closed
    int canSend;              // 1 when a new reliable message may be sent
    int fragmentPending;      // datagram: the next fragment of sendBuffer is owed
    int driverIndex;          // the owning driver in net_driverTable
    int lanDriverIndex;       // datagram: the LAN transport
    int lanSocket;            // datagram: the transport's socket handle
    ksocket_t *driverLink;    // loopback: the paired end
    uint32_t id;              // non-zero, distinct among open records; names the connection in traffic files
    uint32_t ackedSeq;
    uint32_t sendSeq;
    uint32_t unreliableSendSeq;
    int sendLength;
    byte sendBuffer[NET_MAXMESSAGE];
    uint32_t recvSeq;
    uint32_t unreliableRecvSeq;
    int recvLength;
    byte recvBuffer[NET_MAXMESSAGE];  // loopback: queued records; datagram: a message being reassembled
    int recvDiscarding;               // datagram: the rest of an oversize message is being dropped
    net_address_t peerAddress;
    char addressText[NET_NAMELEN];
};

struct net_driver_t {
    const char *name;
    int initialized;
    int (*Init)();  // -1 when the driver cannot run, else its control value
    void (*Listen)(int state);
    void (*SearchServers)(int transmit);
    ksocket_t *(*Connect)(const char *host);
    ksocket_t *(*AcceptNewConnection)();
    int (*GetMessage)(ksocket_t *sock);  // -1 error, 0 nothing, 1 reliable, 2 unreliable (in net_message)
    int (*SendMessage)(ksocket_t *sock, const sizebuf_t *message);
    int (*SendUnreliableMessage)(ksocket_t *sock, const sizebuf_t *message);
    int (*CanSendMessage)(ksocket_t *sock);
    int (*CanSendUnreliableMessage)(ksocket_t *sock);
    void (*Close)(ksocket_t *sock);
    void (*Shutdown)();
    int controlSocket;
};

// A timed callback of NET_Poll. Records are static and owned by their users.
struct poll_procedure_t {
    poll_procedure_t *next;
    double dueTime;  // a Sys_FloatTime value
    void (*procedure)(void *argument);
    void *argument;
    unsigned pollSerial;  // the NET_Poll pass during which it was last scheduled
};

// One server found by a search; the menus copy and sort whole entries.
struct hostcache_entry_t {
    char name[16];
    char map[16];
    char connectName[32];  // the text that the owning driver's Connect accepts
    int users;
    int maxUsers;  // 0: not reported, and lists leave the users column out
    int driverIndex;
    int lanDriverIndex;
    net_address_t address;
};
static_assert(sizeof(hostcache_entry_t) == 96, "host-cache entries are 96 bytes");

extern net_driver_t net_driverTable[MAX_NET_DRIVERS];
extern int net_driverCount;
extern int net_driverlevel;  // index of the driver being called

extern double net_time;
extern sizebuf_t net_message;
extern ksocket_t *net_activeSockets;
extern ksocket_t *net_freeSockets;
extern int net_socketPoolSize;
extern int net_activeconnections;  // written by the server: clients it has accepted
extern int net_listening;
extern int net_hostport;
extern int DEFAULTnet_hostport;

extern int messagesSent;
extern int messagesReceived;
extern int unreliableMessagesSent;
extern int unreliableMessagesReceived;

extern int net_recording;  // "-record": the traffic file is being written

extern char my_tcpip_address[NET_NAMELEN];

extern hostcache_entry_t hostcache[HOSTCACHESIZE];
extern int hostCacheCount;
extern int slistInProgress;
extern int slistSilent;
extern int slistLocal;

extern poll_procedure_t *net_pollList;

extern cvar_t hostname;
extern cvar_t net_messagetimeout;

void NET_Init();
void NET_Shutdown();
void NET_Poll();
void SchedulePollProcedure(poll_procedure_t *proc, double delay);
double SetNetTime();

// For drivers.
ksocket_t *NET_NewKSocket();
void NET_FreeKSocket(ksocket_t *sock);

ksocket_t *NET_Connect(const char *host);
ksocket_t *NET_AcceptNewConnection();
int NET_GetMessage(ksocket_t *sock);
int NET_SendMessage(ksocket_t *sock, const sizebuf_t *message);
int NET_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message);
int NET_CanSendMessage(ksocket_t *sock);
void NET_Close(ksocket_t *sock);
int NET_SendToAll(const sizebuf_t *message, int seconds);

// The "slist" command; the menus start their silent search through it.
void NET_Slist_f();
