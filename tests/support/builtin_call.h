// Small game programs that call builtins: each test function stores its
// arguments into the parameter words, calls one builtin by number and
// copies the return value into the global "result".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lib/progs_builder.h"

struct BuiltinProgram {
    ProgsBuilder b;
    int result = b.global("result", PTYPE_VECTOR);
    int functions = 0;

    // A function "t<n>" calling builtin number with args ({word, 1 or 3}).
    int call(int number, const std::vector<std::pair<int, int>> &args = {}) {
        int builtin = b.builtin("builtin" + std::to_string(number), number);
        int fn = b.begin_function("t" + std::to_string(functions++));
        b.call(b.cint(builtin), args);
        b.op(OP_STORE_V, OFS_RETURN, result);
        b.end_function();
        return fn;
    }
    std::pair<int, int> f(float v) { return {b.cfloat(v), 1}; }
    std::pair<int, int> v(float x, float y, float z) { return {b.cvector(x, y, z), 3}; }
    std::pair<int, int> s(const std::string &text) { return {b.cstring(text), 1}; }
    std::pair<int, int> raw(int32_t word) { return {b.cint(word), 1}; }
    // A word the test fills after loading, such as an entity reference.
    std::pair<int, int> slot(const std::string &name, int type = PTYPE_ENTITY) {
        return {b.global(name, type), PR_TypeSize(type)};
    }
};

// The server's message buffers and client slots that builtins write to, set
// up over static storage as a spawn and a connection would; slots start
// inactive. Call after the level is loaded.
void BuiltinEnv_Buffers(int active_clients = 0);
