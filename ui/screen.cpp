// Composition of each frame: the view rectangle and field of view, the
// console slide, the 3-D view, then the 2-D overlays in their fixed order,
// and the presentation. Also the centre print, the loading plaque and the
// modal question.
#include "ui/screen.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "core/sys.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/render.h"
#include "sound/sound.h"
#include "ui/menu.h"
#include "ui/sbar.h"
#include "ui/screenshot.h"

static cvar_t scr_fov{"fov", "90"};
cvar_t scr_viewsize{"viewsize", "100", 1};
static cvar_t scr_conspeed{"scr_conspeed", "1"};
static cvar_t scr_showram{"showram", "1"};
static cvar_t scr_showturtle{"showturtle", "0"};
static cvar_t scr_showpause{"showpause", "1"};
static cvar_t scr_centertime{"scr_centertime", "2"};
static cvar_t scr_printspeed{"scr_printspeed", "8"};
static cvar_t r_triplebuffer{"r_triplebuffer", "1", 1};
static cvar_t r_draw_fps{"r_draw_fps", "0", 1};
static cvar_t r_drawstat{"r_drawstat", "0"};

constexpr int CENTER_LINE_MAX = 40;  // characters shown of one centre-print line
constexpr int ALL_CHARACTERS = INT_MAX;

// Main thread only.
static int scr_ready;                // SCR_Init has run
static view_rect_t scr_view_rect;    // r_refdef.view_rect at the last recalculation
int sbar_lines;
static float scr_last_fov, scr_last_viewsize;  // values at the last recalculation
float scr_con_current;
static float scr_con_target;
int scr_disabled_for_loading;
static float scr_disabled_since;     // realtime when drawing was disabled for loading
static int scr_plaque_visible;       // only while the plaque's one frame is drawn
static int scr_modal_visible;        // only while the question's first frame is drawn
static const char *scr_modal_text;   // the caller's string
static char scr_center_text[1024];
static int scr_center_lines;
float scr_center_time_left;
static float scr_center_start;       // cl.client_time when the centre print arrived
static int scr_slow_frames;          // consecutive frames of 0.1 s or more
static pic_t *scr_ram_pic, *scr_net_pic, *scr_turtle_pic;

// ------------------------------------------------------------ start-up

void SCR_Init() {
    Cvar_RegisterVariable(&scr_fov);
    Cvar_RegisterVariable(&scr_viewsize);
    Cvar_RegisterVariable(&scr_conspeed);
    Cvar_RegisterVariable(&scr_showram);
    Cvar_RegisterVariable(&scr_showturtle);
    Cvar_RegisterVariable(&scr_showpause);
    Cvar_RegisterVariable(&scr_centertime);
    Cvar_RegisterVariable(&scr_printspeed);
    Cvar_RegisterVariable(&r_triplebuffer);
    Cvar_RegisterVariable(&r_draw_fps);
    Cvar_RegisterVariable(&r_drawstat);

    Cmd_AddCommand("screenshot", SCR_ScreenShot_f);
    Cmd_AddCommand("sizeup", SCR_SizeUp_f);
    Cmd_AddCommand("sizedown", SCR_SizeDown_f);

    scr_ram_pic = Draw_loadPicFromWad("ram");
    scr_net_pic = Draw_loadPicFromWad("net");
    scr_turtle_pic = Draw_loadPicFromWad("turtle");

    scr_ready = 1;
}

void SCR_SizeUp_f() {
    Cvar_SetValue("viewsize", scr_viewsize.value + 10);
    vid.recalculateView = 1;
}

void SCR_SizeDown_f() {
    Cvar_SetValue("viewsize", scr_viewsize.value - 10);
    vid.recalculateView = 1;
}

// ------------------------------------------------------- view rectangle

float SCR_FovYFromFovX(float fov_x, float width, float height) {
    if (fov_x < 1 || fov_x > 179) Sys_Error("Bad fov: %f", fov_x);
    float x = width / tanf(fov_x / 360.0f * float(M_PI));
    return atanf(height / x) * 360.0f / float(M_PI);
}

// The clamped values are written back, so the console and the saved
// configuration show what is really used.
static void ClampViewVariables() {
    if (scr_viewsize.value < 30) Cvar_Set("viewsize", "30");
    if (scr_viewsize.value > 120) Cvar_Set("viewsize", "120");
    if (scr_fov.value < 10) Cvar_Set("fov", "10");
    if (scr_fov.value > 170) Cvar_Set("fov", "170");
}

