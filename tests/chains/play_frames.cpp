#include "chains/play_frames.h"

#include "chains/menu_shared_data.h"
#include "chains/play_notes.h"
#include "chains/play_scene.h"
#include "chains/play_setup.h"
#include "chains/start_up.h"

#include "guest/shell/exports.h"
#include "runtime/guest.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/display.h"

#include <algorithm>

namespace chain {

namespace {

constexpr uint32_t kCircle = 0x2000;

// The last bar line: the first one at least 600 ms after the last note,
// past its late window, which keeps the play's clock running until then
// (the clock stops at the last event before the chart's end).
uint32_t last_bar(uint32_t notes) { return (frames_note_time(notes - 1) + 600 + 1999) / 2000; }
uint32_t chart_end(uint32_t notes) { return last_bar(notes) * 2000 + 500; }

// A picture file of one size x size image of 32-bit texels counting up
// from `first_texel`, every texel opaque: where pictures overlap, the one
// drawn last shows, and a blend over it gives the same bytes by every
// rounding of the blend.
game_files::Bytes opaque_picture(uint16_t size, uint8_t first_texel) {
    game_files::BlockSpec texture;
    texture.width = texture.height = size;
    texture.level_bytes = (uint32_t)size * size * 4;
    texture.first_texel = first_texel;
    game_files::Bytes image = game_files::image_block(texture);
    const uint32_t texels = (game_files::kImageHeaderBytes + 4 + 15) & ~15u;
    for (uint32_t at = texels + 3; at < image.size(); at += 4) image[at] = 0xFF;
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::Chunk{4, image, {}}})}));
}

// The same picture with every texel `colour` (R, G, B, A bytes, red
// lowest).
game_files::Bytes uniform_picture(uint16_t size, uint32_t colour) {
    game_files::BlockSpec texture;
    texture.width = texture.height = size;
    texture.level_bytes = (uint32_t)size * size * 4;
    game_files::Bytes image = game_files::image_block(texture);
    const uint32_t texels = (game_files::kImageHeaderBytes + 4 + 15) & ~15u;
    for (uint32_t at = texels; at + 4 <= image.size(); at += 4) game_files::poke32(image, at, colour);
    return game_files::chunked_file(game_files::root({game_files::picture({game_files::Chunk{4, image, {}}})}));
}

// The start-up's font (its pages, glyph table and metrics as the start-up
// builds them: the printable ASCII characters from the space to 'z', each
// 8 units wide) with opaque pages, so that a text blends alike over
// whatever lies below it.
game_files::Bytes opaque_font() {
    std::vector<uint16_t> codes;
    std::vector<std::pair<int16_t, int16_t>> metrics;
    for (uint16_t c = 0x20; c <= 0x7A; ++c) {
        codes.push_back(c);
        metrics.push_back({0, 8});
    }
    const game_files::Bytes page = opaque_picture(64, 0x10);
    return game_files::archive({
        {"font0.pag", game_files::stored(page)},
        {"font.gly", game_files::stored(game_files::glyph_file(codes))},
        {"font.met", game_files::stored(game_files::metrics_file(metrics))},
        {"font1.pag", game_files::stored(page)},
        {"font2.pag", game_files::stored(page)},
        {"symbol.pag", game_files::stored(page)},
    });
}

// A package of kPlayAnimations animations of 16 x 16 that all show the
// same parts for as long as an animation runs: the play places its
// objects by element numbers of its tables, a number of its own in each
// entry. Each part is
// {label, width, height, look} and lies at the animation's top left. A
// picture (kind 1) shows the package's one texture, member 2 of the
// bundle, `pictures`; an anchor is a colour rectangle (kind 4), which the element
// drawer leaves undrawn; a nested part (kind 3) plays the animation after
// them, one anchor of its size.
enum class Look { picture, anchor, nested };
struct Part {
    int16_t label, width, height;
    Look look;
};
game_files::Bytes parts_package(const std::string& name, const std::vector<Part>& parts,
                                const game_files::Bytes& pictures) {
    game_files::Package p;
    const auto add = [&p](int16_t kind, int16_t label, int16_t width, int16_t height) {
        game_files::PackageElement e;
        e.kind = kind;
        e.id = label;
        e.width = width;
        e.height = height;
        e.end = 1000;
        if (kind == 4) {
            e.arg = (int16_t)(5 * p.colours.size());
            p.colours.push_back({width, height, 255, 255, 255});
        }
        p.elements.push_back(e);
        return (int16_t)(p.elements.size() - 1);
    };
    std::vector<int16_t> list, nested;
    for (const Part& part : parts) {
        if (part.look == Look::nested) {
            nested = {add(4, 1, part.width, part.height), -1};
            list.push_back(add(3, part.label, part.width, part.height));
            p.elements.back().arg = (int16_t)kPlayAnimations;
            p.elements.back().time_scale = 100;
        } else {
            list.push_back(add(part.look == Look::picture ? 1 : 4, part.label, part.width, part.height));
        }
    }
    list.push_back(-1);
    p.animations.push_back({"root", 16, 16, list});
    for (uint32_t i = 1; i < kPlayAnimations; ++i) p.animations.push_back({"root" + std::to_string(i), 16, 16, list});
    if (!nested.empty()) p.animations.push_back({"nested", 16, 16, nested});
    p.build();
    return game_files::archive({{name + ".elements", game_files::stored(p.element_block)},
                                {name + ".index", game_files::stored(p.index_block)},
                                {name + ".texture", game_files::stored(pictures)}});
}

