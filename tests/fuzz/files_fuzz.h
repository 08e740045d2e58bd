// What the pack and WAD targets share: a scratch base directory with the
// file system started over it once.
#pragma once

#include <string>

// Once per process: the core with "-basedir" set to a scratch directory,
// the writable directory inside it too, and COM_Init. Returns the game
// directory ("<base>/vk1").
const std::string &FilesFuzzInit();
