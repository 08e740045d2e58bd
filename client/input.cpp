// Input devices: SDL events into engine keys, mouse, joystick and controllers.
#include "client/input.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "client/client.h"
#include "client/view.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "platform/sdlw.h"
#include "server/server.h"

// Turns SDL input into key events, view angles and movement. Buttons, hats and the wheel go
// straight to the key handler as events arrive, while mouse motion is summed in the shared state
// and waits for IN_Move. IN_Move empties that sum, polls the stick axes, and adds the result to
// the view angles or to the move, depending on the look and strafe settings. IN_Init must come
// first, as it clears the state, registers the settings and opens the devices that IN_Shutdown
// later closes.
cvar_t input_grab{"input_grab", "2"};
cvar_t input_freelook{"input_freelook", "1", 1};
cvar_t input_lookspring{"input_lookspring", "0", 1};
cvar_t input_lookstrafe{"input_lookstrafe", "0", 1};
cvar_t stick_enabled{"stick_enabled", "1", 1};
cvar_t stick_pitch_inverted{"stick_pitch_inverted", "0", 1};
cvar_t stick_sensitivity{"stick_sensitivity", "1", 1};
cvar_t stick_curve{"stick_curve", "1", 1};
cvar_t stick_deadzone{"stick_deadzone", "0.2", 1};
cvar_t mouse_windowed{"mouse_windowed", "0", 1};
cvar_t mouse_pitch_inverted{"mouse_pitch_inverted", "0", 1};
cvar_t mouse_filter{"mouse_filter", "0", 1};
cvar_t mouse_exponential_sensitivity{"mouse_exponential_sensitivity", "0", 1};
cvar_t mouse_linear_sensitivity{"mouse_linear_sensitivity", "3", 1};
cvar_t mouse_speed_forward{"mouse_speed_forward", "1", 1};
cvar_t mouse_speed_side{"mouse_speed_side", "0.8", 1};
cvar_t mouse_speed_pitch{"mouse_speed_pitch", "0.022", 1};
cvar_t mouse_speed_yaw{"mouse_speed_yaw", "0.022", 1};

struct input_state_t {
    int mouse_x, mouse_y;          // motion summed by the event callback, emptied by IN_Move
    int old_mouse_x, old_mouse_y;  // the previous IN_Move's (filtered) motion
    SDL_Joystick *joystick;        // at most one of each device is open
    SDL_GameController *controller;
    int started_devices;           // IN_Init started SDL's device subsystems
};

static input_state_t in;

// ------------------------------------------------------------------ events

static int MapKeySym(SDL_Keycode sym) {
    // Printable characters without a case of their own pass through as themselves, so the W key
    // gives 'w'. SDL reports letters in lower case, which keeps them apart from the capitals used
    // here for handheld buttons. Anything else gives -1, which SendKey drops.
    switch (sym) {
    case SDLK_BACKSPACE: return 'R';  // the handheld's right shoulder
    case SDLK_TAB: return 'L';        // left shoulder
    case SDLK_RETURN: return KEY_START;
    case SDLK_ESCAPE: return KEY_SELECT;
    case SDLK_SPACE: return 'Y';
    case SDLK_PAUSE: return KEY_PAUSE;
    case SDLK_HOME: return KEY_POWER;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_UP: return KEY_UP;
    case SDLK_LCTRL: return 'A';
    case SDLK_LSHIFT: return 'X';
    case SDLK_LALT: return 'B';
    default: return sym >= 33 && sym <= 126 ? int(sym) : -1;
    }
}

static int MapMouseButton(int button) {
    // SDL numbers the buttons left, middle, right, while the engine's second button is the right
    // one, hence the swapped pair.
    static const int keys[] = {KEY_MOUSE1, KEY_MOUSE3, KEY_MOUSE2, KEY_MOUSE4, KEY_MOUSE5};
    return button >= 1 && button <= 5 ? keys[button - 1] : -1;
}

static int MapControllerButton(int button) {
    // Indexed by SDL's game-controller button number; -1 = ignored.
    static const int keys[SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1] = {
        'A', 'B', 'X', 'Y',
        -1,          // back
        KEY_SELECT,  // guide
        KEY_START,
        -1, -1,      // stick clicks
        'L', 'R',
        KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT,
    };
    // The range test also protects the table from SDL's button numbers after the d-pad, such as
    // paddles.
    return button >= 0 && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? keys[button] : -1;
}

