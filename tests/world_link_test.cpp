// The area tree, entity links, absolute boxes, leaf lists and trigger touches.
#include <gtest/gtest.h>

#include "support/world_env.h"

namespace {

const Vec3 kZero = {0, 0, 0};

// Touch functions that leave traces in globals: "count_touch" counts and
// records self, other and the time; "remove_victim" counts and frees the
// entity in the global "victim" through builtin 1.
struct TouchProgram {
    ProgsBuilder b;
    int touched, last_self, last_other, last_time, victim;
    func_t count_touch, remove_victim;
    TouchProgram() {
        touched = b.global("touched", PTYPE_FLOAT);
        last_self = b.global("last_self", PTYPE_ENTITY);
        last_other = b.global("last_other", PTYPE_ENTITY);
        last_time = b.global("last_time", PTYPE_FLOAT);
        victim = b.global("victim", PTYPE_ENTITY);
        int remove = b.builtin("remove", 1);
        count_touch = b.begin_function("count_touch");
        b.op(OP_ADD_F, touched, b.cfloat(1), touched);
        b.op(OP_STORE_ENT, PR_GLOBAL_WORD(self_entity), last_self);
        b.op(OP_STORE_ENT, PR_GLOBAL_WORD(other_entity), last_other);
        b.op(OP_STORE_F, PR_GLOBAL_WORD(server_time), last_time);
        b.end_function();
        remove_victim = b.begin_function("remove_victim");
        b.op(OP_ADD_F, touched, b.cfloat(1), touched);
        b.call(b.cint(remove), {{victim, 1}});
        b.end_function();
    }
};

void RemoveBuiltin() { ED_Free(G_EDICT(OFS_PARM0)); }
builtin_t touch_builtins[2] = {nullptr, RemoveBuiltin};

struct TouchWorld {
    WorldScratch scratch;
    TouchProgram prog;
    explicit TouchWorld(const BspMapSpec &map = BspBoxRoom()) {
        scratch.Start(map, prog.b);
        pr_builtin_table = touch_builtins;
        pr_builtin_count = 2;
    }
    edict_t *Trigger(Vec3 origin, Vec3 mins, Vec3 maxs, func_t fn) {
        edict_t *e = Spawn(origin, mins, maxs, SOLID_TRIGGER);
        e->v.touch_fn = fn;
        return e;
    }
    float Touched() const { return pr_globals[prog.touched]; }
};

// The node whose list holds e, or null when it is not linked.
const area_node_t *NodeOf(edict_t *e) {
    if (!e->area.prev) return nullptr;
    for (int i = 0; i < sv_numareanodes; i++)
        for (const link_t *list : {&sv_areanodes[i].solid_list, &sv_areanodes[i].trigger_list})
            for (const link_t *l = list->next; l != list; l = l->next)
                if (l == &e->area) return &sv_areanodes[i];
    return nullptr;
}

bool InTriggerList(edict_t *e) {
    const area_node_t *node = NodeOf(e);
    if (!node) return false;
    for (const link_t *l = node->trigger_list.next; l != &node->trigger_list; l = l->next)
        if (l == &e->area) return true;
    return false;
}

TEST(WorldLink, AreaTreeSplitsTheMapBoxToDepthFour) {
    WorldScratch scratch;
    model_t *map = scratch.Start(BspBoxRoom());
    EXPECT_EQ(sv_numareanodes, 31);

    // The map's box is square on x and y, so the root splits y; each half is
    // then longer on x.
    const area_node_t *root = &sv_areanodes[0];
    EXPECT_EQ(root->axis, 1);
    EXPECT_FLOAT_EQ(root->dist, 0.5f * (map->mins[1] + map->maxs[1]));
    ASSERT_NE(root->children[0], nullptr);
    EXPECT_EQ(root->children[0], &sv_areanodes[1]);  // the upper half is built first
    EXPECT_EQ(root->children[0]->axis, 0);
    EXPECT_EQ(root->children[1]->axis, 0);
    EXPECT_FLOAT_EQ(root->children[0]->dist, root->children[1]->dist);

    int leaves = 0;
    for (int i = 0; i < sv_numareanodes; i++) {
        if (sv_areanodes[i].axis == -1) {
            leaves++;
            EXPECT_EQ(sv_areanodes[i].children[0], nullptr);
        }
    }
    EXPECT_EQ(leaves, 16);
}

TEST(WorldLink, EntitiesSitInTheDeepestNodeHoldingTheirBox) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());

    edict_t *small = Spawn({32, 32, 32}, {-4, -4, -4}, {4, 4, 4}, SOLID_BOX);
    const area_node_t *node = NodeOf(small);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->axis, -1);
    EXPECT_FALSE(InTriggerList(small));

    // Across the root's plane it stays at the root.
    edict_t *wide = Spawn({128, 128, 32}, {-4, -4, -4}, {4, 4, 4}, SOLID_BOX);
    EXPECT_EQ(NodeOf(wide), &sv_areanodes[0]);

    edict_t *trigger = Spawn({32, 32, 32}, {-4, -4, -4}, {4, 4, 4}, SOLID_TRIGGER);
    EXPECT_EQ(NodeOf(trigger), node);
    EXPECT_TRUE(InTriggerList(trigger));

    // Relinking moves it; unlinking and SOLID_NOT take it out of the tree.
    small->v.origin[0] = small->v.origin[1] = 220;
    SV_LinkEdict(small, 0);
    EXPECT_NE(NodeOf(small), node);
    EXPECT_EQ(NodeOf(small)->axis, -1);
    SV_UnlinkEdict(small);
    EXPECT_EQ(small->area.prev, nullptr);
    SV_UnlinkEdict(small);  // a second unlink is harmless
    small->v.solid = SOLID_NOT;
    SV_LinkEdict(small, 0);
    EXPECT_EQ(small->area.prev, nullptr);
    EXPECT_FLOAT_EQ(small->v.abs_mins[0], 215);  // the box is still kept up to date

    // Neither the world nor a freed record is ever linked.
    SV_LinkEdict(sv.edicts, 0);
    EXPECT_EQ(sv.edicts->area.prev, nullptr);
    ED_Free(wide);
    EXPECT_EQ(wide->area.prev, nullptr);
    SV_LinkEdict(wide, 0);
    EXPECT_EQ(wide->area.prev, nullptr);
}

