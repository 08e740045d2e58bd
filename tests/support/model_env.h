// A scratch game directory with the file system and the model table up, for
// loading maps, meshes and sprites written by the project's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/core_start.h"

struct model_t;

struct ModelScratch : CoreScratch {
    // The file system over base()/vk1 and Mod_Init; once per process.
    ModelScratch();
    // Writes a loose file into the game directory (name like "maps/x.bsp").
    void Put(const std::string &name, const std::vector<uint8_t> &bytes);
    // Writes the file and loads it with Mod_ForName (crash set).
    model_t *Load(const std::string &name, const std::vector<uint8_t> &bytes);
};
