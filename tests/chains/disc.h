// The disc and memory stick the chains run on: the game's files under the
// data folder, made by the tests in the game's own formats, with contents of
// the tests' own choosing.
#pragma once

#include "chains/module_image.h"
#include "game_files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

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
// A sound of a bank: its id, volume, pan and the length of its one wave
// in 28-sample blocks.
struct SoundEntry {
    uint16_t id;
    uint8_t volume = 100, pan = 64;
    uint32_t blocks = 40;
};
// A sound bank named `bank`: its sound table and one wave per sound.
game_files::Bytes sound_bank(const std::string& bank, const std::vector<SoundEntry>& sounds);

// `texts` are further records of the first text table, `sounds` the sounds
// of bank 1, `members` further members of the boot archive (the game
// database's archive); one named as a default member replaces it.
void boot_data(ModuleImage& m, const Disc& disc, const std::vector<game_files::TextRecord>& texts = {},
               const std::vector<SoundEntry>& sounds = {}, const std::vector<game_files::Member>& members = {});
// The game database's boot tables as the boot archive holds them (the
// module's values are not given): every word of every record a value of its
// own, boot_word(tag, record, word) with the table's tag, so that reading a
// neighbouring record or word shows, but for the keys and names each
// builder states. A screen's own table starts from these records.
uint32_t boot_word(uint32_t tag, uint32_t record, uint32_t word);
game_files::Bytes boot_records(uint32_t tag, uint32_t stride, uint32_t records);
// The 88-byte table: kBoot88Records records, each naming pictures of its
// own in its picture words, boot_picture(record, word).
constexpr uint32_t kBoot88Records = 2;
constexpr uint32_t kBoot88PictureWords[] = {8, 9, 10, 11, 16, 17, 18};
std::string boot_picture(uint32_t record, uint32_t word);
game_files::Bytes boot_table88();
game_files::Bytes boot_table40();
// The 132-byte table: record r's word 1 (its item id) is r.
game_files::Bytes boot_table132();
// The same records with no item id (every word 1 is 0, whose flag no save
// sets): a screen's own table lists the items it gives ids to alone.
game_files::Bytes boot_table132_without_items();
game_files::Bytes boot_table212();
constexpr uint32_t kBoot436Records = 95;
game_files::Bytes boot_table436();

// The boot archive of boot_data with `table60` as the game database's
// 60-byte table, `texts` further records of the first text table and
// `members` further members.
// The boot archive's font ("font.arc"): a glyph table of the printable
// ASCII characters from the space to 'z' in cell order (16 x 16 cells a
// page), every glyph 8 units wide, and `page` (a picture file) as each of
// its three pages and its symbol page.
game_files::Bytes font_archive(const game_files::Bytes& page);
game_files::Bytes boot_archive(const game_files::Bytes& table60, const std::vector<game_files::TextRecord>& texts = {},
                               const std::vector<game_files::Member>& members = {});

// The start-up save scene: the names it passes on, the data archive on the
// disc with the six party-map defaults (`maps`, or maps of the save
// block's size, each filled with a byte of its own), and the save data's names.
void startup_save_data(ModuleImage& m, const Disc& disc, const std::vector<game_files::Bytes>& maps = {});

// The script interpreter's command and operator tables and the names of
// the scripts the named commands start.
void script_data(ModuleImage& m);
// A script file of the interpreter: instructions of a u16 opcode, a u8
// length and a pad byte, a word of operand kinds (2 bits per operand, 0 an
// immediate) and the operand fields; the file starts with a word the
// interpreter does not read and the offset of the first instruction.
class Script {
public:
    // `strings` lie between the header and the first instruction; string i
    // is at offset string_at(i) for the operands that name it.
    explicit Script(const std::vector<std::string>& strings = {});
    uint16_t string_at(size_t i) const { return strings_.at(i); }
    // The offset the next instruction gets, for jumps.
    uint32_t here() const { return (uint32_t)code_.size(); }
    // One instruction with immediate 16-bit operands at +8, +10, ...
    Script& op(uint16_t opcode, std::initializer_list<int16_t> operands = {}, uint32_t kinds = 0);
    // A jump to `target` when script global `global` compares to `value`
    // by `comparison` (8 equal, 9 not equal, 10 greater, ... 13 at most).
    Script& jump_if_global(uint8_t global, uint8_t comparison, int16_t value, uint16_t target);
    // The same on the runner's local variable `local` (the runner writes
    // the pad's words into locals 0 to 3 before each frame's run).
    Script& jump_if_local(uint8_t local, uint8_t comparison, int16_t value, uint16_t target);
    // Global `global` = `value` (opcode 7, a one-token 16-bit expression:
    // its byte +3 counts the destination and the token).
    Script& set_global(uint8_t global, int16_t value);
    // Global `global` += `value` (a three-token expression: the global, the
    // value, operator 0).
    Script& add_to_global(uint8_t global, int16_t value);
    // Global `to` = global `from`.
    Script& copy_global(uint8_t to, uint8_t from);
    // Instructions that let a frame pass while global `global` is not
    // `value`.
    Script& wait_for_global(uint8_t global, int16_t value);
    // Writes `target` into the first operand of the instruction at `at`.
    void patch(uint32_t at, uint16_t target);
    // Writes `target` into the target of the conditional jump at `at`.
    void patch_target(uint32_t at, uint16_t target);
    const game_files::Bytes& bytes() const { return code_; }

private:
    game_files::Bytes code_;
    std::vector<uint16_t> strings_;
};

// A script that ends at once: one return at the outermost level.
game_files::Bytes ending_script();

// The script global through which a test lets the menu script go on, and
// its address: global 200 of the table at 0x187680, which no code of the
// menus' chains uses.
constexpr uint8_t kGateGlobal = 200;
constexpr uint32_t kGateWord = 0x00187680 + 4 * kGateGlobal;

// A script that gives its runner a UI layer manager (4 layers, `elements`
// elements) and a menu page, waits until the gate word is 1, opens the menu
// screen of factory slot `slot` on the page, waits a frame at a time until
// the screen has closed, waits until the gate word is 2 and ends. A start
// while the gate word is 1 (the flow's start again after the screen's exit)
// ends at once. `before_open` adds the instructions the script runs once the
// gate word is 1 and before it opens the screen: how a game script sets the
// words a screen takes its mode from.
using ScriptStep = std::function<void(Script&)>;
game_files::Bytes menu_screen_script(int16_t slot, int16_t elements = 64, const ScriptStep& before_open = {});
// A script that gives its runner a UI layer manager (4 layers, 64 elements)
// and a menu page, whose binding presents the flow's top state (exit code
// 0), runs `then`, and waits until the gate word is 2 and ends.
game_files::Bytes menu_page_script(const ScriptStep& then = {});

// The menu hub scene's file names and files: the scripts' archive holds a
// script for every named command, `first` for the two states the flow
// starts the hub with (the restarts' match and mismatch) and one that ends
// at once for the others; `extra` are further members of the archive the
// hub's layouts and interface bundles come from (hub_a.bin), `shared` further
// members of the scripts' archive (shared.bin, the hub's file source 1).
// The root part of every layout is one element without a kind, or, given
// `layout_texture` (a chunked picture file), an image of that texture.
void menu_hub_data(ModuleImage& m, const Disc& disc, const game_files::Bytes& first = ending_script(),
                   const std::vector<game_files::Member>& extra = {},
                   const std::vector<game_files::Member>& shared = {},
                   const game_files::Bytes& layout_texture = {});

} // namespace chain