TEST(WorldLink, AbsoluteBoxesWidenItemsOnlySideways) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    edict_t *crate = Spawn({100, 100, 50}, {-8, -8, -8}, {8, 8, 8}, SOLID_BOX);
    EXPECT_EQ(Vec3({crate->v.abs_mins[0], crate->v.abs_mins[1], crate->v.abs_mins[2]}), Vec3({91, 91, 41}));
    EXPECT_EQ(Vec3({crate->v.abs_maxs[0], crate->v.abs_maxs[1], crate->v.abs_maxs[2]}), Vec3({109, 109, 59}));
    crate->v.flags = FL_ITEM;
    SV_LinkEdict(crate, 0);
    EXPECT_EQ(Vec3({crate->v.abs_mins[0], crate->v.abs_mins[1], crate->v.abs_mins[2]}), Vec3({77, 77, 42}));
    EXPECT_EQ(Vec3({crate->v.abs_maxs[0], crate->v.abs_maxs[1], crate->v.abs_maxs[2]}), Vec3({123, 123, 58}));
}

TEST(WorldLink, LeafListsFollowTheMap) {
    WorldScratch scratch;
    model_t *map = scratch.Start(BspTwoRooms());
    auto leaf_number = [map](float x, float y, float z) {
        const float p[3] = {x, y, z};
        return int(Mod_PointInLeaf(p, map) - map->leaves) - 1;
    };

    edict_t *in_a = Spawn({128, 128, 64}, {-8, -8, -8}, {8, 8, 8}, SOLID_BOX);
    EXPECT_EQ(in_a->leaf_count, 0);  // no model: not placed in the map
    in_a->v.model_index = 1;
    SV_LinkEdict(in_a, 0);
    ASSERT_EQ(in_a->leaf_count, 1);
    EXPECT_EQ(in_a->leaf_indices[0], leaf_number(128, 128, 64));

    edict_t *in_b = Spawn({640, 640, 64}, {-8, -8, -8}, {8, 8, 8}, SOLID_NOT);
    in_b->v.model_index = 1;
    SV_LinkEdict(in_b, 0);  // not in the area tree, but in the map
    ASSERT_EQ(in_b->leaf_count, 1);
    EXPECT_EQ(in_b->leaf_indices[0], leaf_number(640, 640, 64));
    EXPECT_NE(in_b->leaf_indices[0], in_a->leaf_indices[0]);

    // A box over the whole map meets every leaf but keeps 16.
    edict_t *huge = Spawn({384, 384, 64}, {-400, -400, -80}, {400, 400, 80}, SOLID_NOT);
    huge->v.model_index = 1;
    SV_LinkEdict(huge, 0);
    EXPECT_EQ(huge->leaf_count, map->numleaves < MAX_ENT_LEAFS ? map->numleaves : MAX_ENT_LEAFS);
    for (int i = 0; i < huge->leaf_count; i++) {
        EXPECT_GE(huge->leaf_indices[i], 0);
        EXPECT_LT(huge->leaf_indices[i], map->numleaves);
    }
}

TEST(WorldLink, PillarHallLeafListIsCappedAtSixteen) {
    WorldScratch scratch;
    model_t *map = scratch.Start(BspPillarHall(4));
    ASSERT_GT(map->numleaves, MAX_ENT_LEAFS);
    edict_t *huge = Spawn({256, 256, 96}, {-250, -250, -90}, {250, 250, 90}, SOLID_NOT);
    huge->v.model_index = 1;
    SV_LinkEdict(huge, 0);
    EXPECT_EQ(huge->leaf_count, MAX_ENT_LEAFS);
}

