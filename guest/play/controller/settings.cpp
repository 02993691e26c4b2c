// The play settings store with its layout-variant arms, the record column
// lookup on a copy of the game database, and the song callback.
#include "guest/play/controller/controller.h"
#include "guest/data/tables/exports.h"
#include "guest/play/context/exports.h"

namespace {
constexpr uint32_t kStore = 0x0007C03C;
constexpr uint32_t kVariant2 = 0x0007C078, kVariant1 = 0x0007C088, kVariant0 = 0x0007C098;
constexpr uint32_t kPlainReturn = 0x0007C0A4;

// The arms run in the store's own (frameless) body with a1 = the settings
// record; a table word that names none of them is jumped to as it stands.
void psp_body_0007C03C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == kStore) {
        const uint32_t s = psp_read32(r[PSP_A0] + CTL_SETUP);
        psp_write32(s + play_context::play_config_record::PLAY_ID, r[PSP_A1]);
        psp_write32(s + play_context::play_config_record::CHART_INDEX, r[PSP_A2]);
        const uint32_t k = psp_read32(s + play_context::play_config_record::CHART_INDEX);
        r[PSP_A1] = s;
        if (k >= CTL_VARIANT_ROWS) {
            psp_write32(s + play_context::play_config_record::PLAY_STYLE, 0);
            r[PSP_V0] = 0;
            psp_return();
            return;
        }
        entry = psp_read32(CTL_VARIANT_TABLE + 4 * k);
    }
    switch (entry) {
        case kVariant2:
            psp_write32(r[PSP_A1] + play_context::play_config_record::PLAY_STYLE, 2);
            break;
        case kVariant1:
            psp_write32(r[PSP_A1] + play_context::play_config_record::PLAY_STYLE, 1);
            break;
        case kVariant0:
            psp_write32(r[PSP_A1] + play_context::play_config_record::PLAY_STYLE, 0);
            break;
        case kPlainReturn:
            break;
        default:
            psp_dispatch(entry);
            return;
    }
    r[PSP_V0] = 0;
    psp_return();
}
} // namespace

void psp_func_0007C03C() { psp_body_0007C03C(kStore); }
void psp_func_0007C078() { psp_body_0007C03C(kVariant2); }
void psp_func_0007C088() { psp_body_0007C03C(kVariant1); }
void psp_func_0007C098() { psp_body_0007C03C(kVariant0); }
void psp_at_0007C0A4() { psp_body_0007C03C(kPlainReturn); }

// The query runs on a copy so that the shared database's query fields stay
// as the scene left them.
void psp_func_0007C0AC() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], ctl = r[PSP_A0], key = r[PSP_A1], flag = r[PSP_A3];
    const int32_t c = (int16_t)r[PSP_A2];
    constexpr uint32_t kFrame = 496;
    r[PSP_SP] -= kFrame;
    const uint32_t copy = r[PSP_SP] + 16;
    psp_mem_copy_forward(copy, data_tables::globals::GAME_DATABASE, data_tables::game_database::SIZE);
    psp_set_args(copy, (uint32_t)c, key);
    if (psp_call_site(data_tables::QUERY_RECORD, 0x0007C0AC, 1)) return;
    uint32_t v = key;
    if (psp_read32(copy + 20) == 0 && (c == 19 || c == 2)) {
        const uint32_t row = psp_read32(copy + 28);
        uint32_t index = 0;
        const uint32_t s = psp_read32(ctl + CTL_SETUP);
        if (flag == 0 && psp_read32(row + 8) != psp_read32(row + 12) &&
            psp_read32(row + 76) ==
                (uint32_t)(int32_t)(int16_t)psp_read16(s + play_context::play_config_record::LOOKUP_KEY) &&
            psp_read32(row + 80) != 0)
            index = 1;
        v = psp_read32(row + 4 * ((uint32_t)c + index));
    }
    r[PSP_SP] += kFrame;
    r[PSP_V0] = v;
    psp_return_to(ra);
}
// The lookup's second half finds the key, column and flag in registers the
// entry does not name.
CTL_PIECE(0007C0F0)

void psp_func_0007C1D4() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    psp_set_args(psp_read32(play_scene::globals::SUBOBJECT_SLOT_1), r[PSP_A0], r[PSP_A1]);
    if (psp_call_site(play_context::AUDIO_CLOCK_STEP, 0x0007C1D4, 1)) return;
    psp_return_to(ra);
}
