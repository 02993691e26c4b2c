#include "chains/disc.h"

#include "chains/menu_hub_extra.h"

#include "host_files.h"

#include <algorithm>

namespace chain {

using game_files::Bytes;
using game_files::Member;
using game_files::stored;

void Disc::put(const std::string& name, const Bytes& bytes) const {
    write_file(data_ / kDiscFolder / name, std::string(bytes.begin(), bytes.end()));
}

void file_manager_data(ModuleImage& m) {
    // The drive; the path formats: the disc's game folder (path modes 0 and
    // 3), the second folder of path mode 2, the install folder of path mode 1
    // (game name, save name, file name) and the directory check's two names.
    m.put_texts({{0x000E6560, "disc0:"},
                 {0x000E65C0, "disc0:/PSP_GAME/USRDIR/%s"},
                 {0x000E6568, "disc0:/PSP_GAME/USRDIR/%s"},
                 {0x000E65A4, "ms0:/PSP/SAVEDATA/%s%s/%s"},
                 {0x000E6584, "%s/%s"}});
    // No asynchronous result is below 0: every negative result is a failure.
    m.put_words(0x000E65E0, {0, 0});
    // The default file name, for a request without one.
    m.put32(0x000F3450, m.place_text("default.bin"));
    // Character classes, indexed by the signed character: exactly 'a'..'z'
    // carry the lower-case bit 0x02; the bytes below the table's start that
    // characters from 0x80 up index carry no class.
    Bytes classes(384, 0);
    for (int c = 'a'; c <= 'z'; ++c) classes[128 + (size_t)c] = 0x02;
    m.put_bytes(0x000F1191 - 128, classes.data(), classes.size());
}

namespace {

// Names the module gives the boot files (at the addresses boot loading
// passes on); the texts are the tests' own.
const std::vector<ModuleImage::Text> kBootNames = {
    {0x000E6A60, "boot.arc"}, // the boot archive
    {0x000E6A6C, "system.tbl"}, // three text tables
    {0x000E6A80, "menu.tbl"},     {0x000E6A94, "help.tbl"},
    {0x000E6AA4, "font.arc"}, // the font's archive entry
    {0x000E6AB4, "font0.pag"}, // the font: first page, glyph table, metrics
    {0x000E6AC4, "font.gly"},     {0x000E6AD4, "font.met"},
    {0x000E6AE4, "font1.pag"}, // two more pages and the symbol page
    {0x000E6AF4, "font2.pag"},    {0x000E6B04, "symbol.pag"},
    {0x000E6B14, "resident.arc"}, // the second entry and its resident file
    {0x000E6B30, "res.bin"},      {0x000E6B3C, ""}, // the line printed when boot loading ends
    {0x000EE328, "table88.bin"}, // the game database's boot tables
    {0x000EE344, "table40.bin"},  {0x000EE410, "table132.bin"},
    {0x000EE42C, "table212.bin"}, {0x000EE448, "table60.bin"},
    {0x000EE464, "table436.bin"}, {0x000EF51C, "sound.arc"}, // the sound-bank archive
};

Bytes zeros(size_t n) { return Bytes(n, 0); }

// A table of `records` zero records of `stride` bytes whose count word
// (at byte `count_at`, when there is one) says so.
Bytes table(uint32_t stride, uint32_t records, int count_at = -1) {
    Bytes b = zeros((size_t)stride * records);
    if (count_at >= 0) game_files::set32(b, (size_t)count_at, records);
    return b;
}

} // namespace

// A VAG wave: the 48-byte header (magic, version, data size and sample
// rate big-endian, a name) and blocks of 16 bytes: shift and filter, flags
// (1 on the last block: the data ends), 28 four-bit samples. Its samples
// swing between +7 and -7 at shift 4, a wave that is plainly not silent.
Bytes vag_wave(uint32_t blocks) {
    Bytes b = {'V', 'A', 'G', 'p'};
    game_files::put32be(b, 0x20);
    game_files::put32be(b, 0);
    game_files::put32be(b, 16 * blocks);
    game_files::put32be(b, 44100);
    b.resize(32, 0);
    const char name[16] = "chain";
    b.insert(b.end(), name, name + 16);
    for (uint32_t i = 0; i < blocks; ++i) {
        b.push_back(0x04);
        b.push_back(i + 1 == blocks ? 1 : 0);
        for (int k = 0; k < 14; ++k) b.push_back(0x97);
    }
    return b;
}

// A sound bank: an archive whose member 0 is its sound table (a u16 the
// game skips, the number of waves its entries cover, then 8-byte entries:
// sound id, the member of its first wave, volume, pan, a parameter, the
// number of waves) and the waves. The members are named after the bank,
// for the file manager keeps members by their names' hashes.
Bytes sound_bank(const std::string& bank, const std::vector<SoundEntry>& sounds) {
    Bytes table;
    game_files::put16(table, 0);
    game_files::put16(table, (uint32_t)sounds.size());
    std::vector<Member> members = {{bank + ".table", {}}};
    for (size_t i = 0; i < sounds.size(); ++i) {
        game_files::put16(table, sounds[i].id);
        game_files::put16(table, (uint32_t)(1 + i));
        table.push_back(sounds[i].volume);
        table.push_back(sounds[i].pan);
        table.push_back(0);
        table.push_back(1);
        members.push_back({bank + ".wave" + std::to_string(i), stored(vag_wave(sounds[i].blocks))});
    }
    members[0].data = stored(table);
    return game_files::archive(members);
}

// The sound-bank archive and the names of its 69 banks and 31 songs: the
// name tables hold the addresses of texts planted after them. Bank 1 (the
// bank the menu hub keeps loaded) holds `sounds`.
void sound_data(ModuleImage& m, const Disc& disc, const std::vector<SoundEntry>& sounds) {
    constexpr uint32_t kSongNames = 0x000F5C80, kBankNames = 0x000F5CFC;
    std::vector<Member> banks;
    char name[16];
    for (uint32_t k = 0; k < 69; ++k) {
        std::snprintf(name, sizeof name, "bank%02u.bnk", k);
        m.put32(kBankNames + 4 * k, m.place_text(name));
        banks.push_back({name, stored(sound_bank(name, k == 1 ? sounds : std::vector<SoundEntry>{}))});
    }
    for (uint32_t k = 0; k < 31; ++k) {
        std::snprintf(name, sizeof name, "song%02u.at3", k);
        m.put32(kSongNames + 4 * k, m.place_text(name));
    }
    disc.put("sound.arc", game_files::archive(banks));
}

void boot_data(ModuleImage& m, const Disc& disc, const std::vector<game_files::TextRecord>& texts,
               const std::vector<SoundEntry>& sounds, const std::vector<Member>& members) {
    m.put_texts(kBootNames);
    // The hub lists the 132-byte table's items and sorts them.
    item_list_sort_data(m);
    disc.put("boot.arc", boot_archive(table(60, 1, 16), texts, members));
    sound_data(m, disc, sounds);
}

uint32_t boot_word(uint32_t tag, uint32_t record, uint32_t word) { return tag << 24 | record << 8 | word; }

Bytes boot_records(uint32_t tag, uint32_t stride, uint32_t records) {
    Bytes b = zeros((size_t)stride * records);
    for (uint32_t r = 0; r < records; ++r)
        for (uint32_t w = 0; w < stride / 4; ++w) game_files::set32(b, (size_t)stride * r + 4 * w, boot_word(tag, r, w));
    return b;
}

std::string boot_picture(uint32_t record, uint32_t word) {
    return "db88_" + std::to_string(record) + "_" + std::to_string(word) + ".pic";
}

Bytes boot_table88() {
    // The module's values are not given: two records of words of their own
    // (boot_word), none 0 (word 0 marks a record usable) but word 1: word 1, the link to
    // the 40-byte record of that key and the key the screens look the
    // flow's step up by, is the record's index. The picture words (+32 to
    // +44, +64 to +72) name pictures of their own (boot_picture).
    Bytes b = boot_records(0x88, 88, kBoot88Records);
    for (uint32_t r = 0; r < kBoot88Records; ++r) {
        game_files::set32(b, 88 * r + 4, r);
        for (uint32_t w : kBoot88PictureWords)
            game_files::set32(b, 88 * r + 4 * w, game_files::name_hash(boot_picture(r, w)));
    }
    return b;
}

Bytes boot_table40() {
    // The module's values are not given: two records of words of their own;
    // word 0, the key an 88-byte record links by, the record's index.
    Bytes b = boot_records(0x40, 40, kBoot88Records);
    for (uint32_t r = 0; r < kBoot88Records; ++r) game_files::set32(b, 40 * r, r);
    return b;
}

Bytes boot_table132() {
    // The module's values are not given: the 87 records the fixed count
    // names, words of their own but word 1, the item id the lookups and the
    // item lists key on, which is the record's index (record 0, the
    // lookups' fallback, id 0). The hub lists the items whose flags (id +
    // 2017) the save has set and sorts them: boot_data plants the sort.
    Bytes b = boot_records(0x32, 132, 87);
    for (uint32_t r = 0; r < 87; ++r) game_files::set32(b, 132 * r + 4, r);
    return b;
}

Bytes boot_table132_without_items() {
    Bytes b = boot_records(0x32, 132, 87);
    for (uint32_t r = 0; r < 87; ++r) game_files::set32(b, 132 * r + 4, 0);
    return b;
}

Bytes boot_table212() {
    // The module's values are not given: record 0 and record group 1
    // (records 1 to 3), words of their own:
    // word 0, the lookups' key, the record's index; record 0's word 1 the
    // count, record 1's the group's size.
    Bytes b = boot_records(0x12, 212, 4);
    for (uint32_t r = 0; r < 4; ++r) game_files::set32(b, 212 * r, r);
    game_files::set32(b, 4, 4);
    game_files::set32(b, 212 + 4, 3);
    return b;
}

Bytes boot_table436() {
    // The module's values are not given: one record per record index the
    // item mapping gives (1 to 86) and the index of no item (94), words of
    // their own; the screens read the records of the entries they show by
    // index, no item's too.
    return boot_records(0x36, 436, kBoot436Records);
}

Bytes font_archive(const Bytes& page) {
    // The font's glyph table starts with the printable ASCII characters
    // from the space to 'z' in order, which the glyph lookup indexes
    // directly; every glyph is 8 units wide.
    std::vector<uint16_t> codes;
    std::vector<std::pair<int16_t, int16_t>> metrics;
    for (uint16_t c = 0x20; c <= 0x7A; ++c) {
        codes.push_back(c);
        metrics.push_back({0, 8});
    }
    return game_files::archive({
        {"font0.pag", stored(page)},
        {"font.gly", stored(game_files::glyph_file(codes))},
        {"font.met", stored(game_files::metrics_file(metrics))},
        {"font1.pag", stored(page)},
        {"font2.pag", stored(page)},
        {"symbol.pag", stored(page)},
    });
}

Bytes boot_archive(const Bytes& table60, const std::vector<game_files::TextRecord>& texts,
                   const std::vector<Member>& members) {
    // The glyph pages are small pictures (64 x 64 texels of 32 bits): the
    // chains check where the text engine places cells, not their texels.
    game_files::BlockSpec page;
    page.width = page.height = 64;
    page.level_bytes = 64 * 64 * 4;
    const Bytes font = font_archive(
        game_files::chunked_file(game_files::root({game_files::picture({game_files::image(page)})})));
    const Bytes resident = game_files::archive({{"res.bin", stored({1, 2, 3, 4})}});
    std::vector<game_files::TextRecord> system_texts = {{1, u"System"}};
    system_texts.insert(system_texts.end(), texts.begin(), texts.end());
    std::vector<Member> boot = {
        {"system.tbl", stored(game_files::text_table_file(system_texts))},
        {"menu.tbl", stored(game_files::text_table_file({{1, u"Menu"}}))},
        {"help.tbl", stored(game_files::text_table_file({{1, u"Help"}}))},
        {"font.arc", stored(font)},
        {"resident.arc", stored(resident)},
        // Record counts: the 88- and 40-byte tables by
        // their size, the 132-byte table a fixed 87
        // records, the 212- and 60-byte tables by a word
        // of their record 0, the 436-byte table by size.
        {"table88.bin", stored(boot_table88())},
        {"table40.bin", stored(boot_table40())},
        {"table132.bin", stored(boot_table132())},
        {"table212.bin", stored(boot_table212())},
        {"table60.bin", stored(table60)},
        {"table436.bin", stored(boot_table436())},
    };
    // A member of the chain's own replaces the default of its name.
    for (const Member& extra : members) {
        bool replaced = false;
        for (Member& own : boot) replaced = replaced || (own.name == extra.name && (own = extra, true));
        if (!replaced) boot.push_back(extra);
    }
    return game_files::archive(boot);
}

namespace {

constexpr uint32_t kMapSize = 0x4008; // one party map in the save block

// A party map of the save block's size, with the map marker the front-end
// looks for.
Bytes party_map(uint8_t fill) {
    Bytes b(kMapSize, fill);
    b[0] = 'M';
    b[1] = 'P';
    b[2] = 0;
    b[3] = 0;
    return b;
}

} // namespace

void startup_save_data(ModuleImage& m, const Disc& disc, const std::vector<Bytes>& party_maps) {
    // The memory stick's device, the data archive, the game-data folder's two
    // names and the record-set folder; no save flag asks the flag question.
    m.put_texts({{0x000E6E80, "ms0:"},
                 {0x000E6E88, "MSICON.pak"},
                 {0x000E6E94, "ms0:/PSP"},
                 {0x000E6EA0, "GAME"},
                 {0x000E6EA8, "RECORDS"}});
    m.put_words(0x000E6EB0, {0, 0});
    // The party-map defaults: the map archive inside the data archive and
    // its six maps.
    m.put_text(0x000E6B6C, "MapInit.arc");
    const uint32_t map_names[6] = {0x000E6B80, 0x000E6B8C, 0x000E6B9C, 0x000E6BAC, 0x000E6BB8, 0x000E6BC4};
    std::vector<Member> maps;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "map" + std::to_string(i) + ".bin";
        m.put_text(map_names[i], name);
        maps.push_back({name, stored(i < (int)party_maps.size() ? party_maps[i] : party_map((uint8_t)(0x10 + i)))});
    }
    disc.put("MSICON.pak", stored(game_files::archive({{"MapInit.arc", stored(game_files::archive(maps))}})));
    // The save data: its game name and the install's data name, the
    // dialog's title, save title and detail, the save file's name and save
    // name, the game title and the install's detail; the save folder is the
    // game name followed by the save name.
    m.put_texts({{0x000E6C20, "QKTZ04183"},
                 {0x000E6D2C, "QKTZ04183"}, // the install manager's copy
                 {0x000E6C2C, "DATA"},
                 {0x000E6C34, "Ri'vo Tempo 2"},
                 {0x000E6C4C, "Game data"},
                 {0x000E6C58, "RIV2DAT"},
                 {0x000E6C60, ""},
                 {0x000E6C64, "Ri'vo Tempo 2"},
                 {0x000E6C84, "Install data"}});
    // Both file tables of the save names (20-byte items, the first word the
    // file's name, ended by a 0 word) hold the save file.
    for (uint32_t table : {0x000E6BE0u, 0x000E6C08u}) {
        m.put_words(table, {0x000E6C58, 0, 0, 0, 0});
        m.put32(table + 20, 0);
    }
}

