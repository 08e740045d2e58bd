/*
 * Resets the server's message buffers and client slots over static storage, so a second call wipes
 * what the first left. Slot numbers decide how far each client is set up.
 */
#include "support/builtin_call.h"

#include "server/edict.h"
#include "server/server.h"

static void InitBuffer(sizebuf_t *buf, byte *data, int size, int allow_overflow) {
    *buf = {};
    buf->data = data;
    buf->max_size = size;
    buf->allow_overflow = allow_overflow;
}

void BuiltinEnv_Buffers(int active_clients) {
    static client_slot_t slots[MAX_CLIENTS];
    InitBuffer(&sv.datagram, sv.datagram_buf, sizeof sv.datagram_buf, 0);
    InitBuffer(&sv.reliable_datagram, sv.reliable_datagram_buf, sizeof sv.reliable_datagram_buf, 0);
    InitBuffer(&sv.signon, sv.signon_buf, sizeof sv.signon_buf, 0);
    svs.clients = slots;
    svs.maxclientslimit = MAX_CLIENTS;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        client_slot_t *c = &slots[i];
        *c = client_slot_t{};
        // With maxclients 4 and active_clients 2, slots 0 to 3 get edicts 1 to 4, but only 0 and 1
        // become active with a message buffer.
        if (i >= svs.maxclients) continue;
        c->edict = EDICT_NUM(i + 1);
        if (i >= active_clients) continue;
        c->active = 1;
        InitBuffer(&c->message, c->message_buf, sizeof c->message_buf, 1);
    }
}
