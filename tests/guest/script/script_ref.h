// A bytecode assembler for scripts and a small reference interpreter of
// opcodes 5-21 over host state, as the commands are specified; shared by
// the interpreter's tests and its benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace sk {

// ---- bytecode assembler -----------------------------------------------------------

// One operand: its two-bit kind and its raw field value.
struct Opnd {
    // Kind 0 is the value itself, 1 the index of a global and 2 the index of a local; 3 marks an
    // operator code among an expression's tokens.
    uint32_t kind, value;
};
inline Opnd imm(uint32_t v) { return {0, v}; }
inline Opnd glob(uint32_t i) { return {1, i}; }
inline Opnd loc(uint32_t i) { return {2, i}; }
inline Opnd op(uint32_t code) { return {3, code}; }

// Field layout of a command's operands: offset and width per ordinal.
struct Layout {
    // The opcode stored in the image is command + 5; length counts the whole instruction in bytes,
    // its 8-byte header included.
    uint32_t command, length;
    std::vector<std::pair<uint32_t, uint32_t>> fields; // {offset, width} by ordinal
};
// The operand fields of the fixed-form commands, by command.
inline const std::vector<Layout>& layouts() {
    // Commands 1 to 3 have no row because their length depends on the token count; expr builds
    // those.
    static const std::vector<Layout> t = {
        {4, 8, {}},
        {5, 12, {{8, 2}}},
        {6, 12, {{8, 2}}},
        {7, 16, {{8, 2}, {10, 1}, {12, 2}, {14, 2}}},
        {8, 16, {{8, 2}, {10, 1}, {12, 2}, {14, 2}}},
        {9, 8, {}},
        {10, 8, {}},
        {11, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {12, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {13, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {14, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 2}}},
        {15, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 1}}},
        {16, 20, {{8, 2}, {10, 2}, {12, 4}, {16, 4}}},
    };
    return t;
}

struct Asm {
    std::vector<uint8_t> b = std::vector<uint8_t>(8, 0); // file header; entry word at 4
    uint32_t here() const { return (uint32_t)b.size(); }
    void put(uint32_t at, uint32_t v, uint32_t width) {
        // Low byte first. The bytes must already exist, which is why insn grows the image before
        // it puts anything.
        for (uint32_t k = 0; k < width; ++k) b[at + k] = (uint8_t)(v >> (8 * k));
    }
    void entry(uint32_t at) { put(4, at, 4); }
    // A raw instruction: header and the operand fields given.
    uint32_t insn(uint32_t opcode, uint32_t length, uint32_t count, uint32_t kinds,
                  const std::vector<std::pair<uint32_t, uint32_t>>& fields = {},
                  const std::vector<uint32_t>& values = {}) {
        const uint32_t at = here();
        // The new bytes are zero, so padding and operand fields left out read as 0.
        b.resize(at + length, 0);
        put(at, opcode, 2);
        b[at + 2] = (uint8_t)length;
        // The count byte is independent of the fields given, so a test can state a count that
        // disagrees with them.
        b[at + 3] = (uint8_t)count;
        put(at + 4, kinds, 4);
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i)
            put(at + fields[i].first, values[i], fields[i].second);
        return at;
    }
    // A fixed-form command over its layout.
    uint32_t cmd(uint32_t command, const std::vector<Opnd>& ops) {
        // The command must have a row in layouts(), since the pointer is used unchecked below.
        const Layout* l = nullptr;
        for (const Layout& x : layouts())
            if (x.command == command) l = &x;
        uint32_t kinds = 0;
        std::vector<uint32_t> values;
        for (size_t i = 0; i < ops.size(); ++i) {
            // Ordinal i owns bits 2i and 2i+1: glob, imm, loc gives 1 | 0 << 2 | 2 << 4 = 0x21.
            kinds |= ops[i].kind << (2 * i);
            values.push_back(ops[i].value);
        }
        return insn(command + 5, l->length, (uint32_t)ops.size(), kinds, l->fields, values);
    }
    // An assignment (command 1, 2 or 3 by token width) of a postfix expression.
    uint32_t expr(uint32_t width, Opnd dest, const std::vector<Opnd>& tokens) {
        const uint32_t command = width == 1 ? 1 : width == 2 ? 2 : 3;
        // The destination takes a full token slot although only its first byte is written. Width 1
        // with two tokens needs 8 + 3 = 11 bytes, rounded up to 12.
        uint32_t length = 8 + width * (uint32_t)(tokens.size() + 1);
        if (length < 9) length = 9;
        length = (length + 3) & ~3u;
        std::vector<std::pair<uint32_t, uint32_t>> fields = {{8, 1}};
        std::vector<uint32_t> values = {dest.value};
        uint32_t kinds = dest.kind;
        for (size_t i = 0; i < tokens.size(); ++i) {
            fields.push_back({8 + width * (uint32_t)(i + 1), width});
            values.push_back(tokens[i].value);
            // The kinds word has room for 16 operands and the destination uses the first, so
            // tokens from the sixteenth on get no kind; shifting by 32 or more would be undefined.
            if (i + 1 < 16) kinds |= tokens[i].kind << (2 * (i + 1));
        }
        return insn(command + 5, length, (uint32_t)tokens.size() + 1, kinds, fields, values);
    }
    // Fills in a forward jump once its target offset is known; at is the field's offset in the
    // image, not the instruction's.
    void patch16(uint32_t at, uint32_t v) { put(at, v, 2); }
};

