#include "chains/partymap_data.h"

#include "chains/disc.h"
#include "chains/menu_screen0.h"
#include "chains/module_tables.h"
#include "guest/register.h"
#include "guest/shell/exports.h"
#include "runtime/guest.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace chain {

using game_files::Bytes;
using game_files::Member;
using game_files::stored;

namespace {

constexpr uint32_t kMapRecordSize = 0x4008;
constexpr uint32_t kPartyMapScene = 5;

} // namespace

PartyMap::PartyMap(uint16_t w, uint16_t h, uint16_t t)
    : width(w), height(h), tiles((size_t)w * h, t), events((size_t)w * h, 0) {}

Bytes PartyMap::bytes() const {
    Bytes b = {'M', 'P', 0, 0};
    game_files::put16(b, width);
    game_files::put16(b, height);
    for (size_t i = 0; i < tiles.size(); ++i) {
        game_files::put16(b, tiles[i]);
        game_files::put16(b, events[i]);
    }
    b.resize(kMapRecordSize, 0);
    return b;
}

PartyMap path_map() {
    PartyMap map(20, 16, 0);
    map.tile(6, 5) = kStartTile;
    map.tile(7, 5) = map.tile(8, 5) = kAcrossTile;
    map.tile(9, 5) = kStopTile;
    map.tile(9, 6) = map.tile(9, 7) = kDownTile;
    map.tile(9, 8) = kStopTile;
    return map;
}

void party_map_scene_data(ModuleImage& m) {
    // Deleting destructor, enter, leave, update, draw, the file request by
    // index, the hand-over and the release of the shared request. Which
    // slot the class's empty override fills is the module's: the enter
    // slot, the one the holder calls that the class defines nothing for.
    const std::pair<uint32_t, uint32_t> slots[] = {{8, 0x0001EAD8},  {16, 0x0001EB14}, {24, 0x0001EB1C},
                                                   {32, 0x0001EF44}, {40, 0x0001EB64}, {48, 0x000DF640},
                                                   {64, 0x000DF654}, {72, 0x000DF670}};
    for (const auto& [slot, fn] : slots) m.put_words(0x000F6D88 + slot, {0, fn});
    m.put_words(0x000E6E20,
                {0x0001EF90, 0x0001F000, 0x0001F0F0, 0x0001F11C, 0x0001F148, 0x0001F184, 0x0001F1D0, 0x0001F1F0,
                 0x0001F214, 0x0001F234, 0x0001F274, 0x0001F2C8, 0x0001F304, 0x0001F360, 0x0001F3A8, 0x0001F3E4,
                 0x0001F428, 0x0001F490, 0x0001F504, 0x0001F558, 0x0001F59C, 0x0001F648, 0x0001F6A4});
}

namespace {

// The map menu's package name and part names (the tests' own): its root,
// the three group frames and the two row parts of its counters.
const ModuleImage::Text kMapMenuNames[] = {{0x000F0100, "pm_menu"}, {0x000F0114, "mroot"},   {0x000F011C, "mframe1"},
                                           {0x000F0128, "mframe2"}, {0x000F0134, "mframe3"}, {0x000F0140, "mrow"},
                                           {0x000F0154, "mrow2"}};

} // namespace

// A package whose animations (its parts) each list the same elements, one
// per label 0x200 + n for n below `labels`, by which the game finds a
// part's clips (the animation numbers of the tile cells, the map menu and
// the avatar's motions). The elements have no kind (the chains check where
// the map puts its pictures), or, `textured`, are 16 x 16 pictures of the
// package's one texture, member 2 of the bundle: a 16 x 16 image of 32-bit
// texels (counting up byte by byte, or all `colour`). One animation per
// name of `parts`, then unnamed ones up to `count`, as the bundle file
// `name`.
Member package(const std::string& name, int labels, std::vector<std::string> parts, size_t count, bool textured,
               uint32_t colour) {
    game_files::Package p;
    std::vector<int16_t> list;
    for (int i = 0; i < labels; ++i) {
        game_files::PackageElement e;
        e.kind = textured ? 1 : 0;
        e.width = e.height = 16;
        e.id = (int16_t)(0x200 + i);
        p.elements.push_back(e);
        list.push_back((int16_t)i);
    }
    list.push_back(-1);
    while (parts.size() < count) parts.push_back("");
    for (const std::string& part : parts) p.animations.push_back({part, 16, 16, list});
    p.build();
    std::vector<Member> members = {{name + ".elements", stored(p.element_block)},
                                   {name + ".index", stored(p.index_block)}};
    if (textured) {
        game_files::BlockSpec texture;
        texture.width = texture.height = 16;
        texture.level_bytes = 16 * 16 * 4;
        game_files::Bytes block = game_files::image_block(texture);
        // The texels are the block's last bytes.
        if (colour != 0)
            for (size_t at = block.size() - texture.level_bytes; at < block.size(); at += 4)
                game_files::set32(block, at, colour);
        const game_files::Chunk picture = game_files::picture({game_files::Chunk{4, block, {}}});
        members.push_back({name + ".texture", stored(game_files::chunked_file(game_files::root({picture})))});
    }
    return {name, stored(game_files::archive(members))};
}