static void SendKey(int key, int down) {
    if (key >= 0) Key_ProcessEvent(key, down);
}

// All four directions every time, so a hat that returns to the centre
// releases whatever it held.
static void SendHat(int value) {
    SendKey(KEY_LEFT, (value & SDL_HAT_LEFT) != 0);
    SendKey(KEY_RIGHT, (value & SDL_HAT_RIGHT) != 0);
    SendKey(KEY_DOWN, (value & SDL_HAT_DOWN) != 0);
    SendKey(KEY_UP, (value & SDL_HAT_UP) != 0);
}

// Motion piles up until the next IN_Move, which may be far off while no
// level runs; it saturates instead of overflowing.
static int AddMotion(int total, int delta) {
    long long sum = (long long)total + delta;
    // The sum is made in 64 bits, so it cannot overflow before being compared: INT32_MAX - 5 plus
    // 10 gives INT32_MAX.
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int(sum);
}

// Does not return, so the exit request has to be recorded before Host_QuitNow.
K_NORETURN static void QuitRequested(const char *message) {
    printf("%s", message);
    sdlwRequestExit(1);
    Host_QuitNow();
}

static void WindowEvent(const SDL_WindowEvent *e) {
    // Key releases that happen while another window has the focus are not delivered here, so held
    // keys would otherwise stay down.
    if (e->event == SDL_WINDOWEVENT_FOCUS_LOST)
        Key_ReleaseAll();
    else if (e->event == SDL_WINDOWEVENT_CLOSE)
        QuitRequested("Exit requested by the user (by closing the window).");
}

