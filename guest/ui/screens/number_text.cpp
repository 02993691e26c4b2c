// The item text by number (a right-aligned decimal text of a fixed number
// of places, built digit by digit through the module's table of digit
// writers) and the item tint setter.
#include "guest/ui/screens/screens.h"

namespace {

// The number text's 64-byte frame: the 11-unit buffer at sp+0, s0..s6 at
// sp+32, ra at sp+60. Through the digit loop: s0 page, s1 item index, s2
// kind, s3 the value left, s4 seen (a non-zero digit or the flag), s5 the
// places n, s6 the pass j; a1 = the buffer unit of the pass's place.
constexpr uint32_t kFrame = 64, kSaveAt = 32, kRaAt = 60, kSaved = 7;
constexpr uint32_t kStart = 0x44410, kHead = 0x444A4, kWriteNine = 0x444E8, kWriteZero = 0x44530,
                   kAfterDigit = 0x44534, kZeroDigit = 0x4453C, kAfterZero = 0x44574;
constexpr uint32_t kEnd = 0x4457C; // after the loop: the text build
constexpr uint32_t kBufferBytes = 22, kBufferUnits = 11, kMaxPlaces = 10;

bool is_writer(uint32_t a) { return a >= kWriteNine && a <= kWriteZero && (a - kWriteNine) % 8 == 0; }
bool is_piece(uint32_t a) {
    return a == kHead || is_writer(a) || a == kAfterDigit || a == kZeroDigit || a == kAfterZero;
}

} // namespace

// a0 page, a1 item index, a2 kind, a3 number, t0 inner-zero flag, t1 places
// (low 8 bits; more than 10 are cut to 10 so the text keeps its end unit).
void psp_body_00044410(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    for (;;) {
        switch (entry) {
        case kStart: {
            psp_frame_enter(kFrame, kSaved, kSaveAt, kRaAt);
            const int32_t number = (int32_t)r[PSP_A3];
            r[PSP_S0] = r[PSP_A0];
            r[PSP_S1] = r[PSP_A1];
            r[PSP_S2] = r[PSP_A2];
            r[PSP_S3] = number > 0 ? (uint32_t)number : 0;
            r[PSP_S4] = r[PSP_T0];
            r[PSP_S5] = r[PSP_T1] & 0xFF;
            r[PSP_S6] = 0;
            if (r[PSP_S5] > kMaxPlaces) {
                scr_guard(SCR_GUARD_PLACES, "a number text of more than 10 places");
                r[PSP_S5] = kMaxPlaces;
            }
            if (psp_call_fn_site(psp_import_000E4838, kStart, 1, {r[PSP_SP], 0, kBufferBytes, 0, 0})) return;
            entry = r[PSP_S5] > 0 ? kHead : kEnd;
            break;
        }
        case kHead: {
            const uint32_t place = r[PSP_S5] - 1 - r[PSP_S6];
            const uint32_t digit = r[PSP_S3] % 10;
            r[PSP_S3] /= 10;
            const uint32_t q = (int32_t)place < (int32_t)kBufferUnits ? place : 0;
            r[PSP_A1] = r[PSP_SP] + 2 * q;
            const uint32_t target = psp_read32(SCR_DIGIT_WRITERS + 4 * digit);
            if (!is_piece(target)) {
                psp_dispatch(target);
                return;
            }
            entry = target;
            break;
        }
        case kZeroDigit: {
            const bool digit = r[PSP_S6] == 0 || (r[PSP_S4] != 0 && r[PSP_S3] > 0);
            psp_write16(r[PSP_A1], digit ? '0' : ' ');
            entry = kAfterZero;
            break;
        }
        case kAfterDigit:
        case kAfterZero:
            if (entry == kAfterDigit) r[PSP_S4] = 1;
            r[PSP_S6] += 1;
            entry = (int32_t)r[PSP_S6] < (int32_t)r[PSP_S5] ? kHead : kEnd;
            psp_preempt_check();
            break;
        case kEnd:
            if (psp_call_fn_site(psp_func_00044210, kStart, 2, {r[PSP_S0], r[PSP_S1], r[PSP_S2], 0, r[PSP_SP]})) return;
            psp_frame_leave(kFrame, kSaved, kSaveAt, kRaAt);
            psp_return();
            return;
        default: // a digit writer: '9' at 0x444E8 down to '0' at 0x44530
            psp_write16(r[PSP_A1], '9' - (entry - kWriteNine) / 8);
            entry = kAfterDigit;
            break;
        }
    }
}

void psp_func_00044410() { psp_body_00044410(kStart); }
#define SCR_PIECE_STUB(a) void psp_func_##a() { psp_body_00044410(0x##a); }
SCR_NUMBER_PIECES(SCR_PIECE_STUB)
#undef SCR_PIECE_STUB

// Item tint setter: a0 page, a1 item index, a2 tint colour word.
void psp_func_000445C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t item = scr_item(r[PSP_A0], psp_s16(r[PSP_A1]));
    if (item != 0) psp_write32(item + ITEM_TINT, r[PSP_A2]);
    psp_return();
}
