// The sample game's help pages against the controls it ships: each key a
// page names, pressed as the handheld or the keyboard delivers it, runs
// what the page says; every page shows all of its text; default.cfg binds
// only keys that can be pressed; and every command a page promises is one
// the real program has.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/input.h"
#include "core/keys.h"
#include "lib/pictures.h"
#include "lib/sample_game.h"
#include "support/core_env.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/key_core.h"
#include "support/sample_play.h"

namespace {

// One press a page's row promises: the SDL key (or mouse button) that
// delivers it and the command word that then reaches the command buffer.
struct Press {
    SDL_Keycode sym;
    int mouse_button;
    const char *command;
};

Press Key(SDL_Keycode sym, const char *command) { return {sym, 0, command}; }
Press Mouse(int button, const char *command) { return {SDLK_UNKNOWN, button, command}; }

enum class Via {
    BINDING,  // the key's binding runs
    HOTKEY,   // pressed while PAUSE is held: the hotkey layer's command comes first
    ENGINE,   // the engine's own keys (the menu and its pages): no binding takes part
};

struct Claim {
    const char *page;
    const char *row;
    Via via;
    std::vector<Press> presses;
};

// The handheld's buttons reach the program as keyboard keys: the d-pad as
// the arrows, A as Left Ctrl, B as Left Alt, X as Left Shift, Y as Space,
// L as Tab, R as Backspace, START as Enter, SELECT as Escape.
const Claim claims[] = {
    {"HANDHELD BUTTONS", "D-pad up/down     walk forward / back", Via::BINDING,
     {Key(SDLK_UP, "+forward"), Key(SDLK_DOWN, "+back")}},
    {"HANDHELD BUTTONS", "D-pad left/right  turn", Via::BINDING, {Key(SDLK_LEFT, "+left"), Key(SDLK_RIGHT, "+right")}},
    {"HANDHELD BUTTONS", "L / R             step left / right", Via::BINDING,
     {Key(SDLK_TAB, "+moveleft"), Key(SDLK_BACKSPACE, "+moveright")}},
    {"HANDHELD BUTTONS", "A                 attack", Via::BINDING, {Key(SDLK_LCTRL, "+attack")}},
    {"HANDHELD BUTTONS", "B                 hold to sidestep", Via::BINDING, {Key(SDLK_LALT, "+strafe")}},
    // The speed button walks while cl_run keeps its default of 1.
    {"HANDHELD BUTTONS", "X                 hold to walk", Via::BINDING, {Key(SDLK_LSHIFT, "+speed")}},
    {"HANDHELD BUTTONS", "Y                 jump, swim up", Via::BINDING, {Key(SDLK_SPACE, "+jump")}},
    {"HANDHELD BUTTONS", "START             hold to see scores", Via::BINDING, {Key(SDLK_RETURN, "+showscores")}},
    {"HANDHELD BUTTONS", "SELECT            menu", Via::ENGINE, {}},
    {"HANDHELD BUTTONS", "D-pad             move, change values", Via::ENGINE, {}},
    {"HANDHELD BUTTONS", "A or START        choose", Via::ENGINE, {}},
    {"HANDHELD BUTTONS", "SELECT            back", Via::ENGINE, {}},
    {"HANDHELD BUTTONS", "Y                 erase a letter", Via::ENGINE, {}},

    {"KEYBOARD", "Arrow keys        the d-pad", Via::BINDING,
     {Key(SDLK_UP, "+forward"), Key(SDLK_DOWN, "+back"), Key(SDLK_LEFT, "+left"), Key(SDLK_RIGHT, "+right")}},
    {"KEYBOARD", "Left Ctrl         A (attack)", Via::BINDING, {Key(SDLK_LCTRL, "+attack")}},
    {"KEYBOARD", "Left Alt          B (sidestep)", Via::BINDING, {Key(SDLK_LALT, "+strafe")}},
    {"KEYBOARD", "Left Shift        X (walk)", Via::BINDING, {Key(SDLK_LSHIFT, "+speed")}},
    {"KEYBOARD", "Space             Y (jump)", Via::BINDING, {Key(SDLK_SPACE, "+jump")}},
    {"KEYBOARD", "Tab / Backspace   L / R (step)", Via::BINDING,
     {Key(SDLK_TAB, "+moveleft"), Key(SDLK_BACKSPACE, "+moveright")}},
    {"KEYBOARD", "Enter / Escape    START / SELECT", Via::BINDING, {Key(SDLK_RETURN, "+showscores")}},
    {"KEYBOARD", "W S A D           walk and step", Via::BINDING,
     {Key(SDLK_w, "+forward"), Key(SDLK_s, "+back"), Key(SDLK_a, "+moveleft"), Key(SDLK_d, "+moveright")}},
    {"KEYBOARD", "Q / E             turn left / right", Via::BINDING, {Key(SDLK_q, "+left"), Key(SDLK_e, "+right")}},
    {"KEYBOARD", "R / C             swim up / down", Via::BINDING, {Key(SDLK_r, "+moveup"), Key(SDLK_c, "+movedown")}},
    {"KEYBOARD", "Mouse buttons     attack / jump", Via::BINDING,
     {Mouse(SDL_BUTTON_LEFT, "+attack"), Mouse(SDL_BUTTON_RIGHT, "+jump")}},
    {"KEYBOARD", "` (backquote)     the console", Via::BINDING, {Key(SDLK_BACKQUOTE, "toggleconsole")}},

    {"HOTKEYS", "UP                god mode", Via::HOTKEY, {Key(SDLK_UP, "god")}},
    {"HOTKEYS", "DOWN              no clipping", Via::HOTKEY, {Key(SDLK_DOWN, "noclip")}},
    {"HOTKEYS", "RIGHT             fly", Via::HOTKEY, {Key(SDLK_RIGHT, "fly")}},
    {"HOTKEYS", "LEFT              monsters ignore you", Via::HOTKEY, {Key(SDLK_LEFT, "notarget")}},
    {"HOTKEYS", "L                 world drawing", Via::HOTKEY, {Key(SDLK_TAB, "r_draw_world")}},
    {"HOTKEYS", "R                 lightmaps only", Via::HOTKEY, {Key(SDLK_BACKSPACE, "r_lightmap_only")}},
    {"HOTKEYS", "- and =           view size", Via::BINDING, {Key(SDLK_MINUS, "sizedown"), Key(SDLK_EQUALS, "sizeup")}},
    {"HOTKEYS", "P                 pause", Via::BINDING, {Key(SDLK_p, "pause")}},
    {"HOTKEYS", "F                 save a screenshot", Via::BINDING, {Key(SDLK_f, "screenshot")}},
};

const char *const key_pages[] = {"HANDHELD BUTTONS", "KEYBOARD", "HOTKEYS"};

const HelpPageText *Page(const std::vector<HelpPageText> &pages, const std::string &title) {
    for (const HelpPageText &p : pages)
        if (p.title == title) return &p;
    return nullptr;
}

// A row that pairs keys with what they do: the keys, then a run of blanks.
bool NamesKeys(const std::string &row) {
    return !row.empty() && row[0] != '*' && row[0] != ' ' && row.find("  ") != std::string::npos;
}

std::string FirstWord(const std::string &line) { return line.substr(0, line.find(' ')); }

TEST(SampleHelp, EveryPageShowsAllItsText) {
    const std::vector<HelpPageText> pages = SampleHelpText();
    ASSERT_EQ(pages.size(), 6u);
    for (const HelpPageText &p : pages) EXPECT_LE(p.rows.size(), size_t(SAMPLE_HELP_ROWS)) << p.title;
}

// Every row of the key pages that names keys is one of the claims, and
// every claim is a row of its page.
TEST(SampleHelp, TheClaimsAreTheRowsOfTheKeyPages) {
    const std::vector<HelpPageText> pages = SampleHelpText();
    std::set<std::string> claimed;
    for (const Claim &c : claims) {
        const HelpPageText *p = Page(pages, c.page);
        ASSERT_NE(p, nullptr) << c.page;
        EXPECT_TRUE(std::find(p->rows.begin(), p->rows.end(), c.row) != p->rows.end())
            << "not on the page " << c.page << ": " << c.row;
        claimed.insert(std::string(c.page) + "|" + c.row);
    }
    for (const char *title : key_pages) {
        const HelpPageText *p = Page(pages, title);
        ASSERT_NE(p, nullptr) << title;
        for (const std::string &row : p->rows) {
            if (!NamesKeys(row)) continue;
            EXPECT_EQ(claimed.count(std::string(title) + "|" + row), 1u) << "no claim for " << title << ": " << row;
        }
    }
}

class SampleKeys : public testing::Test {
protected:
    void SetUp() override {
        KeyCore_Init();
        std::set<std::string> names;
        for (const Claim &c : claims)
            for (const Press &p : c.presses) {
                names.insert(p.command);
                if (p.command[0] == '+') names.insert(std::string("-") + (p.command + 1));
            }
        // Command names must outlive the process's command list.
        static std::vector<std::string> kept;
        kept.assign(names.begin(), names.end());
        std::vector<const char *> record;
        for (const std::string &n : kept) record.push_back(n.c_str());
        KeyCore_Record(record);
        cls.conn_state = CONN_CONNECTED;
        key_dest = KD_GAME;
        IN_Init();
    }
    void TearDown() override { IN_Shutdown(); }