namespace {

// The script each named command starts or requests, by the address of its
// name in the command table; the names are the tests' own, one per command
// key.
const std::vector<ModuleImage::Text> kCommandScripts = {
    {0x000EEB2C, "kD45E255B.scr"}, {0x000EEB40, "k666DAAE8.scr"}, {0x000EEB50, "k45F17FED.scr"},
    {0x000EEB64, "k27F106EC.scr"}, {0x000EEB78, "kE61A1AEA.scr"}, {0x000EEB90, "k22DDEEFA.scr"},
    {0x000EEBA4, "kEED492D5.scr"}, {0x000EEBB8, "kD4FDEADB.scr"}, {0x000EEBCC, "kC581DB6D.scr"},
    {0x000EEBE0, "kC58FF2EE.scr"}, {0x000EEBF4, "kC59E0A6F.scr"}, {0x000EEC08, "k9F31F884.scr"},
    {0x000EEC20, "kAA455C87.scr"}, {0x000EEC38, "k0F34ED35.scr"}, {0x000EEC48, "k1E539E71.scr"},
    {0x000EEC5C, "k319C4155.scr"}, {0x000EEC78, "k14D6D503.scr"}, {0x000EEC8C, "k1E584D39.scr"},
    {0x000EECA4, "k8F2AE30F.scr"}, {0x000EECBC, "kE201DC35.scr"}, {0x000EECD4, "kA256C13A.scr"},
    {0x000EECE8, "k8C63046D.scr"}, {0x000EECFC, "kCD069924.scr"}, {0x000EED10, "k744105B7.scr"},
    {0x000EED28, "kB1200B41.scr"}, {0x000EED3C, "k639E4479.scr"}, {0x000EED50, "k34C5D3B2.scr"},
    {0x000EED64, "kB4CA1B25.scr"}, {0x000EED80, "kB4D832A6.scr"}, {0x000EED9C, "kB4E64A27.scr"},
    {0x000EEDB8, "k785BA131.scr"}, {0x000EEDD4, "kE3D4AAE5.scr"}, {0x000EEDE8, "k91AEB1CE.scr"},
    {0x000EEDFC, "kF1AF14AF.scr"}, {0x000EEE10, "kAE62B0B4.scr"}, {0x000EEE24, "kF35763B1.scr"},
    {0x000EEE38, "kD78B72F1.scr"}, {0x000EEE4C, "k2F690E3A.scr"}, {0x000EEE60, "k3A88C8AD.scr"},
    {0x000EEE78, "k3A96E02E.scr"}, {0x000EEE90, "k74808859.scr"}, {0x000EEEA8, "k67497648.scr"},
    {0x000EEEBC, "kC93FBEFC.scr"}, {0x000EEED4, "k365AC168.scr"}, {0x000EEEE8, "k8C1BCB4A.scr"},
    {0x000EEEFC, "kBD997FF8.scr"}, {0x000EEF10, "k1067D82E.scr"}, {0x000EEF24, "k720A6DBA.scr"},
    {0x000EEF34, "k7F0F7D25.scr"},
};

} // namespace

