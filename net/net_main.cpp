// The network layer: the connection pool, dispatch to the drivers, the idle
// timeout, the poll scheduler, the server search and the network commands.
#include "net/net.h"

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/sys.h"
#include "core/zone.h"
#include "net/net_dgrm.h"
#include "net/net_loop.h"
#include "net/net_vcr.h"
#include "server/server.h"

// Gives the rest of the program one set of calls for its connections and passes each on to the
// driver that owns the record. Records sit in one of two lists, active or free, and carry the
// driver's index, taken from net_driverlevel when they are handed out; driver 0 is the loopback
// and is exempt from the idle timeout, the traffic counters and the listen flag. The server search
// runs as poll procedures, which advance while NET_Poll is called. NET_Init has to come first, as
// it builds the pool, the shared message and the driver state.
net_driver_t net_driverTable[MAX_NET_DRIVERS] = {
    {"Loopback", 0, Loop_Init, Loop_Listen, Loop_SearchServers, Loop_Connect, Loop_AcceptNewConnection,
     Loop_GetMessage, Loop_SendMessage, Loop_SendUnreliableMessage, Loop_CanSendMessage,
     Loop_CanSendUnreliableMessage, Loop_Close, Loop_Shutdown, 0},
    {"Datagram", 0, Datagram_Init, Datagram_Listen, Datagram_SearchServers, Datagram_Connect,
     Datagram_AcceptNewConnection, Datagram_GetMessage, Datagram_SendMessage, Datagram_SendUnreliableMessage,
     Datagram_CanSendMessage, Datagram_CanSendUnreliableMessage, Datagram_Close, Datagram_Shutdown, 0},
};
int net_driverCount = MAX_NET_DRIVERS;
// Also an unstated argument: drivers and NET_NewKSocket read it to learn which driver is being
// called, so the loops over the driver table count with it.
int net_driverlevel;

double net_time;
sizebuf_t net_message;
ksocket_t *net_activeSockets;
ksocket_t *net_freeSockets;
int net_socketPoolSize;
int net_activeconnections;
int net_listening;
int net_hostport;
int DEFAULTnet_hostport = DEFAULT_NET_HOSTPORT;

int messagesSent;
int messagesReceived;
int unreliableMessagesSent;
int unreliableMessagesReceived;

int net_recording;

char my_tcpip_address[NET_NAMELEN];

hostcache_entry_t hostcache[HOSTCACHESIZE];
int hostCacheCount;
int slistInProgress;
int slistSilent;
int slistLocal = 1;
static double slistStartedAt;
static int slistPrintedCount;

poll_procedure_t *net_pollList;
static unsigned net_pollSerial;  // counts NET_Poll passes

cvar_t hostname = {"hostname", "UNNAMED"};
cvar_t net_messagetimeout = {"net_messagetimeout", "300"};

static byte net_messageBuffer[NET_MAXMESSAGE];

// The last identifier handed out; identifiers only ever grow (wrapping past 0).
static uint32_t net_lastSocketId;

double SetNetTime() {
    net_time = Sys_FloatTime();
    return net_time;
}

// ------------------------------------------------------------ poll scheduler

static void UnlinkPoll(poll_procedure_t *proc) {
    // Walks the links rather than the records, so the head needs no special case; a record that is
    // not queued is left as it is.
    for (poll_procedure_t **link = &net_pollList; *link; link = &(*link)->next) {
        if (*link == proc) {
            *link = proc->next;
            proc->next = nullptr;
            return;
        }
    }
}

void SchedulePollProcedure(poll_procedure_t *proc, double delay) {
    // A record queued twice would turn the list into a loop, so scheduling a
    // queued record moves it instead.
    UnlinkPoll(proc);
    proc->dueTime = Sys_FloatTime() + delay;
    proc->pollSerial = net_pollSerial;

    // Sorted by due time, soonest first, so NET_Poll can stop at the first record that is not due
    // yet. Of equal times the newer goes in front.
    poll_procedure_t **link = &net_pollList;
    while (*link && (*link)->dueTime < proc->dueTime) link = &(*link)->next;
    proc->next = *link;
    *link = proc;
}

