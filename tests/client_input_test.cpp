// The buttons, key turning, the keyboard move and the movement message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "support/client_env.h"

namespace {

// Drives the client's input code with console lines such as "+forward 1" and checks what comes
// out: the fraction of the frame a button was down, the move command, the view angles and, over a
// loopback connection, the bytes the server end receives. Exec changes global button records; Move
// and CL_SendMove read them and use up their press and release marks. A second call therefore sees
// a later frame, and the order of calls inside a test matters. Buttons sets up a level with the
// signon finished, and MoveMessage adds the connection on top of it.
void Exec(const char *text) { Cmd_ExecuteString(text, SRC_LOCAL); }

struct Buttons : testing::Test {
    void SetUp() override {
        ClientEnv_Init();
        ClientEnv_NewLevel(1);
        // Set by hand because CL_BuildKeyMove leaves the move alone until the signon is complete.
        cls.signon_stage = SIGNON_COMPLETE;
        // A tenth of a second makes the turns easy to check: 140 degrees a second gives 14 a
        // frame.
        host_frametime = 0.1;
    }
    // One call stands for one frame. It consumes the edge bits, so a button just pressed counts
    // half in the first call and fully in the next.
    move_command_t Move() {
        move_command_t move{};
        CL_BuildKeyMove(&move);
        return move;
    }
};

TEST_F(Buttons, FractionByEdges) {
    // Bit 1 is the button being down, bit 2 a press and bit 4 a release since the last read.
    struct Case {
        int bits;
        float fraction;
    } cases[] = {
        {1, 1.0f},     // held the whole frame
        {0, 0},        // untouched
        {1 | 2, 0.5f},  // pressed during the frame
        {2, 0},
        {4, 0},  // released
        {1 | 4, 0},
        {1 | 2 | 4, 0.75f},  // released and pressed again
        {2 | 4, 0.25f},      // pressed and released
    };
    for (const Case &c : cases) {
        input_button_t b{{0, 0}, c.bits};
        EXPECT_FLOAT_EQ(CL_ButtonFraction(&b), c.fraction) << c.bits;
        // Reading drops both edge bits and keeps the down bit: 7 becomes 1, and 6 becomes 0.
        EXPECT_EQ(b.state_bits, c.bits & 1) << c.bits;
    }
}

TEST_F(Buttons, KeysHoldingAButton) {
    Exec("+forward 10");
    Exec("+forward 10");  // key repeat
    Exec("+forward 11");
    // The number after the command is the key. A button remembers two keys, and the repeat of key
    // 10 did not take the second slot.
    EXPECT_EQ(button_forward.held_by_keys[0], 10);
    EXPECT_EQ(button_forward.held_by_keys[1], 11);
    EXPECT_EQ(button_forward.state_bits, 1 | 2);

    testing::internal::CaptureStdout();
    Exec("+forward 12");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Three keys down for a button!\n");

    // Key 13 is in neither slot, so its release is ignored. Releasing 10 still leaves 11 holding
    // the button down.
    Exec("-forward 13");  // a release without its press
    Exec("-forward 10");
    EXPECT_EQ(button_forward.state_bits, 1 | 2);
    Exec("-forward 11");
    // The last key is up, so bit 1 goes and bit 4 comes. The press bit stays because no frame has
    // read the button yet.
    EXPECT_EQ(button_forward.state_bits, 2 | 4);

    // Typed at the console, the release lets go of every key.
    Exec("+forward 10");
    Exec("+forward 11");
    Exec("-forward");
    // The release without a key number replaces the whole state, so the pending press bit is lost
    // as well.
    EXPECT_EQ(button_forward.state_bits, 4);
    EXPECT_EQ(button_forward.held_by_keys[0], 0);
    EXPECT_EQ(button_forward.held_by_keys[1], 0);
}

TEST_F(Buttons, EveryButtonHasItsCommands) {
    const struct {
        const char *name;
        input_button_t *button;
    } buttons[] = {
        {"mlook", &button_mlook},       {"klook", &button_klook},         {"moveup", &button_moveup},
        {"movedown", &button_movedown}, {"left", &button_left},           {"right", &button_right},
        {"forward", &button_forward},   {"back", &button_back},           {"lookup", &button_lookup},
        {"lookdown", &button_lookdown}, {"moveleft", &button_moveleft},   {"moveright", &button_moveright},
        {"speed", &button_speed},       {"strafe", &button_strafe},       {"attack", &button_attack},
        {"use", &button_use},           {"jump", &button_jump},
    };
    for (const auto &b : buttons) {
        Exec(("+" + std::string(b.name) + " 40").c_str());
        EXPECT_EQ(b.button->state_bits, 3) << b.name;
        Exec(("-" + std::string(b.name) + " 40").c_str());
        EXPECT_EQ(b.button->state_bits, 6) << b.name;
        // The records are globals, so the edge bits are wiped by hand once no key holds the
        // button.
        b.button->state_bits = 0;
    }
}

TEST_F(Buttons, ForwardRunsByDefaultAndWalksWithSpeed) {
    Exec("+forward 1");
    EXPECT_FLOAT_EQ(Move().forwardmove, 200 * 0.5f * 2);  // pressed this frame
    EXPECT_FLOAT_EQ(Move().forwardmove, 400);
    Exec("+speed 2");
    // With cl_run on, the speed key takes the doubling away; with cl_run off it adds it. The key
    // inverts the setting.
    EXPECT_FLOAT_EQ(Move().forwardmove, 200);
    Cvar_Set("cl_run", "0");
    EXPECT_FLOAT_EQ(Move().forwardmove, 400);
    Exec("-speed 2");
    EXPECT_FLOAT_EQ(Move().forwardmove, 200);
    Cvar_Set("cl_run", "1");
}

TEST_F(Buttons, ATapWithinOneFrameMovesAQuarter) {
    Exec("+back 1");
    Exec("-back 1");
    // A press and a release in one frame count a quarter: 200 * 0.25 * 2 is 50 * 2, so 100
    // backwards. The next frame finds the marks used up and gives 0.
    EXPECT_FLOAT_EQ(Move().forwardmove, -200 * 0.25f * 2);
    EXPECT_FLOAT_EQ(Move().forwardmove, 0);
}

TEST_F(Buttons, StrafeTurnsLeftAndRightIntoSideMoves) {
    cl.view_angles[1] = 90;
    Exec("+right 1");
    Exec("+strafe 2");
    move_command_t move = Move();
    EXPECT_FLOAT_EQ(move.sidemove, 350 * 0.5f * 2);
    EXPECT_FLOAT_EQ(cl.view_angles[1], 90);
    Exec("-strafe 2");
    move = Move();
    EXPECT_FLOAT_EQ(move.sidemove, 0);
    // "right" is now held for a whole frame and turns again: 90 - 14 is 76. The expected value
    // goes through anglemod too, so both sides carry the same rounding.
    EXPECT_FLOAT_EQ(cl.view_angles[1], anglemod(90 - 0.1f * 140));

    Exec("+moveleft 3");
    Exec("+moveup 4");
    move = Move();
    EXPECT_FLOAT_EQ(move.sidemove, -350 * 0.5f * 2);
    EXPECT_FLOAT_EQ(move.upmove, 200 * 0.5f * 2);
}

TEST_F(Buttons, PitchStaysWithinItsLimits) {
    // Ten seconds at 150 degrees each, halved for the press, would turn 750 degrees, far past
    // either limit.
    host_frametime = 10;
    Exec("+lookdown 1");
    Move();
    EXPECT_FLOAT_EQ(cl.view_angles[0], 80);
    Exec("-lookdown 1");
    Exec("+lookup 2");
    Move();
    EXPECT_FLOAT_EQ(cl.view_angles[0], -70);
    Exec("-lookup 2");

    // Keyboard look turns forward and back into pitch.
    host_frametime = 0.1;
    cl.view_angles[0] = 0;
    Exec("+klook 3");
    Exec("+forward 4");
    move_command_t move = Move();
    EXPECT_FLOAT_EQ(move.forwardmove, 0);
    EXPECT_FLOAT_EQ(cl.view_angles[0], -0.1f * 150 * 0.5f);

    // Roll has a limit of its own, 50 degrees, applied in the same call.
    cl.view_angles[2] = 70;
    Move();
    EXPECT_FLOAT_EQ(cl.view_angles[2], 50);
}

TEST_F(Buttons, NothingBeforeSignonCompletes) {
    cls.signon_stage = SIGNON_SPAWNED;
    Exec("+forward 1");
    move_command_t move{};
    // A value the builder would not produce shows that the move was not even cleared. The state
    // bits below show that the press was not consumed either.
    move.forwardmove = 5;
    CL_BuildKeyMove(&move);
    EXPECT_FLOAT_EQ(move.forwardmove, 5);
    EXPECT_EQ(button_forward.state_bits, 3);
}

// ------------------------------------------------------- the move message

struct MoveMessage : Buttons {
    ksocket_t *server = nullptr;
    void SetUp() override {
        Buttons::SetUp();
        CL_EstablishConnection("local");
        server = NET_AcceptNewConnection();
        ASSERT_NE(server, nullptr);
        // Connecting puts the signon stage back to none, so the stage set by the base fixture has
        // to be set again afterwards.
        cls.signon_stage = SIGNON_COMPLETE;
    }
    // The next unreliable message the server end received, or "".
    std::string Received() {
        // The result 2 means an unreliable message and 1 a reliable one; a reliable message is
        // consumed here and also gives "".
        int r = NET_GetMessage(server);
        if (r != 2) return "";
        return std::string(reinterpret_cast<char *>(net_message.data), size_t(net_message.cur_size));
    }
};

TEST_F(MoveMessage, LayoutAndTheFirstTwoMovesOfALevel) {
    cl.message_times[0] = 12.5;
    cl.view_angles[0] = 45;
    cl.view_angles[1] = -90;
    move_command_t move{};
    move.forwardmove = 400.9f;
    move.sidemove = -350.5f;
    move.upmove = 70000;  // beyond a short: its low 16 bits
    CL_SendMove(&move);
    // The first two moves of a level are counted but not sent, hence the empty result and the
    // count of 2.
    CL_SendMove(&move);
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(cl.move_count, 2);

    Exec("impulse 7");
    Exec("+jump 5");
    CL_SendMove(&move);
    std::string m = Received();
    // One opcode byte, four of time, three angles, three shorts, the button bits and the impulse:
    // 1 + 4 + 3 + 6 + 1 + 1.
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[0], clc_move);
    float time;
    memcpy(&time, m.data() + 1, 4);
    EXPECT_FLOAT_EQ(time, 12.5f);
    // An angle is sent in 256 steps to the circle: 45 * 256 / 360 is 32, and -90 gives -64, which
    // is 192 as an unsigned byte.
    EXPECT_EQ(uint8_t(m[5]), 32);   // 45 degrees
    EXPECT_EQ(uint8_t(m[6]), 192);  // -90 degrees
    EXPECT_EQ(uint8_t(m[7]), 0);
    // The fraction is cut towards zero, so 400.9 gives 400 and -350.5 gives -350. The value 70000
    // wraps to 4464.
    EXPECT_EQ(int16_t(uint8_t(m[8]) | uint8_t(m[9]) << 8), 400);
    EXPECT_EQ(int16_t(uint8_t(m[10]) | uint8_t(m[11]) << 8), -350);
    EXPECT_EQ(int16_t(uint8_t(m[12]) | uint8_t(m[13]) << 8), int16_t(70000 & 0xFFFF));
    EXPECT_EQ(m[14], BUTTON_JUMP);
    EXPECT_EQ(m[15], 7);
    EXPECT_FLOAT_EQ(cl.last_move.forwardmove, 400.9f);