void script_data(ModuleImage& m) {
    // The interpreter's command table: opcode i + 5 runs command i, the case
    // bodies 28 bytes apart from 0x38A30 in address order; the operator
    // table names the eight operator bodies in their order.
    for (uint32_t i = 0; i < 234; ++i) m.put32(0x000E77C8 + 4 * i, 0x00038A30 + 28 * i);
    m.put_words(0x000E7748,
                {0x0002F7EC, 0x0002F7F4, 0x0002F7FC, 0x0002F80C, 0x0002F81C, 0x0002F82C, 0x0002F834, 0x0002F83C});
    m.put_texts(kCommandScripts);
    // The script runner's class: the holder destroys a runner through its
    // deleting destructor at +8.
    m.put_words(0x000F7008 + 8, {0, 0x0002F644});
}

Script::Script(const std::vector<std::string>& strings) {
    game_files::put32(code_, 0);
    game_files::put32(code_, 8);
    for (const std::string& t : strings) {
        strings_.push_back((uint16_t)code_.size());
        code_.insert(code_.end(), t.begin(), t.end());
        code_.push_back(0);
    }
    code_.resize((code_.size() + 3) & ~size_t(3), 0);
    game_files::set32(code_, 4, (uint32_t)code_.size());
}

Script& Script::op(uint16_t opcode, std::initializer_list<int16_t> operands, uint32_t kinds) {
    const size_t at = code_.size();
    game_files::put16(code_, opcode);
    code_.push_back((uint8_t)(8 + ((2 * operands.size() + 3) & ~size_t(3))));
    code_.push_back(0);
    game_files::put32(code_, kinds);
    for (int16_t v : operands) game_files::put16(code_, (uint16_t)v);
    code_.resize(at + code_[at + 2], 0);
    return *this;
}