// Handles one SDL event and returns 1 whether or not the event meant anything to the game.
int IN_ProcessEvent(const SDL_Event *event) {
    switch (event->type) {
    // Needs no break, because QuitRequested never returns.
    case SDL_QUIT: QuitRequested("Exit requested by the system.");
    case SDL_WINDOWEVENT: WindowEvent(&event->window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Key repeats arrive as further downs, which the key handler counts.
        SendKey(MapKeySym(event->key.keysym.sym), event->type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // Motion made in the console, in a menu or during a pause is dropped, so the view does not
        // jump when play resumes.
        if (key_dest == KD_GAME && !cl.paused) {
            in.mouse_x = AddMotion(in.mouse_x, event->motion.xrel);
            in.mouse_y = AddMotion(in.mouse_y, event->motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        SendKey(MapMouseButton(event->button.button), event->type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: {
        int key = event->wheel.y > 0 ? KEY_MWHEELUP : KEY_MWHEELDOWN;
        // The wheel has no release event of its own, so the press and the release are sent
        // together and the key cannot stay held.
        Key_ProcessEvent(key, 1);
        Key_ProcessEvent(key, 0);
        break;
    }
    case SDL_JOYHATMOTION: SendHat(event->jhat.value); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        int key = KEY_JOY1 + event->jbutton.button;
        // A device may have more buttons than the engine has key numbers; the excess is ignored.
        if (key < KEY_COUNT) Key_ProcessEvent(key, event->type == SDL_JOYBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        SendKey(MapControllerButton(event->cbutton.button), event->type == SDL_CONTROLLERBUTTONDOWN);
        break;
    default: break;
    }
    return 1;
}

// ------------------------------------------------------------------ motion

float IN_ApplyStickCurve(float v) {
    float dz = stick_deadzone.value * 0.5f;
    float c = stick_curve.value;
    float s = stick_sensitivity.value;
    float result;
    if (-dz < v && v < dz) {
        result = powf(0.0f, c) * s;
    } else {
        // A dead band as wide as the whole range leaves nothing to scale.
        if (1.0f - dz <= 0.0f) return 0.0f;
        // Shifting by the band before scaling makes the response start from zero at its edge and
        // still reach 1 at full deflection.
        v = (v > 0 ? v - dz : v + dz) / (1.0f - dz);
        // The power is taken of the magnitude and the sign put back afterwards, since a negative
        // base with a fractional exponent gives NaN.
        float magnitude = powf(fabsf(v), c) * s;
        result = v < 0 ? -magnitude : magnitude;
    }
    // Odd settings (a negative curve, say) must not put infinities into the view.
    return std::isfinite(result) ? result : 0.0f;
}

// Truncates towards zero and saturates, so no setting can make the
// conversion overflow.
static int TruncateMotion(double v, double limit) {
    // True for NaN alone, which would pass both limit tests below and reach the cast, where its
    // conversion is undefined.
    if (!(v == v)) return 0;
    if (v > limit) return int(limit);
    if (v < -limit) return int(-limit);
    return int(v);
}

static int FilterMotion(int v, int previous) {
    // Motion of at most one count skips the averaging, so the view stops as soon as the mouse does
    // instead of coasting on half the previous value.
    if (v >= -1 && v <= 1) return v;
    // With 4 now and 10 before, the result is 7. Adding in double keeps two saturated sums from
    // overflowing.
    return int((double(v) + previous) * 0.5);
}

// Scales the motion in place, either linearly or, when the exponential setting is nonzero, by a
// cube that replaces the linear scale.
static void MouseResponse(int *mx, int *my) {
    if (mouse_exponential_sensitivity.value == 0) {
        *mx = TruncateMotion(double(*mx) * mouse_linear_sensitivity.value, INT32_MAX);
        *my = TruncateMotion(double(*my) * mouse_linear_sensitivity.value, INT32_MAX);
        return;
    }
    // Small motion stays unscaled, but one axis beyond 40 sends both through the cube. With the
    // setting at 0.01, e is 0.0025: 50 counts give 312, while 200 would give 20000 and stop at
    // 3000.
    if (*mx >= -40 && *mx <= 40 && *my >= -40 && *my <= 40) return;
    // The cube of anything above 1290 no longer fits an int: work in double.
    double e = mouse_exponential_sensitivity.value * 0.25;
    double x = *mx, y = *my;
    *mx = TruncateMotion(x * x * x * e, 3000);
    *my = TruncateMotion(y * y * y * e, 3000);
}

// SDL axes run from -32768 to 32767, so this covers -1 to just under 1.
static float AxisCurve(int axis_value) { return IN_ApplyStickCurve(float(axis_value) / 32768.0f); }

// Adds to the move it is given rather than setting it, so the caller must have initialised it.
// Turning and looking go directly into cl.view_angles.
void IN_Move(move_command_t *move) {
    int mx = in.mouse_x, my = in.mouse_y;
    // Emptied on each call, so the same motion is not applied twice.
    in.mouse_x = in.mouse_y = 0;
    if (mouse_filter.value != 0) {
        mx = FilterMotion(mx, in.old_mouse_x);
        my = FilterMotion(my, in.old_mouse_y);
    }
    // Keeps the filtered value, before sensitivity is applied, so the next average carries traces
    // of older motion but does not depend on the scale.
    in.old_mouse_x = mx;
    in.old_mouse_y = my;
    MouseResponse(&mx, &my);

    int speed_held = button_speed.state_bits & 1;
    // Stick turning is a rate and needs the frame time; mouse motion is already a distance and
    // does without it.
    float t = float(host_frametime);
    if (speed_held) t *= Cvar_VariableValue("cl_anglespeedkey");
    // The speed key reverses cl_run: with cl_run 0 holding it gives factor 2, and with cl_run 1
    // holding it gives 1. A fraction such as 0.5 counts as 0.
    float r = float(speed_held) == truncf(Cvar_VariableValue("cl_run")) ? 1.0f : 2.0f;
    float sidespeed = Cvar_VariableValue("cl_sidespeed");
    float forwardspeed = Cvar_VariableValue("cl_forwardspeed");

    float sx = 0, sy = 0;
    if (in.joystick && stick_enabled.value != 0) {
        sx = AxisCurve(SDL_JoystickGetAxis(in.joystick, 0));
        sy = AxisCurve(SDL_JoystickGetAxis(in.joystick, 1));
    }
    if (in.controller) {
        // The left stick adds to the joystick's axes and shares their look or move role below; the
        // right stick goes straight into movement.
        sx += AxisCurve(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_LEFTX));
        sy += AxisCurve(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_LEFTY));
        move->sidemove += r * sidespeed * AxisCurve(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_RIGHTX));
        move->forwardmove += r * forwardspeed * AxisCurve(SDL_GameControllerGetAxis(in.controller, SDL_CONTROLLER_AXIS_RIGHTY));
    }

    bool strafe = (button_strafe.state_bits & 1) != 0;
    bool mlook = (button_mlook.state_bits & 1) != 0;
    // Sideways input strafes in these two cases and turns otherwise. At the default settings 10
    // mouse counts become 30 after sensitivity, and then 30 * 0.022 = 0.66 degrees of yaw.
    if (strafe || (mlook && input_lookstrafe.value != 0))
        move->sidemove += mx * mouse_speed_side.value + r * sidespeed * sx;
    else
        cl.view_angles[1] -= mx * mouse_speed_yaw.value + t * Cvar_VariableValue("cl_yawspeed") * sx;

    // Holding strafe takes vertical input away from looking even with freelook on, so both axes
    // then move the player.
    if (!strafe && (mlook || input_freelook.value != 0)) {
        float mouse = my * mouse_speed_pitch.value;
        float stick = t * Cvar_VariableValue("cl_pitchspeed") * sy;
        cl.view_angles[0] += (mouse_pitch_inverted.value != 0 ? -mouse : mouse) +
                             (stick_pitch_inverted.value != 0 ? -stick : stick);
    } else {
        // SDL counts motion towards the user as positive, so pulling the mouse back lowers
        // forwardmove.
        move->forwardmove -= my * mouse_speed_forward.value;
        move->forwardmove += r * forwardspeed * sy;
    }

    // The whole bit set is tested, not just the held bit, so the frame in which mlook is released
    // still stops the drift.
    if (button_mlook.state_bits != 0 || input_freelook.value != 0) V_StopPitchDrift();
}

// ----------------------------------------------------------------- devices

static void OpenDevices() {
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (SDL_IsGameController(i)) {
            if (in.controller) continue;
            in.controller = SDL_GameControllerOpen(i);
            if (!in.controller) Con_Printf("Could not open gamecontroller %i: %s\n", i, SDL_GetError());
        } else {
            if (in.joystick) continue;
            in.joystick = SDL_JoystickOpen(i);
            if (!in.joystick) Con_Printf("Could not open l_joystick %i: %s\n", i, SDL_GetError());
        }
    }
}

void IN_Init() {
    in = input_state_t{};
    cvar_t *variables[] = {
        &input_grab, &input_freelook, &input_lookspring, &input_lookstrafe,
        &stick_enabled, &stick_pitch_inverted, &stick_sensitivity, &stick_curve, &stick_deadzone,
        &mouse_windowed, &mouse_pitch_inverted, &mouse_filter, &mouse_exponential_sensitivity,
        &mouse_linear_sensitivity, &mouse_speed_forward, &mouse_speed_side, &mouse_speed_pitch,
        &mouse_speed_yaw,
    };
    // Done before the early returns below, so the settings exist even when no device can be used.
    for (cvar_t *v : variables) Cvar_RegisterVariable(v);

    // If the joystick subsystem is already running, no device is opened here and started_devices
    // stays 0, so IN_Shutdown leaves the subsystem alone.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    // The game-controller subsystem brings the joystick one with it; without
    // it SDL sends no controller button events at all.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) {
        Con_Printf("Couldn't init SDL l_joystick: %s.\n", SDL_GetError());
        return;
    }
    in.started_devices = 1;
    OpenDevices();
}

// Devices are closed before their subsystem is stopped. Clearing the pointers and the flag leaves
// nothing for a second call to close or stop.
void IN_Shutdown() {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    if (in.joystick && SDL_JoystickGetAttached(in.joystick)) SDL_JoystickClose(in.joystick);
    in.joystick = nullptr;
    if (in.controller) SDL_GameControllerClose(in.controller);
    in.controller = nullptr;
    if (in.started_devices) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    in.started_devices = 0;
}

// Nothing to do here: buttons reach the key handler through IN_ProcessEvent.
void IN_Commands() {}

void IN_SetMouseGrab(int grab) {
    if (!sdlwContext) return;
    if (sdlwContext->window) SDL_SetWindowGrab(sdlwContext->window, grab ? SDL_TRUE : SDL_FALSE);
    // Relative mode reports motion without the cursor stopping at a screen edge. A failure is
    // printed and the game carries on.
    if (SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE) < 0)
        Con_Printf("Setting relative mouse mode failed, reason: %s\n"
                   "You should probably update to SDL 2.0.3 or newer\n",
                   SDL_GetError());
}
