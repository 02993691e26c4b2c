#include "chains/message_window.h"

#include "runtime/guest.h"

#include <string>

namespace chain {

namespace {

using game_files::Package;
using game_files::PackageAnimation;
using game_files::PackageElement;

constexpr const char* kPackage0 = "window0.pkg";
constexpr const char* kPackage1 = "window1.pkg";
constexpr const char* kPictures = "window.pic";

std::string portrait_name(int i) { return "face" + std::to_string(100 + i).substr(1); }

// A named part and the labels of its elements (a part without labels gets
// one plain element).
struct Part {
    std::string name;
    std::vector<int16_t> labels;
    int16_t width = 8, height = 8; // of each element
    // Elements that nest the package's last animation, a plain quad: parts
    // the game moves as display objects of their own.
    std::vector<int16_t> nested = {};
    // Attach points: hidden nested elements (no animation), there on every
    // frame. A colour quad labelled 0x200 to 0x7FF is never transformed, so
    // an object attached to one would take its alpha 0 and draw nothing.
    std::vector<int16_t> attach = {};
};

// A package of colour quads: the chains check the window's states and
// texts (laid out, and drawn over black: no display-list drawer draws a
// colour quad), not its pictures. Each element has a white colour record of
// its size.
Package parts_package(const std::vector<Part>& parts) {
    Package p;
    const int16_t quad = (int16_t)parts.size();
    for (const Part& part : parts) {
        PackageAnimation a{part.name, 32, 16, {}};
        const std::vector<int16_t> labels = part.labels.empty() ? std::vector<int16_t>{0} : part.labels;
        for (int16_t label : labels) {
            PackageElement e;
            e.kind = 4;
            e.id = label;
            e.width = part.width;
            e.height = part.height;
            // A text box is there on every frame of its part's
            // animations; the other elements mark one frame each.
            if (label & 0x800) e.end = 1000;
            e.arg = (int16_t)(5 * p.colours.size());
            p.colours.push_back({part.width, part.height, 255, 255, 255});
            a.list.push_back((int16_t)p.elements.size());
            p.elements.push_back(e);
        }
        for (int16_t label : part.attach) {
            PackageElement e;
            e.kind = 3;
            e.id = label;
            e.arg = -1;
            e.end = 1000;
            a.list.push_back((int16_t)p.elements.size());
            p.elements.push_back(e);
        }
        for (int16_t label : part.nested) {
            PackageElement e;
            e.kind = 3;
            e.id = label;
            e.arg = quad;
            e.end = 1000;
            e.time_scale = 100;
            a.list.push_back((int16_t)p.elements.size());
            p.elements.push_back(e);
        }
        a.list.push_back(-1);
        p.animations.push_back(a);
    }
    PackageElement e;
    e.kind = 4;
    e.end = 1000;
    e.arg = (int16_t)(5 * p.colours.size());
    p.colours.push_back({8, 8, 255, 255, 255});
    p.animations.push_back({"quad", 8, 8, {(int16_t)p.elements.size(), -1}});
    p.elements.push_back(e);
    return p;
}

} // namespace

void message_window_data(ModuleImage& m) {
    // The two packages and the picture file the load opens.
    m.put_texts({{0x000E7B80, kPackage0}, {0x000E7B9C, kPackage1}, {0x000E7BB8, kPictures}});
    // The parts the build makes nodes of: the base part, the three frame
    // styles' frames, the choice button and the 22 portraits, 16 bytes
    // apart.
    m.put_texts({{0x000E7DD8, "base"},
                 {0x000E7DE0, "frame0"},
                 {0x000E7DEC, "frame1"},
                 {0x000E7DF8, "frame2"},
                 {0x000E7E04, "button"}});
    for (int i = 0; i < 22; ++i) m.put_text(0x000E7E14 + 16 * i, portrait_name(i));
    // The portraits' heights by character key 1 to 128: the module's values
    // are not given; a height of its own for every key (100 + key), so
    // that a wrong row shows in the portraits' placing.
    for (uint32_t k = 0; k < 128; ++k) m.put32(0x000E7BD4 + 4 * k, portrait_height(k + 1));
}

std::vector<game_files::Member> message_window_files() {
    std::vector<Part> portraits;
    for (int i = 0; i < 22; ++i) portraits.push_back({portrait_name(i), {}});
    // The base part carries the frame styles' element animations (labels
    // 0x200 + 0x0B .. 0x10) and the three frames' attach points (0x200 +
    // the frames' slots 0x28 .. 0x2A), each frame the attach points of its
    // two choice buttons (0x200 + 0x14, 0x15) and its two text boxes (0x800 for the
    // name line, 0x801 for the message: 240 x 40 units, two lines of the
    // font's 16-unit cells), the button its five animations (0x201 ..
    // 0x205), its text box (0x802) and its six decoration parts (0x21E ..
    // 0x223), which the choice layout moves as objects of their own.
    const std::vector<Part> window = {
        {"base", {0x20B, 0x20C, 0x20D, 0x20E, 0x20F, 0x210}, 8, 8, {}, {0x228, 0x229, 0x22A}},
        {"frame0", {0x800, 0x801}, 240, 40, {}, {0x214, 0x215}},
        {"frame1", {0x800, 0x801}, 240, 40, {}, {0x214, 0x215}},
        {"frame2", {0x800, 0x801}, 240, 40, {}, {0x214, 0x215}},
        {"button", {0x201, 0x202, 0x203, 0x204, 0x205, 0x802}, 64, 20, {0x21E, 0x21F, 0x220, 0x221, 0x222, 0x223}}};
    return {{kPackage0, game_files::stored(parts_package(window).bundle_file(kPackage0))},
            {kPackage1, game_files::stored(parts_package(portraits).bundle_file(kPackage1))},
            {kPictures, game_files::stored(game_files::archive({}))}};
}

void new_message_window(Script& s) {
    s.op(156);
    const uint32_t wait = s.here();
    s.op(157, {0});
    const uint32_t go = s.here();
    s.op(10, {0});
    s.patch(wait, (uint16_t)s.here());
    s.op(23).op(10, {(int16_t)wait});
    s.patch(go, (uint16_t)s.here());
}

game_files::Bytes message_script() {
    Script s({"name1", "text1"});
    new_message_window(s);
    s.op(158, {(int16_t)s.string_at(0), (int16_t)s.string_at(1)});
    s.op(169).op(166).op(167);
    s.wait_for_global(kGateGlobal, 2).op(9);
    return s.bytes();
}

uint32_t script_window() {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t runner = psp_read32(0x1328CC + 4 + 4 * i);
        if (runner != 0 && psp_read32(runner + 76) != 0) return psp_read32(runner + 76);
    }
    return 0;
}

uint32_t window_state() {
    const uint32_t w = script_window();
    return w ? psp_read32(w + 0x3028) : 0xFFFFFFFFu;
}

bool marked_font_ink(uint32_t column, uint32_t row, uint32_t x, uint32_t y) {
    if (column == 0 && row == 0) return false;
    return x >= 1 + row && x < 5 + row && y >= 1 + 3 * column && y < 4 + 3 * column;
}

game_files::Bytes marked_font_page() {
    game_files::BlockSpec page;
    page.width = page.height = 64;
    page.level_bytes = 64 * 64 * 4;
    game_files::Bytes image = game_files::image_block(page);
    // The texels follow the header and the one-entry level table, at a
    // 16-byte boundary; R, G, B, A bytes, red first.
    const uint32_t texels = (game_files::kImageHeaderBytes + 4 + 15) & ~15u;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t v = marked_font_ink(x / 16, y / 16, x % 16, y % 16) ? 0xFF : 0;
            for (uint32_t c = 0; c < 4; ++c) image[texels + 4 * (64 * y + x) + c] = v;
        }
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::Chunk{4, image, {}}})}));
}

} // namespace chain
