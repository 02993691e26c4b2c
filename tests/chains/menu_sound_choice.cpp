#include "chains/menu_sound_choice.h"

#include "chains/disc.h"
#include "chains/screens.h"

#include <string>

namespace chain {

namespace {

constexpr const char* kBundle = "sndsel.pkg";
constexpr const char* kPartOffered = "sndsel_all";
constexpr const char* kPartHidden = "sndsel_six";

// Labels of the elements' animations: animation number n is the element
// record labelled 0x200 + n (opening 31..37, selection 1..7, step 8..14,
// decision 15..21).
constexpr int16_t kFirstAnimation = 1, kLastAnimation = 37;

std::string root_part(uint32_t j) { return "root" + std::to_string(j + 1); }

// A package of one part: `name` lists one element record of no kind (kind
// 0: no texture, no colour) per label.
game_files::Package one_part(const std::string& name, const std::vector<int16_t>& labels) {
    game_files::Package p;
    game_files::PackageAnimation part{name, 64, 64, {}};
    for (int16_t label : labels) {
        game_files::PackageElement e;
        e.kind = 0;
        e.id = label;
        part.list.push_back((int16_t)p.elements.size());
        p.elements.push_back(e);
    }
    part.list.push_back(-1);
    p.animations = {part};
    return p;
}

} // namespace

void hub_layout_ready_data(ModuleImage& m) {
    // Arm j at 0x2D5FC + 0x34 j for selector j + 1, in address order; the
    // root part names are the tests' own, and the hub's layouts (empty
    // packages) have no part of those names.
    for (uint32_t j = 0; j < 9; ++j) {
        m.put32(0x000E7670 + 4 * j, 0x0002D5FC + 0x34 * j);
        m.put_text(0x000E7414 + 16 * j, root_part(j));
    }
}

void hub_layouts(const Disc& disc) {
    // The layouts' names are menu_hub_data's; a layout with no element
    // record would end its read refused.
    std::vector<game_files::Member> hub_a;
    for (uint32_t j = 0; j < 9; ++j)
        hub_a.push_back({"layout" + std::to_string(j + 1) + ".pkg",
                         game_files::stored(one_part(root_part(j), {0}).bundle_file())});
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

void sound_choice_class_table(ModuleImage& m) {
    // Entries 1 to 5: deleting destructor, init, the page's close hook, the
    // per-frame update and the draw. Which of 3 to 5 the per-frame method
    // takes is the module's: the page calls entry 4 once a frame, so it
    // sits there; the empty method sits in the other two, which the page
    // calls too. Entry 0 nobody calls: it stays poisoned.
    const std::pair<uint32_t, uint32_t> slots[] = {
        {1, 0x0004E2F4}, {2, 0x0004E330}, {3, 0x0004E430}, {4, 0x0004E620}, {5, 0x0004E430}};
    for (const auto& [entry, fn] : slots) m.put_words(0x000F70A8 + 8 * entry, {0, fn});
}

void sound_choice_names(ModuleImage& m) {
    // The texts are the tests' own.
    m.put_texts({{0x000E84E0, kBundle}, {0x000E84F4, kPartOffered}, {0x000E8504, kPartHidden}});
}

void sound_choice_entry2_mask(ModuleImage& m) {
    // The module's mask is not given: one bit of the low word of the tests'
    // choosing.
    m.put_words(0x000E8518, {kEntry2ModeBit, 0});
}

void sound_choice_sound_table(ModuleImage& m) {
    // Which body plays for which choice is the module's: the bodies in
    // address order.
    m.put_words(0x000E8520,
                {0x0004E7C0, 0x0004E7D0, 0x0004E7E0, 0x0004E7F0, 0x0004E800, 0x0004E810, 0x0004E820});
}

game_files::Bytes sound_choice_layout() {
    // One element record per animation number, each a single frame of no
    // kind; both parts list all of them (the hidden part's entry 2
    // animations are simply never bound).
    std::vector<int16_t> labels;
    for (int16_t n = kFirstAnimation; n <= kLastAnimation; ++n) labels.push_back((int16_t)(0x200 + n));
    game_files::Package p = one_part(kPartOffered, labels);
    p.animations.push_back(p.animations[0]);
    p.animations[1].name = kPartHidden;
    return p.bundle_file();
}

void plant_sound_choice(ChainHost& host) {
    plant_menu_screen(host, 4);
    ModuleImage& m = host.module();
    hub_layout_ready_data(m);
    hub_layouts(host.disc());
    element_kind_handlers(m);
    flow_restart_pattern(m);
    sound_choice_class_table(m);
    sound_choice_names(m);
    sound_choice_entry2_mask(m);
    sound_choice_sound_table(m);
    // The screen asks the hub for its request of index 0, which names the
    // request at scene +48 while the flow's layer byte is 0: hub_b.bin.
    host.disc().put("hub_b.bin", game_files::archive({{kBundle, game_files::stored(sound_choice_layout())}}));
}

} // namespace chain
