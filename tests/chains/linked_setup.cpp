#include "chains/linked_setup.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"

#include <utility>

namespace chain {

namespace {

// The module's texts of the two rows are not given: the tests' own, of the
// font's characters, each in the field the scene copies (38 and 44 bytes,
// the rest zero).
const std::u16string kRows[2] = {u"Host a linked game", u"Join a linked game"};
constexpr uint32_t kRowAt[2] = {0x000E6D38, 0x000E6D60}, kRowBytes[2] = {38, 44};

} // namespace

void link_setup_class_table(ModuleImage& m) {
    // Deleting destructor, enter, leave and update are the class's own. It
    // draws nothing (its rows are text objects of the shared text resource)
    // and carries no hand-over; those base-class slots are the module's and
    // not given: draw and release_handover take a function that returns at
    // once.
    constexpr uint32_t kTable = 0x000F6D38, kReturns = 0x000DF028;
    for (const auto& [slot, fn] : {std::pair<uint32_t, uint32_t>{8, 0x0001DF44},
                                   {16, 0x0001DF80},
                                   {24, 0x0001E038},
                                   {32, 0x0001E8AC},
                                   {40, kReturns},
                                   {72, kReturns}})
        m.put_words(kTable + slot, {0, fn});
}

void link_setup_state_table(ModuleImage& m) {
    // States 0 to 5: network start-up, menu build, and the arms of the
    // host-or-join menu, the host wait, the guest search and the host list.
    // No code sets state 6; its entry stays poisoned.
    m.put_words(0x000E6DC8, {0x0001E8E8, 0x0001E90C, 0x0001E98C, 0x0001E99C, 0x0001E9AC, 0x0001E9BC});
}

void link_setup_menu(ModuleImage& m) {
    for (uint32_t row = 0; row < 2; ++row) {
        const std::u16string& text = kRows[row];
        for (size_t i = 0; i < text.size(); ++i) m.put16(kRowAt[row] + 2 * (uint32_t)i, text[i]);
        const uint32_t used = 2 * (uint32_t)text.size();
        m.zero(kRowAt[row] + used, kRowBytes[row] - used);
    }
    // The module's initial choice is not given: the host row.
    m.put8(0x000F3518, 0);
}

std::u16string link_setup_row_text(uint32_t row) { return kRows[row]; }

void link_job_table(ModuleImage& m) {
    // Word k names the step of job code k + 1: 1 scan start, 2 scan wait,
    // 4 connect start, 5 and 7 the dialog wait and link start, 6 and 8 the
    // disconnect wait and re-dial, 9 the error message wait, 13 and 14 the
    // leave, 18 the host's post of 19; the codes without a step take the
    // common tail.
    constexpr uint32_t kScan = 0x000194C4, kScanWait = 0x000194D4, kConnect = 0x000194E4, kDialogWait = 0x000194F4,
                       kLeave = 0x00019504, kDisconnectWait = 0x00019514, kErrorWait = 0x00019528, kHostUp = 0x00019538,
                       kTail = 0x00019548;
    m.put_words(0x000E69E8,
                {kScan,      kScanWait, kTail, kConnect, kDialogWait, kDisconnectWait, kDialogWait, kDisconnectWait,
                 kErrorWait, kTail,     kTail, kTail,    kLeave,      kLeave,          kTail,       kTail,
                 kTail,      kHostUp,   kTail, kTail});
}

void link_setup_data(ModuleImage& m) {
    link_setup_class_table(m);
    link_setup_state_table(m);
    link_setup_menu(m);
    link_job_table(m);
}

void request_link_setup() {
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    psp_write32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level, 9);
}

} // namespace chain