void NET_Poll() {
    SetNetTime();
    // A procedure that reschedules itself (even with no delay) lands behind
    // the ones still due and waits for the next pass, so one pass calls every
    // record at most once.
    unsigned pass = ++net_pollSerial;
    // Starts from the head each time, because a procedure may have changed the list.
    for (;;) {
        poll_procedure_t *proc = net_pollList;
        while (proc && proc->pollSerial == pass) proc = proc->next;
        if (!proc || proc->dueTime > net_time) break;
        // Taken out before the call, so the procedure can schedule its own record again.
        UnlinkPoll(proc);
        proc->procedure(proc->argument);
    }
}

// ---------------------------------------------------------- connection pool

static bool SocketIdInUse(uint32_t id) {
    for (ksocket_t *s = net_activeSockets; s; s = s->next)
        if (s->id == id) return true;
    return false;
}

// Zero is never handed out, so after 0xffffffff comes 1. The loop ends because the pool is tiny
// next to the range of numbers.
static uint32_t NextSocketId() {
    do {
        net_lastSocketId++;
    } while (net_lastSocketId == 0 || SocketIdInUse(net_lastSocketId));
    return net_lastSocketId;
}

// Returns null when the pool is empty or the client limit is reached, which callers have to
// expect. The record comes back active and stamped with net_driverlevel, so this is to be called
// from within a driver's own operation.
ksocket_t *NET_NewKSocket() {
    if (!net_freeSockets) return nullptr;
    if (net_activeconnections >= svs.maxclients) return nullptr;

    ksocket_t *sock = net_freeSockets;
    net_freeSockets = sock->next;
    uint32_t id = NextSocketId();
    sock->next = net_activeSockets;
    net_activeSockets = sock;

    // Records are reused, so the sequence numbers, buffer lengths and flags of the former
    // connection are reset.
    sock->closed = 0;
    sock->connectTime = net_time;
    sock->lastReceiveTime = net_time;
    K_strncpy(sock->addressText, "UNSET ADDRESS", sizeof sock->addressText);
    sock->canSend = 1;
    sock->fragmentPending = 0;
    sock->lanSocket = 0;
    sock->driverLink = nullptr;
    sock->id = id;
    sock->ackedSeq = 0;
    sock->sendSeq = 0;
    sock->unreliableSendSeq = 0;
    sock->sendLength = 0;
    sock->recvSeq = 0;
    sock->unreliableRecvSeq = 0;
    sock->recvLength = 0;
    sock->recvDiscarding = 0;
    sock->driverIndex = net_driverlevel;
    return sock;
}

// Just moves the record between the lists; the driver's socket is not touched, so closing that is
// up to the caller.
void NET_FreeKSocket(ksocket_t *sock) {
    ksocket_t **link = &net_activeSockets;
    while (*link && *link != sock) link = &(*link)->next;
    // Also catches a second release of the same record, which would tie the free list into a loop.
    if (!*link) Sys_Error("NET_FreeKSocket: not active\n");
    *link = sock->next;

    sock->closed = 1;
    sock->next = net_freeSockets;
    net_freeSockets = sock;
}

static net_driver_t *DriverOf(const ksocket_t *sock) { return &net_driverTable[sock->driverIndex]; }

// --------------------------------------------------------------- the search

static void PrintSlistHeader() {
    Con_Printf("Server          Map             Users\n");
    Con_Printf("--------------- --------------- -----\n");
}

// Prints just the entries added since the last call, so repeated polls extend one table; a limit
// of zero leaves out the user column.
static void PrintSlist() {
    for (int i = slistPrintedCount; i < hostCacheCount; i++) {
        const hostcache_entry_t *e = &hostcache[i];
        if (e->maxUsers)
            Con_Printf("%-15.15s %-15.15s %2u/%2u\n", e->name, e->map, unsigned(e->users), unsigned(e->maxUsers));
        else
            Con_Printf("%-15.15s %-15.15s\n", e->name, e->map);
    }
    slistPrintedCount = hostCacheCount;
}

