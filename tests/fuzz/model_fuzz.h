// What the three model targets share: the core with the model table, and
// one load of a file image the way Mod_loadModelFile hands it to a loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/model.h"

// Once per process: the core, Mod_Init, standard output silenced; then
// setup, whose memory outlives every load.
void ModelFuzzInit(void (*setup)() = nullptr);

// Forgets every model and the memory of the previous load, copies the
// input into a heap block of exactly its size (so the sanitizers see a read
// past the file) and runs the loader on it under a guard. The loaded record,
// or null when the loader ended in its fatal error.
model_t *ModelFuzzLoad(const char *name, const uint8_t *data, size_t size,
                       void (*loader)(model_t *, byte *, int));
