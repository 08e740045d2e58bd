// Recording and playback of the server's network traffic. Recording writes,
// after each call of the layer, what the engine was told and when; playback
// answers the same calls from the file and stops the program at the first
// call that differs in time, kind or connection.
//
// The file is trusted no more than a network message: every count and
// length is checked against its bound before it is used.
#include "net/net_vcr.h"

#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "core/sys.h"

int vcrFile = -1;

// A record's 16-byte header: host time, op, connection identifier.
struct vcr_header_t {
    double time;
    int op;
    uint32_t id;
};
static constexpr int VCR_HEADER_SIZE = 16;
static constexpr int VCR_MAX_ARGUMENT = 1024;  // bytes of one recorded argument, terminator included

static vcr_header_t vcr_recordHeader;  // playback: the next record's header

// The restored argument table: the program name, the recorded arguments and
// the closing " " entry that the table always ends with.
static const char *vcr_argv[MAX_NUM_ARGVS + 1];
static int vcr_heap_arguments;  // entries 1 to this of vcr_argv are heap blocks

// ------------------------------------------------------------- byte order

static void PutLong(byte *p, uint32_t v) {
    p[0] = byte(v);
    p[1] = byte(v >> 8);
    p[2] = byte(v >> 16);
    p[3] = byte(v >> 24);
}