static void PrintSlistTrailer() {
    if (hostCacheCount)
        Con_Printf("== end list ==\n\n");
    else
        Con_Printf("No Korva servers found.\n\n");
}

static void SearchDrivers(int transmit) {
    for (net_driverlevel = 0; net_driverlevel < net_driverCount; net_driverlevel++) {
        if (net_driverlevel == 0 && !slistLocal) continue;
        if (!net_driverTable[net_driverlevel].initialized) continue;
        net_driverTable[net_driverlevel].SearchServers(transmit);
    }
}

static void Slist_Send(void *);
static void Slist_Poll(void *);
static poll_procedure_t slistSendProcedure = {nullptr, 0.0, Slist_Send, nullptr, 0};
static poll_procedure_t slistPollProcedure = {nullptr, 0.0, Slist_Poll, nullptr, 0};

static void Slist_Send(void *) {
    SearchDrivers(1);
    // The first run comes at once and queues a second 0.75 seconds later; by then the 0.5 seconds
    // are over, so a search broadcasts twice.
    if (Sys_FloatTime() - slistStartedAt < 0.5) SchedulePollProcedure(&slistSendProcedure, 0.75);
}

static void Slist_Poll(void *) {
    SearchDrivers(0);
    if (!slistSilent) PrintSlist();

    // Collects replies every 0.1 seconds until 1.5 have passed, then restores the flags for the
    // next search.
    if (Sys_FloatTime() - slistStartedAt < 1.5) {
        SchedulePollProcedure(&slistPollProcedure, 0.1);
        return;
    }

    if (!slistSilent) PrintSlistTrailer();
    slistInProgress = 0;
    slistSilent = 0;
    slistLocal = 1;
}

void NET_Slist_f() {
    if (slistInProgress) return;

    if (!slistSilent) {
        Con_Printf("Looking for Korva servers...\n");
        PrintSlistHeader();
    }
    slistPrintedCount = 0;

    slistInProgress = 1;
    slistStartedAt = Sys_FloatTime();

    SchedulePollProcedure(&slistSendProcedure, 0.0);
    SchedulePollProcedure(&slistPollProcedure, 0.1);

    // Scheduling only queues the procedures, so the cache is empty before either of them runs.
    hostCacheCount = 0;
}

// ----------------------------------------------------------------- commands

static void NET_Listen_f() {
    if (Cmd_Argc() < 2) {
        Con_Printf("\"listen\" is \"%u\"\n", net_listening ? 1u : 0u);
        return;
    }

    net_listening = K_atoi(Cmd_Argv(1)) ? 1 : 0;

    for (net_driverlevel = 0; net_driverlevel < net_driverCount; net_driverlevel++) {
        if (!net_driverTable[net_driverlevel].initialized) continue;
        net_driverTable[net_driverlevel].Listen(net_listening);
    }
}

static void MaxPlayers_f() {
    if (Cmd_Argc() < 2) {
        Con_Printf("\"maxplayers\" is \"%u\"\n", unsigned(svs.maxclients));
        return;
    }

    if (sv.active) {
        Con_Printf("maxplayers can not be changed while a server is running.\n");
        return;
    }

    int n = K_atoi(Cmd_Argv(1));
    // Clamped to 1 up to svs.maxclientslimit: with a limit of 8, 0 becomes 1 and 20 becomes 8.
    if (n < 1) n = 1;
    if (n > svs.maxclientslimit) {
        n = svs.maxclientslimit;
        Con_Printf("\"maxplayers\" set to \"%u\"\n", unsigned(n));
    }

    // Listening follows the player limit, since a single player needs no remote clients. The
    // commands go into the command buffer.
    if (n == 1 && net_listening) Cbuf_AddText("listen 0\n");
    if (n > 1 && !net_listening) Cbuf_AddText("listen 1\n");

    svs.maxclients = n;
    Cvar_Set("deathmatch", n == 1 ? "0" : "1");
}

