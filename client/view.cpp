// The view: turns the client state into r_refdef each frame, places the
// weapon model, and keeps the colour shifts, the screen tint and gamma.
#include "client/view.h"

#include <cmath>
#include <cstring>

#include "client/chase.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "models/model.h"
#include "platform/video.h"
#include "renderer/render.h"

// Builds the eye for each frame and mixes the screen colours, two paths that meet only in the
// client state. V_RenderView fills r_refdef through V_SetupView or the intermission camera, then
// hands it to the renderer once, or twice for the twin view. Damage, contents and item flags write
// cl.colour_shifts, which V_UpdateColorShifts compares with the previous set, fades, and turns
// into v_blend and a gamma-corrected palette. The damage kick, the smoothed eye height and the
// roll vectors live in statics between calls, so the order of the set-up steps matters.
view_def_t r_refdef;
float v_blend[4];
byte v_gamma_table[256];

// Any value but 0 turns the twin view on; it is also the distance each eye moves sideways from the
// middle.
cvar_t lcd_x{"lcd_x", "0"};
cvar_t lcd_yaw{"lcd_yaw", "0"};
cvar_t v_centermove{"v_centermove", "0.15"};
cvar_t v_centerspeed{"v_centerspeed", "500"};
// The cycles multiply the time inside a sine, so they are radians per unit of time; the levels are
// the swing in degrees before scaling.
cvar_t v_iyaw_cycle{"v_iyaw_cycle", "2"};
cvar_t v_iroll_cycle{"v_iroll_cycle", "0.5"};
cvar_t v_ipitch_cycle{"v_ipitch_cycle", "1"};
cvar_t v_iyaw_level{"v_iyaw_level", "0.3"};
cvar_t v_iroll_level{"v_iroll_level", "0.1"};
cvar_t v_ipitch_level{"v_ipitch_level", "0.3"};
cvar_t v_idlescale{"v_idlescale", "0"};
cvar_t crosshair{"crosshair", "0", 1};
cvar_t cl_crossx{"cl_crossx", "0"};
cvar_t cl_crossy{"cl_crossy", "0"};
cvar_t gl_cshiftpercent{"gl_cshiftpercent", "100"};
cvar_t scr_ofsx{"scr_ofsx", "0"};
cvar_t scr_ofsy{"scr_ofsy", "0"};
cvar_t scr_ofsz{"scr_ofsz", "0"};
cvar_t cl_rollspeed{"cl_rollspeed", "200"};
cvar_t cl_rollangle{"cl_rollangle", "2.0"};
cvar_t cl_bob{"cl_bob", "0.02"};
cvar_t cl_bobcycle{"cl_bobcycle", "0.6"};
cvar_t cl_bobup{"cl_bobup", "0.5"};
cvar_t v_kicktime{"v_kicktime", "0.5"};
cvar_t v_kickroll{"v_kickroll", "0.6"};
cvar_t v_kickpitch{"v_kickpitch", "0.6"};
// The console name is "gamma". 1 leaves colours alone and smaller values brighten them.
cvar_t v_gamma{"gamma", "0.5", 1};

constexpr int PITCH = 0, YAW = 1, ROLL = 2;

// The contents presets of shift 0; the empty one is changed by "v_cshift".
static colour_shift_t cshift_empty = {130, 80, 50, 0};
// The last number is a percent out of 255, not 100: 128 gives an opacity of about 0.5 in
// V_ComputeBlend.
static const colour_shift_t cshift_water = {130, 80, 50, 128};
static const colour_shift_t cshift_slime = {0, 25, 5, 150};
static const colour_shift_t cshift_lava = {255, 80, 0, 150};

static float gamma_built_for;  // 0 at start, so the first update builds the table

// The damage kick, counted down by V_AddViewRoll.
static float v_dmg_time, v_dmg_roll, v_dmg_pitch;

static float smoothed_eye_z;  // the step smoothing's eye height

// The vectors of the last V_RollForVelocity; the twin view steps along the right one.
static vec3_t roll_forward, roll_right, roll_up;

