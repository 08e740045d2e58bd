// The status bar's scoreboard order and its commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "support/screen_env.h"
#include "ui/sbar.h"

namespace {

// The sorting tests fill a local scoreboard, point the global client state at it, run the sort and
// compare the resulting slot numbers. The button test instead sends console commands through the
// command buffer and reads the flag they set. The client state keeps its raw pointer after a test
// ends, so each sorting test must set its own board first.
struct Player {
    const char *name;
    int frags;
};

std::vector<scoreboard_entry_t> Board(const std::vector<Player> &players) {
    std::vector<scoreboard_entry_t> board(players.size());
    for (size_t i = 0; i < players.size(); i++) {
        snprintf(board[i].name, sizeof board[i].name, "%s", players[i].name);
        board[i].frags = players[i].frags;
    }
    return board;
}

// Only the first sbar_frag_count entries belong to the result; anything after them is left out of
// the comparison.
std::vector<int> Order() { return std::vector<int>(sbar_frag_order, sbar_frag_order + sbar_frag_count); }

TEST(SbarScoreboard, SortedByFragsWithTiesInSlotOrder) {
    struct Case {
        std::vector<Player> players;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {{{"a", 1}, {"b", 5}, {"c", 3}}, {1, 2, 0}},
        {{{"a", 2}, {"b", 7}, {"c", 2}, {"d", 7}}, {1, 3, 0, 2}},  // equal frags keep slot order
        {{{"a", -3}, {"", 50}, {"c", 0}}, {2, 0}},                 // an empty name is no player
        {{{"", 1}, {"", 2}}, {}},
        {{{"solo", 4}}, {0}},
    };
    for (const Case &c : cases) {
        // Must stay alive through the sort, since cl borrows its storage.
        std::vector<scoreboard_entry_t> board = Board(c.players);
        cl.scoreboard = board.data();
        cl.max_clients = int(board.size());
        Sbar_SortScoreboard();
        EXPECT_EQ(Order(), c.order);
    }
}

TEST(SbarScoreboard, OnlyTheClientSlotsAreRead) {
    std::vector<scoreboard_entry_t> board = Board({{"a", 1}, {"b", 2}, {"c", 3}});
    cl.scoreboard = board.data();
    // Slot 2 has the most frags, so reading past the limit would put it first.
    cl.max_clients = 2;
    Sbar_SortScoreboard();
    EXPECT_EQ(Order(), (std::vector<int>{1, 0}));

    // max_clients is still 2 here, so the null pointer alone must give an empty order.
    cl.scoreboard = nullptr;  // before any server info
    Sbar_SortScoreboard();
    EXPECT_EQ(sbar_frag_count, 0);
}

TEST(SbarScoreboard, ShowScoresFollowsTheButton) {
    CoreScratch scratch;
    testing::internal::CaptureStdout();
    ScreenEnv_StartGame(scratch);
    Sbar_Init();
    testing::internal::GetCapturedStdout();
    // This only queues the text; the flag is checked after Cbuf_Execute has run it.
    Cbuf_AddText("+showscores\n");
    Cbuf_Execute();
    EXPECT_EQ(sbar_show_scores, 1);
    Cbuf_AddText("-showscores\n");
    Cbuf_Execute();
    EXPECT_EQ(sbar_show_scores, 0);
}

}  // namespace
