// Builder for small game programs ("progs.dat"): strings, constants, globals
// and fields (the engine's fixed words are defined up front under the
// engine's names), functions with parameters and locals, statements with
// labels, builtins by number and entry points. It checks nothing, so tests
// can build programs the loader or the interpreter must refuse; a corruption
// record damages the written bytes where a builder call cannot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/interp.h"
#include "server/progs_file.h"

struct ProgsCorruption {
    std::map<int, int32_t> header;                  // header word index -> value written instead
    std::vector<std::pair<size_t, uint8_t>> bytes;  // byte offset in the file -> value
    size_t truncate = 0;                            // keep only this many bytes when non-zero
};

struct ProgsBuilder {
    ProgsBuilder();

    // ---- strings and definitions
    int32_t string(const std::string &s);  // offset in the string block (shared by equal strings)
    // A named global of the type: its first word index. Vectors also get the
    // "_x", "_y", "_z" parts a compiler adds.
    int global(const std::string &name, int type, bool saved = false);
    int temp(int words = 1);  // unnamed words
    // Constants: unnamed words holding the value, shared by equal values.
    int cfloat(float v);
    int cvector(float x, float y, float z);
    int cstring(const std::string &s);
    int cint(int32_t v);  // raw word: field indexes, function indexes, entity references
    void set_float(int word, float v);
    void set_int(int word, int32_t v);
    void set_vector(int word, float x, float y, float z);
    float get_float(int word) const;
    // A field of the program's own (after the fixed ones): its word index.
    int field(const std::string &name, int type);
    // Raw definition records, for definitions the helpers above do not make.
    void global_def(const std::string &name, int type, int ofs);
    void field_def(const std::string &name, int type, int ofs);

    // ---- functions
    // A builtin reachable by number; returns its function index.
    int builtin(const std::string &name, int number);
    // Starts a function; its parameters and then `locals` more words are
    // contiguous from param(0). Returns its function index.
    int begin_function(const std::string &name, const std::vector<int> &parm_sizes = {}, int locals = 0,
                       const std::string &file = "test.qc");
    int param(int i) const;  // first word of parameter i of the open function
    int local(int i) const;  // local word i of the open function
    // Appends DONE unless the body already ends in DONE, RETURN or GOTO, and
    // resolves the labels of the function.
    void end_function();
    // Sets a function's record fields that the helpers fill in by default.
    progs_function_t &function(int index) { return functions[size_t(index)]; }

    // ---- statements
    int op(int opcode, int a = 0, int b = 0, int c = 0);
    void label(const std::string &name);
    void jump_if(int cond, const std::string &target);     // IF
    void jump_ifnot(int cond, const std::string &target);  // IFNOT
    void jump(const std::string &target);                  // GOTO
    // Stores args (word indexes, 1 or 3 words each as given) into the
    // parameter words and calls the function whose index is in fn_word.
    void call(int fn_word, const std::vector<std::pair<int, int>> &args = {});
    int statement_count() const { return int(statements.size()); }

    // An engine entry point: a fixed function global such as start_frame_fn.
    void entry(int global_word, int function_index) { set_int(global_word, function_index); }

    int entityfields = PROGS_SYSTEM_FIELDS;  // raised by field(); may be set lower for negative tests
    int version = PROG_VERSION;
    int system_crc = PROG_SYSTEM_CRC;

    std::vector<uint8_t> build(const ProgsCorruption &corruption = {}) const;
    bool write(const std::string &path, const ProgsCorruption &corruption = {}) const;

    std::vector<progs_statement_t> statements;
    std::vector<progs_def_t> globaldefs, fielddefs;
    std::vector<progs_function_t> functions;
    std::vector<int32_t> globals;
    std::string strings;

private:
    std::map<std::string, int32_t> string_ofs;
    std::map<std::vector<int32_t>, int> constants;
    std::map<std::string, int> labels;
    std::vector<std::pair<int, std::string>> fixups;  // statement, label; jump operand resolved at end
    int open_function = -1;
    int constant(const std::vector<int32_t> &words);
    void add_def(std::vector<progs_def_t> &defs, const std::string &name, int type, int ofs, bool parts);
};

// Byte offsets of the tables inside a built file.
int32_t ProgsHeaderWord(const std::vector<uint8_t> &file, int word);