// vid's aspect ratio while the twin view draws its half-width eyes; 0 while
// it does not.
static float twin_saved_aspect;

// ------------------------------------------------------------------ roll

float V_RollForVelocity(const vec3_t angles, const vec3_t velocity) {
    // The axes stay behind in the statics after the call, and V_RenderView relies on roll_right
    // from here.
    AngleVectors(angles, roll_forward, roll_right, roll_up);
    float side = DotProduct(velocity, roll_right);
    float sign = side < 0 ? -1.0f : 1.0f;
    side = fabsf(side);
    float value = cl_rollangle.value;
    // The roll grows in step with sideways speed up to the limit: with 200 and 2.0, a speed of 100
    // gives 1 degree and 200 or more gives 2. A cl_rollspeed of 0 fails the comparison, so it
    // never divides.
    side = side < cl_rollspeed.value ? side * value / cl_rollspeed.value : value;
    return side * sign;
}

// Turns the time into a phase of the bob cycle, bends the phase into an angle, and scales a sine
// of it by the running speed. The result moves both the eye and the weapon.
static float V_ViewBob() {
    // A cycle of no length would make the phase meaningless.
    if (cl_bobcycle.value <= 0) return 0;
    // Takes off the whole cycles already run: at time 1.5 with a cycle of 0.6, two cycles go, 0.3
    // remains, and the phase is 0.5.
    double cycle = cl.client_time - K_SaturateInt(cl.client_time / cl_bobcycle.value) * double(cl_bobcycle.value);
    cycle /= cl_bobcycle.value;
    // The part before cl_bobup covers the first half of the sine and the rest the second half, so
    // the rise and the fall may take different times.
    if (cycle < cl_bobup.value)
        cycle = K_PI * cycle / cl_bobup.value;
    else
        cycle = K_PI + K_PI * (cycle - cl_bobup.value) / (1.0 - cl_bobup.value);

    // Only horizontal speed counts, so falling or riding a lift straight up adds no bob.
    float bob = sqrtf(cl.velocity[0] * cl.velocity[0] + cl.velocity[1] * cl.velocity[1]) * cl_bob.value;
    // The constant 0.3 sets the middle above zero: a speed of 100 gives a bob of 2, which then
    // swings between -0.8 and 2.
    bob = float(bob * 0.3 + bob * 0.7 * sin(cycle));
    if (bob > 4) bob = 4;
    if (bob < -7) bob = -7;
    return bob;
}

// This is where the kick timer runs down, so it must run once per frame set up.
static void V_AddViewRoll(const client_entity_t *ent) {
    r_refdef.view_angles[ROLL] += V_RollForVelocity(ent->angles, cl.velocity);
    if (v_dmg_time > 0) {
        // The share of the kick still to run: with 0.25 left of 0.5, half of the roll and pitch
        // applies, so the view eases back to level.
        r_refdef.view_angles[ROLL] += v_dmg_time / v_kicktime.value * v_dmg_roll;
        r_refdef.view_angles[PITCH] += v_dmg_time / v_kicktime.value * v_dmg_pitch;
        v_dmg_time -= float(host_frametime);
    }
    // Assigned, not added, so it replaces the strafe roll and the kick; idle sway and punch still
    // come on top.
    if (cl.stats[STAT_HEALTH] <= 0) r_refdef.view_angles[ROLL] = 80;  // the dead view
}

// Depends only on time and the cvars, so the view and the weapon get the same value within a
// frame.
static float Sway(const cvar_t &cycle, const cvar_t &level, float scale) {
    return scale * float(sin(cl.client_time * cycle.value)) * level.value;
}

static void V_AddIdleSway(float scale) {
    r_refdef.view_angles[ROLL] += Sway(v_iroll_cycle, v_iroll_level, scale);
    r_refdef.view_angles[PITCH] += Sway(v_ipitch_cycle, v_ipitch_level, scale);
    r_refdef.view_angles[YAW] += Sway(v_iyaw_cycle, v_iyaw_level, scale);
}

