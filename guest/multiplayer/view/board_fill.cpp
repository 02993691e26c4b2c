// Filling the board's record from its sources (a progress record, the
// generated record, a record made afresh from the database, the stored link
// record), the five random pickers over the module's item pools, and the
// board's rebuild for a new room.
#include "guest/multiplayer/view/view.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/inline/exports.h"

MV_FILL_PIECES(MV_UNRESUMABLE)

namespace {

constexpr uint32_t kFill = 0xA6434;
constexpr uint32_t kRebuild = 0xA69D8;
// The board's record is 68 bytes: the base id at 0, then 17, 6 and 3 halfwords at 2, 50 and 62.
// The stored form is packed, with its groups at 2, 36 and 48, so the copies go group by group.
// Bytes 36 to 49 of the board's record are written by none of them.
constexpr uint32_t kFirstGroup = RB_RECORD + 2, kSecondGroup = RB_RECORD + 50, kThirdGroup = RB_RECORD + 62;

// False means the call was stopped and the caller must return at once; *set is then not written.
// The flag's value comes through *set alone.
bool flag_set(uint32_t n, uint32_t fn, uint32_t site, bool* set) {
    if (psp_call_site(data_progress::TEST_FLAG, fn, site, {data_progress::globals::PROGRESS_MODEL, n & 0xFFFF, 0, 0}))
        return false;
    *set = psp_v0() != 0;
    return true;
}

// The board's base id and three groups from a stored record at `rec` laid
// out as {base, first, second, third} offsets.
bool copy_stored(uint32_t b, uint32_t base, uint32_t first, uint32_t second, uint32_t third, uint32_t site) {
    psp_write16(b + RB_RECORD, psp_read16(base));
    if (psp_call_fn_site(psp_import_000E4840, kFill, site, {b + kFirstGroup, first, 34, 0})) return false;
    if (psp_call_fn_site(psp_import_000E4840, kFill, site + 1, {b + kSecondGroup, second, 12, 0})) return false;
    return !psp_call_fn_site(psp_import_000E4840, kFill, site + 2, {b + kThirdGroup, third, 6, 0});
}

// Progress record `slot` into the board; a slot outside the array is refused.
bool copy_record(uint32_t b, uint32_t slot, uint32_t site) {
    if ((int32_t)slot < 0 || (int32_t)slot >= (int32_t)data_progress::progress_record::COUNT) {
        // A refused slot still returns true, because false stands for a stopped call. The fill
        // then goes on with the record as it cleared it.
        mv_refuse(MV_REFUSE_RECORD_SLOT, slot);
        return true;
    }
    if (psp_call_site(data_progress::PROGRESS_RECORD, kFill, site,
                      {data_progress::globals::PROGRESS_MODEL, slot, 0, 0}))
        return false;
    const uint32_t rec = psp_v0() + data_progress::progress_record::STORED_BOARD;
    return copy_stored(b, rec, rec + 2, rec + 36, rec + 48, site + 1);
}

// n is both the length of the pool in bytes and the modulus of the random index, so it has to
// match the pool.
struct Picker {
    uint32_t fn, pool, n;
};
constexpr Picker kPickers[5] = {
    {0xA5FFC, MV_POOL_FIRST, 78}, {0xA60D4, MV_POOL_SECOND, 26}, {0xA61AC, MV_POOL_THIRD0, 24},
    {0xA6284, MV_POOL_THIRD1, 24}, {0xA635C, MV_POOL_THIRD2, 24},
};

void pick(const Picker& p) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    // Each position is swapped once with one drawn from the whole pool; a draw of 100 with 26
    // entries gives j = 22. The swaps are made in the pool itself, so the next pick starts from
    // the order this one leaves.
    for (uint32_t i = 0; i < p.n; ++i) {
        if (psp_call_site(crt::RAND, p.fn, 1)) return;
        const uint32_t j = psp_v0() % p.n;
        const uint32_t a = psp_read8(p.pool + i), c = psp_read8(p.pool + j);
        psp_write8(p.pool + i, c);
        psp_write8(p.pool + j, a);
        psp_preempt_check();
    }
    // The first id in the shuffled order whose flag is set is the result, id 5 being tested
    // through flag 1315. When none is set the result is 0, which the board takes as an empty slot.
    for (uint32_t i = 0; i < p.n; ++i) {
        const uint32_t id = psp_read8(p.pool + i);
        bool set = false;
        if (!flag_set(id + 1310, p.fn, 2, &set)) return;
        if (set) { r[PSP_V0] = id; psp_return_to(ra); return; }
        psp_preempt_check();
    }
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// Slots [first, first + n) of the board record replaced by picker `k` where
// their id is neither 0 nor available.
bool replace(uint32_t b, uint32_t at, uint32_t n, const psp_fn* pickers, uint32_t site) {
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t word = b + at + 2 * s;
        const uint32_t id = psp_read16(word);
        if (id != 0) {
            bool set = false;
            if (!flag_set(id + 1310, kFill, site, &set)) return false;
            if (!set) {
                psp_cpu.gpr[PSP_A0] = b;
                if (psp_call_fn_site(pickers[s], kFill, site + 1)) return false;
                psp_write16(word, psp_v0() & 0xFF);
            }
        }
        psp_preempt_check();
    }
    return true;
}

