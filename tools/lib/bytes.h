// A growable little-endian byte buffer for building the engine's file formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteBuffer {
    std::vector<uint8_t> data;

    size_t size() const { return data.size(); }
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void i16(int32_t v) {
        u8(uint32_t(v));
        u8(uint32_t(v) >> 8);
    }
    void i32(int32_t v) {
        for (int i = 0; i < 4; i++) u8(uint32_t(v) >> (8 * i));
    }
    void f32(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        i32(int32_t(bits));
    }
    void bytes(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        data.insert(data.end(), b, b + n);
    }
    void bytes(const std::vector<uint8_t> &v) { data.insert(data.end(), v.begin(), v.end()); }
    // A NUL-padded fixed-size text field; longer text is cut to the field.
    void fixed(const std::string &s, size_t n) {
        for (size_t i = 0; i < n; i++) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void pad_to(size_t alignment) {
        while (data.size() % alignment) u8(0);
    }
    void put32(size_t offset, int32_t v) {
        for (int i = 0; i < 4; i++) data.at(offset + i) = uint8_t(uint32_t(v) >> (8 * i));
    }
};

// Whole-file helpers; they create missing parent directories.
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool WriteFileText(const std::string &path, const std::string &text);
std::vector<uint8_t> ReadFileBytes(const std::string &path);
bool MakeDirs(const std::string &path);