// The weapon follows the view as computed so far, without its idle sway.
static void V_SetWeaponAngles(client_entity_t *weapon) {
    // Yaw and pitch are overwritten here, while roll keeps what V_PlaceWeapon copied in. Model
    // pitch has the opposite sign to view pitch.
    weapon->angles[YAW] = r_refdef.view_angles[YAW];
    weapon->angles[PITCH] = -r_refdef.view_angles[PITCH];
    weapon->angles[ROLL] -= Sway(v_iroll_cycle, v_iroll_level, v_idlescale.value);
    weapon->angles[PITCH] -= Sway(v_ipitch_cycle, v_ipitch_level, v_idlescale.value);
    weapon->angles[YAW] -= Sway(v_iyaw_cycle, v_iyaw_level, v_idlescale.value);
}

// Holds the eye in a box around the entity, whatever bob and the scr_ofs offsets add: for an
// origin height of 100 it stays between 78 and 130.
static void V_ClampViewOrigin(const client_entity_t *ent) {
    float *o = r_refdef.view_origin;
    for (int i = 0; i < 2; i++) {
        if (o[i] < ent->origin[i] - 14) o[i] = ent->origin[i] - 14;
        if (o[i] > ent->origin[i] + 14) o[i] = ent->origin[i] + 14;
    }
    if (o[2] < ent->origin[2] - 22) o[2] = ent->origin[2] - 22;
    if (o[2] > ent->origin[2] + 30) o[2] = ent->origin[2] + 30;
}

// ----------------------------------------------------------- pitch drift

void V_StopPitchDrift() {
    // The time stamp makes V_StartPitchDrift refuse to start again until the clock has moved on.
    cl.last_stop_time = cl.client_time;
    cl.no_drift = 1;
    cl.pitch_velocity = 0;
}

void V_StartPitchDrift() {
    if (cl.last_stop_time == cl.client_time) return;  // stopped during this frame
    // A drift already under way keeps the speed it has built up, so repeated calls do not restart
    // it.
    if (cl.no_drift || !cl.pitch_velocity) {
        cl.pitch_velocity = v_centerspeed.value;
        cl.no_drift = 0;
        cl.drift_move = 0;
    }
}

// Either waits for steady forward movement to start the drift, or moves the pitch towards
// cl.ideal_pitch with growing speed.
static void V_UpdatePitchDrift() {
    // Off the ground the speed drops to zero but no_drift stays as it was, so an interrupted drift
    // picks up from rest after landing.
    if (noclip_anglehack || !cl.on_ground || cls.demo_playing) {
        cl.drift_move = 0;
        cl.pitch_velocity = 0;
        return;
    }

    if (cl.no_drift) {
        // One frame below full forward speed starts the count again, so the move must last longer
        // than v_centermove without a break.
        if (fabsf(cl.last_move.forwardmove) < cl_forwardspeed.value)
            cl.drift_move = 0;
        else
            cl.drift_move += float(host_frametime);
        if (cl.drift_move > v_centermove.value) V_StartPitchDrift();
        return;
    }

    float delta = cl.ideal_pitch - cl.view_angles[PITCH];
    if (!delta) {
        cl.pitch_velocity = 0;
        return;
    }
    // The step uses the speed from before the increase: at 500 and a frame of 0.02 it moves 10
    // degrees, and the speed becomes 510.
    float move = float(host_frametime) * cl.pitch_velocity;
    cl.pitch_velocity += float(host_frametime) * v_centerspeed.value;
    if (delta > 0) {
        // The last step is cut to the distance left, or the pitch would overshoot and swing back
        // and forth.
        if (move > delta) {
            cl.pitch_velocity = 0;
            move = delta;
        }
        cl.view_angles[PITCH] += move;
    } else {
        if (move > -delta) {
            cl.pitch_velocity = 0;
            move = -delta;
        }
        cl.view_angles[PITCH] -= move;
    }
}

