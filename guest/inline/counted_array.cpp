// Counted arrays: room for a fixed number of elements followed directly by
// the count of those in use. clear, push (a copy of the caller's element at
// the end), drop last, and remove (the last element fills the hole). One
// definition per operation, one line per copy in counted_array.def.
#include "guest/inline/inline.h"

namespace {

uint32_t capacity(const ArrayCopy& c) { return c.count_at / c.element; }

void array_clear(const ArrayCopy& c) {
    psp_write32(psp_cpu.gpr[PSP_A0] + c.count_at, 0);
    psp_return();
}

// a0 array, a1 element. The word copy leaves a1 = the element, a2 = the new
// count, a3 = the slot; the pair copy a1 = the new count, a2 = the slot,
// a3 = the first word.
void array_push(const ArrayCopy& c) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t count = psp_read32(r[PSP_A0] + c.count_at);
    if (count >= capacity(c)) {
        // The slot would be the count word itself or what follows the array.
        inline_copy_refuse(INLINE_REFUSE_ARRAY_FULL, r[PSP_A0], count);
        psp_return();
        return;
    }
    r[PSP_A2] = count;
    if (c.element == 4) {
        r[PSP_A1] = psp_read32(r[PSP_A1]);
        r[PSP_A3] = r[PSP_A0] + 4 * r[PSP_A2];
        r[PSP_A2] += 1;
        psp_write32(r[PSP_A3], r[PSP_A1]);
        psp_write32(r[PSP_A0] + c.count_at, r[PSP_A2]);
    } else {
        r[PSP_A3] = psp_read32(r[PSP_A1]);
        r[PSP_A2] = r[PSP_A0] + 8 * r[PSP_A2];
        r[PSP_A1] = psp_read32(r[PSP_A1] + 4);
        psp_write32(r[PSP_A2], r[PSP_A3]);
        psp_write32(r[PSP_A2] + 4, r[PSP_A1]);
        r[PSP_A1] = psp_read32(r[PSP_A0] + c.count_at) + 1;
        psp_write32(r[PSP_A0] + c.count_at, r[PSP_A1]);
    }
    psp_return();
}

void array_drop_last(const ArrayCopy& c) {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_A1] = psp_read32(r[PSP_A0] + c.count_at) - 1;
    psp_write32(r[PSP_A0] + c.count_at, r[PSP_A1]);
    psp_return();
}

// a0 array, a1 index, 8-byte elements; ra at sp+0 of a 16-byte frame.
// Entries: +0x38 the call of drop last, +0x40 its return point.
void array_remove(const ArrayCopy& c, uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    const uint32_t ret = c.start + 0x40;
    switch (entry - c.start) {
    case 0x38: goto drop;
    case 0x40: goto leave;
    default: break;
    }
    {
        const uint32_t count = psp_read32(r[PSP_A0] + c.count_at);
        if (count == 0 || count > capacity(c)) {
            // The last element would lie outside the array, and an index
            // past it would place the copy outside the record.
            inline_copy_refuse(INLINE_REFUSE_ARRAY_COUNT, r[PSP_A0], count);
            psp_return();
            return;
        }
        r[PSP_SP] -= 16;
        r[PSP_A2] = count - 1;
        r[PSP_A3] = r[PSP_A1] < r[PSP_A2] ? 1 : 0;
        psp_write32(r[PSP_SP] + 0, r[PSP_RA]);
        r[PSP_A2] = 8 * r[PSP_A2];
    }
    if (r[PSP_A3] != 0) {
        r[PSP_A2] = r[PSP_A0] + r[PSP_A2];
        r[PSP_A1] = r[PSP_A0] + 8 * r[PSP_A1];
        r[PSP_A3] = psp_read32(r[PSP_A2]);
        r[PSP_A2] = psp_read32(r[PSP_A2] + 4);
        psp_write32(r[PSP_A1], r[PSP_A3]);
        psp_write32(r[PSP_A1] + 4, r[PSP_A2]);
    }
drop:
    psp_call_fn_at(c.drop_last, ret);
    if (psp_cpu.unwind) return;
leave:
    psp_frame_leave_packed(16, 0);
    psp_return();
}

} // namespace

#define INL_ARRAY_CLEAR(start, count_at)                                                            \
    void psp_func_##start() {                                                                      \
        static const ArrayCopy c = {0x##start, 1, count_at, nullptr};                              \
        array_clear(c);                                                                            \
    }
#define INL_ARRAY_PUSH(start, element, count_at)                                                    \
    void psp_func_##start() {                                                                      \
        static const ArrayCopy c = {0x##start, element, count_at, nullptr};                        \
        array_push(c);                                                                             \
    }
#define INL_ARRAY_DROP_LAST(start, count_at)                                                        \
    void psp_func_##start() {                                                                      \
        static const ArrayCopy c = {0x##start, 8, count_at, nullptr};                              \
        array_drop_last(c);                                                                        \
    }
#define INL_ARRAY_REMOVE(start, e38, e40, count_at, drop_last)                                      \
    static_assert(0x##e38 - 0x##start == 0x38 && 0x##e40 - 0x##start == 0x40);                     \
    static const ArrayCopy k_remove_##start = {0x##start, 8, count_at, psp_func_##drop_last};      \
    void psp_body_##start(uint32_t entry) { array_remove(k_remove_##start, entry); }               \
    void psp_func_##start() { psp_body_##start(0x##start); }                                       \
    void psp_at_##e38() { psp_body_##start(0x##e38); }                                             \
    void psp_at_##e40() { psp_body_##start(0x##e40); }
#include "guest/inline/counted_array.def"