static void SCR_CalcViewRect() {
    vid.recalculateView = 0;
    Sbar_Changed();
    ClampViewVariables();

    if (cl.intermission_mode || scr_viewsize.value >= 120)
        sbar_lines = 0;
    else if (scr_viewsize.value >= 110)
        sbar_lines = 24;
    else
        sbar_lines = 48;

    float size = scr_viewsize.value >= 100 ? 100 : scr_viewsize.value;
    int full = scr_viewsize.value >= 100;
    if (cl.intermission_mode) {
        size = 100;
        full = 1;
    }
    size /= 100;

    view_rect_t &rect = r_refdef.view_rect;
    rect.width = int(float(vid.width) * size);
    if (rect.width < 96) {
        // The icons need 96 pixels. A screen too narrow for even one pixel of
        // view is sized as one pixel, so the height comes from the limits below.
        size = 96.0f / float(rect.width > 0 ? rect.width : 1);
        rect.width = 96;
    }
    rect.height = K_SaturateInt(double(vid.height) * size);
    if (rect.height > vid.height - sbar_lines) rect.height = vid.height - sbar_lines;
    if (rect.height > vid.height) rect.height = vid.height;
    rect.x = (vid.width - rect.width) / 2;
    rect.y = full ? 0 : (vid.height - sbar_lines - rect.height) / 2;

    r_refdef.fov_horizontal = scr_fov.value;
    r_refdef.fov_vertical = SCR_FovYFromFovX(scr_fov.value, float(rect.width), float(rect.height));
    scr_view_rect = rect;
}

// ------------------------------------------------------------- console

void SCR_UpdateConsoleHeight() {
    if (cl.world_model && cls.signon_stage == SIGNON_COMPLETE) {
        con_forced_up = 0;
        scr_con_target = key_dest == KD_CONSOLE ? float(vid.height / 2) : 0;
    } else {
        // No level to show: the console covers the screen at once.
        con_forced_up = 1;
        scr_con_target = scr_con_current = float(vid.height);
    }

    float step = scr_conspeed.value > 0 ? float(vid.height) / scr_conspeed.value * float(host_frametime)
                                        : float(vid.height);
    if (scr_con_target < scr_con_current) {
        scr_con_current -= step;
        if (scr_con_current < scr_con_target) scr_con_current = scr_con_target;
    } else if (scr_con_target > scr_con_current) {
        scr_con_current += step;
        if (scr_con_current > scr_con_target) scr_con_current = scr_con_target;
    }
}

static void SCR_DrawConsoleOrNotify() {
    if (scr_con_current != 0)
        Con_DrawConsoleText(int(scr_con_current), 1);
    else if (key_dest == KD_GAME || key_dest == KD_MESSAGE)
        Con_DrawNotifyLines();
}

// ---------------------------------------------------------- centre print

void SCR_CenterPrint(const char *text) {
    K_strncpy(scr_center_text, text, int(sizeof scr_center_text));
    scr_center_time_left = scr_centertime.value;
    scr_center_start = float(cl.client_time);
    scr_center_lines = 1;
    for (const char *p = text; *p; p++)
        if (*p == '\n') scr_center_lines++;
}

// Lines of at most 40 characters, each centred, 8 pixels apart; stops once
// reveal characters are drawn.
static void SCR_DrawCenteredLines(const char *text, int y, int reveal) {
    Draw_CharBegin();
    const char *start = text;
    while (reveal > 0) {
        int length = 0;
        while (length < CENTER_LINE_MAX && start[length] && start[length] != '\n') length++;
        int x = (vid.width - 8 * length) / 2;
        for (int j = 0; j < length && reveal > 0; j++, x += 8, reveal--) Draw_Character(x, y, byte(start[j]));
        y += 8;
        while (*start && *start != '\n') start++;
        if (!*start) break;
        start++;
    }
    Draw_CharEnd();
}

static void SCR_CheckCenterText() {
    scr_center_time_left -= float(host_frametime);
    if (scr_center_time_left <= 0 && !cl.intermission_mode) return;
    if (key_dest != KD_GAME) return;

    int reveal = ALL_CHARACTERS;
    if (cl.intermission_mode) {
        int shown = K_SaturateInt((cl.client_time - double(scr_center_start)) * double(scr_printspeed.value));
        reveal = shown < ALL_CHARACTERS ? shown + 1 : ALL_CHARACTERS;
    }
    int y = scr_center_lines > 4 ? 48 : int(float(vid.height) * 0.35f);
    SCR_DrawCenteredLines(scr_center_text, y, reveal);
}

// ------------------------------------------------------ icons, pictures