// ------------------------------------------------------------- the view

static void V_PlaceWeapon(const client_entity_t *ent, const vec3_t forward, float bob) {
    client_entity_t *weapon = &cl.weapon_entity;
    // Copied for the roll; V_SetWeaponAngles then replaces the other two from r_refdef, so the
    // view's roll and kick must already be in place.
    VectorCopy(cl.view_angles, weapon->angles);
    V_SetWeaponAngles(weapon);

    // Starts from the entity and not from r_refdef.view_origin, so the scr_ofs offsets do not
    // shift the weapon.
    VectorCopy(ent->origin, weapon->origin);
    weapon->origin[2] += cl.view_height;
    VectorMA(weapon->origin, bob * 0.4f, forward, weapon->origin);
    weapon->origin[2] += bob;

    // The status bar's size hides more or less of the model's bottom.
    float viewsize = Cvar_VariableValue("viewsize");
    // Only these exact sizes raise the model; any size between them adds nothing.
    if (viewsize == 110)
        weapon->origin[2] += 1;
    else if (viewsize == 100)
        weapon->origin[2] += 2;
    else if (viewsize == 90)
        weapon->origin[2] += 1;
    else if (viewsize == 80)
        weapon->origin[2] += 0.5f;

    // A stat may hold any value the server sent.
    int model = cl.stats[STAT_WEAPON_MODEL];
    weapon->model = model >= 0 && model < MAX_MODELS ? cl.precached_models[model] : nullptr;
    weapon->frame = cl.stats[STAT_WEAPON_FRAME];
    weapon->colour_map = CL_VideoColourMap();
}

// Eases the eye up steps instead of jumping with the origin.
static void V_SmoothSteps(const client_entity_t *ent) {
    // The eye climbs 80 units per unit of time and lags by 12 at most. After a step from 0 to 18
    // with frames of 0.05, it reaches 4, is pulled up to 6, and the view is lowered by 12; the
    // next frame it is at 10 and lowered by 8.
    float z = ent->origin[2];
    if (cl.on_ground && z - smoothed_eye_z > 0) {
        float t = float(cl.client_time - cl.previous_client_time);
        // A clock that ran backwards counts as no time, or the eye would sink.
        if (t < 0) t = 0;
        smoothed_eye_z += t * 80;
        if (smoothed_eye_z > z) smoothed_eye_z = z;
        if (z - smoothed_eye_z > 12) smoothed_eye_z = z - 12;
        // Both move by the same amount, so the weapon stays put on screen. V_PlaceWeapon must have
        // run before, since it sets the weapon's origin afresh.
        r_refdef.view_origin[2] += smoothed_eye_z - z;
        cl.weapon_entity.origin[2] += smoothed_eye_z - z;
    } else {
        // In the air or going down, the eye follows at once.
        smoothed_eye_z = z;
    }
}

static void V_SetupView() {
    client_entity_t *ent = &cl_entities[cl.view_entity];

    V_UpdatePitchDrift();

    // The player model faces where the view looks.
    ent->angles[YAW] = cl.view_angles[YAW];
    ent->angles[PITCH] = -cl.view_angles[PITCH];

    float bob = V_ViewBob();

    // A 1/32 offset keeps the eye off the planes the origin lies on.
    for (int i = 0; i < 3; i++) r_refdef.view_origin[i] = ent->origin[i] + 1.0f / 32;
    r_refdef.view_origin[2] += cl.view_height + bob;
    // The effects below go into this copy, so they never build up in the player's own angles.
    VectorCopy(cl.view_angles, r_refdef.view_angles);

    V_AddViewRoll(ent);
    V_AddIdleSway(v_idlescale.value);

    // Undoes the sign change stored in the entity above, so that the offsets follow the true view
    // direction, without kick or sway.
    vec3_t angles = {-ent->angles[PITCH], ent->angles[YAW], ent->angles[ROLL]};
    vec3_t forward, right, up;
    AngleVectors(angles, forward, right, up);
    for (int i = 0; i < 3; i++)
        r_refdef.view_origin[i] += scr_ofsx.value * forward[i] + scr_ofsy.value * right[i] + scr_ofsz.value * up[i];

    V_ClampViewOrigin(ent);
    V_PlaceWeapon(ent, forward, bob);
    // Added after the weapon is placed, so the punch moves the view but not the weapon's angles.
    VectorAdd(r_refdef.view_angles, cl.punch_angles, r_refdef.view_angles);
    V_SmoothSteps(ent);

    if (chase_active.value) Chase_Update();
}

