#include "chains/play_scene.h"

#include <utility>

namespace chain {

void gameplay_scene_data(ModuleImage& m) {
    // Deleting destructor, start (the play set-up), leave (the teardown),
    // update. The play is drawn from inside its flows, so the draw slot
    // takes a function that returns at once (the module's entry is not
    // given). The hand-over slots stay unplanted: the scene holder calls
    // them only for a switch into ids 3, 5 and 7 or from this scene to a
    // second play, which the chains do not make.
    constexpr uint32_t kTable = 0x000F6F18;
    for (const auto& [slot, fn] : {std::pair<uint32_t, uint32_t>{8, 0x00026474},
                                   {16, 0x00026AD8},
                                   {24, 0x00026F6C},
                                   {32, 0x00027924},
                                   {40, 0x000DF028}})
        m.put_words(kTable + slot, {0, fn});
}

void play_slot_name_formats(ModuleImage& m) {
    // The module's wording is not given; each name fits the 264-byte
    // buffer and the room up to the next format.
    m.put_texts({{0x000EC580, "sa%d.pic"}, {0x000EC58C, "sb%d.pic"}, {0x000EC59C, "sc%d.pic"},
                 {0x000EC5A8, "s%d_%d.pic"}});
}

void layout_variant_table(ModuleImage& m) {
    // Arm per chart index 0 to 6. Which index takes which variant is the
    // module's: indices 0, 1 and 2 take variants 0, 1 and 2, the others the
    // plain return.
    m.put_words(0x000EC4B0, {0x0007C098, 0x0007C088, 0x0007C078, 0x0007C0A4, 0x0007C0A4, 0x0007C0A4, 0x0007C0A4});
}

void gameplay_state_table(ModuleImage& m) {
    // The update's routine per state 0 to 6, in the order of the states.
    m.put_words(0x000E7210, {0x00027970, 0x000279D4, 0x00027A5C, 0x00027B34, 0x00027B84, 0x00027C74, 0x00027CC8});
}

void gameplay_data(ModuleImage& m, const Disc& disc) {
    (void)disc;
    gameplay_scene_data(m);
    play_slot_name_formats(m);
    layout_variant_table(m);
    gameplay_state_table(m);
}

} // namespace chain