static uint32_t GetLong(const byte *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void PutDouble(byte *p, double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    PutLong(p, uint32_t(bits));
    PutLong(p + 4, uint32_t(bits >> 32));
}

static double GetDouble(const byte *p) {
    uint64_t bits = uint64_t(GetLong(p)) | uint64_t(GetLong(p + 4)) << 32;
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// --------------------------------------------------------------- start-up

static void WriteLong(int value) {
    byte b[4];
    PutLong(b, uint32_t(value));
    Sys_FileWrite(vcrFile, b, 4);
}

// Reads a little-endian int32 of the traffic file; false at its end.
static bool ReadLong(int *value) {
    byte b[4];
    if (Sys_FileRead(vcrFile, b, 4) != 4) return false;
    *value = int(GetLong(b));
    return true;
}

// A program restores its command line once and keeps it. A process that
// starts playback again (a test playing one file after another) gives the
// earlier table's blocks back first; each block is in the table from its
// allocation on, so one that the file ends inside is given back too.
static void ReleaseArguments() {
    for (int i = 1; i <= vcr_heap_arguments; i++) free(const_cast<char *>(vcr_argv[i]));
    vcr_heap_arguments = 0;
}

static void RestoreArguments(host_parms_t *parms) {
    ReleaseArguments();
    int count;
    if (!ReadLong(&count) || count < 0 || count > MAX_NUM_ARGVS - 1) Sys_Error("Corrupt vcr file\n");

    vcr_argv[0] = com_argv[0];
    for (int i = 1; i <= count; i++) {
        int length;
        if (!ReadLong(&length) || length < 1 || length > VCR_MAX_ARGUMENT) Sys_Error("Corrupt vcr file\n");
        char *text = static_cast<char *>(malloc(size_t(length)));
        if (!text) Sys_Error("Corrupt vcr file\n");
        vcr_argv[i] = text;
        vcr_heap_arguments = i;
        if (Sys_FileRead(vcrFile, text, length) != length) Sys_Error("Corrupt vcr file\n");
        text[length - 1] = 0;
    }
    vcr_argv[count + 1] = " ";

    // The recorder writes its own "-record" as "-playback": a line without
    // that, or with a "-record" left in it, did not come from a recording,
    // and would start an ordinary run, or one that records into this file.
    bool playback = false;
    for (int i = 1; i <= count; i++) {
        if (!K_strcmp(vcr_argv[i], "-record")) Sys_Error("Corrupt vcr file\n");
        if (!K_strcmp(vcr_argv[i], "-playback")) playback = true;
    }
    if (!playback) Sys_Error("Corrupt vcr file\n");

    com_argc = count + 1;
    com_argv = vcr_argv;
    parms->argc = com_argc;
    parms->argv = com_argv;
}

static void StartPlayback(host_parms_t *parms) {
    if (com_argc != 2) Sys_Error("No other parameters allowed with -playback\n");

    Sys_FileOpenRead("korva.vcr", &vcrFile);
    if (vcrFile == -1) Sys_Error("playback file not found\n");

    int signature;
    if (!ReadLong(&signature) || signature != VCR_SIGNATURE) Sys_Error("Invalid signature in vcr file\n");

    RestoreArguments(parms);
}

static void StartRecording() {
    vcrFile = Sys_FileOpenWrite("korva.vcr");
    WriteLong(VCR_SIGNATURE);
    WriteLong(com_argc - 1);
    for (int i = 1; i < com_argc; i++) {
        const char *text = K_strcmp(com_argv[i], "-record") == 0 ? "-playback" : com_argv[i];
        int length = K_strlen(text) + 1;
        WriteLong(length);
        Sys_FileWrite(vcrFile, text, length);
    }
    Sys_FileFlush(vcrFile);
}

void Host_InitVCR(host_parms_t *parms) {
    // A played-back command line never records: the file being read would
    // be overwritten by the new recording.
    if (COM_CheckParm("-playback"))
        StartPlayback(parms);
    else if (COM_CheckParm("-record"))
        StartRecording();
}

// -------------------------------------------------------------- recording

// A dedicated server is stopped by a signal, which skips the shutdown that
// closes the file, and a run worth replaying may have crashed: each record
// goes to the system as soon as it is complete.
static void EndRecord() { Sys_FileFlush(vcrFile); }

static void WriteRecordHeader(int op, const ksocket_t *sock) {
    byte b[VCR_HEADER_SIZE];
    PutDouble(b, host_time);
    PutLong(b + 8, uint32_t(op));
    PutLong(b + 12, sock ? sock->id : 0);
    Sys_FileWrite(vcrFile, b, VCR_HEADER_SIZE);
}

void VCR_RecordAccept(const ksocket_t *sock) {
    WriteRecordHeader(VCROP_ACCEPT, sock);
    if (sock) Sys_FileWrite(vcrFile, sock->addressText, NET_NAMELEN);
    EndRecord();
}

void VCR_RecordGetMessage(const ksocket_t *sock, int result) {
    WriteRecordHeader(VCROP_GETMESSAGE, sock);
    WriteLong(result);
    if (result > 0) {
        WriteLong(net_message.cur_size);
        Sys_FileWrite(vcrFile, net_message.data, net_message.cur_size);
    }
    EndRecord();
}

void VCR_RecordSend(const ksocket_t *sock, int result) {
    WriteRecordHeader(VCROP_SEND, sock);
    WriteLong(result);
    EndRecord();
}

void VCR_RecordCanSend(const ksocket_t *sock, int result) {
    WriteRecordHeader(VCROP_CANSEND, sock);
    WriteLong(result);
    EndRecord();
}

// --------------------------------------------------------------- playback

// Every record is read whole or the playback is over: a recording cut off
// mid-record (a killed run) ends like one that ends between records.
static void ReadRecordBytes(void *dest, int count) {
    if (Sys_FileRead(vcrFile, dest, count) != count) Sys_Error("=== END OF PLAYBACK===\n");
}

static int ReadRecordLong() {
    byte b[4];
    ReadRecordBytes(b, 4);
    return int(GetLong(b));
}

static void VCR_ReadNext() {
    byte b[VCR_HEADER_SIZE];
    ReadRecordBytes(b, VCR_HEADER_SIZE);
    vcr_recordHeader.time = GetDouble(b);
    vcr_recordHeader.op = int(GetLong(b + 8));
    vcr_recordHeader.id = GetLong(b + 12);
    if (vcr_recordHeader.op < VCROP_ACCEPT || vcr_recordHeader.op > VCROP_CANSEND)
        Sys_Error("VCR_ReadNext: bad op");
}

// The call being replayed must be the one recorded next.
static void CheckRecord(int op, const ksocket_t *sock) {
    if (host_time != vcr_recordHeader.time || op != vcr_recordHeader.op) Sys_Error("VCR missmatch");
    if (sock && sock->id != vcr_recordHeader.id) Sys_Error("VCR missmatch");
}

static void VCR_SearchServers(int) {}

static ksocket_t *VCR_Connect(const char *) { return nullptr; }

static ksocket_t *VCR_AcceptNewConnection() {
    CheckRecord(VCROP_ACCEPT, nullptr);
    if (!vcr_recordHeader.id) {
        VCR_ReadNext();
        return nullptr;
    }

    char address[NET_NAMELEN];
    ReadRecordBytes(address, NET_NAMELEN);
    // The pool and the client limit are what they were when recording, so
    // a record that cannot be taken means the run has gone its own way.
    ksocket_t *sock = NET_NewKSocket();
    if (!sock) Sys_Error("VCR missmatch");
    sock->id = vcr_recordHeader.id;
    memcpy(sock->addressText, address, NET_NAMELEN);
    sock->addressText[NET_NAMELEN - 1] = 0;
    VCR_ReadNext();
    return sock;
}

static int VCR_GetMessage(ksocket_t *sock) {
    CheckRecord(VCROP_GETMESSAGE, sock);
    int result = ReadRecordLong();
    if (result < -1 || result > 2) Sys_Error("Corrupt vcr file\n");
    if (result > 0) {
        int length = ReadRecordLong();
        if (length < 0 || length > net_message.max_size) Sys_Error("Corrupt vcr file\n");
        ReadRecordBytes(net_message.data, length);
        net_message.cur_size = length;
    }
    VCR_ReadNext();
    return result;
}

// Sends and can-send questions: only the recorded answer is replayed.
static int ReplayAnswer(int op, ksocket_t *sock) {
    CheckRecord(op, sock);
    int result = ReadRecordLong();
    VCR_ReadNext();
    return result;
}

static int VCR_SendMessage(ksocket_t *sock, const sizebuf_t *) { return ReplayAnswer(VCROP_SEND, sock); }

static int VCR_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *) { return ReplayAnswer(VCROP_SEND, sock); }

static int VCR_CanSendMessage(ksocket_t *sock) { return ReplayAnswer(VCROP_CANSEND, sock); }

static void VCR_Close(ksocket_t *) {}

static void VCR_Shutdown() {}

int VCR_Init() {
    // Listen and the unreliable can-send stay the loopback's (nothing, and 1).
    net_driver_t *driver = &net_driverTable[0];
    driver->SearchServers = VCR_SearchServers;
    driver->Connect = VCR_Connect;
    driver->AcceptNewConnection = VCR_AcceptNewConnection;
    driver->GetMessage = VCR_GetMessage;
    driver->SendMessage = VCR_SendMessage;
    driver->SendUnreliableMessage = VCR_SendUnreliableMessage;
    driver->CanSendMessage = VCR_CanSendMessage;
    driver->Close = VCR_Close;
    driver->Shutdown = VCR_Shutdown;

    VCR_ReadNext();
    return 0;
}