// The generation path of the fill (slot negative, link mode 0).
bool generate(uint32_t b) {
    uint32_t* r = psp_cpu.gpr;
    if (psp_call_site(data_tables::SELECT_TABLE212, kFill, 20,
                      {data_tables::globals::GAME_DATABASE, 0, psp_read32(data_progress::globals::SCRIPT_VAR_211), 0}))
        return false;
    const uint32_t R = psp_read32(data_tables::globals::DB_T212_CURRENT);
    const uint32_t wlo = psp_read32(data_progress::globals::MASK64),
                   whi = psp_read32(data_progress::globals::MASK64_HIGH);
    const uint32_t mlo = psp_read32(MV_GEN_MASK_LO), mhi = psp_read32(MV_GEN_MASK_HI);
    // Both halves of the mask word decide whether to generate. On a mismatch the board comes from
    // progress record 19, the one where a completed generation stores its result further down.
    if ((wlo & mlo) != psp_read32(MV_GEN_EQUAL_LO) || (whi & mhi) != psp_read32(MV_GEN_EQUAL_HI))
        return copy_record(b, 19, 21);
    psp_write16(b + RB_RECORD, psp_read32(R + data_tables::table212_record::BASE_ID));
    for (uint32_t i = 0; i < 17; ++i)
        psp_write16(b + kFirstGroup + 2 * i, psp_read32(R + data_tables::table212_record::FIRST_GROUP + 4 * i));
    for (uint32_t i = 0; i < 6; ++i)
        psp_write16(b + kSecondGroup + 2 * i, psp_read32(R + data_tables::table212_record::SECOND_GROUP + 4 * i));
    for (uint32_t i = 0; i < 3; ++i)
        psp_write16(b + kThirdGroup + 2 * i, psp_read32(R + data_tables::table212_record::THIRD_GROUP + 4 * i));
    // The first two groups draw all their slots from one pool each, while the third has a pool per
    // slot.
    psp_fn first[17];
    for (psp_fn& f : first) f = psp_func_000A5FFC;
    psp_fn second[6];
    for (psp_fn& f : second) f = psp_func_000A60D4;
    const psp_fn third[3] = {psp_func_000A61AC, psp_func_000A6284, psp_func_000A635C};
    if (!replace(b, kFirstGroup, 17, first, 30)) return false;
    if (!replace(b, kSecondGroup, 6, second, 32)) return false;
    if (!replace(b, kThirdGroup, 3, third, 34)) return false;
    // Stored only after the replacements, so that record 19 holds the ids the board ended up with
    // and copy_record can bring them back.
    if (psp_call_site(data_progress::PROGRESS_RECORD, kFill, 40, {data_progress::globals::PROGRESS_MODEL, 19, 0, 0}))
        return false;
    const uint32_t rec = psp_v0() + data_progress::progress_record::STORED_BOARD;
    psp_write16(rec, psp_read16(b + RB_RECORD));
    if (psp_call_fn_site(psp_import_000E4840, kFill, 41, {rec + 2, b + kFirstGroup, 34, 0})) return false;
    if (psp_call_fn_site(psp_import_000E4840, kFill, 42, {rec + 36, b + kSecondGroup, 12, 0})) return false;
    if (psp_call_fn_site(psp_import_000E4840, kFill, 43, {rec + 48, b + kThirdGroup, 6, 0})) return false;
    const uint32_t w = r[PSP_SP];
    // The 64-bit word is updated in the scratch space the fill reserved on the guest stack. The 0
    // in a1 is filler, as a 64-bit argument starts at an even register, and t0 carries the fifth
    // argument, 1 here and 0 where the rebuild takes the mark back.
    if (psp_call_site(inlined::STORE64, kFill, 44, {w, 0, wlo, whi})) return false;
    r[PSP_T0] = 1;
    if (psp_call_site(inlined::SET_FLAGS64, kFill, 45, {w, 0, mlo, mhi})) return false;
    // Written last: a stop in a step above leaves the mask as it was, so an unfinished generation
    // is not marked.
    psp_write32(data_progress::globals::MASK64, psp_read32(w));
    psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(w + 4));
    return true;
}

} // namespace

