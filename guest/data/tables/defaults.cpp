// What a new game and a new player start with: the player cards' resource
// keys and default texts, the default key layouts with their option bytes,
// and the default progress records.
//
// Key frame: the 32-byte name buffer at +0, ra at +44.
// Text frame: the short texts (4 x 24 bytes) at +0, the texts (6 x 44
// bytes) at +96, ra at +364.
#include "guest/data/tables/tables.h"
#include "guest/crt/exports.h"
#include "guest/system/exports.h"

namespace {

constexpr uint32_t kKeyBuffer = 32, kKeyRa = 44, kKeyFrame = 48;
constexpr uint32_t kShortAt = 0, kShortSlot = 24, kTextAt = 96, kTextSlot = 44, kTextRa = 364, kTextFrame = 368;
constexpr uint32_t kKinds[6] = {6, 5, 2, 1, 4, 3};
constexpr uint32_t kFirstFormat = 0xEE718, kSecondFormat = 0xEE728, kOtherFormat = 0xEE738, kTextFormat = 0xEE748;
constexpr uint32_t kCards = 4, kTexts = 6;

struct Text {
    uint32_t at, bytes;
};
constexpr Text kShorts[kCards] = {{0xEE750, 14}, {0xEE760, 14}, {0xEE770, 14}, {0xEE780, 14}};
constexpr Text kLongs[kTexts] = {{0xEE790, 12}, {0xEE79C, 12}, {0xEE7A8, 14}, {0xEE7B8, 6}, {0xEE7C0, 6}, {0xEE7C8, 6}};

// The lane masks of layouts 0, 1 and 2, then their option bytes.
constexpr uint32_t kMasks[3][9] = {
    {0, 0, 0xC000C0, 0x100110, 0x208020, 0x1200, 0x6000, 0, 0},
    {0, 0x100, 0xC000C0, 0x100010, 0x208020, 0x1000, 0x6000, 0x200, 0},
    {0x800080, 0x100, 0x400040, 0x100010, 0x208020, 0x1000, 0x4000, 0x200, 0x2000},
};
constexpr uint8_t kOptions[3][14] = {
    {6, 6, 5, 4, 3, 2, 2, 4, 3, 5, 3, 2, 2, 4},
    {6, 6, 5, 4, 3, 2, 2, 4, 1, 7, 3, 2, 2, 4},
    {8, 6, 5, 4, 3, 2, 0, 4, 1, 7, 3, 2, 0, 4},
};

constexpr uint16_t kDefaultName[5] = {0x30C7, 0x30D5, 0x30A9, 0x30EB, 0x30C8};
constexpr uint16_t kNumberedName[7] = {0x30B3, 0x30FC, 0x30C7, 0x30A3, 0x30CD, 0x30FC, 0x30C8};
constexpr uint32_t kRecords = 20, kClearedBytes = 228, kFullwidthZero = 0xFF10;

void record_values(uint32_t rec) {
    psp_write16(rec + 0x46, 89);
    psp_write16(rec + 0x48, 5);
    psp_write16(rec + 0x4A, 41);
}

} // namespace

// The six resource keys of player a1 for character number a2.
void psp_func_0008EF18() {
    constexpr uint32_t fn = 0x0008EF18;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0], p = r[PSP_A1], n = r[PSP_A2];
    if (p >= kCards) {
        // Past the four cards the keys would land in other members.
        dt_guard(DT_GUARD_PLAYER, "a player card other than 0 to 3");
        return psp_return();
    }
    psp_frame_enter(kKeyFrame, 0, 0, kKeyRa);
    const uint32_t sp = r[PSP_SP];
    for (uint32_t k = 0; k < kTexts; ++k) {
        if (psp_call_fn_site(psp_import_000E4838, fn, 1, {sp, 0, kKeyBuffer, 0, 0})) return;
        if (n == 101 || n == 1101) {
            psp_set_arg_list({sp, kFirstFormat, kKinds[k], 0, 0});
        } else if (n == 102 || n == 1102) {
            psp_set_arg_list({sp, kSecondFormat, kKinds[k], 0, 0});
        } else {
            psp_set_arg_list({sp, kOtherFormat, n >= 1000 ? n - 1000 : n, kKinds[k], 0});
        }
        if (psp_call_site(crt::SPRINTF, fn, 2)) return;
        if (psp_call_site(sys::NAME_HASH, fn, 3, {sp, 0xFFFFFFFFu, 0, 0, 0})) return;
        psp_write32(pm + PM_CARD_KEYS + PM_CARD_STRIDE * p + 4 * k, psp_v0());
        psp_preempt_check();
    }
    psp_frame_leave(kKeyFrame, 0, 0, kKeyRa);
    psp_return();
}

