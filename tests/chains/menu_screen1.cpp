#include "chains/menu_screen1.h"

#include "chains/menu_shared_data.h"

namespace chain {

namespace {

// The slot-1 screen's part names by address; the texts are the tests' own.
const std::vector<ModuleImage::Text> kScreen1Parts = {
    {0x000E81C0, "s1root"},  {0x000E81CC, "s1marks"}, {0x000E81DC, "s1marker"}, {0x000E81EC, "s1count"},
    {0x000E81F8, "s1lists"}, {0x000E820C, "s1src3"},  {0x000E8218, "s1curm"},   {0x000E8228, "s1cur"},
    {0x000E8238, "s1rows"},  {0x000E8248, "s1mbox"},  {0x000E8254, "s1tbox"},   {0x000E8260, "s1close"},
    {0x000E826C, "s1lrow"},  {0x000E827C, "s1rnew"},  {0x000E8288, "s1rmark"},  {0x000E8294, "s1rslot"},
    {0x000E82A0, "s1crow"},  {0x000E82B0, "s1cnode"},
};

} // namespace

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

void menu_screen1_class_table(ModuleImage& m) {
    // Deleting destructor, init, release hook, and the per-frame update in
    // entry 5, which the page's draw calls. Entry 4, which the page's
    // refresh calls every frame, is the module's and not given: it takes a
    // routine of the module that returns at once. Entry 0 is never called.
    class_table_entries(m, 0x000F7018,
                        {{8, 0x00047D4C}, {16, 0x00048AF0}, {24, 0x00047D88}, {32, kReturnsAtOnce}, {40, 0x0004A1CC}});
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
    replace_in_archive(host, "hub_b.bin",
                       {{"screen1.pkg", game_files::stored(numbered_parts_bundle("screen1.pkg", parts))}});
}

void menu_screen1_text_name_formats(ModuleImage& m) {
    // Texts of the tests' own: the special ids, ids below 100, the others.
    m.put_texts({{0x000E8180, "sp%02d"}, {0x000E818C, "e%02d"}, {0x000E8198, "e%d"}});
}

void plant_menu_screen1(ChainHost& host) {
    plant_menu_screen(host, 1, {}, ScreenFlow::title);
    menu_screen1_class_table(host.module());
    menu_screen1_bundle(host);
    page_list_source_files(host);
    menu_screen1_text_name_formats(host.module());
}

} // namespace chain
