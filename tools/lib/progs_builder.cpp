/*
 * Assembles a binary program image in memory: strings, definitions, functions, statements and
 * globals pile up in vectors, and build() lays them out behind a header. The constructor seeds the
 * tables with the reserved first entries and the engine's fixed definitions, so whatever is added
 * later lands after them. Code is emitted linearly: begin_function opens a body, op, label, jump
 * and call append to it, and end_function closes it and fills in the jump distances. Globals are
 * handed out by growing one array and are not given back, so a word index stays valid for the
 * builder's whole life.
 */
#include "lib/progs_builder.h"

#include <cstring>

#include "lib/bytes.h"

namespace {

struct FixedDef {
    const char *name;
    int type;
    int ofs;
};

// The name string and the word offset both come from the same member, so a row cannot name one
// global and point at another. Only the type has to be matched by hand.
#define G(member, type) {#member, type, PR_GLOBAL_WORD(member)}
const FixedDef fixed_globals[] = {
    G(self_entity, PTYPE_ENTITY),
    G(other_entity, PTYPE_ENTITY),
    G(server_time, PTYPE_FLOAT),
    G(frame_time, PTYPE_FLOAT),
    G(retouch_count, PTYPE_FLOAT),
    G(map_name, PTYPE_STRING),
    G(deathmatch_mode, PTYPE_FLOAT),
    G(coop_mode, PTYPE_FLOAT),
    G(server_flags, PTYPE_FLOAT),
    G(total_secrets, PTYPE_FLOAT),
    G(total_monsters, PTYPE_FLOAT),
    G(found_secrets, PTYPE_FLOAT),
    G(killed_monsters, PTYPE_FLOAT),
    G(forward_vector, PTYPE_VECTOR),
    G(up_vector, PTYPE_VECTOR),
    G(right_vector, PTYPE_VECTOR),
    G(trace_all_solid, PTYPE_FLOAT),
    G(trace_start_solid, PTYPE_FLOAT),
    G(trace_fraction, PTYPE_FLOAT),
    G(trace_end_pos, PTYPE_VECTOR),
    G(trace_plane_normal, PTYPE_VECTOR),
    G(trace_plane_dist, PTYPE_FLOAT),
    G(trace_ent, PTYPE_ENTITY),
    G(trace_in_open, PTYPE_FLOAT),
    G(trace_in_water, PTYPE_FLOAT),
    G(msg_target, PTYPE_ENTITY),
    G(start_frame_fn, PTYPE_FUNCTION),
    G(player_pre_think_fn, PTYPE_FUNCTION),
    G(player_post_think_fn, PTYPE_FUNCTION),
    G(client_kill_fn, PTYPE_FUNCTION),
    G(client_connect_fn, PTYPE_FUNCTION),
    G(client_place_fn, PTYPE_FUNCTION),
    G(client_disconnect_fn, PTYPE_FUNCTION),
    G(new_parms_fn, PTYPE_FUNCTION),
    G(change_parms_fn, PTYPE_FUNCTION),
};
#undef G

// As G above, but the offset counts words inside an entity's fields, not inside the globals.
#define F(member, type) {#member, type, PR_FIELD_WORD(member)}
const FixedDef fixed_fields[] = {
    F(model_index, PTYPE_FLOAT),      F(abs_mins, PTYPE_VECTOR),      F(abs_maxs, PTYPE_VECTOR),
    F(local_time, PTYPE_FLOAT),       F(movetype, PTYPE_FLOAT),       F(solid, PTYPE_FLOAT),
    F(origin, PTYPE_VECTOR),          F(old_origin, PTYPE_VECTOR),    F(velocity, PTYPE_VECTOR),
    F(angles, PTYPE_VECTOR),          F(angular_velocity, PTYPE_VECTOR), F(punch_angles, PTYPE_VECTOR),
    F(classname, PTYPE_STRING),       F(model, PTYPE_STRING),         F(frame, PTYPE_FLOAT),
    F(skin, PTYPE_FLOAT),             F(effects, PTYPE_FLOAT),        F(mins, PTYPE_VECTOR),
    F(maxs, PTYPE_VECTOR),            F(size, PTYPE_VECTOR),          F(touch_fn, PTYPE_FUNCTION),
    F(think_fn, PTYPE_FUNCTION),      F(blocked_fn, PTYPE_FUNCTION),  F(next_think, PTYPE_FLOAT),
    F(ground_entity, PTYPE_ENTITY),   F(health, PTYPE_FLOAT),         F(frags, PTYPE_FLOAT),
    F(weapon, PTYPE_FLOAT),           F(weapon_model, PTYPE_STRING),  F(weapon_frame, PTYPE_FLOAT),
    F(current_ammo, PTYPE_FLOAT),     F(ammo_shells, PTYPE_FLOAT),    F(ammo_nails, PTYPE_FLOAT),
    F(ammo_rockets, PTYPE_FLOAT),     F(ammo_cells, PTYPE_FLOAT),     F(items, PTYPE_FLOAT),
    F(take_damage, PTYPE_FLOAT),      F(chain, PTYPE_ENTITY),         F(view_offset, PTYPE_VECTOR),
    F(button_attack, PTYPE_FLOAT),    F(button_jump, PTYPE_FLOAT),    F(impulse, PTYPE_FLOAT),
    F(fix_angle, PTYPE_FLOAT),        F(view_angles, PTYPE_VECTOR),   F(ideal_pitch, PTYPE_FLOAT),
    F(player_name, PTYPE_STRING),     F(enemy, PTYPE_ENTITY),         F(flags, PTYPE_FLOAT),
    F(colormap, PTYPE_FLOAT),         F(team, PTYPE_FLOAT),           F(move_hold_time, PTYPE_FLOAT),
    F(armor_value, PTYPE_FLOAT),      F(water_level, PTYPE_FLOAT),    F(water_type, PTYPE_FLOAT),
    F(ideal_yaw, PTYPE_FLOAT),        F(yaw_speed, PTYPE_FLOAT),      F(goal_entity, PTYPE_ENTITY),
    F(spawn_flags, PTYPE_FLOAT),      F(damage_taken, PTYPE_FLOAT),   F(damage_saved, PTYPE_FLOAT),
    F(damage_source, PTYPE_ENTITY),   F(owner, PTYPE_ENTITY),         F(move_dir, PTYPE_VECTOR),
    F(message, PTYPE_STRING),         F(sounds, PTYPE_FLOAT),
};
#undef F

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, not 1.
int32_t FloatBits(float f) {
    int32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

ProgsBuilder::ProgsBuilder() {
    // Must come before the first add_def: the first string added gets offset 0, which is what the
    // zeroed name and file of function 0 refer to.
    string("");
    // Covers the engine's fixed words, so that temp() hands out its first word just above them.
    globals.assign(PROGS_SYSTEM_GLOBALS, 0);
    // Definition 0 and function 0 stand for "none", and statement 0 is never
    // run, so that every real function starts above it.
    add_def(globaldefs, "", PTYPE_VOID, 0, false);
    add_def(fielddefs, "", PTYPE_VOID, 0, false);
    functions.push_back(progs_function_t{});
    op(OP_DONE);
    // Passing true for parts turns each vector into four records: forward_vector at its offset n,
    // then the _x, _y and _z floats at n, n + 1 and n + 2.
    for (const FixedDef &d : fixed_globals) add_def(globaldefs, d.name, d.type, d.ofs, true);
    for (const FixedDef &d : fixed_fields) add_def(fielddefs, d.name, d.type, d.ofs, true);
}

// The offset is the block's length before the append. With 10 bytes in the block, a new "ab" gets
// 10 and, with its terminator, the next new string gets 13; asking for "ab" again returns 10 and
// adds nothing.
int32_t ProgsBuilder::string(const std::string &s) {
    auto it = string_ofs.find(s);
    if (it != string_ofs.end()) return it->second;
    int32_t ofs = int32_t(strings.size());
    strings += s;
    strings.push_back('\0');
    string_ofs[s] = ofs;
    return ofs;
}

void ProgsBuilder::add_def(std::vector<progs_def_t> &defs, const std::string &name, int type, int ofs, bool parts) {
    defs.push_back(progs_def_t{uint16_t(type), uint16_t(ofs), string(name)});
    // The mask drops DEF_SAVEGLOBAL, so a saved vector still gets its parts. The parts are plain
    // floats without that flag; only the vector's own record carries it.
    if (parts && (type & PTYPE_MASK) == PTYPE_VECTOR) {
        const char *suffix[3] = {"_x", "_y", "_z"};
        for (int i = 0; i < 3; i++)
            defs.push_back(progs_def_t{uint16_t(PTYPE_FLOAT), uint16_t(ofs + i), string(name + suffix[i])});
    }
}

void ProgsBuilder::global_def(const std::string &name, int type, int ofs) { add_def(globaldefs, name, type, ofs, false); }

void ProgsBuilder::field_def(const std::string &name, int type, int ofs) { add_def(fielddefs, name, type, ofs, false); }

// The old size is the index of the first new word, and new words start at zero. Asking for 0 words
// returns the next free index and reserves nothing.
int ProgsBuilder::temp(int words) {
    int ofs = int(globals.size());
    globals.resize(globals.size() + size_t(words), 0);
    return ofs;
}

int ProgsBuilder::global(const std::string &name, int type, bool saved) {
    int ofs = temp(PR_TypeSize(type));
    add_def(globaldefs, name, type | (saved ? DEF_SAVEGLOBAL : 0), ofs, true);
    return ofs;
}

// Sharing goes by raw words and their count, not by type: cfloat(0) and cint(0) give the same
// index, while a zero vector gets three words of its own. A program that stores into a constant
// therefore changes it for every user of that index, and the map goes on handing it out under the
// old value.
int ProgsBuilder::constant(const std::vector<int32_t> &words) {
    auto it = constants.find(words);
    if (it != constants.end()) return it->second;
    int ofs = temp(int(words.size()));
    for (size_t i = 0; i < words.size(); i++) globals[size_t(ofs) + i] = words[i];
    constants[words] = ofs;
    return ofs;
}

int ProgsBuilder::cfloat(float v) { return constant({FloatBits(v)}); }
int ProgsBuilder::cvector(float x, float y, float z) { return constant({FloatBits(x), FloatBits(y), FloatBits(z)}); }
// The constant holds the string's offset, so it may share its word with a cint of the same number.
int ProgsBuilder::cstring(const std::string &s) { return constant({string(s)}); }
int ProgsBuilder::cint(int32_t v) { return constant({v}); }

// The setters and get_float go through at(), so an index outside the globals, negative ones
// included, throws instead of touching other memory.
void ProgsBuilder::set_float(int word, float v) { globals.at(size_t(word)) = FloatBits(v); }
void ProgsBuilder::set_int(int word, int32_t v) { globals.at(size_t(word)) = v; }
void ProgsBuilder::set_vector(int word, float x, float y, float z) {
    set_float(word, x);
    set_float(word + 1, y);
    set_float(word + 2, z);
}
float ProgsBuilder::get_float(int word) const {
    float f;
    memcpy(&f, &globals.at(size_t(word)), 4);
    return f;
}

// entityfields is both the next free field word and the entity size that build() writes, so a
// custom value for the header has to be set after the last field() call.
int ProgsBuilder::field(const std::string &name, int type) {
    int ofs = entityfields;
    entityfields += PR_TypeSize(type);
    add_def(fielddefs, name, type, ofs, true);
    return ofs;
}

// A negative first statement marks a builtin: number 25 is stored as -25. What comes back is the
// index in the function table, which is what a call needs, not the number.
int ProgsBuilder::builtin(const std::string &name, int number) {
    progs_function_t f{};
    f.first_statement = -number;
    f.s_name = string(name);
    f.s_file = string("builtins.qc");
    functions.push_back(f);
    return int(functions.size()) - 1;
}

int ProgsBuilder::begin_function(const std::string &name, const std::vector<int> &parm_sizes, int locals,
                                 const std::string &file) {
    progs_function_t f{};
    // The body is whatever is appended from here on, so functions cannot be nested or interleaved.
    f.first_statement = int32_t(statements.size());
    f.s_name = string(name);
    f.s_file = string(file);
    f.numparms = int32_t(parm_sizes.size());
    int words = 0;
    // Sizes past PROGS_MAX_PARMS are neither stored nor given words, though numparms keeps the
    // full count.
    for (size_t i = 0; i < parm_sizes.size() && i < PROGS_MAX_PARMS; i++) {
        f.parm_size[i] = uint8_t(parm_sizes[i]);
        words += parm_sizes[i];
    }
    // Parameters come first, then locals, in one block. Sizes {1, 3} with 2 locals take 6 words:
    // if the block starts at 400, the parameters are at 400 and 401 and the locals at 404 and 405.
    f.parm_start = temp(words + locals);
    f.locals = words + locals;
    functions.push_back(f);
    open_function = int(functions.size()) - 1;
    // Labels belong to one function, so names such as "done" can be used again in the next.
    labels.clear();
    fixups.clear();
    return open_function;
}

int ProgsBuilder::param(int i) const {
    // With no function open the index is -1, and at() throws.
    const progs_function_t &f = functions.at(size_t(open_function));
    int ofs = f.parm_start;
    for (int p = 0; p < i; p++) ofs += f.parm_size[p];
    return ofs;
}

int ProgsBuilder::local(int i) const {
    const progs_function_t &f = functions.at(size_t(open_function));
    int ofs = f.parm_start;
    for (int p = 0; p < f.numparms && p < PROGS_MAX_PARMS; p++) ofs += f.parm_size[p];
    return ofs + i;
}

void ProgsBuilder::end_function() {
    int last = statements.back().op;
    // For an empty body, last is the final statement of the previous function and says nothing
    // about this one, so DONE has to be added regardless.
    bool empty = int(statements.size()) == functions.at(size_t(open_function)).first_statement;
    bool label_at_end = false;  // a label may point just past the body
    for (auto &l : labels)
        if (l.second == int(statements.size())) label_at_end = true;
    // A label just past the body needs a statement to land on, even when the body ends in RETURN;
    // otherwise its jumps would run into the next function.
    if (empty || label_at_end || (last != OP_DONE && last != OP_RETURN && last != OP_GOTO)) op(OP_DONE);
    for (auto &[at, name] : fixups) {
        // Throws if the function jumps to a label it never placed.
        int target = labels.at(name);
        progs_statement_t &s = statements[size_t(at)];
        // Distances count from the jump itself: a jump at 10 to a label at 15 stores 5, and one
        // back to 7 stores -3.
        int16_t distance = int16_t(target - at);
        if (s.op == OP_GOTO)
            s.a = distance;
        else
            s.b = distance;
    }
    fixups.clear();
    labels.clear();
    open_function = -1;
}

int ProgsBuilder::op(int opcode, int a, int b, int c) {
    statements.push_back(progs_statement_t{uint16_t(opcode), int16_t(a), int16_t(b), int16_t(c)});
    return int(statements.size()) - 1;
}

// Marks the statement that will be appended next, so it may come before or after the jumps to it.
// Placing a name twice in one function moves it, and all jumps to that name go to the last place.
void ProgsBuilder::label(const std::string &name) { labels[name] = int(statements.size()); }

// The distance operand stays 0 until end_function fills it in; the fixup keeps the index of the
// statement just appended.
void ProgsBuilder::jump_if(int cond, const std::string &target) { fixups.push_back({op(OP_IF, cond), target}); }

void ProgsBuilder::jump_ifnot(int cond, const std::string &target) {
    fixups.push_back({op(OP_IFNOT, cond), target});
}

void ProgsBuilder::jump(const std::string &target) { fixups.push_back({op(OP_GOTO), target}); }

void ProgsBuilder::call(int fn_word, const std::vector<std::pair<int, int>> &args) {
    for (size_t i = 0; i < args.size(); i++) {
        int dest = OFS_PARM0 + OFS_PARM_STRIDE * int(i);
        // STORE_F copies one raw word, so it also serves for strings, entities and functions.
        op(args[i].second == 3 ? OP_STORE_V : OP_STORE_F, args[i].first, dest);
    }
    // The argument count is part of the opcode: two arguments give OP_CALL0 + 2.
    op(OP_CALL0 + int(args.size()), fn_word);
}

std::vector<uint8_t> ProgsBuilder::build(const ProgsCorruption &corruption) const {
    ByteBuffer out;
    // Room for the header is taken first, so that out.size() is a true file offset for each table;
    // the words themselves are written once all tables are placed.
    out.data.resize(sizeof(progs_header_t), 0);
    int32_t header[PROGS_HEADER_WORDS] = {};
    header[0] = version;
    header[1] = system_crc;

    header[2] = int32_t(out.size());
    header[3] = int32_t(statements.size());
    for (const progs_statement_t &s : statements) {
        out.i16(s.op);
        out.i16(s.a);
        out.i16(s.b);
        out.i16(s.c);
    }
    // Fills two neighbouring header words, the table's offset and its record count, then writes
    // the records.
    auto defs = [&](const std::vector<progs_def_t> &list, int offset_word) {
        header[offset_word] = int32_t(out.size());
        header[offset_word + 1] = int32_t(list.size());
        for (const progs_def_t &d : list) {
            out.i16(d.type);
            out.i16(d.ofs);
            out.i32(d.s_name);
        }
    };
    defs(globaldefs, 4);
    defs(fielddefs, 6);

    header[8] = int32_t(out.size());
    header[9] = int32_t(functions.size());
    for (const progs_function_t &f : functions) {
        out.i32(f.first_statement);
        out.i32(f.parm_start);
        out.i32(f.locals);
        out.i32(f.profile);
        out.i32(f.s_name);
        out.i32(f.s_file);
        out.i32(f.numparms);
        out.bytes(f.parm_size, PROGS_MAX_PARMS);
    }

    header[10] = int32_t(out.size());
    out.bytes(strings.data(), strings.size());
    out.pad_to(4);
    // Taken after the padding, so the string block's length includes the pad bytes.
    header[11] = int32_t(out.size()) - header[10];

    // Two spare words at the end, so that a RETURN of the last one-word global
    // (which copies three words) stays inside the globals.
    header[12] = int32_t(out.size());
    // The extra 2 must match the two zero words written after the globals.
    header[13] = int32_t(globals.size()) + 2;
    for (int32_t w : globals) out.i32(w);
    out.i32(0);
    out.i32(0);
    header[14] = entityfields;

    // Damage goes in by stages: header words are replaced before the header is written, single
    // bytes are patched over the finished file and so win over them, and the cut comes last. Byte
    // offsets thus refer to the full file, and one past its end throws.
    for (auto &[word, value] : corruption.header) header[word] = value;
    for (int i = 0; i < PROGS_HEADER_WORDS; i++) out.put32(size_t(i) * 4, header[i]);
    for (auto &[offset, value] : corruption.bytes) out.data.at(offset) = value;
    // A length of 0, or one not below the file's size, leaves the file whole.
    if (corruption.truncate && corruption.truncate < out.size()) out.data.resize(corruption.truncate);
    return out.data;
}

bool ProgsBuilder::write(const std::string &path, const ProgsCorruption &corruption) const {
    return WriteFileBytes(path, build(corruption));
}

// Reads a little-endian word: word 8 is bytes 32 to 35, and 10 27 00 00 in hex gives 10000. A file
// too short for the word throws.
int32_t ProgsHeaderWord(const std::vector<uint8_t> &file, int word) {
    size_t at = size_t(word) * 4;
    return int32_t(uint32_t(file.at(at)) | uint32_t(file.at(at + 1)) << 8 | uint32_t(file.at(at + 2)) << 16 |
                   uint32_t(file.at(at + 3)) << 24);
}