// The short text and the six texts of all four cards.
void psp_func_0008F0D8() {
    constexpr uint32_t fn = 0x0008F0D8;
    uint32_t* r = psp_cpu.gpr;
    const uint32_t pm = r[PSP_A0];
    psp_frame_enter(kTextFrame, 0, 0, kTextRa);
    const uint32_t sp = r[PSP_SP];
    for (uint32_t i = 0; i < kCards; ++i) {
        psp_set_arg_list({sp + kShortAt + kShortSlot * i, kShorts[i].at, kShorts[i].bytes, 0, 0});
        if (psp_call_site(crt::MEMCPY, fn, 1)) return;
    }
    for (uint32_t k = 0; k < kTexts; ++k) {
        psp_set_arg_list({sp + kTextAt + kTextSlot * k, kLongs[k].at, kLongs[k].bytes, 0, 0});
        if (psp_call_site(crt::MEMCPY, fn, 2)) return;
    }
    for (uint32_t p = 0; p < kCards; ++p) {
        const uint32_t card = pm + PM_CARD_STRIDE * p;
        if (psp_call_fn_site(psp_import_000E4838, fn, 3, {card + PM_CARD_SHORT, 0, kShortSlot, 0, 0})) return;
        psp_set_arg_list({card + PM_CARD_SHORT, kTextFormat, sp + kShortAt + kShortSlot * p, 0, 0});
        if (psp_call_site(crt::SPRINTF_WIDE, fn, 4)) return;
        for (uint32_t k = 0; k < kTexts; ++k) {
            psp_set_arg_list({card + PM_CARD_TEXTS + kTextSlot * k, 0, kTextSlot, 0, 0});
            if (psp_call_fn_site(psp_import_000E4838, fn, 5)) return;
            psp_set_arg_list({card + PM_CARD_TEXTS + kTextSlot * k, kTextFormat, sp + kTextAt + kTextSlot * k, 0, 0});
            if (psp_call_site(crt::SPRINTF_WIDE, fn, 6)) return;
            psp_preempt_check();
        }
    }
    psp_frame_leave(kTextFrame, 0, 0, kTextRa);
    psp_return();
}

// The default key layouts and option bytes, in ascending address order.
void psp_func_0008F514() {
    const uint32_t pm = psp_cpu.gpr[PSP_A0];
    for (uint32_t l = 0; l < 3; ++l)
        for (uint32_t lane = 0; lane < 9; ++lane)
            psp_write32(pm + data_progress::progress_model::KEY_LAYOUTS + 36 * l + 4 * lane, kMasks[l][lane]);
    for (uint32_t l = 0; l < 3; ++l)
        for (uint32_t b = 0; b < 14; ++b)
            psp_write8(pm + data_progress::progress_model::KEY_OPTIONS + 14 * l + b, kOptions[l][b]);
    psp_return();
}

// a0 = record 0: the current record 0, records 0 to 2 cleared, record 0
// the default one and records 1 to 19 numbered.
void psp_func_0008F3C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], rec0 = r[PSP_A0];
    psp_write8(rec0 + data_progress::progress_record::SIZE * kRecords, 0);
    if (psp_call_fn_site(psp_import_000E4838, 0x0008F3C0, 1, {rec0, 0, kClearedBytes, 0, 0})) return;
    for (uint32_t u = 0; u < 5; ++u) psp_write16(rec0 + 2 * u, kDefaultName[u]);
    record_values(rec0);
    for (uint32_t i = 1; i < kRecords; ++i) {
        const uint32_t rec = rec0 + data_progress::progress_record::SIZE * i;
        for (uint32_t u = 0; u < 7; ++u) psp_write16(rec + 2 * u, kNumberedName[u]);
        psp_write16(rec + 0x0E, kFullwidthZero + i / 10);
        psp_write16(rec + 0x10, kFullwidthZero + i % 10);
        record_values(rec);
        psp_preempt_check();
    }
    psp_return_to(ra);
}

DT_DEFAULT_PIECES(DT_PIECE)
