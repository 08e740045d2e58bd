// The seventeen buttons that key bindings hold through "+name" and "-name",
// the view turning and movement they make, and the movement message.
#include "client/client.h"
#include "client/input.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "net/net.h"

// Key commands set per-button state here, and that state is later turned into view angles, a
// move_command_t and a packet. A button remembers up to two keys holding it, plus one bit for
// being held and two for edges that wait until they are read. CL_BuildKeyMove applies turning
// first and then computes movement; the strafe and klook tests make sure that a button serving
// both purposes is read by just one of them. CL_SendMove takes the finished move and adds the
// attack and jump bits and the pending impulse.
input_button_t button_mlook, button_klook, button_moveup, button_movedown, button_left, button_right,
    button_forward, button_back, button_lookup, button_lookdown, button_moveleft, button_moveright, button_speed,
    button_strafe, button_attack, button_use, button_jump;
// Waits here until CL_SendMove writes it and resets it to 0; a second impulse before that replaces
// the first.
int cl_impulse;

constexpr int BUTTON_HELD = 1;
constexpr int BUTTON_PRESSED = 2;   // during this frame
constexpr int BUTTON_RELEASED = 4;  // during this frame

// The key number a "+name" or "-name" command carries; -1 when typed without one.
static int CommandKey() { return Cmd_Argc() < 2 ? -1 : K_atoi(Cmd_Argv(1)); }

// A slot value of 0 means empty, while a press typed without a key number is stored as -1 and so
// occupies a slot like a real key.
static void CL_ButtonPress(input_button_t *b) {
    int k = CommandKey();
    if (k == b->held_by_keys[0] || k == b->held_by_keys[1]) return;  // key repeat

    if (!b->held_by_keys[0]) {
        b->held_by_keys[0] = k;
    } else if (!b->held_by_keys[1]) {
        b->held_by_keys[1] = k;
    } else {
        Con_Printf("Three keys down for a button!\n");
        return;
    }

    // A second key joins the hold without making a new press edge.
    if (b->state_bits & BUTTON_HELD) return;
    b->state_bits |= BUTTON_HELD | BUTTON_PRESSED;
}

static void CL_ButtonRelease(input_button_t *b) {
    if (Cmd_Argc() < 2) {
        // Typed at the console: let go whatever keys hold it.
        b->held_by_keys[0] = b->held_by_keys[1] = 0;
        // Plain assignment drops the held bit and any unread press as well.
        b->state_bits = BUTTON_RELEASED;
        return;
    }

    int k = K_atoi(Cmd_Argv(1));
    if (b->held_by_keys[0] == k)
        b->held_by_keys[0] = 0;
    else if (b->held_by_keys[1] == k)
        b->held_by_keys[1] = 0;
    else
        return;  // a release without its press, such as a key that went to a menu

    // The other key still holds the button, so this is not yet a release.
    if (b->held_by_keys[0] || b->held_by_keys[1]) return;
    if (!(b->state_bits & BUTTON_HELD)) return;
    b->state_bits &= ~BUTTON_HELD;
    // An unread press bit is left in place, which lets CL_ButtonFraction recognize a tap within
    // one frame.
    b->state_bits |= BUTTON_RELEASED;
}

// The button is a template argument because command handlers take no parameters; each
// instantiation is a separate function bound to one global button.
template <input_button_t *B>
static void Press_f() {
    CL_ButtonPress(B);
}

template <input_button_t *B>
static void Release_f() {
    CL_ButtonRelease(B);
}

static void CL_MinusMlook_f() {
    CL_ButtonRelease(&button_mlook);
    // Tested after the release, since a second key may still be holding mouse look; the view
    // drifts back only once both are up.
    if (!(button_mlook.state_bits & BUTTON_HELD) && input_lookspring.value) V_StartPitchDrift();
}

static void CL_Impulse_f() { cl_impulse = K_atoi(Cmd_Argv(1)); }