void Script::patch_target(uint32_t at, uint16_t target) {
    code_[at + 14] = (uint8_t)target;
    code_[at + 15] = (uint8_t)(target >> 8);
}

void Script::patch(uint32_t at, uint16_t target) {
    code_[at + 8] = (uint8_t)target;
    code_[at + 9] = (uint8_t)(target >> 8);
}

// The opcodes the tests' scripts use: return (9), jump (10), the
// conditional jump (12: left +8, comparison byte +10, right +12, target
// +14), a frame's pause (23), a new UI layer manager (57: layers,
// elements), a new menu page (88), open a screen (91: slot) and the jump
// once the page's screen has closed (92: target), a 16-bit expression into
// a variable (7).
namespace op {
constexpr uint16_t kSetGlobal = 7, kReturn = 9, kJump = 10, kJumpIf = 12, kYield = 23, kNewManager = 57, kNewPage = 88,
                   kOpenScreen = 91, kJumpWhenClosed = 92;
}

// Operand kinds: 0 an immediate, 1 a global, 2 a local of the runner, 3
// an operator token of an expression; two bits per operand ordinal.
namespace kind {
constexpr uint32_t kGlobal = 1, kLocal = 2, kOperator = 3;
constexpr uint32_t at(uint32_t k, uint32_t ordinal) { return k << (2 * ordinal); }
} // namespace kind

