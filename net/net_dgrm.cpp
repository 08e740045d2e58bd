// The datagram driver's traffic: reliable messages cut into acknowledged
// fragments of at most 1024 bytes, resent after a second of silence, and
// sequenced unreliable messages whose stale copies are dropped. Connections
// are made by the control protocol (net_dgrm_ctrl.cpp).
#include "net/net_dgrm.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"

// Runs a stop-and-wait protocol over the LAN transport named in each connection's record: one
// reliable fragment is outstanding at a time. Datagram_SendMessage stores the message in
// sendBuffer and transmits its first fragment; a matching ACK, read by Datagram_GetMessage, shifts
// the buffer and makes the next fragment due. A long message therefore advances, and a lost
// fragment is resent, as the connection is polled. Incoming fragments gather in recvBuffer until
// one marked DGRAM_EOM hands the whole message to net_message.
lan_driver_t lan_driverTable[MAX_LAN_DRIVERS];
int lan_driverCount;
int lan_currentDriver;

// packetsSent counts unreliable packets and first transmissions of reliable fragments; resends
// have their own counter and ACKs are in neither. packetsReceived does include ACKs and
// duplicates.
int packetsSent;
int packetsReSent;
int packetsReceived;
int receivedDuplicateCount;
int shortPacketCount;
int droppedDatagrams;

// Shared by WritePacket and the read loop, for all connections: a write destroys the packet just
// read, so received data must be copied out first.
static byte datagram_packetBuffer[DGRAM_PACKET_SIZE];

static lan_driver_t *TransportOf(const ksocket_t *sock) { return &lan_driverTable[sock->lanDriverIndex]; }

// The length shares a word with the flags, which sit in the upper 16 bits. A full final fragment
// has 8 + 1024 = 1032 (0x408) bytes, so its first word is 0x00090408. The caller keeps length
// within DGRAM_MAX_DATA.
static int WritePacket(ksocket_t *sock, uint32_t flags, uint32_t sequence, const byte *data, int length) {
    PutBigLong(datagram_packetBuffer, flags | uint32_t(DGRAM_HEADER_SIZE + length));
    PutBigLong(datagram_packetBuffer + 4, sequence);
    if (length > 0) memcpy(datagram_packetBuffer + DGRAM_HEADER_SIZE, data, size_t(length));
    return TransportOf(sock)->Write(sock->lanSocket, datagram_packetBuffer, DGRAM_HEADER_SIZE + length,
                                    &sock->peerAddress);
}

// The first fragment still in sendBuffer, under the given sequence number.
static int SendFragment(ksocket_t *sock, uint32_t sequence) {
    int length = sock->sendLength < DGRAM_MAX_DATA ? sock->sendLength : DGRAM_MAX_DATA;
    // A remainder of exactly 1024 bytes already carries the end mark, so no empty fragment
    // follows. 2500 bytes go out as 1024, 1024 and 452, the last one marked.
    uint32_t flags = DGRAM_DATA | (sock->sendLength <= DGRAM_MAX_DATA ? DGRAM_EOM : 0);
    if (WritePacket(sock, flags, sequence, sock->sendBuffer, length) == -1) return -1;
    sock->lastTransmitTime = net_time;
    return 1;
}

// Call only while canSend is 1: it is not tested here, and a second message would overwrite the
// unacknowledged one. An empty message still sends one packet, with no data and the end mark.
int Datagram_SendMessage(ksocket_t *sock, const sizebuf_t *message) {
    if (message->cur_size < 0 || message->cur_size > NET_MAXMESSAGE) return -1;
    memcpy(sock->sendBuffer, message->data, size_t(message->cur_size));
    sock->sendLength = message->cur_size;
    uint32_t sequence = sock->sendSeq++;
    // Cleared before the write, and left so if the write fails: the data stays in sendBuffer,
    // where the resend timer of Datagram_GetMessage can pick it up.
    sock->canSend = 0;
    int result = SendFragment(sock, sequence);
    if (result == 1) packetsSent++;
    return result;
}

static int SendNextFragment(ksocket_t *sock) {
    uint32_t sequence = sock->sendSeq++;
    sock->fragmentPending = 0;
    int result = SendFragment(sock, sequence);
    if (result == 1) packetsSent++;
    return result;
}

// Reuses the last sequence number, so a receiver that already has the fragment recognises the
// duplicate.
static int ResendFragment(ksocket_t *sock) {
    sock->fragmentPending = 0;
    int result = SendFragment(sock, sock->sendSeq - 1);
    if (result == 1) packetsReSent++;
    return result;
}

// Sending the owed fragment leaves canSend at 0; it returns to 1 when the ACK of the last fragment
// arrives.
int Datagram_CanSendMessage(ksocket_t *sock) {
    if (sock->fragmentPending) SendNextFragment(sock);
    return sock->canSend;
}

int Datagram_CanSendUnreliableMessage(ksocket_t *) { return 1; }