void party_map_view_data(ModuleImage& m) {
    // The map object's bundles and files (the tests' own names): the tile
    // pictures and the event table come from the map's archive, the other
    // three layers and the object file from the shared archive.
    m.put_texts({{0x000EFDA0, "pm_tile"},
                 {0x000EFDA8, "pm_layer2"},
                 {0x000EFDC0, "pm_layer3"},
                 {0x000EFDD8, "pm_layer4"},
                 {0x000EFDF8, "pm_objects"},
                 {0x000EFE14, "pm_events"}});
    // The gate bases, the tile-code tables and the start-tile table: see
    // kGateBase, kTileCodes and kStartDrawn. The tile-code table ends with
    // a code 0.
    for (uint32_t n = 0; n < 6; ++n) m.put32(0x000EFE20 + 4 * n, kGateBase[n]);
    uint32_t k = 0;
    for (const TileCodeRow& row : kTileCodes) {
        m.put16(0x000EFE38 + 2 * k, row.code);
        m.put16(0x000EFE80 + 2 * k, (uint16_t)row.base);
        m.put16(0x000EFEC8 + 2 * k, (uint16_t)row.overlay);
        ++k;
    }
    m.put16(0x000EFE38 + 2 * k, 0);
    for (uint32_t n = 0; n < 6; ++n) m.put16(0x000EFF10 + 2 * n, kStartDrawn[n]);
    // The window cell template: an empty cell.
    m.zero(0x000F5E28, 16);
    // The background per map: its bundle's name and its scroll factors.
    for (uint32_t n = 0; n < 6; ++n) {
        m.put32(0x000F5E10 + 4 * n, m.place_text("pm_bg" + std::to_string(n)));
        m.put_f32(0x000EFD10 + 8 * n, kScrollFactor[n][0]);
        m.put_f32(0x000EFD10 + 8 * n + 4, kScrollFactor[n][1]);
    }
}

// The first code address from `from` on that no translated function takes.
uint32_t free_code_address(uint32_t from) {
    std::set<uint32_t> taken;
    size_t count = 0;
    const GuestTable* tables = guest_tables(&count);
    for (size_t t = 0; t < count; ++t)
        for (size_t i = 0; i < tables[t].count; ++i) taken.insert(tables[t].rows[i].address);
    for (uint32_t a = from; a < kDataStart; a += 4)
        if (!taken.count(a)) return a;
    return 0;
}

void avatar_class_table(ModuleImage& m) {
    // Entry 1 the avatar's deleting destructor, entry 2 its motion count:
    // which function the module names is not given; the size of the
    // avatar's motion table (38), which the module's constant function at
    // 0xDF7EC answers.
    m.put_words(0x000F7288 + 8, {0, 0x000A4954, 0, 0x000DF7EC});
}

void character_name_tables(ModuleImage& m) {
    // The character resource names by character id: arm k of each table in
    // the arms' address order; the chains' avatar is character 0 with
    // variant 0, whose bundle and part names are the tests' own.
    m.put_words(0x000F1020, {0x000B2B80, 0x000B2BA0});
    for (uint32_t k = 0; k < 21; ++k) m.put32(0x000F1020 + 8 + 4 * k, 0x000B2BC0 + 12 * k);
    m.put_words(0x000F1080, {0x000B2CF0, 0x000B2D10});
    for (uint32_t k = 0; k < 21; ++k) m.put32(0x000F1080 + 8 + 4 * k, 0x000B2D30 + 12 * k);
    m.put_text(0x000F0C00, "pm_avatar");
    m.put_text(0x000F0EA8, "avatar");
}

void party_manager_data(ModuleImage& m) {
    // The manager's map file and background file (the tests' own names).
    // The shared file's own name at 0xEFCE4 is not planted: the scene
    // holder hands the party map the hub's shared request (the scripts'
    // archive), so the party map never opens a file of its own for it.
    m.put_texts({{0x000EFCB0, "pmap.arc"}, {0x000EFCBC, "pmapbg.arc"}});
    // The map song per map number: the tests' own song ids.
    for (uint32_t k = 0; k < 6; ++k) m.put32(0x000EFCC8 + 4 * k, 10 + k);
    // The region focus's arm per phase 0 to 6.
    m.put_words(0x000EFCF0, {0x0009DFE4, 0x0009E090, 0x0009E0E4, 0x0009E1B8, 0x0009E278, 0x0009E234, 0x0009E304});
}