Script& Script::jump_if_global(uint8_t global, uint8_t comparison, int16_t value, uint16_t target) {
    // Operand 0 (left) is a global; the comparison, the right value and the
    // target are immediates.
    op(op::kJumpIf, {global, comparison, value, (int16_t)target}, kind::at(kind::kGlobal, 0));
    return *this;
}

Script& Script::jump_if_local(uint8_t local, uint8_t comparison, int16_t value, uint16_t target) {
    op(op::kJumpIf, {local, comparison, value, (int16_t)target}, kind::at(kind::kLocal, 0));
    return *this;
}

Script& Script::set_global(uint8_t global, int16_t value) {
    const size_t at = code_.size();
    op(op::kSetGlobal, {global, value}, kind::at(kind::kGlobal, 0));
    code_[at + 3] = 2;
    return *this;
}

Script& Script::add_to_global(uint8_t global, int16_t value) {
    // Postfix: the global, the value, then operator 0 (the operator table's
    // first body adds).
    const size_t at = code_.size();
    op(op::kSetGlobal, {global, global, value, 0},
       kind::at(kind::kGlobal, 0) | kind::at(kind::kGlobal, 1) | kind::at(kind::kOperator, 3));
    code_[at + 3] = 4;
    return *this;
}

Script& Script::copy_global(uint8_t to, uint8_t from) {
    const size_t at = code_.size();
    op(op::kSetGlobal, {to, from}, kind::at(kind::kGlobal, 0) | kind::at(kind::kGlobal, 1));
    code_[at + 3] = 2;
    return *this;
}

