// The records screen's test world: 31 profile records in guest memory, a
// scene song list, the progress model's profile calls (the delete moves the
// later profiles up; the ranking sort is the real one), a formatter
// of 16-bit units, and frame stepping.
#pragma once

#include "guest/menus/records/records.h"
#include "../sound_choice/menu_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/flow/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

#include <algorithm>
#include <string>

namespace rc {

using mk::Call;
using mk::kLm;
using mk::kObj;
using mk::kPage;

// Builds the guest memory and the fake callees that the records tests run on. world() resets the
// knobs, installs the fakes, plants songs, profiles and the format text, and then constructs and
// inits the screen at kObj. interactive() goes on from there to step 2, and press() feeds one
// frame of pad input. The fakes read g_songs and g_done at call time, so a test must change them
// after world(), which sets them back to 20 and 1.
constexpr uint32_t kItems = 0x08900000, kData = 0x08910000, kFormat = 0x08920000;
constexpr uint32_t kLayer = 0x08A00000; // layer objects: kLayer + 0x100 * id + key

inline int32_t g_songs = 20;   // 0: the scene has no item table
// What the CURRENT_SETTLED fake answers on each call.
inline uint32_t g_done = 1;

inline uint32_t profile(uint32_t p) {
    return data_progress::globals::PROFILES + data_progress::profile_record::SIZE * p;
}
// Titles are made from the song number, so a logged title tells which song was looked up: song 3
// gives 0x7003.
inline uint32_t title(int32_t song) { return 0x7000u + (uint32_t)song; }
inline uint32_t group(int32_t song) { return (uint32_t)song % 3; }
inline uint32_t entry(uint32_t p, uint32_t g, uint32_t e) {
    return profile(p) + data_progress::profile_record::GROUPS + data_progress::profile_record::GROUP_SIZE * g +
        data_progress::profile_entry::SIZE * e;
}

// With terminated false no end unit is written, and the name runs on into whatever the memory
// behind it holds. The length is not checked against the name field.
inline void name(uint32_t p, const std::u16string& s, bool terminated = true) {
    for (size_t i = 0; i < s.size(); ++i) psp_write16(profile(p) + 2 * (uint32_t)i, s[i]);
    if (terminated) psp_write16(profile(p) + 2 * (uint32_t)s.size(), 0);
}
// Sets the last of the six address bytes and leaves the others as they were; in the zeroed records
// of world() this one byte makes a slot count as filled.
inline void address(uint32_t p, uint8_t b) { psp_write8(profile(p) + data_progress::profile_record::ADDRESS + 5, b); }
// Stops at the zero unit or after limit units, so an unterminated text still ends.
inline std::u16string wstr(uint32_t at, size_t limit = 1024) {
    std::u16string s;
    for (size_t i = 0; i < limit && psp_read16(at + 2 * (uint32_t)i); ++i) s += (char16_t)psp_read16(at + 2 * (uint32_t)i);
    return s;
}

inline void fakes() {
    mk::quiet(crt::PRINTF);
    mk::answer(scenes::ITEM_LIST_AT, [](const Call& c) {
        EXPECT_EQ(c.args[0], mk::kScene);
        EXPECT_EQ(c.args[1], 1u);
        if (g_songs == 0) return 0u;
        // The C++ remainder keeps the sign, so a negative index needs the correction: with 20
        // songs, -1 gives -1 and then 19, the last song.
        int32_t i = (int32_t)c.args[2] % g_songs;
        if (i < 0) i += g_songs;
        return kItems + 16 * (uint32_t)i;
    });
    mk::answer(data_tables::LOCAL_PROFILE, [](const Call&) { return profile(0); });
    mk::answer(data_progress::PROFILE, [](const Call& c) { return profile(c.args[1]); });
    mk::answer(data_progress::DELETE_PROFILE, [](const Call& c) {
        // Copies upwards from the deleted slot, so each record is read before it is overwritten.
        // Deleting 28 moves 29 to 28 and 30 to 29, then clears 30; deleting 30 skips the loop and
        // just clears.
        for (uint32_t k = c.args[1]; k < 30; ++k) {
            const std::vector<uint8_t> next = kit::bytes(profile(k + 1), data_progress::profile_record::SIZE);
            kit::plant(profile(k), next.data(), next.size());
        }
        kit::fill(profile(30), data_progress::profile_record::SIZE, 0);
        return 0u;
    });
    // The ranking sort runs as it is: which of equal keys comes first is
    // the order its exchanges leave.
    // So does the count of filled slots, over the planted profiles.
    for (uint32_t a : {data_progress::SORT_PROFILES, data_progress::PROFILE_COUNT}) {
        // The real function is fetched first and held by the fake, which logs the call and then
        // runs it, so tests see both the call and its effect on memory.
        const psp_fn real = kit::real_fn(guest_data_progress_table(), a);
        kit::fake(a, 0, [a, real] {
            rk::record(a);
            real();
        });
    }
    kit::register_real(guest_crt_table(), crt::WIDE_STRLEN);
    mk::answer(sys::NAME_HASH, [](const Call& c) { return kit::name_hash(kit::str(c.args[0])); });
    mk::answer(ui_dialogs::FIND_TEXT, [](const Call&) { return kFormat; });
    // Formatted print of 16-bit units, %s only, without a bound.
    mk::answer(crt::SPRINTF_WIDE, [](const Call& c) {
        uint32_t out = c.args[0];
        for (uint32_t f = c.args[1]; psp_read16(f); f += 2) {
            if (psp_read16(f) == '%' && psp_read16(f + 2) == 's') {
                // Every %s reads the same third argument, so a format can carry one distinct
                // string. "Delete %s?" with "PB" gives "Delete PB?".
                for (uint32_t s = c.args[2]; psp_read16(s); s += 2, out += 2) psp_write16(out, psp_read16(s));
                f += 2;
            } else {
                psp_write16(out, psp_read16(f));
                out += 2;
            }
        }
        psp_write16(out, 0);
        return 0u;
    });
    mk::answer(ui_layers::CREATE_IN_LAYER,
               [](const Call& c) { return c.args[2] == RC_PART_A ? kLayer + 0xA00 : kLayer + 0xB00; });
    // The returned address encodes its arguments, so a later focus or animation call can be traced
    // to its object: id 53 with key 3 gives kLayer + 0x3503.
    mk::answer(ui_layers::CREATE_ATTACHED, [](const Call& c) { return kLayer + 0x100 * c.args[1] + c.args[3]; });
    mk::answer(ui_layers::CURRENT_SETTLED, [](const Call&) { return g_done; });
}

inline void world() {
    mk::setup(guest_menus_records_table);
    g_songs = 20;
    g_done = 1;
    fakes();
    // Plants 64 songs although 20 are in use, so a test can raise g_songs up to 64 and still reach
    // filled records.
    for (int32_t s = 0; s < 64; ++s) {
        psp_write32(kItems + 16 * (uint32_t)s + scenes::list_item::RECORD, kData + 0x100 * (uint32_t)s);
        psp_write32(kData + 0x100 * (uint32_t)s + scenes::list_record::GROUP, group(s));
        psp_write32(kData + 0x100 * (uint32_t)s + scenes::list_record::TITLE, title(s));
    }
    kit::fill(data_progress::globals::PROFILES, data_progress::profile_record::SIZE * 31, 0);
    for (uint32_t p = 0; p < 31; ++p) {
        // Names run from "PA" in slot 0 to "P_" in slot 30, since the characters after 'Z' follow
        // on; no two slots share a name.
        name(p, u"P" + std::u16string(1, (char16_t)('A' + p)));
        if (p % 4 != 2) address(p, (uint8_t)(p + 1)); // slots 2, 6, 10, ... are empty
    }
    const std::u16string format = u"Delete %s?";
    for (size_t i = 0; i <= format.size(); ++i) psp_write16(kFormat + 2 * (uint32_t)i, i < format.size() ? format[i] : 0);
    // The filler goes in before construction, so a field that neither constructor, init nor build
    // writes can be recognised by its 0xA5 bytes.
    kit::fill(kObj, RC_SIZE, 0xA5);
    mk::call(0x4EB50, {kObj});
    mk::call(0x4EC28, {kObj, 0x10001, kLm, kPage});
}

inline void frame() { mk::call(0x4FF0C, {kObj}); }

// Through the set-up frame and the four-frame pause; the log cleared.
inline void interactive() {
    world();
    for (int i = 0; i < 5; ++i) frame();
    // A failed ASSERT leaves this function only; the calling test goes on, with the log not
    // cleared.
    ASSERT_EQ(mk::w(kObj + ui_screens::menu_screen::STEP), 2u);
    mk::g_log.clear();
}

inline void press(uint32_t pressed, uint32_t repeat) {
    psp_write32(sys::globals::PAD_PRESSED, pressed);
    psp_write32(sys::globals::PAD_REPEAT, repeat);
    frame();
    // Cleared after the frame, so a later plain frame() does not see the same press again.
    psp_write32(sys::globals::PAD_PRESSED, 0);
    psp_write32(sys::globals::PAD_REPEAT, 0);
}

inline int8_t mode() { return (int8_t)psp_read8(kObj + RC_MODE); }
inline std::vector<uint32_t> cues() {
    std::vector<uint32_t> out;
    for (uint32_t a : mk::callees())
        if (a >= flow::PLAY_CUE_1001 && a <= flow::PLAY_CUE_1006) out.push_back(a);
    return out;
}

} // namespace rc