int Datagram_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message) {
    // One packet carries at most 1024 bytes; a longer message is dropped
    // rather than written past the packet buffer.
    if (message->cur_size < 0 || message->cur_size > DGRAM_MAX_DATA) return 0;
    // Unreliable packets have their own numbering, so they never disturb the reliable sequence. An
    // oversize message returned before this point and leaves no gap for the receiver to count.
    uint32_t sequence = sock->unreliableSendSeq++;
    if (WritePacket(sock, DGRAM_UNRELIABLE, sequence, message->data, message->cur_size) == -1) return -1;
    packetsSent++;
    return 1;
}

// Builds the ACK in a local buffer because the fragment being acknowledged still lies in
// datagram_packetBuffer and has yet to be copied.
static void Acknowledge(ksocket_t *sock, uint32_t sequence, const net_address_t *to) {
    byte ack[DGRAM_HEADER_SIZE];
    PutBigLong(ack, DGRAM_ACK | uint32_t(DGRAM_HEADER_SIZE));
    PutBigLong(ack + 4, sequence);
    TransportOf(sock)->Write(sock->lanSocket, ack, DGRAM_HEADER_SIZE, to);
}

// Accepts the ACK of the latest fragment once. With ackedSeq 5, sending fragment 5 makes sendSeq
// 6; ACK 5 passes both tests and sets ackedSeq to 6. A second ACK 5 then fails the second test, or
// the first once fragment 6 is out.
static void ReceiveAck(ksocket_t *sock, uint32_t sequence) {
    if (sequence != sock->sendSeq - 1) {
        Con_DPrintf("Stale ACK received\n");
        return;
    }
    if (sequence != sock->ackedSeq) {
        Con_DPrintf("Duplicate ACK received\n");
        return;
    }
    sock->ackedSeq = sock->sendSeq;
    // May go below zero on the last fragment: 452 - 1024 = -572, which the else branch resets to
    // 0.
    sock->sendLength -= DGRAM_MAX_DATA;
    if (sock->sendLength > 0) {
        memmove(sock->sendBuffer, sock->sendBuffer + DGRAM_MAX_DATA, size_t(sock->sendLength));
        // Only marked here; the send waits until the read loop has finished with the shared packet
        // buffer.
        sock->fragmentPending = 1;
    } else {
        sock->sendLength = 0;
        sock->canSend = 1;
    }
}

// Takes two pieces so the final fragment goes straight from the packet to net_message without
// passing through recvBuffer.
static void DeliverMessage(const byte *head, int headLength, const byte *tail, int tailLength) {
    SZ_Clear(&net_message);
    SZ_Write(&net_message, head, headLength);
    SZ_Write(&net_message, tail, tailLength);
}

// One reliable fragment; 1 when it completed a message (now in net_message).
static int ReceiveFragment(ksocket_t *sock, uint32_t flags, uint32_t sequence, const byte *data, int length,
                           const net_address_t *from) {
    // Acknowledged before the duplicate test: a repeat may mean that the earlier ACK was lost, and
    // without a new one the sender would keep resending.
    Acknowledge(sock, sequence, from);
    if (sequence != sock->recvSeq) {
        receivedDuplicateCount++;
        return 0;
    }
    // Advances even for fragments dropped below, since they have been acknowledged and the sender
    // moves on to the next number.
    sock->recvSeq++;

    // No message is longer than the buffer: a peer that sends one is broken
    // or hostile, so the whole message is dropped, never cut short or
    // delivered in pieces.
    if (sock->recvDiscarding) {
        if (flags & DGRAM_EOM) sock->recvDiscarding = 0;
        return 0;
    }
    // Eight full fragments fill the 8192 bytes exactly; a ninth holding even one byte starts the
    // discard. If that fragment has the end mark, nothing remains to skip.
    if (sock->recvLength + length > NET_MAXMESSAGE) {
        sock->recvLength = 0;
        sock->recvDiscarding = !(flags & DGRAM_EOM);
        return 0;
    }
    if (flags & DGRAM_EOM) {
        DeliverMessage(sock->recvBuffer, sock->recvLength, data, length);
        sock->recvLength = 0;
        return 1;
    }
    memcpy(sock->recvBuffer + sock->recvLength, data, size_t(length));
    sock->recvLength += length;
    return 0;
}

// 2 with the message in net_message, or 0 for a stale one.
static int ReceiveUnreliable(ksocket_t *sock, uint32_t sequence, const byte *data, int length) {
    if (sequence < sock->unreliableRecvSeq) {
        Con_DPrintf("Got a stale datagram\n");
        return 0;
    }
    if (sequence != sock->unreliableRecvSeq) {
        // The peer picks the sequence, so the gap can be anything: the
        // counter wraps instead of overflowing.
        uint32_t count = sequence - sock->unreliableRecvSeq;
        droppedDatagrams = int(uint32_t(droppedDatagrams) + count);
        Con_DPrintf("Dropped %u datagram(s)\n", count);
    }
    // Expecting 10 and getting 13 counts 3 dropped and expects 14 next; a late 11 is then stale.
    sock->unreliableRecvSeq = sequence + 1;
    DeliverMessage(data, length, nullptr, 0);
    return 2;
}