void CL_RegisterInputCommands() {
    Cmd_AddCommand("+moveup", Press_f<&button_moveup>);
    Cmd_AddCommand("-moveup", Release_f<&button_moveup>);
    Cmd_AddCommand("+movedown", Press_f<&button_movedown>);
    Cmd_AddCommand("-movedown", Release_f<&button_movedown>);
    Cmd_AddCommand("+left", Press_f<&button_left>);
    Cmd_AddCommand("-left", Release_f<&button_left>);
    Cmd_AddCommand("+right", Press_f<&button_right>);
    Cmd_AddCommand("-right", Release_f<&button_right>);
    Cmd_AddCommand("+forward", Press_f<&button_forward>);
    Cmd_AddCommand("-forward", Release_f<&button_forward>);
    Cmd_AddCommand("+back", Press_f<&button_back>);
    Cmd_AddCommand("-back", Release_f<&button_back>);
    Cmd_AddCommand("+lookup", Press_f<&button_lookup>);
    Cmd_AddCommand("-lookup", Release_f<&button_lookup>);
    Cmd_AddCommand("+lookdown", Press_f<&button_lookdown>);
    Cmd_AddCommand("-lookdown", Release_f<&button_lookdown>);
    Cmd_AddCommand("+strafe", Press_f<&button_strafe>);
    Cmd_AddCommand("-strafe", Release_f<&button_strafe>);
    Cmd_AddCommand("+moveleft", Press_f<&button_moveleft>);
    Cmd_AddCommand("-moveleft", Release_f<&button_moveleft>);
    Cmd_AddCommand("+moveright", Press_f<&button_moveright>);
    Cmd_AddCommand("-moveright", Release_f<&button_moveright>);
    Cmd_AddCommand("+speed", Press_f<&button_speed>);
    Cmd_AddCommand("-speed", Release_f<&button_speed>);
    Cmd_AddCommand("+attack", Press_f<&button_attack>);
    Cmd_AddCommand("-attack", Release_f<&button_attack>);
    Cmd_AddCommand("+use", Press_f<&button_use>);
    Cmd_AddCommand("-use", Release_f<&button_use>);
    Cmd_AddCommand("+jump", Press_f<&button_jump>);
    Cmd_AddCommand("-jump", Release_f<&button_jump>);
    Cmd_AddCommand("impulse", CL_Impulse_f);
    Cmd_AddCommand("+klook", Press_f<&button_klook>);
    Cmd_AddCommand("-klook", Release_f<&button_klook>);
    Cmd_AddCommand("+mlook", Press_f<&button_mlook>);
    Cmd_AddCommand("-mlook", CL_MinusMlook_f);
}

// Estimates the share of the frame the button was down. Held throughout gives 1, newly pressed and
// still down 0.5, a tap 0.25, and released then pressed again 0.75. A release alone counts as 0.
float CL_ButtonFraction(input_button_t *b) {
    bool held = b->state_bits & BUTTON_HELD;
    bool pressed = b->state_bits & BUTTON_PRESSED;
    bool released = b->state_bits & BUTTON_RELEASED;
    // Reading uses up the edges: a second call in the same frame would return 1 instead of 0.5 for
    // a fresh press, and 0 instead of 0.25 for a tap.
    b->state_bits &= BUTTON_HELD;

    if (pressed && released) return held ? 0.75f : 0.25f;  // released and pressed again / tapped
    if (pressed) return held ? 0.5f : 0;
    if (released) return 0;
    return held ? 1.0f : 0;
}

// Leaves the edges alone, so it can be asked repeatedly, unlike CL_ButtonFraction.
static bool Held(const input_button_t &b) { return b.state_bits & BUTTON_HELD; }

void CL_ApplyKeyTurning() {
    float speed = float(host_frametime);
    if (Held(button_speed)) speed *= cl_anglespeedkey.value;
    // At a yaw speed of 140 and a frame of 0.02 seconds, a full hold turns 2.8 degrees and a tap
    // 0.7.
    float yaw_step = speed * cl_yawspeed.value, pitch_step = speed * cl_pitchspeed.value;
    float *angles = cl.view_angles;

    if (!Held(button_strafe)) {
        angles[1] -= yaw_step * CL_ButtonFraction(&button_right);
        angles[1] += yaw_step * CL_ButtonFraction(&button_left);
        angles[1] = anglemod(angles[1]);
    }
    // Forward and back tilt the view in this mode, and CL_BuildKeyMove then leaves them out of the
    // movement.
    if (Held(button_klook)) {
        V_StopPitchDrift();
        angles[0] -= pitch_step * CL_ButtonFraction(&button_forward);
        angles[0] += pitch_step * CL_ButtonFraction(&button_back);
    }

    // Kept in locals because each value is needed twice and a second read would find the edges
    // gone.
    float up = CL_ButtonFraction(&button_lookup);
    float down = CL_ButtonFraction(&button_lookdown);
    angles[0] -= pitch_step * up;
    angles[0] += pitch_step * down;
    if (up || down) V_StopPitchDrift();

    // The limits apply even when no key changed the angles. Lower pitch looks up, so the view
    // reaches 70 degrees up and 80 down; yaw wraps instead.
    if (angles[0] > 80) angles[0] = 80;
    if (angles[0] < -70) angles[0] = -70;
    if (angles[2] > 50) angles[2] = 50;
    if (angles[2] < -50) angles[2] = -50;
}

