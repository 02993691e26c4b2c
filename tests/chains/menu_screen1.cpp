#include "chains/menu_screen1.h"

#include "chains/disc.h"
#include "host_files.h"
#include "runtime/guest.h"

#include <algorithm>
#include <stdexcept>

namespace chain {

using game_files::Bytes;

namespace {

void put_class_table(ModuleImage& m, uint32_t table, std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
    for (const auto& [slot, fn] : slots) m.put_words(table + slot, {0, fn});
}

// The slot-1 screen's part names by address; the texts are the tests' own.
const std::vector<ModuleImage::Text> kScreen1Parts = {
    {0x000E81C0, "s1root"},   {0x000E81CC, "s1marks"},  {0x000E81DC, "s1marker"}, {0x000E81EC, "s1count"},
    {0x000E81F8, "s1lists"},  {0x000E820C, "s1src3"},   {0x000E8218, "s1curm"},   {0x000E8228, "s1cur"},
    {0x000E8238, "s1rows"},   {0x000E8248, "s1mbox"},   {0x000E8254, "s1tbox"},   {0x000E8260, "s1close"},
    {0x000E826C, "s1lrow"},   {0x000E827C, "s1rnew"},   {0x000E8288, "s1rmark"},  {0x000E8294, "s1rslot"},
    {0x000E82A0, "s1crow"},   {0x000E82B0, "s1cnode"},
};

uint32_t le32(const std::string& b, size_t at) {
    return (uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
        (uint32_t)(uint8_t)b[at + 3] << 24;
}

} // namespace

void replace_in_archive(const ChainHost& host, const std::string& name,
                        const std::vector<game_files::Member>& members) {
    const std::string file = read_file(host.data() / kDiscFolder / name).value_or("");
    if (file.size() < 8) throw std::runtime_error("no archive " + name);
    const uint32_t count = (uint8_t)file[2] | (uint32_t)(uint8_t)file[3] << 8;
    std::vector<std::pair<uint32_t, Bytes>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = 8 + 12 * (size_t)i;
        const uint32_t at = le32(file, e + 4), size = le32(file, e + 8);
        entries.push_back({le32(file, e), Bytes(file.begin() + at, file.begin() + at + size)});
    }
    for (const game_files::Member& m : members) {
        const uint32_t hash = game_files::name_hash(m.name);
        bool replaced = false;
        for (auto& e : entries)
            if (e.first == hash) {
                e.second = m.data;
                replaced = true;
            }
        if (!replaced) entries.push_back({hash, m.data});
    }
    Bytes b = {'A', 'C'};
    game_files::put16(b, (uint32_t)entries.size());
    const uint32_t directory = 8 + 12 * (uint32_t)entries.size();
    game_files::put32(b, directory);
    uint32_t at = directory;
    for (const auto& [hash, data] : entries) {
        game_files::put32(b, hash);
        game_files::put32(b, at);
        game_files::put32(b, (uint32_t)data.size());
        at += (uint32_t)data.size();
    }
    for (const auto& e : entries) b.insert(b.end(), e.second.begin(), e.second.end());
    host.disc().put(name, b);
}

Bytes numbered_parts_bundle(const std::vector<NumberedPart>& parts) {
    game_files::Package p;
    int most = 0;
    for (const NumberedPart& part : parts) most = std::max(most, part.numbers);
    for (int n = 0; n < most; ++n) {
        game_files::PackageElement e;
        e.kind = 4; // a plain coloured quad: no texture member to load
        e.id = (int16_t)(0x200 + n);
        // Animation n plays frame n alone: the animations of a part do not
        // overlap, so an element's position test tells them apart.
        e.first = (int16_t)n;
        e.end = (int16_t)(n + 1);
        p.elements.push_back(e);
    }
    for (const NumberedPart& part : parts) {
        std::vector<int16_t> list;
        for (int n = 0; n < part.numbers; ++n) list.push_back((int16_t)n);
        list.push_back(-1);
        p.animations.push_back({part.name, 16, 16, list});
    }
    return p.bundle_file();
}

void page_list_source_files(ChainHost& host) {
    // The picture files of the page's list sources 1, 2 and 3, opened inside
    // the scene's archive of resource kind 1 (the hub's shared file); names
    // of the tests' own. The chains show no picture: the files hold none.
    host.module().put_texts({{0x000E7F78, "pics1.arc"}, {0x000E7FA8, "pics2.arc"}, {0x000E7FC4, "pics3.arc"}});
    std::vector<game_files::Member> files;
    for (const char* name : {"pics1.arc", "pics2.arc", "pics3.arc"})
        files.push_back({name, game_files::stored(game_files::archive({}))});
    replace_in_archive(host, "shared.bin", files);
}

void hub_layout_ready_data(ChainHost& host) {
    // The layered scene's ready step runs once the hub's layout has loaded,
    // while the screen is open: the arm per layout selector 1 to 9 in the
    // arms' order in the code (arm j at 0x2D5FC + 0x34 j); arm j creates
    // the layout's root part named at 0xE7414 + 16 j (the tests' own names),
    // which each layout then holds and which shows nothing.
    std::vector<game_files::Member> layouts;
    for (uint32_t j = 0; j < 9; ++j) {
        const std::string part = "root" + std::to_string(j + 1);
        host.module().put32(0x000E7670 + 4 * j, 0x0002D5FC + 0x34 * j);
        host.module().put_text(0x000E7414 + 16 * j, part);
        game_files::Package layout;
        layout.animations = {{part, 1, 1, {-1}}};
        layouts.push_back({"layout" + std::to_string(j + 1) + ".pkg", game_files::stored(layout.bundle_file())});
    }
    replace_in_archive(host, "hub_a.bin", layouts);
}

void element_kind_handler_row0(ModuleImage& m) {
    // Row 0 of the element kind-handler table, the kind of every display
    // object the screens make: the module's handlers are not given; no
    // create and no draw handler, so the elements are drawn as quads.
    m.put_words(0x000F3D28, {0, 0});
}

void menu_screen1_class_table(ModuleImage& m) {
    // Deleting destructor, init, release hook and per-frame update; entries
    // 0 and 4 are never called and stay poisoned.
    // Entry 4, which the page's refresh calls every frame before the draw
    // step calls entry 5, is the module's and not given: it takes a routine
    // of the module that returns at once.
    put_class_table(m, 0x000F7018,
                    {{8, 0x00047D4C}, {16, 0x00048AF0}, {24, 0x00047D88}, {32, 0x000A2754}, {40, 0x0004A1CC}});
}

void menu_screen1_bundle(ChainHost& host) {
    host.module().put_texts(kScreen1Parts);
    host.module().put_text(0x000E81A4, "screen1.pkg");
    std::vector<NumberedPart> parts;
    for (const ModuleImage::Text& t : kScreen1Parts) parts.push_back({t.text, 13});
    // Every part offers the animation numbers the screen binds (0 to 12).
    // The bundle is read from the file the scene's request by index names
    // for the flow's selector byte (0 while the first script runs): the
    // request +48, hub_b.bin.
    replace_in_archive(host, "hub_b.bin", {{"screen1.pkg", game_files::stored(numbered_parts_bundle(parts))}});
}

void menu_screen1_text_name_formats(ModuleImage& m) {
    // Texts of the tests' own: the special ids, ids below 100, the others.
    m.put_texts({{0x000E8180, "sp%02d"}, {0x000E818C, "e%02d"}, {0x000E8198, "e%d"}});
}

uint32_t bound_elements(uint32_t mgr) {
    // The element table at +0x1004, its size at +0x3006; an element's
    // object at +20.
    uint32_t n = 0;
    const uint32_t count = psp_read16(mgr + 0x3006);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = psp_read32(mgr + 0x1004 + 4 * i);
        if (e != 0 && psp_read32(e + 20) != 0) ++n;
    }
    return n;
}

void menu_screen1_data(ChainHost& host) {
    menu_screen1_class_table(host.module());
    hub_layout_ready_data(host);
    element_kind_handler_row0(host.module());
    menu_screen1_bundle(host);
    page_list_source_files(host);
    menu_screen1_text_name_formats(host.module());
}

} // namespace chain
