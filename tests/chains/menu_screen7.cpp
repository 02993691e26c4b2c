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

namespace {

// A picture element of `pkg`: 16 x 16 texels of the bundle member that
// `members` gets next (its index + 2, after the element and index blocks),
// all `colour`, shown from frame `first` to before `end`.
int16_t add_picture(game_files::Package& pkg, std::vector<game_files::Member>& members, const std::string& name,
                    uint32_t colour, int16_t first, int16_t end) {
    game_files::PackageElement e;
    e.kind = 1;
    e.width = e.height = 16;
    e.arg = (int16_t)(2 + members.size());
    e.first = first;
    e.end = end;
    members.push_back(
        {std::string(kScreen7Bundle) + "." + name, game_files::stored(game_files::colour_picture(16, colour))});
    pkg.elements.push_back(e);
    return (int16_t)(pkg.elements.size() - 1);
}

// An attach point of `pkg` labelled `label`: a hidden nested element (no
// animation) there on every frame, placed by a position track at (x, 0). A
// colour quad labelled 0x200 to 0x7FF is never transformed, so a part
// attached to a marker would draw nothing.
int16_t add_attach_point(game_files::Package& pkg, int16_t label, int16_t x) {
    game_files::PackageElement e;
    e.kind = 3;
    e.id = label;
    e.arg = -1;
    e.end = 1000;
    e.attrs = {(uint16_t)pkg.attributes.size()};
    // Track type 4 (the position), one key: frame 0 at (x, 0).
    pkg.attributes.insert(pkg.attributes.end(), {4, 1, 0, x, 0});
    pkg.elements.push_back(e);
    return (int16_t)(pkg.elements.size() - 1);
}

} // namespace

void screen7_bundle(ChainHost& host) {
    // The parts the screen plays no animation of by number list the
    // markers of animations 0 to 16 and show nothing. The base part lists
    // the markers of its seven element clips, each with a picture shown in
    // that marker's frame, all screen7_clip_colour(k), and the attach
    // points of the parts it carries that show pictures: part 15 (slot 15)
    // and the two thumbnails (slots 8 and 9). Part 15 carries the big
    // picture's attach point (slot 0) under the second id the attachment
    // tries, 0x380, and nothing else. The picture parts play animation n
    // as frames 4n to 4n + 3: each shows a picture of its own colour per
    // group (screen7_picture_colour, screen7_thumb_colour). The places put
    // the four pictures side by side on the top row: base part at x 0,
    // part 15 and the big picture at x kScreen7PictureX, the thumbnails at
    // kScreen7PrevX and kScreen7CurrentX.
    game_files::Package pkg;
    std::vector<game_files::Member> members;
    std::vector<int16_t> list = add_markers(pkg, kScreen7Animations), base, part15, picture, thumb;
    base.assign(list.begin(), list.begin() + kScreen7BaseAnimations);
    for (int k = 0; k < kScreen7BaseAnimations; ++k)
        base.push_back(add_picture(pkg, members, "base" + std::to_string(k), screen7_clip_colour(k), (int16_t)k,
                                   (int16_t)(k + 1)));
    base.push_back(add_attach_point(pkg, 0x208, kScreen7PrevX));
    base.push_back(add_attach_point(pkg, 0x209, kScreen7CurrentX));
    base.push_back(add_attach_point(pkg, 0x20F, kScreen7PictureX));
    part15.push_back(add_attach_point(pkg, 0x380, 0));
    for (int n = 0; n < kScreen7Animations; ++n) {
        const int16_t first = (int16_t)(4 * n), end = (int16_t)(4 * n + 4);
        picture.push_back(
            add_picture(pkg, members, "picture" + std::to_string(n), screen7_picture_colour(n), first, end));
        thumb.push_back(add_picture(pkg, members, "thumb" + std::to_string(n), screen7_thumb_colour(n), first, end));
    }
    for (std::vector<int16_t>* l : {&list, &base, &part15, &picture, &thumb}) l->push_back(-1);
    for (const ModuleImage::Text& t : kScreen7Parts) {
        const std::string name = t.text;
        const std::vector<int16_t>& of = name == "w_base"      ? base
                                         : name == "w_part15"  ? part15
                                         : name == "w_picture" ? picture
                                         : name == "w_thumb"   ? thumb
                                                               : list;
        pkg.animations.push_back({name, 16, 16, of});
    }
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
    // The display objects' jump table by track type - 1 (the module's
    // values are not given): type 4 the position, the one type the
    // screen's bundle uses; the other seven words stay poisoned.
    host.module().put32(0x000EB870 + 4 * 3, 0x00064AE0);
}

} // namespace chain
