// The title panel: the song's title rendered once into the panel's text
// object (from the text table by a name made from the song number, or from
// the database text when the chart uses a data file) and stepped per frame.
#include "guest/scenes/module.h"
#include "guest/crt/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/text/exports.h"

#include <utility>

namespace {
constexpr uint32_t kName = 0x0002A000, kSetUp = 0x0002A06C;
constexpr uint32_t kNameFrame = 64, kNameAt = 16;
// The set-up's frame: the text buffer at +16, the locator pair at +544,
// the attribute pair at +552.
constexpr uint32_t kSetUpFrame = 560, kTextAt = 16, kPairAt = 544, kAttrAt = 552;
// The buffer holds 264 two-byte units: 263 of text and one final zero. Its 528 bytes from +16 end
// exactly where the locator pair begins at +544.
constexpr uint32_t kTextBytes = 528, kTextUnitsMax = 263;

// The panel's text object, or 0 when the cache lacks its set or the set
// lacks it (the text steps are then skipped). rets: the two call sites.
bool text_object(uint32_t scene, uint32_t ret1, uint32_t ret2, uint32_t* out) {
    *out = 0;
    // The result goes through out, since the return value only tells whether an unwind is passing.
    // A missing set or object is reported by a guard and leaves 0.
    psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, psp_read32(scene + TP_TEXT_SET));
    psp_call_addr_at(ui_dialogs::CACHE_FIND_FONT, ret1);
    if (psp_cpu.unwind) return true;
    const uint32_t set = psp_v0();
    if (set == 0) {
        mod_guard(MOD_GUARD_NO_TEXT_SET, "the title's text set is not in the resource cache");
        return false;
    }
    psp_set_args(set, psp_read32(scene + TP_OBJECT));
    psp_call_addr_at(ui_dialogs::FIND_TEXT_OBJECT, ret2);
    if (psp_cpu.unwind) return true;
    *out = psp_v0();
    if (*out == 0) mod_guard(MOD_GUARD_NO_TEXT_SET, "the title's text object is not in its set");
    return false;
}
} // namespace

// Returns in v0 the hash of a name formatted from the song number, which the hash call leaves
// there.
void psp_func_0002A000() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    int32_t v = (int16_t)r[PSP_A1];
    // Numbers of zero or less become 1 and those from 107 up become 85, so 106 is the last one
    // used as given.
    if (v <= 0) v = 1;
    if (v >= 107) v = 85;
    r[PSP_SP] -= kNameFrame;
    const uint32_t name = r[PSP_SP] + kNameAt;
    psp_set_args(name, 0, 32);
    if (psp_call_fn_site(psp_import_000E4838, kName, 1)) return;
    psp_set_args(name, MOD_TITLE_FORMAT, (uint32_t)v);
    if (psp_call_site(crt::SPRINTF, kName, 2)) return;
    psp_set_args(name, 0xFFFFFFFF);
    if (psp_call_site(sys::NAME_HASH, kName, 3)) return;
    r[PSP_SP] += kNameFrame;
    psp_return_to(ra);
}