Script& Script::wait_for_global(uint8_t global, int16_t value) {
    const uint32_t check = here();
    jump_if_global(global, 8, value, 0);
    op(op::kYield).op(op::kJump, {(int16_t)check});
    patch_target(check, (uint16_t)here());
    return *this;
}

Bytes ending_script() {
    Script s;
    s.op(op::kReturn);
    return s.bytes();
}

Bytes menu_screen_script(int16_t slot, int16_t elements, const ScriptStep& before_open) {
    // The flow starts the hub's state again when a screen exits with code
    // 1: a start while the gate word is 1 (the screen was opened) ends at
    // once.
    Script guard;
    guard.jump_if_global(kGateGlobal, 9, 1, 0).op(op::kReturn);
    Script s;
    s.jump_if_global(kGateGlobal, 9, 1, (uint16_t)guard.here()).op(op::kReturn);
    // Four layers hold every screen's bundles.
    s.op(op::kNewManager, {4, elements}).op(op::kNewPage).wait_for_global(kGateGlobal, 1);
    if (before_open) before_open(s);
    s.op(op::kOpenScreen, {slot});
    const uint32_t wait = s.here();
    s.op(op::kJumpWhenClosed, {0}).op(op::kYield).op(op::kJump, {(int16_t)wait});
    s.patch(wait, (uint16_t)s.here());
    s.wait_for_global(kGateGlobal, 2).op(op::kReturn);
    return s.bytes();
}