    // default.cfg as the game ships it, run through the real "bind".
    std::string LoadDefaults() {
        std::string defaults = SampleGameText("default.cfg");
        EXPECT_NE(defaults, "") << "no default.cfg";
        return CoreEnv_Run(defaults);
    }

    static void Send(SDL_Event e) { EXPECT_EQ(IN_ProcessEvent(&e), 1); }
    static void Deliver(const Press &p, bool down) {
        SDL_Event e{};
        if (p.mouse_button) {
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = Uint8(p.mouse_button);
        } else {
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.keysym.sym = p.sym;
        }
        Send(e);
    }
};

TEST_F(SampleKeys, EveryKeyAPageNamesRunsWhatThePageSays) {
    std::string out = LoadDefaults();
    EXPECT_EQ(out.find("isn't a valid key"), std::string::npos) << out;
    KeyCore_TakeLog();
    const Press pause = Key(SDLK_PAUSE, "");
    for (const Claim &c : claims)
        for (const Press &p : c.presses) {
            SCOPED_TRACE(std::string(c.page) + ": " + c.row + " -> " + p.command);
            if (c.via == Via::HOTKEY) Deliver(pause, true);
            Deliver(p, true);
            std::vector<std::string> ran = KeyCore_TakeLog();
            ASSERT_FALSE(ran.empty());
            EXPECT_EQ(FirstWord(ran[0]), p.command);
            if (c.via == Via::BINDING) {
                EXPECT_EQ(ran.size(), 1u);
            }
            Deliver(p, false);
            if (c.via == Via::HOTKEY) Deliver(pause, false);
            ran = KeyCore_TakeLog();
            if (c.via == Via::BINDING && p.command[0] == '+') {
                ASSERT_EQ(ran.size(), 1u);
                EXPECT_EQ(FirstWord(ran[0]), std::string("-") + (p.command + 1));
            }
        }
}

// Every engine key some event can bring: the keyboard's whole range of
// key codes, the mouse's buttons and wheel, the joystick's buttons and
// hat, and the game controller's buttons.
std::set<int> PressableKeys() {
    std::set<int> keys;
    auto deliver = [&](SDL_Event e) {
        key_last_press = -1;
        IN_ProcessEvent(&e);
        if (key_last_press >= 0) keys.insert(key_last_press);
        for (int k = 0; k < KEY_COUNT; k++)
            if (key_down[k]) keys.insert(k);
        Key_ReleaseAll();
        key_dest = KD_GAME;  // SELECT opened the menu
    };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    for (int code = 0; code < 128; code++) {
        e.key.keysym.sym = code;
        deliver(e);
    }
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
        e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(SDL_Scancode(scancode));
        deliver(e);
    }
    // Every number, 0 to 255, of each kind of button event and of the hat.
    auto numbers = [&](Uint32 type, void (*number)(SDL_Event &, Uint8)) {
        for (int button = 0; button < 256; button++) {
            SDL_Event press{};
            press.type = type;
            number(press, Uint8(button));
            deliver(press);
        }
    };
    numbers(SDL_MOUSEBUTTONDOWN, [](SDL_Event &press, Uint8 n) { press.button.button = n; });
    numbers(SDL_JOYBUTTONDOWN, [](SDL_Event &press, Uint8 n) { press.jbutton.button = n; });
    numbers(SDL_CONTROLLERBUTTONDOWN, [](SDL_Event &press, Uint8 n) { press.cbutton.button = n; });
    numbers(SDL_JOYHATMOTION, [](SDL_Event &press, Uint8 n) { press.jhat.value = n; });
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    for (int y : {-1, 1}) {
        e.wheel.y = y;
        deliver(e);
    }
    return keys;
}