void psp_func_000A5FFC() { pick(kPickers[0]); }
void psp_func_000A60D4() { pick(kPickers[1]); }
void psp_func_000A61AC() { pick(kPickers[2]); }
void psp_func_000A6284() { pick(kPickers[3]); }
void psp_func_000A635C() { pick(kPickers[4]); }

// record_board_fill(a0 board, a1 s16 slot): v0 = 0.
void psp_func_000A6434() {
    uint32_t* r = psp_cpu.gpr;
    // The slot is sign-extended from 16 bits, so 0xFFFF arrives as -1 and selects generation in
    // link mode 0. ra is kept because the calls below overwrite it.
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], slot = psp_s16(r[PSP_A1]);
    r[PSP_SP] -= 16; // the copy of the generation flag word
    // The clear has to come first, since refused slots and the gap between the first and second
    // group rely on it.
    psp_set_args(b + RB_RECORD, 0, 68);
    if (psp_call_fn_site(psp_import_000E4838, kFill, 1)) return;
    // The position in this list is the switch number, and the flags are not in order: switch 2
    // follows flag 381 and switch 3 flag 380.
    static constexpr uint32_t kSwitchFlags[6] = {382, 379, 381, 380, 384, 383};
    for (uint32_t k = 0; k < 6; ++k) {
        bool set = false;
        if (!flag_set(kSwitchFlags[k], kFill, 2 + k, &set)) return;
        psp_write16(b + RB_SWITCHES + 2 * k, set ? 1 : 0);
    }
    psp_write16(b + RB_SWITCHES + 12, 1);
    if (psp_call_site(data_progress::LINK_MODE, kFill, 8, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0})) return;
    if ((psp_v0() & 0xFF) == 0) {
        if ((int32_t)slot >= 0) {
            if (!copy_record(b, slot, 9)) return;
        } else if (!generate(b)) {
            return;
        }
    } else {
        // In a link mode switches 2, 3 and 4 are forced off and 5 on, over what the flags gave; 0,
        // 1 and 6 stay.
        psp_write16(b + RB_SWITCHES + 4, 0);
        psp_write16(b + RB_SWITCHES + 6, 0);
        psp_write16(b + RB_SWITCHES + 8, 0);
        psp_write16(b + RB_SWITCHES + 10, 1);
        if (psp_call_site(data_progress::LINK_MODE, kFill, 13, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0}))
            return;
        // Link mode 1 reads a progress record, and a negative slot is refused there instead of
        // starting a generation. Other nonzero modes take the peer's stored record from the
        // GameApp, whatever the slot.
        if ((psp_v0() & 0xFF) == 1) {
            if (!copy_record(b, slot, 14)) return;
        } else if (!copy_stored(b, shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_BASE,
                                shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_FIRST,
                                shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_SECOND,
                                shell::globals::GAME_APP + data_progress::progress_model::PEER_STORED_THIRD, 17)) {
            return;
        }
    }
    r[PSP_SP] += 16;
    r[PSP_V0] = 0;
    psp_return_to(ra);
}

