#include "chains/play_setup.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"

#include <string>
#include <utility>

namespace chain {

namespace {

// A 16-bit text ended by a 16-bit zero, as the text engine takes it, in
// a field of `size` bytes whose rest is zero.
void put_text16(ModuleImage& m, uint32_t at, const std::u16string& text, uint32_t size) {
    for (size_t i = 0; i < text.size(); ++i) m.put16(at + 2 * (uint32_t)i, text[i]);
    const uint32_t used = 2 * (uint32_t)text.size();
    m.zero(at + used, size - used);
}

} // namespace

void play_setup_scene_data(ModuleImage& m) {
    // Deleting destructor, enter, leave and update are the class's own. It
    // draws nothing (its texts are the text engine's) and takes no part in
    // the hand-over, and the base class's entries are the module's and not
    // given: draw and release_handover take a function that returns at once.
    constexpr uint32_t kTable = 0x000F6E78, kReturns = 0x000DF028;
    for (const auto& [slot, fn] : {std::pair<uint32_t, uint32_t>{8, 0x00021048},
                                   {16, 0x000210D4},
                                   {24, 0x00021174},
                                   {32, 0x000219C0},
                                   {40, kReturns},
                                   {72, kReturns}})
        m.put_words(kTable + slot, {0, fn});
    // The label table: four rows of a 64-byte label and the initial value
    // index. The module's texts are not given; the tests' own, of the font's
    // characters.
    const char16_t* labels[4] = {u"Level", u"Speed", u"Guide", u"Sound"};
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t at = 0x000F3520 + 68 * row;
        put_text16(m, at, labels[row], 64);
        m.put32(at + 64, kPlaySetupInitial[row]);
    }
    // The value tables follow each other, 64-byte entries of 11, 3, 4 and 4
    // values; each value's text is its table's letter and its index ("a0"
    // to "a10", "b0" to "b2", "c0" to "c3", "d0" to "d3"), a text of its
    // own in every entry.
    uint32_t at = 0x000F3670;
    char letter = 'a';
    for (uint32_t count : {11u, 3u, 4u, 4u}) {
        for (uint32_t v = 0; v < count; ++v, at += 64) {
            const std::string text = letter + std::to_string(v);
            put_text16(m, at, std::u16string(text.begin(), text.end()), 64);
        }
        ++letter;
    }
    // The value text is the entry as it is.
    put_text16(m, 0x000E6F78, u"%s", 6);
}

void player_card_formats(ModuleImage& m) {
    // The module's wording is not given; the tests' own names, each fitting
    // the 32-byte buffer the keys are printed into.
    m.put_texts({{0x000EE718, "pa%d.pic"}, {0x000EE728, "pb%d.pic"}, {0x000EE738, "c%d_%d.pic"}});
}

std::string player_a_name(uint32_t kind) { return "pa" + std::to_string(kind) + ".pic"; }
std::string player_b_name(uint32_t kind) { return "pb" + std::to_string(kind) + ".pic"; }
std::string other_player_name(int32_t character, uint32_t kind) {
    return "c" + std::to_string(character) + "_" + std::to_string(kind) + ".pic";
}

void request_play_setup() {
    const uint32_t level = psp_read32(shell::globals::SCENE_HOLDER_LEVEL);
    psp_write32(shell::globals::SCENE_HOLDER_REQUESTED + 4 * level, 10);
}

} // namespace chain
