#include "support/model_env.h"

#include "lib/bytes.h"
#include "models/model.h"

ModelScratch::ModelScratch() {
    MakeDirs(game());
    StartFileSystem();
    Mod_Init();
}

void ModelScratch::Put(const std::string &name, const std::vector<uint8_t> &bytes) {
    WriteFileBytes(game() + "/" + name, bytes);
}

model_t *ModelScratch::Load(const std::string &name, const std::vector<uint8_t> &bytes) {
    Put(name, bytes);
    return Mod_ForName(name.c_str(), 1);
}