TEST(WorldTouch, TriggerTouchRunsWithSelfOtherAndTimeAndRestoresThem) {
    TouchWorld w;
    edict_t *trigger = w.Trigger({128, 128, 32}, {-32, -32, -32}, {32, 32, 32}, w.prog.count_touch);
    edict_t *player = Spawn({128, 128, 80}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_WALK);
    EXPECT_EQ(w.Touched(), 0);  // linked without touches
    sv.time = 7.5;
    pr_global_struct->self_entity = EDICT_TO_PROG(EDICT_NUM(1));
    pr_global_struct->other_entity = 0;

    SV_LinkEdict(player, 1);
    EXPECT_EQ(w.Touched(), 1);
    EXPECT_EQ(G_INT(w.prog.last_self), EDICT_TO_PROG(trigger));
    EXPECT_EQ(G_INT(w.prog.last_other), EDICT_TO_PROG(player));
    EXPECT_EQ(pr_globals[w.prog.last_time], 7.5f);
    EXPECT_EQ(pr_global_struct->self_entity, EDICT_TO_PROG(EDICT_NUM(1)));
    EXPECT_EQ(pr_global_struct->other_entity, 0);

    // A trigger never touches itself, and a trigger without a touch function
    // or no longer a trigger is left alone.
    SV_LinkEdict(trigger, 1);
    EXPECT_EQ(w.Touched(), 1);
    trigger->v.touch_fn = 0;
    SV_LinkEdict(player, 1);
    EXPECT_EQ(w.Touched(), 1);
}

TEST(WorldTouch, OverlapCountsSharedFacesAndItemsReachSideways) {
    TouchWorld w;
    // Trigger box x 100..110, so its absolute box is 99..111.
    w.Trigger({100, 100, 40}, {0, 0, 0}, {10, 10, 10}, w.prog.count_touch);
    struct Case {
        float x;
        int touches;
    } cases[] = {{112, 1}, {112.5f, 0}};  // absolute boxes meeting at x 111, and 0.5 apart
    for (const Case &c : cases) {
        float before = w.Touched();
        edict_t *e = Spawn({c.x, 100, 40}, {0, 0, 0}, {10, 10, 10}, SOLID_BOX);
        SV_LinkEdict(e, 1);
        EXPECT_EQ(w.Touched() - before, c.touches) << c.x;
        ED_Free(e);
    }

    // An item 10 units beside the player's box is reached, but its top is not
    // raised: a player 2 units above it (which a plain trigger would reach
    // through its own widening) is not.
    edict_t *item = w.Trigger({200, 100, 40}, {0, 0, 0}, {10, 10, 10}, w.prog.count_touch);
    item->v.flags = FL_ITEM;
    SV_LinkEdict(item, 0);
    struct Reach {
        float gap;  // from the item's top (z 50) to the player's feet
        int touches;
    } reaches[] = {{1, 1}, {2, 0}};
    for (const Reach &r : reaches) {
        float before = w.Touched();
        edict_t *p = Spawn({220, 100, 50 + r.gap + 24}, {0, 0, -24}, {32, 32, 32}, SOLID_SLIDEBOX);
        SV_LinkEdict(p, 1);
        EXPECT_EQ(w.Touched() - before, r.touches) << r.gap;
        ED_Free(p);
    }
}

TEST(WorldTouch, ATouchThatFreesAnotherTriggerStopsOnlyThatOne) {
    TouchWorld w;
    // Both triggers lie in one node list, the remover first.
    edict_t *remover = w.Trigger({40, 40, 40}, {-8, -8, -8}, {8, 8, 8}, w.prog.remove_victim);
    edict_t *counted = w.Trigger({40, 40, 40}, {-8, -8, -8}, {8, 8, 8}, w.prog.count_touch);
    edict_t *third = w.Trigger({40, 40, 40}, {-8, -8, -8}, {8, 8, 8}, w.prog.count_touch);
    ASSERT_EQ(NodeOf(remover), NodeOf(counted));
    G_INT(w.prog.victim) = EDICT_TO_PROG(counted);
    edict_t *player = Spawn({40, 40, 40}, {-4, -4, -4}, {4, 4, 4}, SOLID_SLIDEBOX);

    SV_LinkEdict(player, 1);
    EXPECT_TRUE(counted->free);
    EXPECT_EQ(w.Touched(), 2);  // the remover and the third trigger
    EXPECT_EQ(G_INT(w.prog.last_self), EDICT_TO_PROG(third));

    // A trigger that frees itself does not stop the ones after it.
    G_INT(w.prog.victim) = EDICT_TO_PROG(remover);
    SV_LinkEdict(player, 1);
    EXPECT_TRUE(remover->free);
    EXPECT_EQ(w.Touched(), 4);
    EXPECT_FALSE(third->free);
}

}  // namespace
