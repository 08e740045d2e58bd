// Entity fragments: an entity linked into the leaves its box touches, the
// top node where the box was first split, and the pool given back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/client.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "renderer/render.h"
#include "support/model_env.h"

namespace {

// Checks how R_Efrag_add and R_Efrag_remove move fragments between a free list, an entity's chain
// and the lists of the leaves it touches. SetUp loads a two-room level and refills the global
// pool, so a test starts with MAX_EFRAGS free entries whatever the previous one used. Tests build
// an entity, link it, then walk the lists through LeavesOf and FreeCount. The free list and an
// entity's chain share the next_of_entity link, while a leaf's list uses next_in_leaf.
class Efrags : public testing::Test {
protected:
    ModelScratch scratch;
    model_t box{};

    void SetUp() override {
        cl.world_model = scratch.Load("maps/two.bsp", BspBuild(BspTwoRooms()));
        // Stops one short because the last entry has no successor; it gets the null that ends the
        // list.
        for (int i = 0; i < MAX_EFRAGS - 1; i++) cl_efrag_pool[i].next_of_entity = &cl_efrag_pool[i + 1];
        cl_efrag_pool[MAX_EFRAGS - 1].next_of_entity = nullptr;
        cl.free_efrags = cl_efrag_pool;
        box.kind = MOD_ALIAS;
    }
    // An entity whose model box is half extents on every side of its origin.
    client_entity_t Entity(float x, float y, float z, float half) {
        // The model is shared, so a later call also resizes the box of entities made earlier in
        // the test.
        VectorSet(box.mins, -half, -half, -half);
        VectorSet(box.maxs, half, half, half);
        client_entity_t e{};
        e.model = &box;
        VectorSet(e.origin, x, y, z);
        return e;
    }
    static int FreeCount() {
        int n = 0;
        for (efrag_t *ef = cl.free_efrags; ef; ef = ef->next_of_entity) n++;
        return n;
    }
    // A set counts a leaf once even if two fragments name it.
    static std::set<bsp_leaf_t *> LeavesOf(const client_entity_t &e) {
        std::set<bsp_leaf_t *> leaves;
        for (efrag_t *ef = e.efrags; ef; ef = ef->next_of_entity) {
            // Compares addresses, so pass the very object that was linked, not a copy.
            EXPECT_EQ(ef->entity, &e);
            bool listed = false;
            for (efrag_t *in = ef->leaf->efrags; in; in = in->next_in_leaf) listed |= in == ef;
            EXPECT_TRUE(listed) << "a fragment is in its leaf's list";
            leaves.insert(ef->leaf);
        }
        return leaves;
    }
    bsp_leaf_t *LeafAt(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return Mod_PointInLeaf(p, cl.world_model);
    }
};

TEST_F(Efrags, BoxInsideOneLeafGetsOneFragmentAndThatLeafOnTop) {
    client_entity_t e = Entity(100, 100, 40, 2);
    bsp_node_t *top = R_Efrag_add(&e);
    bsp_leaf_t *leaf = LeafAt(100, 100, 40);
    // The top may be a leaf returned as a node pointer; contents tells them apart, negative for a
    // leaf.
    EXPECT_EQ(top, reinterpret_cast<bsp_node_t *>(leaf));
    EXPECT_EQ(e.top_node, top);
    EXPECT_EQ(LeavesOf(e), std::set<bsp_leaf_t *>{leaf});
    EXPECT_EQ(FreeCount(), MAX_EFRAGS - 1);
}

TEST_F(Efrags, BoxAcrossANodeIsInTheLeavesOnBothSides) {
    // Across the doorway from room A into the corridor at x = 256.
    client_entity_t e = Entity(256, 224, 64, 8);
    bsp_node_t *top = R_Efrag_add(&e);
    ASSERT_NE(top, nullptr);
    EXPECT_GE(top->contents, 0) << "the top of a split box is a node";
    // The origin plus and minus 8: x runs from 256 - 8 = 248 to 264. Side 3 means the plane cuts
    // the box.
    vec3_t mins = {248, 216, 56}, maxs = {264, 232, 72};
    EXPECT_EQ(BoxOnPlaneSide(mins, maxs, top->plane), 3);
    std::set<bsp_leaf_t *> leaves = LeavesOf(e);
    EXPECT_TRUE(leaves.count(LeafAt(250, 224, 64)));
    EXPECT_TRUE(leaves.count(LeafAt(262, 224, 64)));
    for (bsp_leaf_t *leaf : leaves) EXPECT_NE(leaf->contents, CONTENTS_SOLID);
}

TEST_F(Efrags, RemovingGivesEveryFragmentBackSoThePoolNeverRunsOut) {
    client_entity_t other = Entity(100, 100, 40, 2);
    R_Efrag_add(&other);
    for (int i = 0; i < 1000; i++) {
        client_entity_t e = Entity(256, 224, 64, 8);
        R_Efrag_add(&e);
        ASSERT_NE(e.efrags, nullptr);
        // Must come before e goes out of scope, or the leaves would keep fragments pointing at a
        // dead entity.
        R_Efrag_remove(&e);
        ASSERT_EQ(e.efrags, nullptr);
    }
    EXPECT_EQ(FreeCount(), MAX_EFRAGS - 1);
    // The other entity's fragment is untouched in its leaf.
    EXPECT_EQ(LeavesOf(other).size(), 1u);
    EXPECT_EQ(LeafAt(100, 100, 40)->efrags, other.efrags);
}

TEST_F(Efrags, FullPoolLeavesTheRestUnlinkedWithAMessage) {
    // A box over the whole level touches every leaf; keep one fragment free.
    client_entity_t e = Entity(384, 384, 64, 512);
    // The last entry's link is null, so the free list is now one long.
    cl.free_efrags = &cl_efrag_pool[MAX_EFRAGS - 1];
    testing::internal::CaptureStdout();
    R_Efrag_add(&e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Too many efrags!\n"), std::string::npos);
    EXPECT_EQ(LeavesOf(e).size(), 1u);
    EXPECT_EQ(cl.free_efrags, nullptr);
}

TEST_F(Efrags, EntityWithoutAModelIsLeftAlone) {
    client_entity_t e{};
    EXPECT_EQ(R_Efrag_add(&e), nullptr);
    EXPECT_EQ(e.efrags, nullptr);
    EXPECT_EQ(FreeCount(), MAX_EFRAGS);
    // With no fragments to give back, this only has to return without crashing.
    R_Efrag_remove(&e);
}

}  // namespace