// A database text longer than the buffer leaves room for its final zero is
// cut to 263 units.
void psp_func_0002A06C() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    r[PSP_SP] -= kSetUpFrame;
    const uint32_t sp = r[PSP_SP], buffer = sp + kTextAt, pair = sp + kPairAt;
    // The placing calls below are given the address of this block, so its fields have to be filled
    // before them.
    psp_write32(scene + TP_TEXT_TABLE, psp_read32(shell::globals::BOOT_HANDLES));
    psp_write32(scene + TP_TEXT_SET, psp_read32(shell::globals::BOOT_GROUP));
    psp_write32(scene + TP_OBJECT, MOD_TITLE_OBJECT);
    psp_write32(scene + TP_COLOUR, MOD_TITLE_COLOUR);
    // Only the low 16 bits are the song number, used both for the title name and for the database
    // lookups.
    const uint32_t song = psp_read32(psp_read32(scene + MS_REQUEST) + RQ_SONG) & 0xFFFF;
    psp_set_args(scene, song);
    if (psp_call_fn_site(psp_func_0002A000, kSetUp, 1)) return;
    psp_write32(scene + TP_STRING, psp_v0());
    // The pair starts at zero, so the reads below give 0, 0 if the lookup writes nothing.
    psp_write32(pair, 0);
    psp_set_args(mod_layer_bundle(0), psp_read32(scene + MS_FRAME), 0x198, pair);
    r[PSP_T0] = 1;
    if (psp_call_site(gfx_display::LABELLED_CHILD_POSITION, kSetUp, 2)) return;
    // The title sits 8 above its locator: a y of 200 becomes 192, and that value goes into both y
    // fields below.
    psp_write16(pair + 2, psp_read16(pair + 2) - 8);
    const float x = (float)mod_s16(pair), y = (float)mod_s16(pair + 2);
    // The offsets count from the start of the scene. With x = 240, offset 436 gets 240 and offset
    // 468 gets 140.
    const std::pair<uint32_t, float> floats[] = {
        {484, 0.0f}, {488, 0.0f}, {448, -100.0f}, {452, 0.0f}, {436, x}, {444, 2560.0f}, {440, y},
        {460, 1.0f}, {464, 1.0f}, {468, x - 100.0f}, {472, y}, {476, 200.0f}, {480, 20.0f},
    };
    for (const auto& [off, value] : floats) psp_write_f32(scene + off, value);
    // Without a data file the text is found by the name hash in TP_STRING; with one, the database
    // text is copied into the stack buffer first.
    if (psp_read32(scene + MS_DATA_FILE) == 0) {
        psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, scene + TP_TEXT_TABLE);
        if (psp_call_site(ui_dialogs::PLACE_TEXT_BY_NAME, kSetUp, 3)) return;
    } else {
        psp_set_args(data_tables::globals::GAME_DATABASE, song, 1);
        if (psp_call_site(data_tables::ENTRY_TEXT_LENGTH, kSetUp, 4)) return;
        uint32_t units = psp_v0();
        if (units > kTextUnitsMax) {
            mod_guard(MOD_GUARD_LONG_TEXT, "a title text longer than 263 units, cut");
            units = kTextUnitsMax;
        }
        // The whole buffer is cleared first because the copy brings no final zero of its own. Even
        // 263 units fill only 526 bytes and leave the last two at zero.
        psp_set_args(buffer, 0, kTextBytes);
        if (psp_call_fn_site(psp_import_000E4838, kSetUp, 5)) return;
        psp_set_args(data_tables::globals::GAME_DATABASE, song, 1);
        if (psp_call_site(data_tables::ENTRY_TEXT, kSetUp, 6)) return;
        // The length is in units of two bytes, so the copy is twice the count after the cut.
        psp_set_args(buffer, psp_v0(), 2 * units);
        if (psp_call_fn_site(psp_import_000E4840, kSetUp, 7)) return;
        psp_set_args(ui_dialogs::globals::RESOURCE_CACHE, scene + TP_TEXT_TABLE, buffer);
        if (psp_call_site(ui_dialogs::PLACE_TEXT, kSetUp, 8)) return;
    }
    uint32_t text = 0;
    // The object is looked up only after the text has been placed. If there is none, scaling and
    // scrolling are skipped and the set-up still returns normally.
    if (text_object(scene, kSetUp + 4 * 9, kSetUp + 4 * 10, &text)) return;
    if (text != 0) {
        const uint32_t attr = sp + kAttrAt;
        // The two scale factors, 0.8 and 1.0, fill the last eight bytes of the frame.
        psp_write_f32(attr, 0.8f);
        psp_write_f32(attr + 4, 1.0f);
        psp_set_args(text, attr);
        if (psp_call_site(ui_text::SET_SCALE, kSetUp, 11)) return;
        psp_set_args(text);
        if (psp_call_site(ui_text::SCROLL_CENTRED, kSetUp, 12)) return;
        psp_set_args(text);
        if (psp_call_site(ui_text::APPLY, kSetUp, 13)) return;
    }
    r[PSP_SP] += kSetUpFrame;
    psp_return_to(ra);
}

// Steps the title for one frame. It does nothing until the set-up has stored TP_OBJECT, and it
// looks the text object up afresh each time, so no pointer to it is kept between frames.
void psp_func_000297C0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA], scene = r[PSP_A0];
    if (psp_read32(scene + TP_OBJECT) != 0) {
        uint32_t text = 0;
        if (text_object(scene, 0x000297EC, 0x000297F8, &text)) return;
        if (text != 0) {
            // The scroll step comes before the apply, the same order as at the end of the set-up.
            psp_set_args(text);
            psp_call_addr_at(ui_text::SCROLL_CENTRED, 0x00029804);
            if (psp_cpu.unwind) return;
            psp_set_args(text);
            psp_call_addr_at(ui_text::APPLY, 0x0002980C);
            if (psp_cpu.unwind) return;
        }
    }
    psp_return_to(ra);
}