static void SCR_DrawNetIcon() {
    if (realtime - double(cl.last_message_realtime) < 0.3) return;
    if (cls.demo_playing) return;
    Draw_Pic(scr_view_rect.x + 64, scr_view_rect.y, scr_net_pic);
}

static void SCR_DrawTurtle() {
    if (!scr_showturtle.value) return;
    if (host_frametime < 0.1) {
        scr_slow_frames = 0;
        return;
    }
    scr_slow_frames++;
    if (scr_slow_frames < 3) return;
    Draw_Pic(scr_view_rect.x, scr_view_rect.y, scr_turtle_pic);
}

// Centred over the screen above a 48-pixel bar.
static void SCR_DrawPlaquePic(const char *path) {
    pic_t *pic = Draw_CachePic(path);
    Draw_Pic((vid.width - pic->width) / 2, (vid.height - 48 - pic->height) / 2, pic);
}

static void SCR_DrawPausePic() {
    if (!scr_showpause.value || !cl.paused) return;
    SCR_DrawPlaquePic("gfx/pause.lmp");
}

static void SCR_DrawCrosshair() {
    if (!crosshair.value) return;
    Draw_Character(scr_view_rect.x + scr_view_rect.width / 2, scr_view_rect.y + scr_view_rect.height / 2, '+');
}

// Strips around a view smaller than the screen, down to the status bar.
static void SCR_TileClearAroundView() {
    const view_rect_t &r = r_refdef.view_rect;
    int bottom = vid.height - sbar_lines;
    if (r.x > 0) {
        Draw_TileClear(0, 0, r.x, bottom);
        Draw_TileClear(r.x + r.width, 0, vid.width - (r.x + r.width), bottom);
    }
    if (r.y > 0) {
        Draw_TileClear(r.x, 0, r.width, r.y);
        Draw_TileClear(r.x, r.y + r.height, r.width, bottom - (r.y + r.height));
    }
}

// ------------------------------------------------------------ overlays

static void SCR_DrawOverlays() {
    if (scr_modal_visible) {
        Sbar_Draw();
        Draw_FadeScreen();
        SCR_DrawCenteredLines(scr_modal_text, int(float(vid.height) * 0.35f), ALL_CHARACTERS);
    } else if (scr_plaque_visible) {
        SCR_DrawPlaquePic("gfx/loading.lmp");
        Sbar_Draw();
    } else if (cl.intermission_mode == IM_SCORES && key_dest == KD_GAME) {
        Sbar_DrawIntermission();
    } else if (cl.intermission_mode == IM_FINALE && key_dest == KD_GAME) {
        Sbar_DrawFinale();
        SCR_CheckCenterText();
    } else {
        SCR_DrawCrosshair();
        SCR_DrawNetIcon();
        SCR_DrawTurtle();
        SCR_DrawPausePic();
        SCR_CheckCenterText();
        Sbar_Draw();
        SCR_DrawConsoleOrNotify();
        M_Draw();
    }
}

static void SCR_DrawFps() {
    char text[32];
    double t = host_unclamped_frametime;
    snprintf(text, sizeof text, "%5.1f fps", t > 0 ? 1.0 / t : 0.0);
    Draw_String(240, 0, text);
}

static void SCR_DrawStatLine(int y, const char *fmt, int a, int b = 0, int c = 0, int d = 0) {
    char text[40];
    snprintf(text, sizeof text, fmt, a, b, c, d);
    Draw_String(0, y, text);
}

static void SCR_DrawRenderStats() {
    const render_stats_t &s = r_stats;
    SCR_DrawStatLine(8, "sprite %3i alias %3i brush %3i", s.sprites, s.alias_models, s.brush_models);
    SCR_DrawStatLine(16, "Alias polys: total %4i", s.alias_polygons);
    // Surfaces first, then the same lines for their polygons.
    for (int k = 0; k < 2; k++) {
        int y = k == 0 ? 32 : 80;
        if (k == 0)
            SCR_DrawStatLine(y, "Surfaces: total %4i texture %4i", s.all_total[0], s.texture_chains);
        else
            SCR_DrawStatLine(y, "Surface polys: total %4i", s.all_total[1]);
        SCR_DrawStatLine(y + 8, "normal     %4i (%4i %4i %4i)", s.normal_total[k], s.normal[0][k], s.normal[1][k],
                         s.normal[2][k]);
        SCR_DrawStatLine(y + 16, "underwater %4i (%4i %4i %4i)", s.warped_total[k], s.warped[0][k], s.warped[1][k],
                         s.warped[2][k]);
        SCR_DrawStatLine(y + 24, "water      %4i", s.liquid[k]);
        SCR_DrawStatLine(y + 32, "sky        %4i", s.sky[k]);
    }
}

