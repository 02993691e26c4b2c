// Opcodes 199 to 206: the runner's table of free-standing sprites from the
// sprite pool. A command on a missing table, an entry past its count or an
// empty entry does nothing.
#include "guest/script/commands_ext.h"
#include "guest/crt/exports.h"
#include "guest/files/cache/exports.h"
#include "guest/inline/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

namespace {

// The entry's address in the runner's table, 0 (refused) without a table or
// past its count.
uint32_t entry_at(const ScCmd& c, uint32_t i) {
    const uint32_t table = psp_read32(c.R + SR_SPRITES);
    // Entries are 4-byte sprite addresses, so i = 3 lies at table + 12, and i equal to the count
    // is already past the end. The table is tested as well because new_table stores the count
    // before the table exists.
    if (table != 0 && i < psp_read8(c.R + SR_SPRITE_COUNT)) return table + 4 * i;
    sc_refuse(SC_REFUSE_SPRITE, sc_opcode(c), i);
    return 0;
}

// ---- opcode 199: a new table of empty entries -----------------------------------------------
void new_table() {
    ScCmd c = sc_cmd(0x000370F4);
    uint32_t count = 0;
    if (!sc_read(c, 8, F_S8, 0, &count)) return;
    // The signed byte is brought back to 0 to 255, so a raw 0xFF asks for 255 entries and not for
    // a negative number.
    count &= 0xFF;
    psp_write8(c.R + SR_SPRITE_COUNT, count);
    if (const uint32_t table = psp_read32(c.R + SR_SPRITES)) {
        // Only entry 0's sprite goes back to the pool with its table.
        if (const uint32_t first = psp_read32(table)) {
            if (psp_call_ret(files_cache::SPRITE_FREE, c.site(),
                             {files_cache::globals::SPRITE_POOL, first, 0, 0, 0, 0}))
                return;
            psp_write32(table, 0);
        }
        if (psp_call_ret(sys::HEAP_DELETE, c.site(), {sys::globals::HEAP, table, 0, 0, 0, 0})) return;
        // The pointer is cleared as soon as the memory is given back, so that entry_at refuses
        // instead of using the freed table should no new one follow.
        psp_write32(c.R + SR_SPRITES, 0);
    }
    // Builds count elements of 4 bytes with a constructor that zeroes a word. The zeros matter:
    // load_sprite and set_field take 0 to mean an entry without a sprite.
    if (psp_call_ret(crt::ARRAY_CONSTRUCT, c.site(), {0, count, 4, inlined::ZERO_WORD_CTOR, 0, 0})) return;
    psp_write32(c.R + SR_SPRITES, psp_v0());
    sc_finish(c, SS_NEXT);
}

// ---- opcode 200: a sprite for the named texture -------------------------------------------------
void load_sprite() {
    ScCmd c = sc_cmd(0x00037190);
    uint32_t i = 0, offset = 0;
    if (!sc_read(c, 8, F_S8, 0, &i)) return;
    if (!sc_read(c, 10, F_U16, 1, &offset)) return;
    // The entry is checked before anything is allocated, so a refused index costs no memory and
    // leaves the table alone.
    if (const uint32_t entry = entry_at(c, i & 0xFF)) {
        if (psp_call_ret(shell::OPERATOR_NEW, c.site(), {SC_NAME_BYTES, 0, 0, 0, 0, 0})) return;
        const uint32_t name = psp_v0();
        // Without a name buffer the entry keeps its old sprite, because that one is released only
        // after the name has been built.
        if (name == 0) {
            sc_refuse(SC_REFUSE_NAME_ALLOC, sc_opcode(c), c.R);
        } else {
            // The buffer must hold an empty string before text is appended to it.
            psp_write8(name, 0);
            // The operand is an offset from the start of the script's code, where the name's text
            // lies.
            if (!sc_append_text(c, name, psp_read32(c.R + SR_CODE) + (offset & 0xFFFF))) return;
            if (const uint32_t old = psp_read32(entry)) {
                if (psp_call_ret(files_cache::SPRITE_FREE, c.site(),
                                 {files_cache::globals::SPRITE_POOL, old, 0, 0, 0, 0}))
                    return;
                // The entry is emptied before the next guest call, so it does not point at a
                // sprite already returned to the pool.
                psp_write32(entry, 0);
            }
            if (psp_call_ret(files_cache::SPRITE_ALLOC_BY_NAME, c.site(),
                             {files_cache::globals::SPRITE_POOL, name, 0, 0, 0, 0}))
                return;
            // The result is stored as it comes; a 0 simply leaves the entry empty, and set_field
            // will refuse it.
            psp_write32(entry, psp_v0());
            // The name buffer belongs to this handler and is needed only for the lookup, so it is
            // released here.
            if (psp_call_ret(sys::HEAP_DELETE, c.site(), {sys::globals::HEAP, name, 0, 0, 0, 0})) return;
        }
    }
    sc_finish(c, SS_NEXT);
}

// ---- opcodes 201 to 206: one field of an entry's sprite -------------------------------------------
enum SpriteSet : uint8_t { SET_VECTOR, SET_QUOTIENT, SET_COLOUR, SET_VISIBLE };
// One row describes a whole opcode: operand k is read at first + stride * k. The colour row, with
// 10 and 2, thus reads at 10, 12, 14 and 16.
struct SpriteField {
    uint32_t fn;
    SpriteSet kind;
    uint32_t field;          // sprite offset written
    uint32_t operands;       // operands after the entry index
    uint32_t first, stride;  // their raw fields
    ScField width;
    bool zero_z;             // opcode 202 writes z = 0.0 every time
};
// Rows are chosen by position from the entry points below, so a new row must not shift the
// existing ones.
constexpr SpriteField k_fields[] = {
    {0x00037294, SET_VECTOR, gfx_texture::sprite::POS, 3, 10, 2, F_S16, false},
    {0x00037370, SET_VECTOR, gfx_texture::sprite::OFFSET, 2, 10, 2, F_S16, true},
    {0x0003742C, SET_QUOTIENT, gfx_texture::sprite::SCALE, 2, 12, 4, F_W32, false},
    {0x000374C8, SET_QUOTIENT, gfx_texture::sprite::ROTATION, 2, 12, 4, F_W32, false},
    {0x00037564, SET_COLOUR, gfx_texture::sprite::COLOUR, 4, 10, 2, F_S16, false},
    {0x0003766C, SET_VISIBLE, gfx_texture::sprite::FLAGS, 1, 9, 1, F_S8, false},
};

void set_field(const SpriteField& f) {
    ScCmd c = sc_cmd(f.fn);
    uint32_t i = 0, v[4] = {};
    if (!sc_read(c, 8, F_S8, 0, &i)) return;
    // The operand number is k + 1 because operand 0 is the entry index. v has room for four
    // values, the most a row may ask for.
    for (uint32_t k = 0; k < f.operands; ++k)
        if (!sc_read(c, f.first + f.stride * k, f.width, k + 1, &v[k])) return;
    const uint32_t entry = entry_at(c, i & 0xFF);
    const uint32_t sprite = entry != 0 ? psp_read32(entry) : 0;
    // entry_at has already refused a bad index, so only an entry that exists but is empty is
    // refused here, and no command is refused twice.
    if (entry != 0 && sprite == 0) sc_refuse(SC_REFUSE_SPRITE, sc_opcode(c), i & 0xFF);
    if (sprite != 0) {
        switch (f.kind) {
        case SET_VECTOR:
            // The components are consecutive floats at +0, +4 and +8. The cast takes the whole
            // word as signed, so 0xFFFFFFF6 becomes -10.0.
            for (uint32_t k = 0; k < f.operands; ++k) psp_write_f32(sprite + f.field + 4 * k, (float)(int32_t)v[k]);
            // The offset row has two operands, so the loop fills only +0 and +4 and the third
            // component is set here.
            if (f.zero_z) psp_write_f32(sprite + f.field + 8, 0.0f);
            break;
        case SET_QUOTIENT:
            // This is an integer division whose quotient is taken from lo, so the fraction is gone
            // before the conversion: 7 and 2 store 3.0. One float is written.
            psp_div(v[0], v[1]);
            psp_write_f32(sprite + f.field, (float)(int32_t)psp_cpu.lo);
            break;
        case SET_COLOUR:
            // The first colour operand lands in the lowest byte: 0x10, 0x20, 0x30, 0xFF pack to
            // 0xFF302010. The masks keep a negative or oversized operand from spilling into its
            // neighbours.
            psp_write32(sprite + f.field,
                        (v[3] & 0xFF) << 24 | (v[2] & 0xFF) << 16 | (v[1] & 0xFF) << 8 | (v[0] & 0xFF));
            break;
        case SET_VISIBLE:
            // The operand is the on or off value for the FLAG_VISIBLE mask within the sprite's
            // flags word, not a new value for the whole word.
            if (psp_call_ret(inlined::SET_FLAGS32, c.site(),
                             {sprite + f.field, gfx_texture::sprite::FLAG_VISIBLE, v[0], 0, 0, 0}))
                return;
            break;
        }
    }
    sc_finish(c, SS_NEXT);
}

} // namespace

void psp_func_000370F4() { new_table(); }
void psp_func_00037190() { load_sprite(); }
void psp_func_00037294() { set_field(k_fields[0]); }
void psp_func_00037370() { set_field(k_fields[1]); }
void psp_func_0003742C() { set_field(k_fields[2]); }
void psp_func_000374C8() { set_field(k_fields[3]); }
void psp_func_00037564() { set_field(k_fields[4]); }
void psp_func_0003766C() { set_field(k_fields[5]); }