static void NET_Port_f() {
    if (Cmd_Argc() < 2) {
        Con_Printf("\"port\" is \"%u\"\n", unsigned(net_hostport));
        return;
    }

    int n = K_atoi(Cmd_Argv(1));
    if (n < 1 || n > 65534) {
        Con_Printf("Bad value, must be between 1 and 65534\n");
        return;
    }

    DEFAULTnet_hostport = n;
    net_hostport = n;

    if (net_listening) {
        // Listening again opens the listening sockets on the new port.
        Cbuf_AddText("listen 0\n");
        Cbuf_AddText("listen 1\n");
    }
}

// ------------------------------------------------------------------ connect

static void PrintFailedConnectList() {
    Con_Printf("\n");
    PrintSlistHeader();
    // Back to zero so that the whole cache is printed, not just what is new.
    slistPrintedCount = 0;
    PrintSlist();
    PrintSlistTrailer();
}

static const char *HostCacheConnectName(const char *host) {
    for (int i = 0; i < hostCacheCount; i++)
        if (K_strcasecmp(host, hostcache[i].name) == 0) return hostcache[i].connectName;
    return nullptr;
}

// "local" goes to the loopback alone, and a cached name is replaced by its connect text. Anything
// else starts a search and blocks until that ends, about 1.5 seconds; a name still not found is
// passed on as it stands for the driver to resolve.
ksocket_t *NET_Connect(const char *host) {
    SetNetTime();
    int numdrivers = net_driverCount;
    bool haveHost = host && *host;

    if (haveHost && K_strcasecmp(host, "local") == 0) {
        numdrivers = 1;
    } else if (haveHost && HostCacheConnectName(host)) {
        host = HostCacheConnectName(host);
    } else {
        // A search for a named host prints nothing, while one without a name shows its table.
        slistSilent = haveHost ? 1 : 0;
        if (!slistInProgress) NET_Slist_f();
        while (slistInProgress) NET_Poll();

        if (!haveHost) {
            // Without a name the choice has to be clear, so exactly one server must have been
            // found.
            if (hostCacheCount != 1) return nullptr;
            host = hostcache[0].connectName;
            Con_Printf("Connecting to...\n%s @ %s\n\n", hostcache[0].name, host);
        } else if (const char *name = HostCacheConnectName(host)) {
            host = name;
        }
    }

    for (net_driverlevel = 0; net_driverlevel < numdrivers; net_driverlevel++) {
        net_driver_t *driver = &net_driverTable[net_driverlevel];
        if (!driver->initialized) continue;
        if (ksocket_t *sock = driver->Connect(host)) return sock;
    }

    PrintFailedConnectList();
    return nullptr;
}

// ------------------------------------------------------------------ traffic

ksocket_t *NET_AcceptNewConnection() {
    // Refreshed first, as a record made below takes its connect time from net_time.
    SetNetTime();
    for (net_driverlevel = 0; net_driverlevel < net_driverCount; net_driverlevel++) {
        net_driver_t *driver = &net_driverTable[net_driverlevel];
        if (!driver->initialized) continue;
        // Remote clients get in only while listening; the local one always may.
        if (net_driverlevel && !net_listening) continue;
        ksocket_t *sock = driver->AcceptNewConnection();
        if (sock) {
            if (net_recording) VCR_RecordAccept(sock);
            return sock;
        }
    }
    // An empty result is recorded too, so a call without a new client also leaves an entry.
    if (net_recording) VCR_RecordAccept(nullptr);
    return nullptr;
}

