// The disc and memory stick the chains run on: the game's files under the
// data folder, made by the tests in the game's own formats, with contents of
// the tests' own choosing.
#pragma once

#include "chains/module_image.h"
#include "game_files.h"

#include <filesystem>
#include <string>

namespace chain {

namespace fs = std::filesystem;

// Where the disc's game files lie, as the module's path format names them.
constexpr const char* kDiscFolder = "disc/PSP_GAME/USRDIR";

class Disc {
public:
    explicit Disc(fs::path data) : data_(std::move(data)) {}
    // A file of the game's folder on the disc.
    void put(const std::string& name, const game_files::Bytes& bytes) const;

private:
    fs::path data_;
};

// The file manager's module data: the drive name, the path formats, the
// asynchronous-result floor, the default file name and the run-time
// library's character classes that the install path's upper-casing reads.
void file_manager_data(ModuleImage& m);

// Boot loading: the names the module gives the boot archive and its
// contents, and the archive on the disc (three text tables, a font of
// three pages with its glyph table and metrics, a resident file, the game
// database's six tables) and the sound-bank archive.
void boot_data(ModuleImage& m, const Disc& disc);

// The start-up save scene: the names it passes on, the data archive on the
// disc with the six party-map defaults, and the save data's names.
void startup_save_data(ModuleImage& m, const Disc& disc);

// The script interpreter's command and operator tables and the names of
// the scripts the named commands start.
void script_data(ModuleImage& m);
// The menu hub scene's file names and files: the scripts' archive holds a
// script that ends at once for every named command.
void menu_hub_data(ModuleImage& m, const Disc& disc);

} // namespace chain