// The entity's angles are used as they are, without a change of sign, and the sway runs at full
// scale whatever v_idlescale says.
static void V_SetupIntermissionView() {
    const client_entity_t *ent = &cl_entities[cl.view_entity];
    VectorCopy(ent->origin, r_refdef.view_origin);
    VectorCopy(ent->angles, r_refdef.view_angles);
    cl.weapon_entity.model = nullptr;
    V_AddIdleSway(1);
}

static void endTwinView() {
    // Zero means nothing is saved, so a call outside the twin view, or a second one, leaves vid
    // alone.
    if (twin_saved_aspect == 0) return;
    vid.aspectRatio = twin_saved_aspect;
    twin_saved_aspect = 0;
}

void V_RenderView() {
    if (con_forced_up) return;

    // Eye offsets are for looking at a model alone, not for gaining an edge.
    if (cl.max_clients > 1) {
        Cvar_Set("scr_ofsx", "0");
        Cvar_Set("scr_ofsy", "0");
        Cvar_Set("scr_ofsz", "0");
    }

    // Intermission is tested first, so its camera is set even while paused. Otherwise a pause
    // skips the set-up, and the kick timer and pitch drift stand still.
    if (cl.intermission_mode)
        V_SetupIntermissionView();
    else if (!cl.paused)
        V_SetupView();

    R_setupFrame();

    if (!lcd_x.value) {
        R_renderView();
        return;
    }

    // The twin view: one eye to each side, each with half the aspect.
    twin_saved_aspect = vid.aspectRatio;
    vid.aspectRatio *= 0.5f;
    r_refdef.view_angles[YAW] -= lcd_yaw.value;
    VectorMA(r_refdef.view_origin, -lcd_x.value, roll_right, r_refdef.view_origin);
    R_setupViewVectors();
    R_renderView();
    r_refdef.view_angles[YAW] += 2 * lcd_yaw.value;
    // Twice the distance, because the eye stands at the first position: with lcd_x 2 it goes to
    // -2, then by 4 to +2. The yaw works the same way.
    VectorMA(r_refdef.view_origin, 2 * lcd_x.value, roll_right, r_refdef.view_origin);
    R_setupViewVectors();
    R_renderView();
    endTwinView();
}

void V_AbandonFrame() { endTwinView(); }

// --------------------------------------------------------- colour shifts

void V_ParseDamage() {
    // The reads must keep this order and take all five values, or the rest of the message would be
    // read out of step.
    int armor = MSG_ReadByte();
    int blood = MSG_ReadByte();
    vec3_t from;
    for (int i = 0; i < 3; i++) from[i] = MSG_ReadCoord();
    CL_CheckRead();

    // The mean of both, but at least 10, so that a light hit still shows: armor 4 and blood 6 give
    // 5, raised to 10.
    float count = blood * 0.5f + armor * 0.5f;
    if (count < 10) count = 10;

    cl.pain_face_until = float(cl.client_time + 0.2);

    colour_shift_t &damage = cl.colour_shifts[CSHIFT_DAMAGE];
    // Hits add up until they fade: a count of 30 adds 90 percent, and the total stops at 150.
    int percent = K_SaturateInt(damage.percent + 3 * count);
    if (percent < 0) percent = 0;
    if (percent > 150) percent = 150;
    damage.percent = int16_t(percent);
    if (armor > blood) {
        damage.red = 200, damage.green = 100, damage.blue = 100;
    } else if (armor) {
        damage.red = 220, damage.green = 50, damage.blue = 50;
    } else {
        damage.red = 255, damage.green = 0, damage.blue = 0;
    }

    // The kick leans the view away from where the damage came from.
    const client_entity_t *ent = &cl_entities[cl.view_entity];
    // From here on, from is a unit direction towards the source. A count of 20 from straight to
    // the right gives a roll of 12 and no pitch.
    VectorSubtract(from, ent->origin, from);
    VectorNormalize(from);
    vec3_t forward, right, up;
    AngleVectors(ent->angles, forward, right, up);
    v_dmg_roll = count * DotProduct(from, right) * v_kickroll.value;
    v_dmg_pitch = count * DotProduct(from, forward) * v_kickpitch.value;
    // A new hit replaces a kick still running instead of adding to it.
    v_dmg_time = v_kicktime.value;
}

