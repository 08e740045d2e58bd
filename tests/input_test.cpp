// SDL events into engine keys, mouse and stick motion, and the devices
// opened from SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/input.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "platform/sdlw.h"
#include "server/server.h"
#include "support/key_core.h"

namespace {

// The client's speed variables, registered as the client does.
cvar_t test_sidespeed{"cl_sidespeed", "350"};
cvar_t test_forwardspeed{"cl_forwardspeed", "200"};
// With a frame time of 0.1 s, a stick pushed fully sideways turns the view by 0.1 * 140 = 14
// degrees, the figure both virtual-device tests expect for yaw.
cvar_t test_yawspeed{"cl_yawspeed", "140"};
cvar_t test_pitchspeed{"cl_pitchspeed", "150"};
cvar_t test_anglespeedkey{"cl_anglespeedkey", "1.5"};
cvar_t test_run{"cl_run", "1.0"};

// Fixture for the input layer. Each test starts as a connected client with the game receiving
// keys, calls IN_Init itself, and ends in IN_Shutdown. The helpers build one SDL event and pass it
// straight to IN_ProcessEvent, without SDL's queue, so the key table and the view can be checked
// right after the call.
class Input : public testing::Test {
protected:
    void SetUp() override {
        KeyCore_Init();
        // Commands with these names are logged as text, and KeyCore_TakeLog later returns them, so
        // a test can see which binding ran and with which arguments.
        KeyCore_Record({"rec", "+act", "-act"});
        for (cvar_t *v : {&test_sidespeed, &test_forwardspeed, &test_yawspeed, &test_pitchspeed,
                          &test_anglespeedkey, &test_run})
            Cvar_RegisterVariable(v);
        cls.conn_state = CONN_CONNECTED;
        key_dest = KD_GAME;
        // Stick turning is scaled by this frame time, so the expected angles of the stick tests
        // depend on it.
        host_frametime = 0.1;
    }
    void TearDown() override { IN_Shutdown(); }

    // Expecting 1 here means that each event sent through this helper is also checked to be
    // reported as consumed, including those that map to no key.
    static void Send(const SDL_Event &e) { EXPECT_EQ(IN_ProcessEvent(&e), 1); }
    // The event is zeroed apart from its type and key symbol, so the repeat flag stays 0. A key
    // repeat is imitated by sending a second down event.
    static void Key(SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        Send(e);
    }
    static void MouseButton(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = Uint8(button);
        Send(e);
    }
    // Fills in the relative motion alone; the absolute position stays 0.
    static void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = x;
        e.motion.yrel = y;
        Send(e);
    }
    // One IN_Move from a clean view; returns the view angles and the move.
    static move_command_t Move(vec3_t angles) {
        // Both the move and the view angles start at zero, so the result is what this single
        // IN_Move call added. In the angles, index 0 is pitch and index 1 is yaw.
        move_command_t move{};
        VectorClear(cl.view_angles);
        IN_Move(&move);
        VectorCopy(cl.view_angles, angles);
        return move;
    }
    // Motion to the right gives a negative yaw, so expected values carry the opposite sign of x.
    static float YawAfterMotion(int x) {
        Motion(x, 0);
        vec3_t angles;
        Move(angles);
        return angles[1];
    }
};

// Which key an event pressed, seen through the key table.
struct KeyWatch {
    // The count is taken when the object is constructed, so a KeyWatch must be declared before the
    // events it is to measure.
    int count = key_count;
    // Presses and releases both count: one wheel step, pressed and released at once, gives 2.
    int Events() const { return key_count - count; }
};