void CL_BuildKeyMove(move_command_t *move) {
    // The caller's move is left untouched in this case, not zeroed.
    if (cls.signon_stage != SIGNON_COMPLETE) return;

    CL_ApplyKeyTurning();
    *move = move_command_t{};

    if (Held(button_strafe)) {
        move->sidemove += cl_sidespeed.value * CL_ButtonFraction(&button_right);
        move->sidemove -= cl_sidespeed.value * CL_ButtonFraction(&button_left);
    }
    // These add to the strafe contribution, so right and moveright held together under strafe give
    // twice cl_sidespeed.
    move->sidemove += cl_sidespeed.value * CL_ButtonFraction(&button_moveright);
    move->sidemove -= cl_sidespeed.value * CL_ButtonFraction(&button_moveleft);

    move->upmove += cl_upspeed.value * CL_ButtonFraction(&button_moveup);
    move->upmove -= cl_upspeed.value * CL_ButtonFraction(&button_movedown);

    if (!Held(button_klook)) {
        move->forwardmove += cl_forwardspeed.value * CL_ButtonFraction(&button_forward);
        move->forwardmove -= cl_backspeed.value * CL_ButtonFraction(&button_back);
    }

    // cl_run 1 runs unless speed is held; cl_run 0 runs only while it is.
    if (K_SaturateInt(cl_run.value) != (button_speed.state_bits & BUTTON_HELD)) {
        // BUTTON_HELD is 1, so the masked state is 0 or 1 and compares directly with cl_run. With
        // cl_run 1 and speed held, 1 equals 1 and the move stays unscaled.
        move->forwardmove *= cl_movespeedkey.value;
        move->sidemove *= cl_movespeedkey.value;
        move->upmove *= cl_movespeedkey.value;
    }
}

// The button byte's bit for a button that is held or was tapped since the last move.
static int ButtonBit(input_button_t *b, int bit) {
    int set = (b->state_bits & (BUTTON_HELD | BUTTON_PRESSED)) ? bit : 0;
    // The held bit remains, so a button kept down is reported in every move, while a tap is
    // reported once.
    b->state_bits &= ~BUTTON_PRESSED;
    return set;
}

void CL_SendMove(const move_command_t *move) {
    cl.last_move = *move;

    byte data[128];
    sizebuf_t buf = {};
    buf.data = data;
    buf.max_size = sizeof data;

    // The order and width of these writes form the message layout, which the server's reader must
    // match.
    MSG_WriteByte(&buf, clc_move);
    MSG_WriteFloat(&buf, float(cl.message_times[0]));  // the server takes a ping sample from it
    for (int i = 0; i < 3; i++) MSG_WriteAngle(&buf, cl.view_angles[i]);
    MSG_WriteShort(&buf, K_SaturateInt(move->forwardmove));
    MSG_WriteShort(&buf, K_SaturateInt(move->sidemove));
    MSG_WriteShort(&buf, K_SaturateInt(move->upmove));
    int bits = ButtonBit(&button_attack, BUTTON_ATTACK);
    bits |= ButtonBit(&button_jump, BUTTON_JUMP);
    MSG_WriteByte(&buf, bits);
    MSG_WriteByte(&buf, cl_impulse);
    // Cleared before the returns below, so an impulse given during demo playback or the first two
    // moves does not carry over to a later packet.
    cl_impulse = 0;

    // Placed after the message is built so that playback still consumes button presses; these
    // moves do not count toward move_count.
    if (cls.demo_playing) return;

    // The first two moves of a level are built but not sent.
    if (++cl.move_count <= 2) return;

    if (NET_SendUnreliableMessage(cls.connection, &buf) == -1) {
        Con_Printf("CL_SendMove: lost server connection\n");
        CL_Disconnect();
    }
}
