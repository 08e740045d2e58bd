/*
 * Turns key presses into console scripts, runs them on the real program and reads the player's
 * state back from its output. ShippedBindings supplies the commands that KeyEvent and HoldKey turn
 * into script lines, and WatchPlayer adds the prints that PlayerDumps later parses.
 * WriteGameScript must have stored the script under the scratch game before RunSampleGame starts a
 * program that runs it.
 */
#include "support/sample_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/keys.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"

// The command buffer holds 8 KB, whatever else is queued with the script
// included; a script runs in pieces of at most half that.
constexpr size_t SCRIPT_PIECE_MAX = 4096;

std::string SampleGameText(const std::string &name) {
    for (const auto &[path, bytes] : SampleGameFiles())
        if (path == name) return std::string(bytes.begin(), bytes.end());
    return "";
}

Bindings ShippedBindings() {
    Bindings out;
    for (const std::string &line : SplitLines(SampleGameText("default.cfg"))) {
        // compare gives zero on a match, so this skips the lines that do not begin with "bind ".
        if (line.compare(0, 5, "bind ")) continue;
        size_t blank = line.find(' ', 5), open = line.find('"', 5), close = line.rfind('"');
        if (blank == std::string::npos || open == std::string::npos || close <= open) continue;
        // For bind w "+forward" the blank is at 6, so the key is the one character at 5 and the
        // command is what lies between the first and last quotes. A key bound twice keeps its
        // later command.
        out[line.substr(5, blank - 5)] = line.substr(open + 1, close - open - 1);
    }
    return out;
}

std::string KeyEvent(const Bindings &bindings, const char *key, bool down) {
    auto it = bindings.find(key);
    if (it == bindings.end() || it->second.empty() || it->second[0] != '+') {
        ADD_FAILURE() << key << " has no button binding";
        return "";
    }
    const std::string &command = it->second;
    // With "+forward" on a key numbered 119, down gives "+forward 119" and up gives "-forward
    // 119".
    return (down ? command : "-" + command.substr(1)) + " " + std::to_string(Key_NameToKeynum(key)) + "\n";
}

std::string HoldKey(const Bindings &bindings, const char *key, int frames) {
    return KeyEvent(bindings, key, true) + WaitLines(frames) + KeyEvent(bindings, key, false);
}

std::string WatchPlayer(int frames, int every) {
    std::string text;
    // Whole division: 30 frames every 10 give three prints. every must not be zero.
    for (int i = 0; i < frames / every; i++) text += WaitLines(every) + "edict 1\n";
    return text;
}

std::vector<PlayerDump> PlayerDumps(const std::string &out) {
    std::vector<PlayerDump> dumps;
    const std::string header = "\nEDICT 1:\n";
    size_t at = 0;
    while ((at = out.find(header, at)) != std::string::npos) {
        PlayerDump d;
        d.at = at;
        at += header.size();
        // A print ends at a blank line or at the next entity's header, whichever comes first. npos
        // is the largest value, so min ignores a search that found nothing.
        size_t end = std::min(out.find("\n\n", at), out.find("\nEDICT ", at));
        size_t origin_end = 0;
        // An origin found past the end belongs to a later print, so it is cleared rather than
        // credited to this one.
        if (!PrintedOrigin(out, d.at, d.origin, &origin_end) || origin_end > end)
            d.origin[0] = d.origin[1] = d.origin[2] = 0;  // at the world's origin, or cut off
        for (const std::string &text : SplitLines(out.substr(at, end == std::string::npos ? end : end - at))) {
            float f;
            // Numbers are printed as floats, so they are read as such and then cut to int. A line
            // that does not match leaves the field at its zero default.
            if (sscanf(text.c_str(), "flags %f", &f) == 1) d.flags = int(f);
            if (sscanf(text.c_str(), "water_level %f", &f) == 1) d.water_level = int(f);
            sscanf(text.c_str(), "ground_entity entity %d", &d.ground);
        }
        dumps.push_back(d);
    }
    return dumps;
}

// Piece 0 keeps the name that the caller will exec; "walk.cfg" with n 2 becomes "walk-2.cfg".
static std::string PieceName(const std::string &name, int n) {
    if (!n) return name;
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem + "-" + std::to_string(n) + (dot == std::string::npos ? "" : name.substr(dot));
}

bool WriteGameScript(const ScratchDir &scratch, const std::string &name, const std::string &text) {
    // Starting with one piece means that even an empty script gets its file.
    std::vector<std::string> pieces(1);
    for (const std::string &line : SplitLines(text)) {
        // Room is kept for the line that runs the next piece.
        if (pieces.back().size() + line.size() + 1 + name.size() + 16 > SCRIPT_PIECE_MAX) pieces.emplace_back();
        pieces.back() += line + "\n";
    }
    for (size_t n = 0; n < pieces.size(); n++) {
        std::string piece = pieces[n];
        // Every piece but the last ends by running its successor, using the same PieceName that
        // names the file below.
        if (n + 1 < pieces.size()) piece += "exec " + PieceName(name, int(n + 1)) + "\n";
        if (!WriteFileText(scratch.sub("game/vk1/" + PieceName(name, int(n))), piece)) return false;
    }
    return true;
}

EngineResult RunSampleGame(const ScratchDir &scratch, const std::string &program, const std::vector<std::string> &args,
                           EngineOptions options) {
    options.program = program;
    options.env.push_back({"SDL_VIDEODRIVER", "x11"});
    std::vector<std::string> all = {"-basedir", scratch.sub("game"), "-winsize", "320", "240"};
    all.insert(all.end(), args.begin(), args.end());
    return RunEngine(scratch, all, options);
}
