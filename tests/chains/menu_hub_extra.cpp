#include "chains/menu_hub_extra.h"

#include "chains/disc.h"
#include "chains/screens.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"

namespace chain {

namespace {

std::string root_part(uint32_t j) { return "root" + std::to_string(j + 1); }

} // namespace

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

void hub_layout_ready_data(ModuleImage& m) {
    // Arm j at 0x2D5FC + 0x34 j for selector j + 1, in address order; the
    // root part names are the tests' own.
    for (uint32_t j = 0; j < 9; ++j) {
        m.put32(0x000E7670 + 4 * j, 0x0002D5FC + 0x34 * j);
        m.put_text(0x000E7414 + 16 * j, root_part(j));
    }
}

void hub_layouts(const Disc& disc) {
    // The layouts' names are menu_hub_data's; a layout with no element
    // record would end its read refused, one without the root part would
    // leave the ready step no object to start.
    std::vector<game_files::Member> hub_a;
    for (uint32_t j = 0; j < 9; ++j)
        hub_a.push_back({"layout" + std::to_string(j + 1) + ".pkg",
                         game_files::stored(parts_package({{root_part(j), {0}}}).bundle_file())});
    disc.put("hub_a.bin", game_files::archive(hub_a));
}

void element_kind_handlers(ModuleImage& m) {
    // Rows {create, draw} by kind. The chains' packages bind no handler to
    // any display object, so only row 0 is read: it holds no handler.
    m.put_words(0x000F3D28, {0, 0});
}

void flow_restart_pattern(ModuleImage& m) {
    // The module's pattern is not given. A mask of no bit clears no mode
    // flag, and an expected value that masked flags never equal sends
    // every restart to 0xC93FBEFC, the first state the hub's start picks.
    m.put_words(0x000EE828, {0, 0, 1, 0});
}

void menu_screen_class_table(ModuleImage& m, uint32_t table, uint32_t destructor, uint32_t init,
                             uint32_t empty, uint32_t update) {
    const uint32_t entries[] = {destructor, init, empty, update, empty};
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

void plant_menu_screen_on_hub(ChainHost& host, int16_t slot) {
    plant_menu_screen(host, slot);
    hub_layout_ready_data(host.module());
    hub_layouts(host.disc());
    element_kind_handlers(host.module());
    flow_restart_pattern(host.module());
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
