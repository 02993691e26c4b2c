#include "chains/menu_sound_choice.h"

#include "chains/menu_hub_extra.h"
#include "chains/module_tables.h"
#include "chains/screens.h"
#include "chains/start_up.h"

#include <string>

namespace chain {

namespace {

constexpr const char* kBundle = "sndsel.pkg";
constexpr const char* kPartOffered = "sndsel_all";
constexpr const char* kPartHidden = "sndsel_six";

// The elements' animation numbers: selection 1..7, step 8..14, decision
// 15..21, opening 31..37.
constexpr int16_t kFirstAnimation = 1, kLastAnimation = 37;

} // namespace

void sound_choice_class_table(ModuleImage& m) {
    menu_screen_class_table(m, 0x000F70A8, 0x0004E2F4, 0x0004E330, 0x0004E430, 0x0004E620);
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
    // address order, each a sound of its own.
    m.put_words(0x000E8520, {0x0004E7C0, 0x0004E7D0, 0x0004E7E0, 0x0004E7F0, 0x0004E800, 0x0004E810, 0x0004E820});
}

game_files::Bytes sound_choice_layout() {
    // Both parts hold every animation (the hidden part's entry 2 ones are
    // simply never bound).
    const std::vector<int16_t> labels = animation_labels(kFirstAnimation, kLastAnimation);
    return parts_package({{kPartOffered, labels}, {kPartHidden, labels}}).bundle_file(kBundle);
}

void plant_sound_choice(ChainHost& host) {
    // Bank 1 holds a wave for each of the entry sounds, so that a chain
    // hears which one a confirm plays.
    StartUpFiles files;
    screen_flow(files, menu_screen_script(4), ScreenFlow::title);
    for (uint16_t id = kFirstEntrySound; id < kFirstEntrySound + 7; ++id) files.sounds.push_back({id, 100, 64, 400});
    plant_start_up(host, files);
    screen_factory_slot_table(host.module());
    ModuleImage& m = host.module();
    sound_choice_class_table(m);
    sound_choice_names(m);
    sound_choice_entry2_mask(m);
    sound_choice_sound_table(m);
    screen_bundle_archive(host.disc(), {{kBundle, game_files::stored(sound_choice_layout())}});
}

} // namespace chain