// Returns after at most one message, because net_message holds just one; further packets wait for
// the next call. ACKs and incomplete fragments are consumed along the way, while a stale
// unreliable packet ends the call with 0.
int Datagram_GetMessage(ksocket_t *sock) {
    if (!sock->canSend && net_time - sock->lastTransmitTime > 1.0) ResendFragment(sock);

    int result = 0;
    for (;;) {
        net_address_t from;
        int length = TransportOf(sock)->Read(sock->lanSocket, datagram_packetBuffer, DGRAM_PACKET_SIZE, &from);
        if (length == 0) break;
        if (length == -1) {
            Con_Printf("Read error\n");
            return -1;
        }
        // A positive result, the same host on another port, is rejected too.
        if (TransportOf(sock)->CompareAddresses(&from, &sock->peerAddress) != 0) continue;
        if (length < DGRAM_HEADER_SIZE) {
            shortPacketCount++;
            continue;
        }

        uint32_t word = GetBigLong(datagram_packetBuffer);
        uint32_t flags = word & DGRAM_FLAG_MASK;
        int declared = int(word & DGRAM_LENGTH_MASK);
        if (flags & DGRAM_CONTROL) continue;
        // The header's length must be the packet's own; anything else is
        // damaged or forged and would make the copies below overrun.
        if (declared < DGRAM_HEADER_SIZE || declared != length) continue;

        packetsReceived++;
        uint32_t sequence = GetBigLong(datagram_packetBuffer + 4);
        const byte *data = datagram_packetBuffer + DGRAM_HEADER_SIZE;
        int dataLength = length - DGRAM_HEADER_SIZE;

        if (flags & DGRAM_UNRELIABLE) {
            result = ReceiveUnreliable(sock, sequence, data, dataLength);
            break;
        }
        if (flags & DGRAM_ACK) {
            ReceiveAck(sock, sequence);
            continue;
        }
        if (flags & DGRAM_DATA) {
            result = ReceiveFragment(sock, flags, sequence, data, dataLength, &from);
            if (result) break;
        }
    }

    // By now any delivered data has been copied to net_message, so the packet buffer may be
    // overwritten.
    if (sock->fragmentPending) SendNextFragment(sock);
    return result;
}

// ------------------------------------------------------------- "net_stats"

static void PrintSocketStats(const ksocket_t *s) {
    Con_Printf("canSend = %4u   \n", unsigned(s->canSend));
    Con_Printf("sendSeq = %4u   ", s->sendSeq);
    Con_Printf("recvSeq = %4u   \n", s->recvSeq);
    Con_Printf("\n");
}

static const ksocket_t *FindByAddress(const ksocket_t *list, const char *text) {
    for (const ksocket_t *s = list; s; s = s->next)
        if (K_strcasecmp(text, s->addressText) == 0) return s;
    return nullptr;
}

// Without an argument prints the totals: message counts first, then packet counts, where a
// three-fragment message adds three to packetsSent. "*" prints every record on both lists; other
// text is matched against addressText ignoring case.
void Datagram_Stats_f() {
    if (Cmd_Argc() == 1) {
        Con_Printf("unreliable messages sent   = %i\n", unreliableMessagesSent);
        Con_Printf("unreliable messages recv   = %i\n", unreliableMessagesReceived);
        Con_Printf("reliable messages sent     = %i\n", messagesSent);
        Con_Printf("reliable messages received = %i\n", messagesReceived);
        Con_Printf("packetsSent                = %i\n", packetsSent);
        Con_Printf("packetsReSent              = %i\n", packetsReSent);
        Con_Printf("packetsReceived            = %i\n", packetsReceived);
        Con_Printf("receivedDuplicateCount     = %i\n", receivedDuplicateCount);
        Con_Printf("shortPacketCount           = %i\n", shortPacketCount);
        Con_Printf("droppedDatagrams           = %i\n", droppedDatagrams);
        return;
    }

    if (K_strcmp(Cmd_Argv(1), "*") == 0) {
        for (const ksocket_t *s = net_activeSockets; s; s = s->next) PrintSocketStats(s);
        for (const ksocket_t *s = net_freeSockets; s; s = s->next) PrintSocketStats(s);
        return;
    }

    // Active records are searched first, so an open connection wins over a free record with the
    // same text. No match prints nothing.
    const ksocket_t *s = FindByAddress(net_activeSockets, Cmd_Argv(1));
    if (!s) s = FindByAddress(net_freeSockets, Cmd_Argv(1));
    if (s) PrintSocketStats(s);
}
