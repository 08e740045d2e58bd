// The sample game: a small game directory made entirely by the project's own
// writers, used by README's run command and by end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 256-colour palette and the 64-level colour map of the sample game.
std::vector<uint8_t> SamplePalette();
std::vector<uint8_t> SampleColormap();

struct Picture;
// The sample game's "gfx.wad": the character set and every picture lump,
// then the extra pictures.
std::vector<uint8_t> SampleWad(const std::vector<Picture> &extra = {});

// The sample game's "progs.dat".
std::vector<uint8_t> SampleProgs();

// Writes <dir>/vk1/pak0.pak (and anything loose the game needs). Returns false on an I/O error.
bool WriteSampleGame(const std::string &dir);