void V_SetContentsShift(int contents) {
    colour_shift_t &shift = cl.colour_shifts[CSHIFT_CONTENTS];
    switch (contents) {
    case CONTENTS_EMPTY:
    case CONTENTS_SOLID: shift = cshift_empty; break;
    case CONTENTS_LAVA: shift = cshift_lava; break;
    case CONTENTS_SLIME: shift = cshift_slime; break;
    // Every other contents value tints like water.
    default: shift = cshift_water; break;
    }
}

// Lays the shifts over one another in array order, like panes of coloured glass, to get one colour
// and one opacity.
void V_ComputeBlend() {
    if (gl_cshiftpercent.value <= 0) {
        v_blend[0] = v_blend[1] = v_blend[2] = v_blend[3] = 0;
        return;
    }
    float r = 0, g = 0, b = 0, a = 0;
    for (const colour_shift_t &shift : cl.colour_shifts) {
        // 25500 is 255 times 100: percent counts out of 255 and the cvar out of 100.
        float s = shift.percent * gl_cshiftpercent.value / 25500;
        // Skipping empty shifts also keeps the division by a below from meeting zero.
        if (s <= 0) continue;
        a = a + s * (1 - a);
        // The new layer's share of the total: two layers of 0.5 give an opacity of 0.75, and the
        // second gets 0.5 / 0.75, two thirds of the colour.
        s = s / a;
        r = r * (1 - s) + shift.red * s;
        g = g * (1 - s) + shift.green * s;
        b = b * (1 - s) + shift.blue * s;
    }
    v_blend[0] = r / 255;
    v_blend[1] = g / 255;
    v_blend[2] = b / 255;
    // A gl_cshiftpercent above 100 can push a layer past full: 150 at 200 percent gives about
    // 1.18.
    v_blend[3] = a < 0 ? 0 : a > 1 ? 1 : a;
}

static void SetShift(colour_shift_t &shift, byte red, byte green, byte blue, int percent) {
    shift.red = red;
    shift.green = green;
    shift.blue = blue;
    shift.percent = int16_t(percent);
}