// record_board_rebuild(a0 board, a1 UiLayerManager).
void psp_func_000A69D8() {
    constexpr uint32_t F = kRebuild;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], b = r[PSP_A0], manager = r[PSP_A1];
    r[PSP_SP] -= 16;
    r[PSP_A0] = b;
    if (psp_call_fn_site(psp_func_000A5DA4, F, 1)) return;
    psp_write32(b + RB_MANAGER, manager);
    // The loader acts on steps 1 to 4, so at step 0 psp_func_000A7A1C leaves the board as it is.
    if (psp_call_site(inlined::STEP3_SET, F, 2, {b + RB_STEP, 0, 0, 0})) return;
    if (psp_read32(shell::globals::CURRENT_SCENE_ID) != 3) {
        r[PSP_SP] += 16;
        psp_return_to(ra);
        return;
    }
    const uint32_t key = psp_read32(data_progress::globals::SCRIPT_VAR_211);
    if (key != 0) {
        if (psp_call_site(data_tables::SELECT_TABLE212, F, 3, {data_tables::globals::GAME_DATABASE, 0, key, 0})) return;
        const uint32_t R = psp_read32(data_tables::globals::DB_T212_CURRENT);
        // With number 5 the flag is 1951 for a nonzero kind and 1991 for kind 0.
        const uint32_t n = psp_read32(R + data_tables::table212_record::NUMBER) +
            (psp_read32(R + data_tables::table212_record::KIND) != 0 ? 1946 : 1986);
        bool done = false;
        if (!flag_set(n, F, 4, &done)) return;
        if (done) {
            psp_write32(flow::globals::FLOW_CHOSEN_ID, 0);
            // Zeroing this variable sends the test below to its other branch, so the board is
            // filled from a progress record. The generation mark is taken out of the mask along
            // with it.
            psp_write32(data_progress::globals::SCRIPT_VAR_211, 0);
            const uint32_t w = r[PSP_SP];
            if (psp_call_site(inlined::STORE64, F, 5,
                              {w, 0, psp_read32(data_progress::globals::MASK64),
                               psp_read32(data_progress::globals::MASK64_HIGH)}))
                return;
            r[PSP_T0] = 0;
            if (psp_call_site(inlined::SET_FLAGS64, F, 6,
                              {w, 0, psp_read32(MV_GEN_MASK_LO), psp_read32(MV_GEN_MASK_HI)}))
                return;
            psp_write32(data_progress::globals::MASK64_HIGH, psp_read32(w + 4));
            psp_write32(data_progress::globals::MASK64, psp_read32(w));
        }
    }
    if (psp_read32(data_progress::globals::SCRIPT_VAR_211) != 0) {
        psp_write32(b + RB_PENDING, 1);
        r[PSP_A0] = b;
        // Slot -1 asks the fill to generate, as long as the link mode is 0.
        r[PSP_A1] = 0xFFFFFFFFu;
        if (psp_call_fn_site(psp_func_000A6434, F, 7)) return;
    } else {
        psp_write32(b + RB_PENDING, 0);
        if (psp_call_site(data_progress::CURRENT_RECORD_INDEX, F, 8, {data_progress::globals::PROGRESS_MODEL, 0, 0, 0}))
            return;
        r[PSP_A0] = b;
        // Cut to a byte first, the index lies in 0 to 255 and cannot be taken for the generation
        // request.
        r[PSP_A1] = psp_s16(psp_v0() & 0xFF);
        if (psp_call_fn_site(psp_func_000A6434, F, 9)) return;
    }
    r[PSP_SP] += 16;
    psp_return_to(ra);
}
