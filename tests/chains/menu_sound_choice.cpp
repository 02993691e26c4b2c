#include "chains/menu_sound_choice.h"

#include "chains/menu_hub_extra.h"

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

} // namespace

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
    game_files::Package p = one_part_package(kPartOffered, labels);
    p.animations.push_back(p.animations[0]);
    p.animations[1].name = kPartHidden;
    return p.bundle_file();
}

void plant_sound_choice(ChainHost& host) {
    plant_menu_screen_on_hub(host, 4);
    ModuleImage& m = host.module();
    sound_choice_class_table(m);
    sound_choice_names(m);
    sound_choice_entry2_mask(m);
    sound_choice_sound_table(m);
    screen_bundle_archive(host.disc(), {{kBundle, game_files::stored(sound_choice_layout())}});
}

} // namespace chain
