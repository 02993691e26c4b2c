#include "chains/menu_text_roll.h"

#include "chains/menu_hub_extra.h"

#include <vector>

namespace chain {

namespace {

constexpr const char* kBundle = "roll.pkg";
constexpr const char* kPart = "roll_root";
constexpr int16_t kPictureAnimations = 38;
constexpr uint32_t kSequenceLength = 161;

} // namespace

void text_roll_class_table(ModuleImage& m) {
    menu_screen_class_table(m, 0x000F7078, 0x0004D9E4, 0x0004DA20, 0x0004DB1C, 0x0004DE2C);
}

void text_roll_names(ModuleImage& m) {
    // The texts are the tests' own.
    m.put_texts({{0x000E84A0, kBundle}, {0x000E84B4, "roll%d"}, {0x000E84C4, kPart}});
}

void text_roll_mode_mask(ModuleImage& m) {
    // The module's mask is not given: one bit of the low word of the tests'
    // choosing.
    m.put_words(0x000E84D8, {kTextRollModeBit, 0});
}

void text_roll_line_sequence(ModuleImage& m) {
    // The module's sequence is not given: the chains' short one, and end
    // bytes up to the 161 the screen copies every frame. It spawns no
    // line: a line's text is drawn with the boot font, whose pages (the
    // start-up's stand-ins) the file cache does not hold, so the text's
    // sprites would ask the cache for a page it cannot open.
    std::vector<uint8_t> bytes(kSequenceLength, 0xFF);
    for (size_t i = 0; i < sizeof kTextRollSequence; ++i) bytes[i] = (uint8_t)kTextRollSequence[i];
    m.put_bytes(0x000F3C50, bytes.data(), bytes.size());
}

game_files::Bytes text_roll_layout() {
    return parts_package({{kPart, animation_labels(1, kPictureAnimations)}}).bundle_file(kBundle);
}

void plant_text_roll(ChainHost& host, const ScriptStep& before_open) {
    plant_menu_screen_on_hub(host, 11, before_open);
    ModuleImage& m = host.module();
    text_roll_class_table(m);
    text_roll_names(m);
    text_roll_mode_mask(m);
    text_roll_line_sequence(m);
    screen_bundle_archive(host.disc(), {{kBundle, game_files::stored(text_roll_layout())}});
}

} // namespace chain
