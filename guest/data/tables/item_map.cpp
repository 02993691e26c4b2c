// Item-to-record mapping: an item group (0..7) and an item number (1..N)
// become one record index 1..86, or 94 for no such item. The mapping lives
// in the module's code tables: the group dispatch at 0xEE5E0 and one table
// per group, whose rows lead to case entries of these routines.
#include "guest/data/tables/tables.h"

namespace {

constexpr uint32_t kNoItem = 94;
constexpr uint32_t kGroupTable = 0xEE5E0;
constexpr uint32_t kMapper = 0x0008C820;
constexpr uint32_t kFirstGroupCase = 0x0008C850;
constexpr uint32_t kGroupCaseStep = 20;
// The dispatch's frame: ra at sp+12, the case entries run in it.
constexpr uint32_t kFrame = 16;
constexpr uint32_t kSaveRa = 12;

// One group routine: its start, items, code table, first case entry and
// the result of that entry.
struct ItemGroup {
    uint32_t fn, n, table, first, base;
};
constexpr ItemGroup kGroups[] = {
#define DT_ITEM_GROUP(fn, n, table, first, base) {0x##fn, n, table, first, base},
#define DT_ITEM_CASE(fn, at)
#define DT_GROUP_CASE(at)
#include "guest/data/tables/item_map.def"
#undef DT_ITEM_GROUP
#undef DT_ITEM_CASE
#undef DT_GROUP_CASE
};

constexpr psp_fn kGroupFns[8] = {
    psp_func_0008C3C4, psp_func_0008C488, psp_func_0008C4FC, psp_func_0008C580,
    psp_func_0008C614, psp_func_0008C6B0, psp_func_0008C73C, psp_func_0008C7B8,
};

// The case entry of `g` at `at` sets its result and returns; false when
// `at` is none of g's case entries.
bool run_case(const ItemGroup& g, uint32_t at) {
    const uint32_t k = (at - g.first) / 8;
    if (at < g.first || (at - g.first) % 8 != 0 || k >= g.n) return false;
    psp_cpu.gpr[PSP_V0] = g.base + k;
    psp_return();
    return true;
}

const ItemGroup& group_of(uint32_t fn) {
    size_t i = 0;
    while (kGroups[i].fn != fn) ++i;
    return kGroups[i];
}

void group_body(const ItemGroup& g, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != g.fn) {
        if (!run_case(g, entry)) psp_unresumable_entry(entry);
        return;
    }
    const uint32_t k = psp_s16(r[PSP_A1]) - 1;
    if (k >= g.n) {
        r[PSP_V0] = kNoItem;
        psp_return();
        return;
    }
    const uint32_t target = psp_read32(g.table + 4 * k);
    if (run_case(g, target)) return;
    psp_dispatch(target);
}

} // namespace

#define DT_ITEM_GROUP(fn, n, table, first, base)                                                  \
    void psp_body_##fn(uint32_t entry) { group_body(group_of(0x##fn), entry); }                    \
    void psp_func_##fn() { psp_body_##fn(0x##fn); }
#define DT_ITEM_CASE(fn, at) void psp_at_##at() { psp_body_##fn(0x##at); }
#define DT_GROUP_CASE(at) void psp_at_##at() { psp_body_0008C820(0x##at); }
#include "guest/data/tables/item_map.def"
#undef DT_ITEM_GROUP
#undef DT_ITEM_CASE
#undef DT_GROUP_CASE

// The group without a code table: comparisons.
void psp_func_0008C7B8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t m = psp_s16(r[PSP_A1]);
    if (m - 1 >= 5) r[PSP_V0] = kNoItem;
    else if (m == 2) r[PSP_V0] = 83;
    else if (m == 3) r[PSP_V0] = 84;
    else if (m == 4) r[PSP_V0] = 85;
    else if (m == 5) r[PSP_V0] = 86;
    else r[PSP_V0] = 82;
    psp_return();
}

// a0 = the game database (not read), a1 = item group, a2 = item number.
// A case entry starts with the frame pushed and a2 = the item number.
void psp_body_0008C820(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t at = entry;
    if (entry == kMapper) {
        if (r[PSP_A1] >= 8) {
            r[PSP_V0] = kNoItem;
            psp_return();
            return;
        }
        r[PSP_A2] = psp_s16(r[PSP_A2]);
        r[PSP_SP] -= kFrame;
        psp_write32(r[PSP_SP] + kSaveRa, r[PSP_RA]);
        at = psp_read32(kGroupTable + 4 * r[PSP_A1]);
    }
    const uint32_t k = (at - kFirstGroupCase) / kGroupCaseStep;
    if (at < kFirstGroupCase || (at - kFirstGroupCase) % kGroupCaseStep != 0 || k >= 8) {
        if (entry != kMapper) psp_unresumable_entry(entry);
        psp_dispatch(at);
        return;
    }
    r[PSP_A1] = r[PSP_A2];
    psp_call_fn_at(kGroupFns[k], kMapper + 4 * (k + 1));
    if (psp_cpu.unwind) return;
    r[PSP_RA] = psp_read32(r[PSP_SP] + kSaveRa);
    r[PSP_SP] += kFrame;
    psp_return();
}

void psp_func_0008C820() { psp_body_0008C820(kMapper); }