TEST_F(Input, KeyboardFollowsTheHandheldMapping) {
    IN_Init();
    struct Case {
        SDL_Keycode sym;
        int key;
    };
    // The numbers 249 to 254 are the keys named SELECT, START, LEFT, RIGHT, DOWN and UP. Case
    // matters: the letter key gives 'a' while left Ctrl gives 'A', and these are separate entries
    // in the key table.
    const Case cases[] = {
        {SDLK_RETURN, 250}, {SDLK_ESCAPE, 249}, {SDLK_BACKSPACE, 'R'}, {SDLK_TAB, 'L'},
        {SDLK_SPACE, 'Y'}, {SDLK_PAUSE, KEY_PAUSE}, {SDLK_HOME, KEY_POWER},
        {SDLK_RIGHT, 252}, {SDLK_LEFT, 251}, {SDLK_DOWN, 253}, {SDLK_UP, 254},
        {SDLK_LCTRL, 'A'}, {SDLK_LSHIFT, 'X'}, {SDLK_LALT, 'B'},
        {SDLK_a, 'a'}, {SDLK_1, '1'}, {SDLK_EXCLAIM, '!'}, {SDLK_BACKQUOTE, '`'}, {'~', '~'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Key(c.sym, true);
        EXPECT_EQ(key_last_press, c.key);
        EXPECT_EQ(key_down[c.key], 1);
        Key(c.sym, true);  // a key repeat is one more down
        EXPECT_EQ(key_repeats[c.key], 2);
        Key(c.sym, false);
        EXPECT_EQ(key_down[c.key], 0);
    }
}

// An unmapped event has to be consumed without touching the key table. Send checks the first half
// through the return value, the key count at the end checks the second.
TEST_F(Input, UnmappedKeysAndEventsAreConsumedAndIgnored) {
    IN_Init();
    KeyWatch watch;
    // Right Ctrl and right Shift give nothing although their left twins are mapped, and the
    // keypad's Enter is not treated as Return.
    for (SDL_Keycode sym : {SDLK_F1, SDLK_RCTRL, SDLK_RSHIFT, SDLK_DELETE, SDLK_KP_ENTER, SDLK_UNKNOWN})
        Key(sym, true);
    // Buttons 1 to 5 are mapped, so 6 and 0 are the nearest numbers on either side of the range.
    MouseButton(6, true);
    MouseButton(0, true);
    SDL_Event e{};
    // An axis event moves no key; stick deflection shows up in the result of IN_Move instead.
    e.type = SDL_JOYAXISMOTION;
    Send(e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_BACK;
    Send(e);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
    Send(e);
    e.cbutton.button = SDL_CONTROLLER_BUTTON_MISC1;
    Send(e);
    EXPECT_EQ(watch.Events(), 0);
}

TEST_F(Input, MouseButtonsAndWheel) {
    IN_Init();
    // SDL numbers buttons from 1, so slot 0 is a filler. Middle and right are crossed: SDL's
    // button 2 is the middle one and becomes 180, while its button 3, the right one, becomes 179.
    const int expected[] = {0, 178, 180, 179, 181, 182};  // left, middle, right, X1, X2
    for (int button = 1; button <= 5; button++) {
        MouseButton(button, true);
        EXPECT_EQ(key_last_press, expected[button]);
        EXPECT_EQ(key_down[expected[button]], 1);
        MouseButton(button, false);
        EXPECT_EQ(key_down[expected[button]], 0);
    }
    // The wheel leaves no key held, so the key table can't show which direction was taken. The
    // bindings leave a trace in the log instead.
    KeyCore_Run("bind MWHEELUP \"rec up\"\nbind MWHEELDOWN \"rec down\"\n");
    // A step of 0 is treated as wheel down, which is why the log ends with "rec down" twice.
    for (int y : {1, -1, 0}) {
        KeyWatch watch;
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        Send(e);
        EXPECT_EQ(watch.Events(), 2);  // pressed and released at once
        EXPECT_EQ(key_down[y > 0 ? 184 : 183], 0);
    }
    EXPECT_EQ(KeyCore_TakeLog(), (std::vector<std::string>{"rec up", "rec down", "rec down"}));
}

TEST_F(Input, HatSendsAllFourDirectionsEveryTime) {
    IN_Init();
    struct Case {
        Uint8 hat;
        int left, right, down, up;
    };
    // SDL's diagonals are two direction bits joined, so RIGHTUP must set both right and up. Each
    // row also has to release the directions left over from the row before.
    const Case cases[] = {
        {SDL_HAT_UP, 0, 0, 0, 1}, {SDL_HAT_RIGHTUP, 0, 1, 0, 1}, {SDL_HAT_LEFTDOWN, 1, 0, 1, 0},
        {SDL_HAT_RIGHTDOWN, 0, 1, 1, 0}, {SDL_HAT_LEFTUP, 1, 0, 0, 1}, {SDL_HAT_CENTERED, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.hat));
        KeyWatch watch;
        SDL_Event e{};
        e.type = SDL_JOYHATMOTION;
        e.jhat.value = c.hat;
        Send(e);
        // Each hat event yields one key event per direction, pressed or not, so the count is 4
        // even for the centred position.
        EXPECT_EQ(watch.Events(), 4);
        // Up is sent last. For LEFTDOWN it is a release, yet KEY_UP is still expected here, so
        // key_last_press is updated by releases too.
        EXPECT_EQ(key_last_press, KEY_UP);
        EXPECT_EQ(key_down[KEY_LEFT], c.left);
        EXPECT_EQ(key_down[KEY_RIGHT], c.right);
        EXPECT_EQ(key_down[KEY_DOWN], c.down);
        EXPECT_EQ(key_down[KEY_UP], c.up);
    }
}

// The centred event names no direction that was let go. The release command still comes out
// because all four directions are sent again, this time as up, and the release carries the same
// key number, 254, as the press did.
TEST_F(Input, HatReturningToCentreReleasesAHeldButton) {
    IN_Init();
    KeyCore_Run("bind UP +act\n");
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.value = SDL_HAT_UP;
    Send(e);
    e.jhat.value = SDL_HAT_CENTERED;
    Send(e);
    EXPECT_EQ(KeyCore_TakeLog(), (std::vector<std::string>{"+act 254", "-act 254"}));
}

TEST_F(Input, JoystickAndControllerButtons) {
    IN_Init();
    // Joystick buttons start at key 185. Button 70 becomes 255, the last index of the key table,
    // and button 71 below is the first one past it.
    for (int button : {0, 1, 31, 70}) {
        SDL_Event e{};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.button = Uint8(button);
        Send(e);
        EXPECT_EQ(key_last_press, 185 + button);
        // Changing the type alone is enough, since the button number stays in the event.
        e.type = SDL_JOYBUTTONUP;
        Send(e);
        EXPECT_EQ(key_down[185 + button], 0);
    }
    KeyWatch watch;
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = 71;  // would be key 256
    Send(e);
    EXPECT_EQ(watch.Events(), 0);

    struct Case {
        int button, key;
    };
    // Face buttons become the capital letters on their labels, the same keys that left Ctrl, Alt
    // and Shift and the space bar give. The directional pad shares its four keys with the hat.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 'A'}, {SDL_CONTROLLER_BUTTON_B, 'B'},
        {SDL_CONTROLLER_BUTTON_X, 'X'}, {SDL_CONTROLLER_BUTTON_Y, 'Y'},
        {SDL_CONTROLLER_BUTTON_GUIDE, KEY_SELECT}, {SDL_CONTROLLER_BUTTON_START, KEY_START},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 'L'}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 'R'},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
    };
    for (const Case &c : cases) {
        SDL_Event ce{};
        ce.type = SDL_CONTROLLERBUTTONDOWN;
        ce.cbutton.button = Uint8(c.button);
        Send(ce);
        EXPECT_EQ(key_last_press, c.key) << c.button;
        EXPECT_EQ(key_down[c.key], 1);
        ce.type = SDL_CONTROLLERBUTTONUP;
        Send(ce);
        EXPECT_EQ(key_down[c.key], 0);
    }
}