void event_object_tables(ModuleImage& m) {
    // The display element by kind 1 to 30: which kind reaches which branch
    // is the module's and not given. Fourteen branches for thirty kinds:
    // kind k takes branch (k - 1) mod 14 (display_branch), so that any two
    // neighbouring kinds show different elements of bundle 0 (the tile
    // package); the branch that reads the two byte tables takes no kind.
    for (uint32_t k = 1; k <= 30; ++k) m.put32(0x000F0018 + 4 * (k - 1), display_branch(k).address);
    // The handler by kind 3 to 29. The module assigns them; what the code
    // says fixes two: kind 4 is the script event, kind 23 the flag block.
    // The others take the handlers in their address order from kind 3 on:
    // the fixed script, the script event, the voiced warp, the warps to
    // maps 0 to 5 (kinds 6 to 11), the two signals, the six collectibles
    // (kinds 14 to 19), the three cues, the flag block; kinds 24 to 29 take
    // the common tail: every handler serves a kind of its own above, and no
    // other value is a handler.
    const uint32_t handlers[] = {0x000A3AAC, 0x000A3B40, 0x000A3C3C, 0x000A3CE4, 0x000A3D7C, 0x000A3E18, 0x000A3EB4,
                                 0x000A3F50, 0x000A3FEC, 0x000A4088, 0x000A40C0, 0x000A40F8, 0x000A4180, 0x000A4214,
                                 0x000A42A8, 0x000A433C, 0x000A43D0, 0x000A44E4, 0x000A44F4, 0x000A4514, 0x000A4464};
    for (uint32_t r = 0; r < 27; ++r) m.put32(0x000F0090 + 4 * r, r < std::size(handlers) ? handlers[r] : 0x000A451C);
    // The script events' fixed names (numbers below 20000, and 30000 to
    // 39999) and the format of the others' names (the tests' own).
    m.put_texts({{0x000EFFBC, "pm_event.scr"}, {0x000EFFD4, "pm_event3.scr"}, {0x000EFFEC, "pm_ev%d.scr"}});
}

void map_menu_names(ModuleImage& m) {
    for (const ModuleImage::Text& t : kMapMenuNames) m.put_text(t.at, t.text);
}

void party_map_data(ModuleImage& m, const Disc& disc, const PartyMapWorld& world) {
    party_map_scene_data(m);
    party_manager_data(m);
    party_map_view_data(m);
    event_object_tables(m);
    character_name_tables(m);
    avatar_class_table(m);
    map_menu_names(m);
    stream_player_class_table(m);
    // The name of the storage script the save command asks after, which no
    // chain runs (the tests' own).
    m.put_text(0x000E7700, "storage.scr");
    Bytes events;
    for (const EventRecord& e : world.events)
        for (uint16_t v : {e.kind, e.param, e.second, e.follow}) game_files::put16(events, v);
    events.resize(std::max<size_t>(events.size(), 8), 0);
    disc.put("pmap.arc",
             game_files::archive({package("pm_tile", 5, {}, 18, true, kTileColour), {"pm_events", stored(events)}}));
    std::vector<Member> backgrounds;
    for (int n = 0; n < 6; ++n) backgrounds.push_back(package("pm_bg" + std::to_string(n), 1, {}, 1));
    disc.put("pmapbg.arc", game_files::archive(backgrounds));
}

std::vector<Member> party_map_shared_files(const PartyMapWorld& world) {
    std::vector<std::string> menu_parts;
    for (size_t i = 1; i < std::size(kMapMenuNames); ++i) menu_parts.push_back(kMapMenuNames[i].text);
    return {package("pm_layer2", 1, {}, 1),
            package("pm_layer3", 1, {}, 1),
            package("pm_layer4", 1, {}, 1),
            // The object file: only its request's key reaches the event
            // objects, and the chains' objects read nothing of it.
            {"pm_objects", stored(Bytes(16, 0))},
            package("pm_avatar", 47, {"avatar"}),
            package("pm_menu", 13, menu_parts),
            {"pm_event.scr", stored(world.event_script.empty() ? ending_script() : world.event_script)}};
}

StartUpFiles party_map_start_up(const PartyMapWorld& world) {
    StartUpFiles files;
    // Globals 49 and 52 at 0, 50 at 1, then the course step (opcode 53),
    // which ends the script.
    Script s;
    s.set_global(49, 0).set_global(50, 1).set_global(52, 0).op(53);
    files.first = s.bytes();
    for (const PartyMap& map : world.maps) files.maps.push_back(map.bytes());
    files.shared = party_map_shared_files(world);
    return files;
}

void plant_party_map(ChainHost& host, const PartyMapWorld& world) {
    plant_start_up(host, party_map_start_up(world));
    party_map_data(host.module(), host.disc(), world);
}

uint32_t party_map_state() { return in_scene(kPartyMapScene) ? scene_state() : 0xFFFFFFFFu; }
uint32_t party_manager() {
    return in_scene(kPartyMapScene) ? psp_read32(psp_read32(shell::globals::CURRENT_SCENE) + 44) : 0;
}
uint32_t party_controller() {
    const uint32_t manager = party_manager();
    return manager ? psp_read32(manager + 24) : 0;
}
uint32_t party_map_object() {
    const uint32_t controller = party_controller();
    return controller ? psp_read32(controller + 88) : 0;
}

} // namespace chain
