// The lane maps: the set-up of the shared and the second map with the
// shuffle that refuses plain-looking results, the rotating lookups in the
// shared map and in a player's map, the once-only reset of the two player
// maps, the lane map lookup that chooses among them, and the random
// selector factor.
//
// A draw that the random generator answers outside the style's lanes is not
// exchanged (the exchange would write outside the map).
#include "guest/play/aux/aux.h"
#include "guest/system/exports.h"

namespace {

// Passed with a site number on the calls the shuffle makes, so the first and second random draw
// are told apart as sites 1 and 2.
constexpr uint32_t kShuffle = 0x00087B18;
constexpr uint32_t kMapEntries = 12;
constexpr uint32_t kRotationStep = 18;

// Writes the identity map, where entry k holds k. It fills 12 words (48 bytes), more than the nine
// lanes 0..8 of the widest style, so the target needs room for the full 48 bytes.
void plain(uint32_t map) {
    for (uint32_t k = 0; k < kMapEntries; ++k) psp_write32(map + 4 * k, k);
}

// Style 1 narrows the lanes to 1..7 and style 2 to 2..6; other values leave 0..8.
int32_t style() { return (int32_t)psp_read32(ax_context() + PC_CONFIG + play_context::play_config_record::PLAY_STYLE); }

// Scales t by 60/1000 first, then divides by d. With t = 1000 and d = 18 that is 60, then 3 steps.
// The product is formed in 32 unsigned bits before it is read as signed.
int32_t steps(uint32_t t, uint32_t d) { return psp_quot(psp_quot((int32_t)(t * 60), 1000), (int32_t)d); }

} // namespace

// Shuffles the map in a1 in place, starting from the plain map, by exchanging random pairs inside
// the style's lanes. Entries outside those lanes keep their own number. A true result from a call
// means the guest stack is unwinding, so the function leaves at once without setting a return.
void psp_func_00087B18() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], map = r[PSP_A1];
    int32_t lo = 0, hi = 8;
    plain(map);
    // The map is not made plain again between rounds: a repeated round shuffles on top of what the
    // last one left.
    for (uint32_t retries = 0;;) {
        const int32_t s = style();
        if (s == 1) { lo = 1; hi = 7; }
        else if (s == 2) { lo = 2; hi = 6; }
        // The number of exchanges follows from the upper lane: 64 for hi = 8, 49 for 7 and 36 for
        // 6. A refused draw still uses up one of them.
        for (int32_t n = 0; n < hi * hi; ++n) {
            psp_set_args(sys::globals::RANDOM, (uint32_t)lo, (uint32_t)hi);
            if (psp_call_site(sys::RANDOM_RANGE, kShuffle, 1)) return;
            const int32_t j = (int32_t)psp_v0();
            psp_set_args(sys::globals::RANDOM, (uint32_t)lo, (uint32_t)hi);
            if (psp_call_site(sys::RANDOM_RANGE, kShuffle, 2)) return;
            const int32_t k = (int32_t)psp_v0();
            if (j < lo || j > hi || k < lo || k > hi) {
                ax_guard(AX_GUARD_LANE_DRAW, "a lane draw outside the style's lanes");
            } else {
                const uint32_t a = psp_read32(map + 4 * (uint32_t)j), b = psp_read32(map + 4 * (uint32_t)k);
                psp_write32(map + 4 * (uint32_t)j, b);
                psp_write32(map + 4 * (uint32_t)k, a);
            }
            psp_preempt_check();
        }
        // The lanes are read as decimal digits so that whole orders compare as one number. In
        // style 1 the plain order is 1234567 and the reversed one 7654321. The largest case,
        // 876543210, still fits in 32 bits.
        uint32_t in_order = 0, reversed = 0, shuffled = 0;
        for (int32_t p = lo; p <= hi; ++p) {
            in_order = in_order * 10 + (uint32_t)p;
            reversed = reversed * 10 + (uint32_t)(lo + hi - p);
            shuffled = shuffled * 10 + psp_read32(map + 4 * (uint32_t)p);
        }
        if (shuffled != in_order && shuffled != reversed) break;
        // Entries 4 and 5 lie inside the lanes of every style, so exchanging them breaks a plain
        // or reversed order: 23456 becomes 23546. This happens before the retry count is tested,
        // so the map is no longer plain or reversed even when the third round gives up.
        const uint32_t a = psp_read32(map + 16), b = psp_read32(map + 20);
        psp_write32(map + 16, b);
        psp_write32(map + 20, a);
        if (++retries >= 3) break;
        psp_preempt_check();
    }
    psp_return_to(ra);
}