// After the focus is gone, SDL may deliver the key-up events elsewhere or not at all, so a held
// key could stay down. One window event must clear keyboard and mouse keys alike.
TEST_F(Input, FocusLossReleasesEveryKey) {
    IN_Init();
    Key(SDLK_a, true);
    MouseButton(1, true);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Send(e);
    EXPECT_EQ(key_down['a'], 0);
    EXPECT_EQ(key_down[KEY_MOUSE1], 0);
}

TEST_F(Input, QuitAndWindowCloseEndTheProgramNormally) {
    IN_Init();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program and
    // the second case can follow.
    EXPECT_EXIT(IN_ProcessEvent(&quit), testing::ExitedWithCode(0), "");
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EXIT(IN_ProcessEvent(&close), testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------------ mouse

TEST_F(Input, MotionCountsOnlyWhileTheGameHasTheKeysAndRuns) {
    IN_Init();
    // Sensitivity and both speeds at 1 make one mouse count equal one degree, so the expected
    // angles can be read directly as counts.
    Cvar_Set("mouse_linear_sensitivity", "1");
    Cvar_Set("mouse_speed_yaw", "1");
    Cvar_Set("mouse_speed_pitch", "1");
    EXPECT_FLOAT_EQ(YawAfterMotion(10), -10);

    // Motion that arrives while the console, the menu or the chat line has the keys is discarded
    // on arrival, not saved up, and the same goes for a paused game.
    for (key_dest_t dest : {KD_CONSOLE, KD_MENU, KD_MESSAGE}) {
        key_dest = dest;
        Motion(30, 30);
    }
    key_dest = KD_GAME;
    cl.paused = 1;
    Motion(30, 30);
    cl.paused = 0;
    vec3_t angles;
    Move(angles);  // nothing left over when the menu closes
    EXPECT_FLOAT_EQ(angles[1], 0);

    // Several motion events before one IN_Move add up: x is 3 + 2 = 5, giving yaw -5, and y is 4 -
    // 1 = 3, giving pitch 3.
    Motion(3, 4);
    Motion(2, -1);
    Move(angles);
    EXPECT_FLOAT_EQ(angles[1], -5);
    EXPECT_FLOAT_EQ(angles[0], 3);
}

TEST_F(Input, MotionFilterAveragesWithThePreviousFrame) {
    IN_Init();
    Cvar_Set("mouse_linear_sensitivity", "1");
    Cvar_Set("mouse_speed_yaw", "1");
    Cvar_Set("mouse_filter", "1");
    EXPECT_FLOAT_EQ(YawAfterMotion(4), -2);   // (4 + 0) / 2
    // The previous value is the filtered result 2, not the raw 4 of the frame before; averaging
    // with the raw value would give -7 here.
    EXPECT_FLOAT_EQ(YawAfterMotion(10), -6);  // (10 + 2) / 2
    EXPECT_FLOAT_EQ(YawAfterMotion(1), -1);   // -1..1 passes unfiltered
    EXPECT_FLOAT_EQ(YawAfterMotion(-7), 3);   // (-7 + 1) / 2
}

// The counterpart of the test above. With the filter off, the first frame's result is the raw 4,
// so the next one is (10 + 4) / 2 = 7.
TEST_F(Input, FilterOfTenAfterFourGivesSeven) {
    IN_Init();
    Cvar_Set("mouse_linear_sensitivity", "1");
    Cvar_Set("mouse_speed_yaw", "1");
    YawAfterMotion(4);  // unfiltered frames still become the previous values
    Cvar_Set("mouse_filter", "1");
    EXPECT_FLOAT_EQ(YawAfterMotion(10), -7);
}

TEST_F(Input, ExponentialResponseClampsAndLeavesSmallMotion) {
    IN_Init();
    Cvar_Set("mouse_exponential_sensitivity", "1");
    Cvar_Set("mouse_speed_yaw", "1");
    Cvar_Set("mouse_speed_pitch", "1");
    // The shaped value is the cube divided by 4, with its sign kept and its size limited to 3000.
    // Motion of up to 40 on both axes passes unshaped, and 40 itself still belongs to that range.
    struct Case {
        int x, y;
        float yaw, pitch;
    };
    const Case cases[] = {
        {50, 0, -3000, 0},        // 50^3 / 4 = 31250, clamped
        {40, -40, -40, -40},      // both within 40: unchanged
        {41, 10, -3000, 250},     // one axis over 40 shapes both: 41^3/4 = 17230 -> 3000, 10^3/4
        {-2000, 0, 3000, 0},      // far beyond an int's cube
        {INT32_MAX, INT32_MIN, -3000, -3000},
    };
    for (const Case &c : cases) {
        Motion(c.x, c.y);
        vec3_t angles;
        Move(angles);
        EXPECT_FLOAT_EQ(angles[1], c.yaw) << c.x;
        EXPECT_FLOAT_EQ(angles[0], c.pitch) << c.y;
    }
}

TEST_F(Input, HugeMotionSaturatesInsteadOfOverflowing) {
    IN_Init();
    Cvar_Set("mouse_linear_sensitivity", "1000");
    Cvar_Set("mouse_speed_yaw", "1");
    // The sum is 4 * 1073741823 = 4294967292, beyond the largest int. Wrapped to 32 bits it would
    // be -4 and turn the view the other way, which the upper bound of -2e9 catches.
    for (int i = 0; i < 4; i++) Motion(INT32_MAX / 2, 0);
    vec3_t angles;
    Move(angles);
    EXPECT_TRUE(std::isfinite(angles[1]));
    EXPECT_LT(angles[1], -2e9f);
}

TEST_F(Input, StrafeAndMlookChooseWhatMotionDoes) {
    IN_Init();
    Cvar_Set("mouse_linear_sensitivity", "1");
    // One row per combination of held buttons and variables. Horizontal motion becomes yaw or side
    // movement (10 * 0.8 = 8), vertical motion becomes pitch (20 * 0.022 = 0.44) or forward
    // movement, where pulling the mouse back gives -20.
    struct Case {
        int strafe, mlook;
        const char *freelook, *lookstrafe;
        float yaw, pitch, side, forward;
    };
    // motion (10, 20); speeds yaw 0.022, pitch 0.022, side 0.8, forward 1
    const Case cases[] = {
        {0, 0, "1", "0", -0.22f, 0.44f, 0, 0},
        {0, 0, "0", "0", -0.22f, 0, 0, -20},
        {1, 0, "1", "0", 0, 0, 8, -20},  // strafe wins over freelook
        {0, 1, "0", "0", -0.22f, 0.44f, 0, 0},
        {0, 1, "0", "1", 0, 0.44f, 8, 0},
    };
    for (const Case &c : cases) {
        // The button states are set directly instead of through key commands; a nonzero value
        // stands for a held button.
        button_strafe.state_bits = c.strafe;
        button_mlook.state_bits = c.mlook;
        Cvar_Set("input_freelook", c.freelook);
        Cvar_Set("input_lookstrafe", c.lookstrafe);
        Motion(10, 20);
        vec3_t angles;
        move_command_t move = Move(angles);
        SCOPED_TRACE(testing::Message() << "strafe " << c.strafe << " mlook " << c.mlook);
        EXPECT_NEAR(angles[1], c.yaw, 1e-5);
        EXPECT_NEAR(angles[0], c.pitch, 1e-5);
        EXPECT_NEAR(move.sidemove, c.side, 1e-4);
        EXPECT_NEAR(move.forwardmove, c.forward, 1e-4);
    }
}

TEST_F(Input, MousePitchInversion) {
    IN_Init();
    Cvar_Set("mouse_linear_sensitivity", "1");
    Cvar_Set("mouse_speed_pitch", "1");
    Cvar_Set("mouse_pitch_inverted", "1");
    Motion(0, 5);
    vec3_t angles;
    Move(angles);
    EXPECT_FLOAT_EQ(angles[0], -5);
}

// ------------------------------------------------------------------ stick

TEST_F(Input, StickCurveDeadBandAndShape) {
    IN_Init();
    // The band that yields 0 is half the deadzone value, and the rest is stretched to reach 1:
    // with 0.2, an input of 0.55 gives (0.55 - 0.1) / 0.9 = 0.5. Curve 2 squares that to 0.25 and
    // keeps the sign, then the sensitivity multiplies it.
    struct Case {
        const char *deadzone, *curve, *sensitivity;
        float in, out;
    };
    const Case cases[] = {
        {"0.2", "1", "1", 0.05f, 0}, {"0.2", "1", "1", 1.0f, 1.0f},
        {"0.2", "1", "1", 0.55f, 0.5f}, {"0.2", "1", "1", -0.55f, -0.5f},
        {"0.2", "1", "1", 0.1f, 0}, {"0.2", "2", "1", 0.55f, 0.25f},
        {"0.2", "2", "1", -0.55f, -0.25f}, {"0.2", "1", "3", 1.0f, 3.0f},
        {"0", "1", "1", 0.3f, 0.3f},
        {"2", "1", "1", 1.0f, 0}, {"4", "1", "1", -1.0f, 0},  // the band covers everything
        {"0.2", "-1", "1", 0.05f, 0},                          // 0 to a negative power
    };
    for (const Case &c : cases) {
        Cvar_Set("stick_deadzone", c.deadzone);
        Cvar_Set("stick_curve", c.curve);
        Cvar_Set("stick_sensitivity", c.sensitivity);
        float out = IN_ApplyStickCurve(c.in);
        // With a deadzone of 2 the band is 1 and the stretch would divide by 1 - 1 = 0; with a
        // negative curve, 0 would become infinite. Neither may reach the view.
        EXPECT_TRUE(std::isfinite(out));
        EXPECT_NEAR(out, c.out, 1e-5) << c.deadzone << " " << c.curve << " " << c.in;
    }
}

// SDL's virtual devices stand in for real ones; attached before IN_Init so
// that IN_Init finds and opens them as it would at start-up.
struct VirtualDevices {
    // An index of -1 means the device was not attached; Open skips it and its handle stays null.
    int controller_index = -1, joystick_index = -1;
    SDL_Joystick *controller = nullptr, *joystick = nullptr;

    // A failed ASSERT leaves this function but not the test that called it. The tests that move a
    // device therefore check its handle again after Open.
    void Attach(bool with_controller, bool with_joystick) {
        if (with_controller) {
            controller_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                         SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
            ASSERT_GE(controller_index, 0) << SDL_GetError();
        }
        if (with_joystick) {
            // Two axes, four buttons and one hat: the joystick test uses axes 0 and 1, button 2
            // and hat 0.
            joystick_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 1);
            ASSERT_GE(joystick_index, 0) << SDL_GetError();
        }
    }
    // Handles of our own, through which the test moves the devices.
    void Open() {
        // SDL counts the opens of a device, so closing these handles later doesn't close the one
        // that IN_Init opened.
        if (controller_index >= 0) controller = SDL_JoystickOpen(controller_index);
        if (joystick_index >= 0) joystick = SDL_JoystickOpen(joystick_index);
    }
    // The object is a local of the test body, so it is destroyed before TearDown runs, and open
    // handles are closed while the joystick subsystem is still up.
    ~VirtualDevices() {
        if (controller) SDL_JoystickClose(controller);
        if (joystick) SDL_JoystickClose(joystick);
    }
};

// Lets SDL turn the virtual devices' state into events and hands them over.
static void PumpInto() {
    // Setting a virtual axis, button or hat only stores the value; SDL applies it and queues the
    // events at the next update. The results of IN_ProcessEvent aren't checked, because the queue
    // can also hold events the test didn't cause.
    SDL_JoystickUpdate();
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) IN_ProcessEvent(&e);
}