// ---- reference interpreter ------------------------------------------------------------------

// Opcodes 5-21 over host state, as the commands are specified; other
// opcodes below 5 or above 238 do nothing.
struct Ref {
    std::array<uint32_t, 256> g{};
    std::array<uint32_t, 31> l{};
    std::vector<uint32_t> stack;
    std::vector<uint8_t> img;
    uint32_t pc = 0;

    uint32_t rd(uint32_t at, uint32_t w) const {
        uint32_t v = 0;
        for (uint32_t k = 0; k < w; ++k) v |= (uint32_t)img[at + k] << (8 * k);
        return v;
    }
    static uint32_t sx(uint32_t v, uint32_t w) {
        return w == 1 ? (uint32_t)(int32_t)(int8_t)v : w == 2 ? (uint32_t)(int32_t)(int16_t)v : v;
    }
    uint32_t get(uint32_t kinds, uint32_t i, uint32_t raw) const {
        // The mask drops the sign copies that the arithmetic shift brings in, so ordinal 15 still
        // gives a clean two-bit kind.
        const uint32_t k = (uint32_t)((int32_t)kinds >> (2 * i)) & 3;
        // Indices may arrive sign-extended: byte 200 comes in as 0xFFFFFFC8 and the mask restores
        // 200.
        if (k == 1) return g[raw & 0xFF];
        if (k == 2) return (raw & 0xFF) < 31 ? l[raw & 0xFF] : 0;
        return raw;
    }
    void set(uint32_t kinds, uint32_t i, uint32_t raw, uint32_t v) {
        // An immediate or operator kind as destination discards the value.
        const uint32_t k = (uint32_t)((int32_t)kinds >> (2 * i)) & 3;
        if (k == 1) g[raw & 0xFF] = v;
        if (k == 2 && (raw & 0xFF) < 31) l[raw & 0xFF] = v;
    }
    bool push(uint32_t v) {
        // A full stack refuses the value. Expressions carry on without it, while calls end the
        // script.
        if (stack.size() >= 64) return false;
        stack.push_back(v);
        return true;
    }
    uint32_t pop() {
        if (stack.empty()) return 0;
        const uint32_t v = stack.back();
        stack.pop_back();
        return v;
    }
    static uint32_t apply(uint32_t code, uint32_t a, uint32_t b) {
        const int32_t x = (int32_t)a, y = (int32_t)b;
        switch (code) {
        case 0: return a + b;
        case 1: return a - b;
        // The 64-bit product avoids signed overflow; the low 32 bits are kept.
        case 2: return (uint32_t)((int64_t)x * y);
        // Division by zero and INT32_MIN / -1 are undefined in C++, so both get fixed results here
        // and in the remainder below.
        case 3: return y == 0 ? (x >= 0 ? 0xFFFFFFFFu : 1u) : (x == INT32_MIN && y == -1) ? a : (uint32_t)(x / y);
        case 4: return y == 0 ? a : (x == INT32_MIN && y == -1) ? 0u : (uint32_t)(x % y);
        case 5: return a & b;
        case 6: return a | b;
        case 7: return a ^ b;
        default: return 0;
        }
    }
    static bool holds(uint32_t code, int32_t a, int32_t b) {
        switch (code) {
        case 8: return a == b;
        case 9: return a != b;
        case 10: return a > b;
        case 11: return a >= b;
        case 12: return a < b;
        case 13: return a <= b;
        default: return false;
        }
    }
    // One instruction; its status.
    uint32_t step() {
        // Testing pc first keeps the unsigned subtraction from wrapping; a header needs 8 bytes.
        if (pc > img.size() || img.size() - pc < 8) return 4;
        const uint32_t at = pc, len = img[at + 2];
        if (len < 8 || len > img.size() - pc) return 4;
        // Advanced before execution, so a call pushes the offset of the following instruction and
        // an untaken branch simply falls through.
        pc += len;
        // Opcodes below 5 wrap to huge indices, so the single comparison below rejects both ends
        // of the range.
        const uint32_t index = rd(at, 2) - 5u, kinds = rd(at + 4, 4);
        if (index >= 234) return 0;
        switch (index) {
        case 1: case 2: case 3: {
            const uint32_t w = index == 3 ? 4 : index;
            const uint32_t n = img[at + 3];
            // Operands are all read before the expression runs; ordinals 16 and up count as 0.
            std::vector<uint32_t> vals;
            for (uint32_t i = 1; i < n; ++i)
                vals.push_back(i < 16 ? get(kinds, i, sx(rd(at + 8 + w * i, w), w)) : 0);
            uint32_t K = kinds >> 2;
            // The signed comparison matters for a count byte of 0: n - 1 is then -1 and the loop
            // is skipped.
            for (uint32_t t = 1; (int32_t)t <= (int32_t)(n - 1); ++t) {
                const uint32_t k = K & 3, v = t < 16 ? vals[t - 1] : 0;
                K >>= 2;
                if (k != 3) push(v);
                else {
                    // The right operand was pushed last, so it comes off first: tokens 7, 3, minus
                    // give 7 - 3 = 4.
                    const uint32_t r = pop(), lft = pop();
                    push(apply(v, lft, r));
                }
            }
            set(kinds, 0, img[at + 8], pop());
            return 0;
        }
        case 4:
            if (stack.empty()) return 4;
            pc = pop();
            return 0;
        // Targets are absolute image offsets; one out of range ends the script at the next step.
        case 5: pc = get(kinds, 0, rd(at + 8, 2)); return 0;
        case 6:
            if (!push(pc)) return 4;
            pc = get(kinds, 0, rd(at + 8, 2));
            return 0;
        case 7: case 8: {
            const uint32_t a = get(kinds, 0, sx(rd(at + 8, 2), 2)), b = get(kinds, 2, sx(rd(at + 12, 2), 2));
            const uint32_t code = get(kinds, 1, img[at + 10]);
            if (!holds(code, (int32_t)a, (int32_t)b)) return 0;
            // The conditional call pushes its return offset only when the comparison holds.
            if (index == 8 && !push(pc)) return 4;
            pc = get(kinds, 3, rd(at + 14, 2));
            return 0;
        }
        case 11: case 12: case 13: case 14: case 15: case 16: {
            const uint32_t size = index <= 12 ? 1 : index <= 14 ? 2 : 4;
            // Even indices store and odd ones load.
            const bool store = index % 2 == 0;
            const uint32_t off = get(kinds, 0, rd(at + 8, 2)), idx = get(kinds, 2, rd(at + 12, 4));
            const uint32_t v = store ? get(kinds, 3, sx(rd(at + 16, size), size)) : 0;
            // The sum wraps at 32 bits, so index -1 with offset 20 and size 4 reaches 16.
            const uint32_t rel = off + idx * size;
            // Checking the image size first keeps the subtraction from wrapping. With 100 bytes
            // and size 4, 96 is the last offset inside. Outside, a store is dropped and a load
            // gives 0.
            const bool inside = img.size() >= size && rel <= img.size() - size;
            if (store) {
                if (inside)
                    for (uint32_t k = 0; k < size; ++k) img[rel + k] = (uint8_t)(v >> (8 * k));
            } else {
                set(kinds, 3, img[at + 16], inside ? sx(rd(rel, size), size) : 0);
            }
            return 0;
        }
        default: return 0;
        }
    }
    // One frame's run as the run loop does it for these commands.
    uint32_t run() {
        // step returns only 0 or 4, so a script that loops forever never comes back from here.
        for (;;) {
            const uint32_t s = step();
            if (s != 0) return s;
        }
    }
};

} // namespace sk