// Sets up both maps. The second map is shuffled in every case, while the shared map starts plain
// and then stays so, is mirrored or is shuffled, depending on the state byte and the mode.
void psp_func_00087CF0() {
    constexpr uint32_t kFn = 0x00087CF0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    psp_set_args(self, ax_context() + PC_STATE + play_context::play_state_record::SECOND_MAP);
    if (psp_call_fn_site(psp_func_00087B18, kFn, 1)) return;
    const uint32_t pc = ax_context(), shared = pc + PC_STATE + play_context::play_state_record::SHARED_MAP;
    plain(shared);
    // A state byte of 3 leaves the shared map plain whatever the mode; the lookup below then reads
    // the players' own maps instead.
    if (psp_read8(pc + PC_STATE) != 3) {
        const uint32_t mode = psp_read8(pc + PC_CONFIG + play_context::play_config_record::MODE);
        if (mode == 2) {
            // Mirrors lanes 0..8, so entry 0 holds 8 and entry 8 holds 0. The mirror suits the
            // narrower styles too, since 1..7 and 2..6 map onto themselves. Entries 9..11 keep
            // their plain values.
            for (uint32_t k = 0; k < 9; ++k) psp_write32(shared + 4 * k, 8 - k);
        } else if (mode != 0) {
            psp_set_args(self, shared);
            if (psp_call_fn_site(psp_func_00087B18, kFn, 2)) return;
        }
    }
    psp_return_to(ra);
}

// Looks a lane up twice: its entry is moved on by the time steps, wrapped within the style's
// lanes, and used as the index of the entry returned. Takes the map in a3 and the step length in
// t0.
void psp_func_00087FEC() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t lane = (int16_t)r[PSP_A1];
    const uint32_t map = r[PSP_A3];
    const int32_t s = style();
    const int32_t lo = s == 1 ? 1 : s == 2 ? 2 : 0, n = 9 - 2 * lo;
    const int32_t v = (int16_t)psp_read32(map + 4 * (uint32_t)lane);
    // Subtracting lo makes the wrap start at zero, and it is added back for the read. In style 1,
    // lo = 1 and n = 7: an entry of 6 after 3 steps gives 8, remainder 1, so entry 2 is returned.
    const int32_t rest = psp_rem(v - lo + steps(r[PSP_A2], r[PSP_T0]), n);
    r[PSP_V0] = psp_s16(psp_read32(map + 4 * (uint32_t)(lo + rest)));
    psp_return();
}

// The same double lookup in one player's map, wrapped over its first three entries. Here a3 is the
// step length and t0 the player, unlike the shared-map version.
void psp_func_000880A4() {
    uint32_t* r = psp_cpu.gpr;
    const int32_t lane = (int16_t)r[PSP_A1];
    const uint32_t row = ax_context() + PC_CONFIG + play_context::play_config_record::PLAYER_MAPS +
        play_context::play_config_record::PLAYER_MAP_STRIDE * r[PSP_T0];
    const int32_t v = (int16_t)psp_read32(row + 4 * (uint32_t)lane);
    // An entry of 2 after 2 steps gives 4, remainder 1, so entry 1 of the row is returned.
    const int32_t rest = psp_rem(v + steps(r[PSP_A2], r[PSP_A3]), 3);
    r[PSP_V0] = psp_s16(psp_read32(row + 4 * (uint32_t)rest));
    psp_return();
}

