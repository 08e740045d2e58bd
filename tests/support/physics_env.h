// A game program for physics tests: entry points and touch, think and
// blocked functions that leave what they saw in globals, and client slots.
#pragma once

#include "core/host.h"
#include "server/server.h"
#include "server/sv_phys.h"
#include "support/world_env.h"

// The constructor reserves the globals first, because Recorder needs their word offsets to emit
// code. Each recorder bumps its own counter but all share the last_ globals, so those describe the
// latest call of whichever recorder ran.
struct PhysicsProgram {
    ProgsBuilder b;
    // Counters and what the last call saw.
    int touches, thinks, blocks, pre_thinks, post_thinks;
    int last_self, last_other, last_time;
    func_t touch, think, blocked, nothing;
    PhysicsProgram() {
        touches = b.global("touches", PTYPE_FLOAT);
        thinks = b.global("thinks", PTYPE_FLOAT);
        blocks = b.global("blocks", PTYPE_FLOAT);
        pre_thinks = b.global("pre_thinks", PTYPE_FLOAT);
        post_thinks = b.global("post_thinks", PTYPE_FLOAT);
        last_self = b.global("last_self", PTYPE_ENTITY);
        last_other = b.global("last_other", PTYPE_ENTITY);
        last_time = b.global("last_time", PTYPE_FLOAT);
        touch = Recorder("touch", touches);
        think = Recorder("think", thinks);
        blocked = Recorder("blocked", blocks);
        b.entry(PR_GLOBAL_WORD(player_pre_think_fn), Recorder("pre_think", pre_thinks));
        b.entry(PR_GLOBAL_WORD(player_post_think_fn), Recorder("post_think", post_thinks));
        nothing = b.begin_function("nothing");
        b.end_function();
        // The frame start gets the empty function, so it leaves the counters and the last_ values
        // alone.
        b.entry(PR_GLOBAL_WORD(start_frame_fn), nothing);
        b.field("gravity", PTYPE_FLOAT);
    }
    // counter += 1; last_self = self; last_other = other; last_time = time
    func_t Recorder(const char *name, int counter) {
        func_t fn = b.begin_function(name);
        // The counter is both operand and destination, so the global itself goes up by 1.
        b.op(OP_ADD_F, counter, b.cfloat(1), counter);
        b.op(OP_STORE_ENT, PR_GLOBAL_WORD(self_entity), last_self);
        b.op(OP_STORE_ENT, PR_GLOBAL_WORD(other_entity), last_other);
        b.op(OP_STORE_F, PR_GLOBAL_WORD(server_time), last_time);
        b.end_function();
        return fn;
    }
};

// svs.clients points into this object, so it must stay alive and in place for as long as frames
// run.
struct PhysicsWorld {
    WorldScratch scratch;
    PhysicsProgram prog;
    client_slot_t slots[MAX_CLIENTS] = {};
    explicit PhysicsWorld(const BspMapSpec &map = BspBoxRoom(), int maxclients = 1) {
        scratch.Start(map, prog.b, maxclients);
        // Assigned after Start, so these slots replace any client array that it leaves in svs.
        svs.clients = slots;
        svs.maxclients = maxclients;
    }
    // Takes a word offset such as prog.touches and reads it as a float; entity globals hold
    // integers and go through Entity instead.
    float Global(int word) const { return pr_globals[word]; }
    prog_entity_t Entity(int word) const { return G_INT(word); }
    void Frames(int n) {
        for (int i = 0; i < n; i++) SV_Physics();
    }
    // Client entity n (1..maxclients) in an active slot, as a walking player.
    edict_t *Player(int n, Vec3 origin) {
        // Entity 0 is the world, so client n has slot n - 1: Player(1, ...) uses slots[0] and
        // EDICT_NUM(1).
        slots[n - 1].active = 1;
        edict_t *e = EDICT_NUM(n);
        e->free = 0;
        VectorCopy(origin.data(), e->v.origin);
        VectorCopy(origin.data(), e->v.old_origin);
        VectorSet(e->v.mins, -16, -16, -24);
        VectorSet(e->v.maxs, 16, 16, 32);
        // Must agree with the box above, maxs minus mins: 16 - (-16) = 32 across and 32 - (-24) =
        // 56 high.
        VectorSet(e->v.size, 32, 32, 56);
        VectorSet(e->v.view_offset, 0, 0, 22);
        e->v.solid = SOLID_SLIDEBOX;
        e->v.movetype = MOVETYPE_WALK;
        e->v.flags = FL_ONGROUND;
        // Linking comes last because it files the entity by its origin and box; a test that
        // changes either by hand has to link again.
        SV_LinkEdict(e, 0);
        return e;
    }
};