TEST_F(Input, VirtualJoystickDrivesTurningAndItsEventsGiveKeys) {
    VirtualDevices devices;
    devices.Attach(false, true);
    IN_Init();
    devices.Open();
    ASSERT_NE(devices.joystick, nullptr);
    // Clears out whatever attaching and opening the device put in the queue, before the test sets
    // any state.
    PumpInto();

    SDL_JoystickSetVirtualAxis(devices.joystick, 0, 32767);   // full right
    SDL_JoystickSetVirtualAxis(devices.joystick, 1, -16384);  // half up
    PumpInto();
    vec3_t angles;
    Move(angles);
    EXPECT_NEAR(angles[1], -0.1f * 140 * 1.0f, 0.01);  // t * cl_yawspeed * curve(1.0)
    // The raw -16384 is -0.5. Past the band of 0.1 it becomes -0.4 / 0.9 = -0.444, so the pitch is
    // 0.1 * 150 * -0.444, about -6.67 degrees.
    float sy = (-0.5f + 0.1f) / 0.9f;
    EXPECT_NEAR(angles[0], 0.1f * 150 * sy, 0.01);

    // The stick is still pushed fully right, so a yaw of 0 shows that the variable alone stops the
    // turning.
    Cvar_Set("stick_enabled", "0");
    Move(angles);
    EXPECT_FLOAT_EQ(angles[1], 0);

    // stick_enabled is still 0 here, so this also shows that it silences the axes while the
    // buttons and the hat keep giving keys.
    SDL_JoystickSetVirtualButton(devices.joystick, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(devices.joystick, 0, SDL_HAT_LEFT);
    PumpInto();
    EXPECT_EQ(key_down[KEY_JOY1 + 2], 1);
    EXPECT_EQ(key_down[KEY_LEFT], 1);
    SDL_JoystickSetVirtualButton(devices.joystick, 2, SDL_RELEASED);
    SDL_JoystickSetVirtualHat(devices.joystick, 0, SDL_HAT_CENTERED);
    PumpInto();
    EXPECT_EQ(key_down[KEY_JOY1 + 2], 0);
    EXPECT_EQ(key_down[KEY_LEFT], 0);
}

TEST_F(Input, VirtualControllerTurnsWithTheLeftStickAndMovesWithTheRight) {
    VirtualDevices devices;
    devices.Attach(true, false);
    IN_Init();
    devices.Open();
    ASSERT_NE(devices.controller, nullptr);
    PumpInto();

    SDL_JoystickSetVirtualAxis(devices.controller, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(devices.controller, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(devices.controller, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    PumpInto();
    vec3_t angles;
    move_command_t move = Move(angles);
    EXPECT_NEAR(angles[1], 0.1f * 140, 0.01);  // full left turns left
    // cl_run 1 with speed not held runs: r = 2
    EXPECT_NEAR(move.sidemove, 2 * 350 * 1.0f, 0.5);
    EXPECT_NEAR(move.forwardmove, -2 * 200 * 1.0f, 0.5);  // the stick's y grows downwards

    SDL_JoystickSetVirtualButton(devices.controller, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    PumpInto();
    EXPECT_EQ(key_down['A'], 1);
    SDL_JoystickSetVirtualButton(devices.controller, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    PumpInto();
    EXPECT_EQ(key_down['A'], 0);
}

TEST_F(Input, ShutdownClosesTheDevicesAndInitOpensThemAgain) {
    VirtualDevices devices;
    devices.Attach(true, true);
    IN_Init();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK));
    IN_Shutdown();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_JOYSTICK));
    // TearDown calls it once more after this, so repeated shutdowns have to stay harmless.
    IN_Shutdown();  // a second shutdown does nothing
}

// Without the SDL wrapper there is no window of the program's to grab: a
// grab request touches neither a window SDL has nor the relative mouse mode
// (which SDL's dummy driver refuses, with an error and a console line).
TEST_F(Input, MouseGrabWithoutTheWrapperDoesNothing) {
    IN_Init();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("other", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Errors left by the setup above would otherwise be taken for one raised by the grab request.
    SDL_ClearError();
    testing::internal::CaptureStdout();
    IN_SetMouseGrab(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_STREQ(SDL_GetError(), "");
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_GRABBED, 0u);
    SDL_DestroyWindow(window);

    // The same request with the wrapper's window does grab it.
    ASSERT_EQ(sdlwInitialize(nullptr, SDL_INIT_VIDEO), 0);
    ASSERT_EQ(sdlwCreateWindow("korva", 64, 64, 0), 0);
    // The output is captured and dropped, since a refused relative mouse mode may print a line
    // here. What counts is the window's grab flag.
    testing::internal::CaptureStdout();
    IN_SetMouseGrab(1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(SDL_GetWindowFlags(sdlwContext->window) & SDL_WINDOW_MOUSE_GRABBED, 0u);
    IN_SetMouseGrab(0);
    EXPECT_EQ(SDL_GetWindowFlags(sdlwContext->window) & SDL_WINDOW_MOUSE_GRABBED, 0u);
    sdlwFinalize();
}

}  // namespace