// Rebuilds the gamma table when "gamma" changed; true when it did.
static bool V_UpdateGamma() {
    if (v_gamma.value == gamma_built_for) return false;
    gamma_built_for = v_gamma.value;
    for (int i = 0; i < 256; i++) {
        // Exactly 1 bypasses the formula, so each entry maps to itself.
        if (v_gamma.value == 1) {
            v_gamma_table[i] = byte(i);
            continue;
        }
        // The half steps keep the base above zero. With a gamma of 0.5, entry 127 becomes about
        // 180.
        int v = K_SaturateInt(pow((i + 0.5) / 255.5, double(v_gamma.value)) * 255 + 0.5);
        v_gamma_table[i] = byte(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    vid.recalculateView = 1;
    return true;
}

// Takes off the frame's share and stops at zero: a frame of 0.1 at 150 per second turns 90 into
// 75.
static void Decay(colour_shift_t &shift, double per_second) {
    int percent = shift.percent - K_SaturateInt(host_frametime * per_second);
    shift.percent = int16_t(percent < 0 ? 0 : percent);
}

void V_UpdateColorShifts() {
    colour_shift_t &power = cl.colour_shifts[CSHIFT_POWERUP];
    // The first match wins, so with several powerups held only the earliest in this chain tints
    // the view.
    if (cl.items & ITEM_QUAD)
        SetShift(power, 0, 0, 255, 30);
    else if (cl.items & ITEM_SUIT)
        SetShift(power, 0, 255, 0, 20);
    else if (cl.items & ITEM_INVIS)
        SetShift(power, 100, 100, 100, 100);
    else if (cl.items & ITEM_INVULN)
        SetShift(power, 255, 255, 0, 30);
    else
        power.percent = 0;

    bool changed = false;
    // Runs through all the shifts without stopping early, because each changed one must also be
    // saved for the next comparison.
    for (int i = 0; i < NUM_CSHIFTS; i++) {
        colour_shift_t &now = cl.colour_shifts[i], &before = cl.previous_colour_shifts[i];
        if (now.percent != before.percent || now.red != before.red || now.green != before.green ||
            now.blue != before.blue) {
            changed = true;
            before = now;
        }
    }

    // Fading comes after the comparison, so the saved copy holds the value before it, and the next
    // frame sees the difference and mixes again.
    Decay(cl.colour_shifts[CSHIFT_DAMAGE], 150);
    Decay(cl.colour_shifts[CSHIFT_BONUS], 100);

    // Called whether or not a shift changed, since it also brings the table up to date.
    if (V_UpdateGamma()) changed = true;
    if (!changed) return;

    // The tint is drawn by the renderer; the palette only takes gamma.
    V_ComputeBlend();
    // Without a base palette there is nothing to convert, but the tint has already been updated.
    if (!host_basepal) return;
    byte palette[768];
    for (int i = 0; i < 768; i++) palette[i] = v_gamma_table[host_basepal[i]];
    VID_SetPalette(palette);
}

// -------------------------------------------------------------- commands

static void V_Cshift_f() {
    // Changes only the preset; the screen follows when V_SetContentsShift next copies it.
    cshift_empty.red = byte(K_atoi(Cmd_Argv(1)));
    cshift_empty.green = byte(K_atoi(Cmd_Argv(2)));
    cshift_empty.blue = byte(K_atoi(Cmd_Argv(3)));
    cshift_empty.percent = int16_t(K_atoi(Cmd_Argv(4)));
}

// At the decay of 100 per second, the flash is gone in about half a second.
static void V_FlashBonus_f() { SetShift(cl.colour_shifts[CSHIFT_BONUS], 215, 186, 69, 50); }

// Must run during start-up, because Cmd_AddCommand stops the program once host_initialized is set.
void V_Init() {
    Cmd_AddCommand("v_cshift", V_Cshift_f);
    Cmd_AddCommand("bf", V_FlashBonus_f);
    Cmd_AddCommand("centerview", V_StartPitchDrift);

    cvar_t *variables[] = {
        &lcd_x,         &lcd_yaw,        &v_centermove,   &v_centerspeed,  &v_iyaw_cycle,   &v_iroll_cycle,
        &v_ipitch_cycle, &v_iyaw_level,  &v_iroll_level,  &v_ipitch_level, &v_idlescale,    &crosshair,
        &cl_crossx,     &cl_crossy,      &gl_cshiftpercent, &scr_ofsx,     &scr_ofsy,       &scr_ofsz,
        &cl_rollspeed,  &cl_rollangle,   &cl_bob,         &cl_bobcycle,    &cl_bobup,       &v_kicktime,
        &v_kickroll,    &v_kickpitch,
    };
    for (cvar_t *v : variables) Cvar_RegisterVariable(v);

    // An identity table, so that lookups made before the first V_UpdateGamma leave colours
    // unchanged.
    for (int i = 0; i < 256; i++) v_gamma_table[i] = byte(i);
    Cvar_RegisterVariable(&v_gamma);
}
