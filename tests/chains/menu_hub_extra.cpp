#include "chains/menu_hub_extra.h"

#include "chains/disc.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"

namespace chain {

game_files::Package parts_package(const std::vector<PartSpec>& parts) {
    game_files::Package p;
    for (const PartSpec& spec : parts) {
        game_files::PackageAnimation part{spec.name, 64, 64, {}};
        for (int16_t label : spec.labels) {
            game_files::PackageElement e;
            e.kind = 0;
            e.id = label;
            part.list.push_back((int16_t)p.elements.size());
            p.elements.push_back(e);
        }
        part.list.push_back(-1);
        p.animations.push_back(part);
    }
    return p;
}

std::vector<int16_t> animation_labels(int16_t first, int16_t last) {
    std::vector<int16_t> out;
    for (int16_t n = first; n <= last; ++n) out.push_back((int16_t)(0x200 + n));
    return out;
}

void menu_screen_class_table(ModuleImage& m, uint32_t table, uint32_t destructor, uint32_t init, uint32_t empty,
                             uint32_t update) {
    const uint32_t entries[] = {destructor, init, empty, update, kReturnsAtOnce};
    for (uint32_t e = 0; e < 5; ++e) m.put_words(table + 8 * (e + 1), {0, entries[e]});
}

void item_list_sort_data(ModuleImage& m) {
    // The record designates the item list comparator as a plain member
    // function. Of the jump table the re-sort reaches mode 10 alone (modes
    // 3 and 4 lie below it): its entry leads to the record compare with
    // tie-breaks; the other entries stay poisoned.
    m.put_words(0x000E7340, {0, 0x0002E05C});
    m.put32(0x000E7698 + 4 * (10 - 6), 0x0002E0B8);
}

void digit_writer_table(ModuleImage& m) {
    // Digit d's writer: digit 0 the zero-digit writer, digits 1 to 9 the
    // writers of '1' to '9' (which lie from 0x44528 down, 8 bytes apart).
    m.put32(0x000E8100, 0x0004453C);
    for (uint32_t d = 1; d < 10; ++d) m.put32(0x000E8100 + 4 * d, 0x00044528 - 8 * (d - 1));
}

void plant_menu_screen_on_hub(ChainHost& host, int16_t slot, const ScriptStep& before_open) {
    plant_menu_screen(host, slot, {}, ScreenFlow::title, before_open);
}

void screen_bundle_archive(const Disc& disc, const std::vector<game_files::Member>& members) {
    disc.put("hub_b.bin", game_files::archive(members));
}

PhasedPad phased_pad(const std::vector<std::vector<uint32_t>>& phases, uint32_t leave) {
    PhasedPad out;
    uint64_t at = kFirstPhasePress;
    for (const std::vector<uint32_t>& moves : phases) {
        for (uint32_t b : moves) {
            out.presses.push_back({at, b});
            at += kPhaseGap;
        }
        out.reads.push_back(at + kPhaseQuiet / 4);
        at += kPhaseQuiet;
    }
    out.presses.push_back({at, leave});
    return out;
}

uint32_t hub_layout_state() { return psp_read32(psp_read32(shell::globals::CURRENT_SCENE) + 76); }

} // namespace chain