TEST_F(SampleKeys, DefaultsBindOnlyKeysThatCanBePressed) {
    const std::set<int> pressable = PressableKeys();
    EXPECT_EQ(pressable.count(KEY_UP), 1u);
    EXPECT_EQ(pressable.count('Y'), 1u);
    std::string out = LoadDefaults();
    EXPECT_EQ(out.find("isn't a valid key"), std::string::npos) << out;
    int bound = 0;
    for (int k = 0; k < KEY_COUNT; k++) {
        if (!key_bindings[k] || !key_bindings[k][0]) continue;
        bound++;
        EXPECT_EQ(pressable.count(k), 1u) << Key_KeynumToName(k) << " is bound to \"" << key_bindings[k]
                                          << "\" but no event presses it";
    }
    EXPECT_GT(bound, 0);
}

// The program itself knows every command the pages promise: each runs in a
// game without the console calling it unknown.
TEST(SampleHelpOnTheProgram, EveryCommandAPagePromisesIsOneTheProgramHas) {
    SKIP_WITHOUT_DISPLAY();
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    std::set<std::string> commands;
    for (const Claim &c : claims)
        for (const Press &p : c.presses) commands.insert(p.command);
    std::string script = "map start\n" + WaitLines(20);
    // Each runs twice, so that those that switch something (the console,
    // pause, god mode) end as they began; a button command runs as its key
    // runs it, with a key number, and is let go.
    for (const std::string &command : commands)
        for (int twice = 0; twice < 2; twice++) {
            if (command[0] == '+') script += command + " 999\nwait\n-" + command.substr(1) + " 999\n";
            else script += command + "\nwait\n";
        }
    script += "toggleconsole\nquit\n";
    ASSERT_TRUE(WriteGameScript(scratch, "autoexec.cfg", script));
    EngineResult r = RunSampleGame(scratch, KORVA_ENGINE_GLES2);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote korva00.tga"), std::string::npos) << r.out;  // the game ran them
    EXPECT_EQ(r.out.find("Unknown command"), std::string::npos) << r.out;
}

}  // namespace