    // The impulse goes once; a held button keeps its bit.
    CL_SendMove(&move);
    m = Received();
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[14], BUTTON_JUMP);
    EXPECT_EQ(m[15], 0);
}

TEST_F(MoveMessage, ATapOfAttackBetweenMovesStillReachesTheServer) {
    // Skips the two unsent moves at the start of a level.
    cl.move_count = 2;
    Exec("+attack 1");
    Exec("-attack 1");
    move_command_t move{};
    CL_SendMove(&move);
    std::string m = Received();
    ASSERT_EQ(m.size(), 16u);
    // The button is already up, but its press bit still counts as pressed. Sending clears that
    // bit, so the second message has no attack.
    EXPECT_EQ(m[14], BUTTON_ATTACK);
    CL_SendMove(&move);
    m = Received();
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[14], 0);
}

TEST_F(MoveMessage, WriteToServerSendsTheMoveEveryFrame) {
    cl.move_count = 2;
    Exec("+forward 1");
    CL_WriteToServer();
    std::string m = Received();
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(int16_t(uint8_t(m[8]) | uint8_t(m[9]) << 8), 200);
}

TEST_F(MoveMessage, ALostConnectionDisconnects) {
    cl.move_count = 2;
    NET_Close(server);
    // The client's end is marked closed by hand, so that the next send fails.
    cls.connection->closed = 1;
    move_command_t move{};
    testing::internal::CaptureStdout();
    CL_SendMove(&move);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("CL_SendMove: lost server connection\n"), std::string::npos);
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
}

}  // namespace