// Results above zero are messages, 1 reliable and 2 unreliable, left in net_message until its next
// use; 0 is nothing new, and -1 a connection that cannot be read.
int NET_GetMessage(ksocket_t *sock) {
    if (!sock) return -1;
    if (sock->closed) {
        Con_Printf("NET_GetMessage: disconnected socket\n");
        return -1;
    }

    SetNetTime();
    int result = DriverOf(sock)->GetMessage(sock);

    // The loopback is exempt, as it has no line that can go dead. Others are closed after
    // net_messagetimeout seconds of silence, 300 by default; the record is then back in the pool,
    // so the caller must drop its pointer.
    if (result == 0 && sock->driverIndex) {
        if (net_time - sock->lastReceiveTime > double(net_messagetimeout.value)) {
            NET_Close(sock);
            return -1;
        }
    }

    if (result > 0) {
        if (sock->driverIndex) {
            sock->lastReceiveTime = net_time;
            if (result == 1)
                messagesReceived++;
            else if (result == 2)
                unreliableMessagesReceived++;
        }
    }
    if (net_recording) VCR_RecordGetMessage(sock, result);
    return result;
}

// Both sends share the checks; `unreliable` picks the driver operation and counter.
static int SendThrough(ksocket_t *sock, const sizebuf_t *message, bool unreliable) {
    if (!sock) return -1;
    if (sock->closed) {
        Con_Printf("NET_SendMessage: disconnected socket\n");
        return -1;
    }

    SetNetTime();
    net_driver_t *driver = DriverOf(sock);
    int result = unreliable ? driver->SendUnreliableMessage(sock, message) : driver->SendMessage(sock, message);
    // Only a result of 1 counts as sent, and loopback traffic is left out of the counters.
    if (result == 1 && sock->driverIndex) {
        if (unreliable)
            unreliableMessagesSent++;
        else
            messagesSent++;
    }
    if (net_recording) VCR_RecordSend(sock, result);
    return result;
}

int NET_SendMessage(ksocket_t *sock, const sizebuf_t *message) { return SendThrough(sock, message, false); }

int NET_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message) {
    return SendThrough(sock, message, true);
}

int NET_CanSendMessage(ksocket_t *sock) {
    if (!sock || sock->closed) return 0;
    SetNetTime();
    int result = DriverOf(sock)->CanSendMessage(sock);
    if (net_recording) VCR_RecordCanSend(sock, result);
    return result;
}

void NET_Close(ksocket_t *sock) {
    if (!sock || sock->closed) return;
    SetNetTime();
    // The driver goes first, since it needs the record's socket and link before the record returns
    // to the pool.
    DriverOf(sock)->Close(sock);
    NET_FreeKSocket(sock);
}

// Delivers one reliable message to each active client and waits for it to get through. A remote
// client is sent the message once its channel is free, and counts as confirmed when the channel is
// free again. Returns 0 when all are done, or, when the time runs out, how many were still being
// worked on in the last round.
int NET_SendToAll(const sizebuf_t *message, int seconds) {
    bool sent[MAX_CLIENTS];
    bool confirmed[MAX_CLIENTS];
    int count = 0;
    int slots = svs.maxclients < MAX_CLIENTS ? svs.maxclients : MAX_CLIENTS;

    host_client = svs.clients;
    for (int i = 0; i < slots; i++, host_client++) {
        // Empty slots and loopback clients count as done from the start.
        sent[i] = confirmed[i] = true;
        if (!host_client->netconnection || !host_client->active) continue;
        if (host_client->netconnection->driverIndex == 0) {
            NET_SendMessage(host_client->netconnection, message);
            continue;
        }
        sent[i] = confirmed[i] = false;
        count++;
    }
    if (!count) return 0;

    double start = Sys_FloatTime();
    while (count) {
        count = 0;
        host_client = svs.clients;
        for (int i = 0; i < slots; i++, host_client++) {
            if (!sent[i]) {
                if (NET_CanSendMessage(host_client->netconnection)) {
                    sent[i] = true;
                    NET_SendMessage(host_client->netconnection, message);
                } else {
                    // Reading lets the driver take in the acknowledgement that frees the channel;
                    // what it reads is not used here.
                    NET_GetMessage(host_client->netconnection);
                }
                // Counted even when just sent, so at least one more round is needed to confirm it.
                count++;
                continue;
            }
            if (!confirmed[i]) {
                if (NET_CanSendMessage(host_client->netconnection))
                    confirmed[i] = true;
                else
                    NET_GetMessage(host_client->netconnection);
                count++;
            }
        }
        if (Sys_FloatTime() - start > double(seconds)) break;
    }
    return count;
}