// Makes the map of the player in a1 plain. The index is used as given to find the row.
void psp_func_00087DAC() {
    const uint32_t row = ax_context() + PC_CONFIG + play_context::play_config_record::PLAYER_MAPS +
        play_context::play_config_record::PLAYER_MAP_STRIDE * psp_cpu.gpr[PSP_A1];
    plain(row);
    psp_return();
}

void psp_func_00087DF0() {
    constexpr uint32_t kFn = 0x00087DF0;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], self = r[PSP_A0];
    // The switch byte makes this a once-only reset: after the first full run the players' maps
    // keep whatever they hold. It is set after both maps are done, so an unwind in between leaves
    // the reset still to do.
    if (psp_read8(ax_context() + PC_CONFIG + play_context::play_config_record::SETUP_SWITCH) == 0) {
        for (uint32_t p = 0; p < 2; ++p) {
            psp_set_args(self, p);
            if (psp_call_fn_site(psp_func_00087DAC, kFn, 1 + p)) return;
        }
        psp_write8(ax_context() + PC_CONFIG + play_context::play_config_record::SETUP_SWITCH, 1);
    }
    psp_return_to(ra);
}

void psp_func_00087AD4() { psp_return(); }

// Picks the 16-byte entry a1 of the selector table and passes its floats at +4 and +8 to the
// random float call in f12 and f13. That call's result is left in place as this function's own.
void psp_func_00087ADC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], entry = AX_SELECTORS + 16 * r[PSP_A1];
    psp_set_args(sys::globals::RANDOM, 1);
    psp_cpu.fpr[12] = psp_read_f32(entry + 4);
    psp_cpu.fpr[13] = psp_read_f32(entry + 8);
    if (psp_call_site(sys::RANDOM_RANGE_FLOAT, 0x00087ADC, 1)) return;
    psp_return_to(ra);
}

// Returns the mapped lane in v0, sign-extended from 16 bits. State 3 selects the player's map,
// other states the shared one; in either case a mode of 3 selects the rotating lookup instead of a
// direct read.
void psp_func_00088130() {
    constexpr uint32_t kFn = 0x00088130;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], pc = ax_context();
    const uint32_t lane = psp_s16(r[PSP_A1]), t = r[PSP_A2], player = r[PSP_A3];
    if (psp_read8(pc + PC_STATE) == 3) {
        if (psp_read8(pc + PC_CONFIG + play_context::play_config_record::PLAYER_MODES + player) == 3) {
            // The registers are reordered for the callee, which wants the step length before the
            // player. The values were saved in locals first, so overwriting a3 does not lose the
            // player.
            r[PSP_A1] = lane;
            r[PSP_A2] = t;
            r[PSP_A3] = kRotationStep;
            r[PSP_T0] = player;
            if (psp_call_fn_site(psp_func_000880A4, kFn, 1)) return;
        } else {
            const uint32_t row = pc + PC_CONFIG + play_context::play_config_record::PLAYER_MAPS +
                play_context::play_config_record::PLAYER_MAP_STRIDE * player;
            r[PSP_V0] = psp_s16(psp_read32(row + 4 * lane));
        }
    } else if (psp_read8(pc + PC_CONFIG + play_context::play_config_record::MODE) == 3) {
        r[PSP_A1] = lane;
        r[PSP_A2] = t;
        r[PSP_A3] = pc + PC_STATE + play_context::play_state_record::SHARED_MAP;
        r[PSP_T0] = kRotationStep;
        if (psp_call_fn_site(psp_func_00087FEC, kFn, 2)) return;
    } else {
        r[PSP_V0] = psp_s16(psp_read32(pc + PC_STATE + play_context::play_state_record::SHARED_MAP + 4 * lane));
    }
    psp_return_to(ra);
}
