// Demo files made for tests: what a server would have said, for the client
// to play back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A demo whose only message is a server info listing the models and sounds.
std::vector<uint8_t> ServerInfoDemo(const std::vector<std::string> &models,
                                    const std::vector<std::string> &sounds = {});

// count names of the form prefix%i.suffix, for lists that fill the tables.
std::vector<std::string> NumberedNames(const std::string &prefix, int count, const std::string &suffix);