// ------------------------------------------------------- start and shutdown

static int PortOptionIndex() {
    static const char *const options[] = {"-port", "-udpport", "-ipxport"};
    for (const char *option : options)
        if (int i = COM_CheckParm(option)) return i;
    return 0;
}

void NET_Init() {
    // A played-back run never records (its traffic file is being read).
    if (COM_CheckParm("-playback")) {
        net_driverCount = 1;
        net_driverTable[0].Init = VCR_Init;
    } else if (COM_CheckParm("-record")) {
        net_recording = 1;
    }

    if (int i = PortOptionIndex()) {
        // The option must be followed by another argument: as the last one, its index is com_argc
        // - 1.
        if (i >= com_argc - 1) Sys_Error("NET_Init: you must specify a number after -port");
        DEFAULTnet_hostport = K_atoi(com_argv[i + 1]);
    }
    net_hostport = DEFAULTnet_hostport;

    // The pool holds one record per client slot, and one more for the local
    // client's own end when the program has a client.
    bool withClient = cls.conn_state != CONN_DEDICATED;
    if (COM_CheckParm("-listen") || !withClient)
        net_listening = 1;
    else
        net_listening = 0;
    int pool = svs.maxclientslimit + (withClient ? 1 : 0);

    SetNetTime();

    ksocket_t *records = static_cast<ksocket_t *>(Hunk_AllocName(pool * int(sizeof(ksocket_t)), "ksocket"));
    for (int i = 0; i < pool; i++) {
        records[i].closed = 1;
        records[i].next = net_freeSockets;
        net_freeSockets = &records[i];
    }
    net_socketPoolSize = pool;

    net_message.data = net_messageBuffer;
    net_message.max_size = NET_MAXMESSAGE;
    net_message.cur_size = 0;
    net_message.allow_overflow = 0;
    net_message.overflowed = 0;

    Cvar_RegisterVariable(&net_messagetimeout);
    Cvar_RegisterVariable(&hostname);

    Cmd_AddCommand("slist", NET_Slist_f);
    Cmd_AddCommand("listen", NET_Listen_f);
    Cmd_AddCommand("maxplayers", MaxPlayers_f);
    Cmd_AddCommand("port", NET_Port_f);

    // Drivers start after the pool, the shared message and the port are set up, and they listen at
    // once when asked to.
    for (net_driverlevel = 0; net_driverlevel < net_driverCount; net_driverlevel++) {
        net_driver_t *driver = &net_driverTable[net_driverlevel];
        int control = driver->Init();
        if (control == -1) continue;
        driver->controlSocket = control;
        driver->initialized = 1;
        if (net_listening) driver->Listen(1);
    }

    if (*my_tcpip_address) Con_DPrintf("TCP/IP address %s\n", my_tcpip_address);
}

void NET_Shutdown() {
    SetNetTime();

    ksocket_t *next;
    for (ksocket_t *sock = net_activeSockets; sock; sock = next) {
        // Saved first, because releasing the record points its next into the free list.
        next = sock->next;
        if (sock->closed) continue;
        DriverOf(sock)->Close(sock);
        NET_FreeKSocket(sock);
    }

    // Drivers stop only after their connections are closed, which still needs them.
    for (net_driverlevel = 0; net_driverlevel < net_driverCount; net_driverlevel++) {
        net_driver_t *driver = &net_driverTable[net_driverlevel];
        if (!driver->initialized) continue;
        driver->Shutdown();
        driver->initialized = 0;
    }

    // -1 means that no traffic file is open.
    if (vcrFile != -1) {
        Con_Printf("Closing vcrfile.\n");
        Sys_FileClose(vcrFile);
        vcrFile = -1;
    }
}