// --------------------------------------------------------------- frame

// The plaque goes up only over a fully signed-on game and comes down when the
// next signon completes. A frame that finds no signon under way comes after a
// command that failed before it reached one (a refused save, a missing map):
// nothing is loading, and the game behind must not stay hidden.
static bool SignonUnderWay() {
    return cls.conn_state == CONN_CONNECTED && cls.signon_stage != SIGNON_COMPLETE;
}

void SCR_UpdateScreen() {
    vid.pageCount = K_SaturateInt(double(r_triplebuffer.value) + 2);

    if (scr_disabled_for_loading) {
        if (!SignonUnderWay()) {
            SCR_EndLoadingPlaque();
        } else {
            if (realtime - double(scr_disabled_since) <= 60) return;
            scr_disabled_for_loading = 0;
            Con_Printf("load failed.\n");
        }
    }
    if (!scr_ready || !con_initialized) return;

    R_beginRendering(&r_viewportX, &r_viewportY, &r_viewportWidth, &r_viewportHeight);

    if (scr_fov.value != scr_last_fov || scr_viewsize.value != scr_last_viewsize || vid.recalculateView) {
        scr_last_fov = scr_fov.value;
        scr_last_viewsize = scr_viewsize.value;
        SCR_CalcViewRect();
    }

    Con_ResizeBuffer();
    if (!scr_plaque_visible) SCR_UpdateConsoleHeight();

    V_RenderView();
    R_setup2D();
    SCR_TileClearAroundView();
    SCR_DrawOverlays();
    if (r_draw_fps.value) SCR_DrawFps();
    if (r_drawstat.value) SCR_DrawRenderStats();

    V_UpdateColorShifts();
    R_endRendering();
}

// ------------------------------------------------------ loading plaque

void SCR_BeginLoadingPlaque() {
    S_StopAllSounds();
    if (cls.conn_state != CONN_CONNECTED || cls.signon_stage != SIGNON_COMPLETE) return;

    Con_ResetNotifyTimes();
    scr_plaque_visible = 1;
    scr_center_time_left = 0;
    scr_con_current = 0;
    Sbar_Changed();
    SCR_UpdateScreen();
    scr_plaque_visible = 0;

    scr_disabled_for_loading = 1;
    scr_disabled_since = float(realtime);
}

void SCR_EndLoadingPlaque() {
    scr_disabled_for_loading = 0;
    Con_ResetNotifyTimes();
}

void SCR_AbandonFrame() {
    // Left set, the plaque's flag stops the console's height from being
    // worked out, so every later frame would draw the level that is gone
    // (loading its models again) under a plaque.
    scr_plaque_visible = 0;
    scr_modal_visible = 0;
}

// ------------------------------------------------------- modal question

static int IsYesKey(int key) {
    switch (key) {
    case 'y':
    case 'Y':
    case 'A':
    case KEY_ENTER:
    case KEY_KP_ENTER:
    case KEY_JOY1:
    case KEY_START: return 1;
    default: return 0;
    }
}

// Waits for a key that goes down after the question is shown. The key that
// chose the question is normally still held: its release and its
// auto-repeats must not answer for the player.
static int SCR_WaitForKeyPress() {
    // Every event of one poll only records itself, so none reaches a binding or a menu.
    constexpr int RECORD_ONLY = -1000000;
    int was_down[KEY_COUNT];
    for (;;) {
        memcpy(was_down, key_down, sizeof was_down);
        key_count = RECORD_ONLY;
        Sys_SendKeyEvents();
        int events = key_count - RECORD_ONLY;
        key_count = 0;
        if (events > 0) {
            int last = key_last_press;
            // The last key, when it went down now, or was tapped and let go within this poll.
            if (last >= 0 && last < KEY_COUNT && !was_down[last] && (key_down[last] || events > 1)) return last;
            for (int k = 0; k < KEY_COUNT; k++)
                if (!was_down[k] && key_down[k]) return k;
        }
        Sys_Sleep();
    }
}

int SCR_ModalMessage(const char *text) {
    if (cls.conn_state == CONN_DEDICATED) return 1;

    scr_modal_text = text;
    scr_modal_visible = 1;
    SCR_UpdateScreen();
    scr_modal_visible = 0;

    int key = SCR_WaitForKeyPress();
    SCR_UpdateScreen();
    return IsYesKey(key);
}
