#include "chains/menu_name_entry.h"

#include "chains/menu_shared_data.h"
#include "chains/module_tables.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include <string>
#include <vector>

namespace chain {

using game_files::Bytes;

namespace {

// The script opcodes the guarded script uses (those of disc.cpp's
// menu script): return, jump, a frame's pause, a new UI layer manager, a
// new menu page, open a screen and the jump once the page's screen has
// closed.
constexpr uint16_t kReturn = 9, kJump = 10, kYield = 23, kNewManager = 57, kNewPage = 88, kOpenScreen = 91,
                   kJumpWhenClosed = 92;
constexpr int16_t kNameEntrySlot = 10;
// The script global a screen of several modes takes its mode from.
constexpr uint8_t kModeGlobal = 0;

// Opens the slot's screen and lets a frame pass at a time until it has
// closed.
void open_and_wait(Script& s, int16_t slot) {
    s.op(kOpenScreen, {slot});
    const uint32_t wait = s.here();
    s.op(kJumpWhenClosed, {0}).op(kYield).op(kJump, {(int16_t)wait});
    s.patch(wait, (uint16_t)s.here());
}

} // namespace

void name_entry_class_table(ModuleImage& m) {
    // 8-byte entries {s16 this-adjustment, s16, u32 function}; entries 1 to
    // 5: the deleting destructor, init, the close hook, the per-frame
    // update and the draw step. The screen has one method that does
    // nothing and which entries hold it is not given; the close hook and
    // the draw step are the entries left without a method of their own: the
    // close hook takes it, the draw step another routine of the module that
    // returns at once, so that no two entries hold the same. Entry 0 is
    // never called and stays poisoned.
    const uint32_t table = 0x000F7138;
    const uint32_t entries[5] = {0x000551E4, 0x00055220, 0x00055274, 0x000555F4, kReturnsAtOnce};
    for (uint32_t k = 0; k < 5; ++k) m.put_words(table + 8 * (k + 1), {0, entries[k]});
}

void name_entry_text_names(ModuleImage& m) {
    // The names are the tests' own; no text table of the boot archive holds
    // them, so every look-up answers the fallback text.
    m.put_texts({{0x000E8B58, "NAME_INIT"},
                 {0x000E6510, "KB_NAME"},
                 {0x000E6524, "KB_TEXT"},
                 {0x000E6538, "KB_RECORD"},
                 {0x000E654C, "KB_CODE"}});
    fallback_text(m);
}

void name_entry_dialog_texts(ModuleImage& m) {
    // The module's wording is not given: the tests' own short texts.
    m.put_text(0x000E5F7C, "Not allowed");
    m.put_text(0x000E5FA0, "Keep it?");
}

void name_entry_word_table(ModuleImage& m) { m.put_words(0x000E9ED8, {m.place_text(kNameEntryForbidden), 1, 0, 0}); }

void name_entry_conversion_tables(ModuleImage& m, const Disc& disc) {
    // The run-time library's conversions read nothing of the tables: their
    // content is the tests' own.
    m.put_text(0x000EAF4C, "cnv_a.tbl");
    m.put_text(0x000EAF5C, "cnv_b.tbl");
    disc.put("cnv_a.tbl", Bytes(64, 0x11));
    disc.put("cnv_b.tbl", Bytes(64, 0x22));
}

void name_entry_data(ModuleImage& m, const Disc& disc) {
    name_entry_class_table(m);
    name_entry_text_names(m);
    name_entry_dialog_texts(m);
    name_entry_word_table(m);
    name_entry_conversion_tables(m, disc);
}

Bytes guarded_menu_script(int16_t slot, int16_t screens, const std::vector<int16_t>& modes) {
    // The guard: a start while the gate word is not 0 returns at once.
    Script guard;
    guard.jump_if_global(kGateGlobal, 8, 0, 0).op(kReturn);
    Script s;
    s.jump_if_global(kGateGlobal, 8, 0, (uint16_t)guard.here()).op(kReturn);
    // Four layers and 128 elements: slot 3's screen binds more than 64.
    s.op(kNewManager, {4, 128}).op(kNewPage);
    for (int16_t k = 1; k <= screens; ++k) {
        s.wait_for_global(kGateGlobal, k);
        if ((size_t)k <= modes.size()) s.set_global(kModeGlobal, modes[k - 1]);
        open_and_wait(s, slot);
    }
    s.wait_for_global(kGateGlobal, (int16_t)(screens + 1)).op(kReturn);
    return s.bytes();
}

void plant_name_entry(ChainHost& host, const std::vector<int16_t>& modes) {
    StartUpFiles files;
    screen_flow(files, guarded_menu_script(kNameEntrySlot, (int16_t)modes.size(), modes), ScreenFlow::title);
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    name_entry_data(host.module(), host.disc());
}

} // namespace chain
