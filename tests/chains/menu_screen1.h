// The module data and disc files the catalogue screen of factory slot 1
// reads, one builder per table or file.
#pragma once

#include "chains/chain_kit.h"
#include "game_files.h"

#include <string>
#include <vector>

namespace chain {

// A part of a graphics bundle (one of its animations) that lists one element
// record per animation number 0..numbers-1, labelled 0x200 + n (the label
// the layer manager's element binding looks for) and playing frame n.
struct NumberedPart {
    std::string name;
    int numbers;
};
game_files::Bytes numbered_parts_bundle(const std::vector<NumberedPart>& parts);

// The names of the picture files of the page's list sources 1 to 3 at
// 0xE7F78, 0xE7FA8 and 0xE7FC4; the files, as members of the hub's
// archives.
void page_list_source_files(ChainHost& host);
// Writes the disc's archive `name` (as the start-up's builders wrote it)
// again: each of `members` replaces the member of its name or is added.
void replace_in_archive(const ChainHost& host, const std::string& name,
                        const std::vector<game_files::Member>& members);
// The menu hub's layout ready step: its arm per layout selector at
// 0xE7670, the root part names at 0xE7414 and the layouts in hub_a.bin
// holding them.
void hub_layout_ready_data(ChainHost& host);

// Row 0 of the element kind-handler table at 0xF3D28.
void element_kind_handler_row0(ModuleImage& m);

// The slot-1 screen's class table at 0xF7018.
void menu_screen1_class_table(ModuleImage& m);
// The names of its bundle's parts at 0xE81C0..0xE82B0 and of the bundle
// at 0xE81A4, and the bundle itself in the hub's archive.
void menu_screen1_bundle(ChainHost& host);
// The formats of the entry text names at 0xE8180, 0xE818C and 0xE8198.
void menu_screen1_text_name_formats(ModuleImage& m);

// The elements of a UI layer manager that are bound to an object.
uint32_t bound_elements(uint32_t mgr);

// Everything the slot-1 screen reads beyond the start-up and the menu
// page.
void menu_screen1_data(ChainHost& host);

} // namespace chain
