/*
 * Builds demo bytes in memory: a text line, then one block made of a length, the view angles and
 * the message itself, laid down byte by byte rather than with the engine's writers.
 */
#include "support/demo_file.h"

#include "server/protocol.h"

std::vector<uint8_t> ServerInfoDemo(const std::vector<std::string> &models, const std::vector<std::string> &sounds) {
    std::vector<uint8_t> message = {uint8_t(svc_serverinfo), GAME_PROTOCOL_VERSION, 0, 0, 0, 1, 0};
    auto string = [&](const std::string &s) {
        message.insert(message.end(), s.begin(), s.end());
        message.push_back(0);
    };
    string("Broken");
    for (const std::string &m : models) string(m);
    string("");
    for (const std::string &m : sounds) string(m);
    string("");
    std::vector<uint8_t> demo = {'-', '1', '\n'};
    uint32_t length = uint32_t(message.size());
    // Least significant byte first, whatever the byte order of the host: a message of 300 bytes
    // gives 44, 1, 0, 0.
    for (int i = 0; i < 4; i++) demo.push_back(uint8_t(length >> (8 * i)));
    demo.insert(demo.end(), 12, 0);  // view angles
    demo.insert(demo.end(), message.begin(), message.end());
    return demo;
}

std::vector<std::string> NumberedNames(const std::string &prefix, int count, const std::string &suffix) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(prefix + std::to_string(i) + suffix);
    return names;
}
