#include "chains/menu_screen7.h"

#include "chains/disc.h"
#include "chains/menu_shared_data.h"
#include "chains/screens.h"

namespace chain {

namespace {

// The screen's bundle and part names (the module's texts are not given:
// the tests' own), by address.
const ModuleImage::Text kScreen7Parts[] = {
    {0x000EB454, "w_base"},    {0x000EB460, "w_part10"}, {0x000EB474, "w_part11"}, {0x000EB488, "w_part12"},
    {0x000EB49C, "w_caption"}, {0x000EB4A8, "w_row"},    {0x000EB4CC, "w_part15"}, {0x000EB4DC, "w_picture"},
    {0x000EB4E8, "w_thumb"},   {0x000EB4F4, "w_part7"},  {0x000EB504, "w_hint"},
};
constexpr const char* kScreen7Bundle = "wheel.pkg";

} // namespace

namespace {

// The `labels` marker elements of marker_package, added to `pkg`: their
// indices.
std::vector<int16_t> add_markers(game_files::Package& pkg, int labels) {
    std::vector<int16_t> list;
    for (int k = 0; k < labels; ++k) {
        game_files::PackageElement e;
        e.kind = 4;
        e.id = (int16_t)(0x200 + k);
        e.first = (int16_t)k;
        e.end = (int16_t)(k + 1);
        list.push_back((int16_t)pkg.elements.size());
        pkg.elements.push_back(e);
    }
    return list;
}

} // namespace

game_files::Bytes marker_package(const std::string& bundle, const std::vector<std::string>& names, int labels) {
    game_files::Package pkg;
    std::vector<int16_t> list = add_markers(pkg, labels);
    list.push_back(-1);
    for (const std::string& name : names) pkg.animations.push_back({name, 16, 16, list});
    return pkg.bundle_file(bundle);
}

void hub_screen_archive(ChainHost& host, const std::vector<game_files::Member>& members) {
    host.disc().put("hub_b.bin", game_files::archive(members));
}

void screen7_class_table(ModuleImage& m) {
    // Entries of 8 bytes {s16 this-adjustment, s16, u32 function}: slot 1
    // the deleting destructor, 2 init, 5 (the page's draw step) the state
    // machine. The class's one empty method fills a hook slot the code does
    // not tell; the close hook (slot 3) and the page refresh's per-frame
    // slot 4 both have callers here: slot 3 takes it, slot 4 another
    // routine of the module that returns at once, so that no two slots hold
    // the same. Slot 0 has no caller and stays poisoned.
    const uint32_t t = 0x000F71F8;
    m.put_words(t + 8, {0, 0x0005C2CC});
    m.put_words(t + 16, {0, 0x0005C308});
    m.put_words(t + 24, {0, 0x0005C418});
    m.put_words(t + 32, {0, kReturnsAtOnce});
    m.put_words(t + 40, {0, 0x0005D518});
}

void screen7_names(ModuleImage& m) {
    // The bundle, the label of an unlocked entry (by its number 1..16) and
    // of a locked one, the parts, and the caption's and rows' first texts:
    // the module's texts are not given, these are the tests' own.
    m.put_texts({{0x000EB428, kScreen7Bundle},
                 {0x000EB438, "w_label%02d"},
                 {0x000EB448, "w_locked"},
                 {0x000EB4B4, "w_caption0"},
                 {0x000EB4C0, "w_row0"}});
    for (const ModuleImage::Text& t : kScreen7Parts) m.put_text(t.at, t.text);
}

void screen7_bundle(ChainHost& host) {
    // Every part's animation lists the markers of animations 0 to 16: the
    // base part's seven element clips and the pictures 0 (locked) to 16.
    // The base part's also lists a picture per marker, shown in that
    // marker's frame: 16 x 16 texels of bundle member 2 + k, all
    // screen7_clip_colour(k), so that the frame tells which of its
    // animations the base part plays.
    game_files::Package pkg;
    std::vector<int16_t> list = add_markers(pkg, kScreen7Animations), base = list;
    std::vector<game_files::Member> members;
    for (int k = 0; k < kScreen7Animations; ++k) {
        game_files::PackageElement e;
        e.kind = 1;
        e.width = e.height = 16;
        e.arg = (int16_t)(2 + k);
        e.first = (int16_t)k;
        e.end = (int16_t)(k + 1);
        base.push_back((int16_t)pkg.elements.size());
        pkg.elements.push_back(e);
        members.push_back({std::string(kScreen7Bundle) + ".picture" + std::to_string(k),
                           game_files::stored(game_files::colour_picture(16, screen7_clip_colour(k)))});
    }
    list.push_back(-1);
    base.push_back(-1);
    for (const ModuleImage::Text& t : kScreen7Parts)
        pkg.animations.push_back({t.text, 16, 16, t.at == kScreen7Parts[0].at ? base : list});
    pkg.build();
    members.insert(members.begin(), {{std::string(kScreen7Bundle) + ".elements", game_files::stored(pkg.element_block)},
                                     {std::string(kScreen7Bundle) + ".index", game_files::stored(pkg.index_block)}});
    hub_screen_archive(host, {{kScreen7Bundle, game_files::stored(game_files::archive(members))}});
}

void plant_screen7(ChainHost& host, const ScriptStep& before_open) {
    plant_menu_screen(host, 7, {}, ScreenFlow::restart, before_open);
    screen7_class_table(host.module());
    screen7_names(host.module());
    screen7_bundle(host);
}

} // namespace chain