Bytes menu_page_script(const ScriptStep& then) {
    Script s;
    s.op(op::kNewManager, {4, 64}).op(op::kNewPage);
    if (then) then(s);
    s.wait_for_global(kGateGlobal, 2).op(op::kReturn);
    return s.bytes();
}

void menu_hub_data(ModuleImage& m, const Disc& disc, const Bytes& first, const std::vector<Member>& extra,
                   const std::vector<Member>& shared, const Bytes& layout_texture) {
    // The hub's three files, the shared request (the scripts' archive) and
    // the menu file.
    m.put_texts({{0x000E6F38, "hub_a.bin"},
                 {0x000E6F44, "hub_b.bin"},
                 {0x000E6F50, "hub_c.bin"},
                 {0x000E6F5C, "shared.bin"},
                 {0x000E6F68, "menu.bin"}});
    // hub_a.bin is the archive the layered scene's layout and interface
    // bundles come from.
    std::vector<Member> hub_a = extra;
    // The layered scene's nine layout bundles, by layout selector 1 to 9,
    // and the jump table of its layout arms (arm j loads name j). Once a
    // layout has loaded, the ready step's table leads selector j + 1 to its
    // arm j, which creates the root part named at 0xE7414 + 16 j: each
    // layout holds just that part, of one element without a kind (the
    // tests' own names). With a texture the element is an image of texture
    // 0 of the bundle, member 2 (after the element and index blocks).
    for (uint32_t j = 0; j < 9; ++j) {
        const std::string name = "layout" + std::to_string(j + 1) + ".pkg", root = "root" + std::to_string(j + 1);
        m.put_text(0x000E7360 + 20 * j, name);
        m.put32(0x000E7588 + 4 * j, 0x0002BD3C + 0x3C * j);
        m.put32(0x000E7670 + 4 * j, 0x0002D5FC + 0x34 * j);
        m.put_text(0x000E7414 + 16 * j, root);
        game_files::Package layout;
        game_files::PackageElement element;
        element.kind = layout_texture.empty() ? 0 : 1;
        if (!layout_texture.empty()) element.slot = 0;
        layout.elements.push_back(element);
        layout.animations.push_back({root, 16, 16, {0, -1}});
        if (layout_texture.empty()) {
            hub_a.push_back({name, stored(layout.bundle_file(name))});
            continue;
        }
        layout.build();
        hub_a.push_back({name, stored(game_files::archive({{name + ".elements", stored(layout.element_block)},
                                                           {name + ".index", stored(layout.index_block)},
                                                           {name + ".texture", stored(layout_texture)}}))});
    }
    disc.put("hub_a.bin", game_files::archive(hub_a));
    for (const char* name : {"hub_b.bin", "hub_c.bin", "menu.bin"}) disc.put(name, game_files::archive({}));
    std::vector<Member> scripts = shared;
    for (const ModuleImage::Text& t : kCommandScripts) {
        const std::string name = t.text;
        const bool starts = name == "kD45E255B.scr" || name == "kC93FBEFC.scr";
        // A command's script that `shared` gives is the chain's own.
        if (std::any_of(shared.begin(), shared.end(), [&](const Member& m) { return m.name == name; })) continue;
        scripts.push_back({name, stored(starts ? first : ending_script())});
    }
    disc.put("shared.bin", game_files::archive(scripts));
}

} // namespace chain