// The play frame's parts: an anchor for each column, labelled with the
// column's key of the lane key table at 0xEC2F0, the anchor part 395,
// whose y is the judgement line, and part 513, whose nested object the
// lane layout makes the lane object, the parent of every note.
constexpr int16_t kJudgementAnchor = 395, kLaneObject = 513;

// The play frame's package. The frame object is element 0 of layer 0,
// centred on the screen (240, 136), so its parts start at (232, 128): the
// anchor of column c, 16 + 2c wide and 16 high, gives the notes of the
// column x 240 + c (its centre) within the lane object, which puts them at
// the right edge of the screen; the judgement anchor, 16 x 160, puts the
// judgement line at y 208. Nothing of it is drawn: the panels placed on
// the frame blend over the cleared screen.
game_files::Bytes frame_package(const std::string& name) {
    std::vector<Part> parts;
    for (uint32_t c = 0; c < 9; ++c) parts.push_back({column_key(c), (int16_t)(16 + 2 * c), 16, Look::anchor});
    parts.push_back({kJudgementAnchor, 16, 160, Look::anchor});
    parts.push_back({kLaneObject, 16, 16, Look::nested});
    return parts_package(name, parts, opaque_picture(16, 0x10));
}

// The text the module keeps at `at`.
std::string module_text(const ModuleImage& m, uint32_t at) {
    std::string text;
    for (;; ++at) {
        const char c = (char)(m.get32(at & ~3u) >> (8 * (at & 3)));
        if (c == 0) return text;
        text += c;
    }
}

} // namespace

uint32_t frames_note_time(uint32_t i) { return kFramesFirstNote + kFramesNoteSpacing * i; }

std::vector<ChartEvent> frames_chart(uint32_t notes) {
    std::vector<ChartEvent> e = {{0, 0, kTempo, 120}, {500, 0, kSongStart}};
    for (uint32_t bar = 0; bar <= last_bar(notes); ++bar) e.push_back({bar * 2000, 0, kBarLine, (uint16_t)bar});
    for (uint32_t i = 0; i < notes; ++i) e.push_back({frames_note_time(i), (uint8_t)(i % 9), kNote});
    std::stable_sort(e.begin(), e.end(), [](const ChartEvent& a, const ChartEvent& b) { return a.time < b.time; });
    return e;
}

void plant_frames_play(ChainHost& host, uint32_t notes) {
    StartUpFiles files;
    files.boot = per_play_tables();
    files.boot.push_back({"font.arc", game_files::stored(opaque_font())});
    plant_start_up(host, files);
    play_setup_scene_data(host.module());
    player_card_formats(host.module());
    const uint32_t end = chart_end(notes);
    gameplay_data(host.module(), host.disc(), chart_file(frames_chart(notes), end), end + 1500);
    // The play frame's package (row 17 of the theme's package names at
    // 0xED5E8, the row the chains' theme takes) and those of the layers the
    // notes and their effects go to (11 to 16) lie in each archive of the
    // layers' groups.
    const std::string frame = module_text(host.module(), 0x000ED5E8 + 32 * 17);
    std::vector<game_files::Member> layers = {{frame, game_files::stored(frame_package(frame))}};
    for (uint32_t row = 0; row < 6; ++row) {
        const std::string name = play_package_name(row);
        const game_files::Bytes package =
            parts_package(name, {{0, 16, 16, Look::picture}}, uniform_picture(16, kFramesLayerColours[row]));
        layers.push_back({name, game_files::stored(package)});
    }
    for (const char* archive : {"play1.arc", "playa.arc", "playb.arc"}) replace_in_archive(host, archive, layers);
}

uint32_t gameplay_state() { return in_scene(2) ? scene_state() : 0xFFFFFFFFu; }

uint32_t play_time_ms() { return play_context() == 0 ? 0 : psp_read32(play_context() + 12); }

bool reach_playing(ChainHost& host) {
    host.start();
    if (!host.run_until(900, [] { return in_scene(7) && scene_state() == 2; })) return false;
    host.run_frames(psp_display_vblanks() + 30);
    request_play_setup();
    if (!host.run_until(psp_display_vblanks() + 60, [] { return in_scene(10) && scene_state() == 1; })) return false;
    host.press(kCircle);
    return host.run_until(psp_display_vblanks() + 360, [] { return gameplay_state() == 4; });
}

NoteHits::NoteHits(uint32_t notes) : notes_(notes) {}

void NoteHits::frame() {
    if (gameplay_state() != 4 || play_context() == 0) return;
    const uint32_t ms = play_time_ms();
    for (Held& h : held_) --h.frames;
    std::erase_if(held_, [](const Held& h) { return h.frames <= 0; });
    // The set-up's lane-map mode (row 3, kept at its initial 2) mirrors the
    // lanes: a note of lane l falls in column 8 - l.
    static_assert(kPlaySetupInitial[3] == 2);
    for (; next_ < notes_ && ms + 17 >= frames_note_time(next_); ++next_)
        held_.push_back({kLaneButtons[8 - next_ % 9], 2});
    uint32_t buttons = 0;
    for (const Held& h : held_) buttons |= h.buttons;
    psp_ctrl_set_ex(buttons, 128, 128, 0, 0);
}

} // namespace chain
