// Shared set-up of the dispatcher's and its handlers' tests: the flow kit
// plus fakes for the further neighbours these reach (the save copy, the
// party-map step, the name-number lookup, the kind selection, the string
// copy, the name hash and the save flag test), and a compact form of the
// call log.
#pragma once

#include "flow_kit.h"
#include "guest/flow/handler.h"
#include "guest/audio/sound/exports.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/scenes/exports.h"
#include "guest/system/exports.h"

#include <string>
#include <vector>

namespace hk {

using fk::kFc;

// One call as the rows state it: callee and its first argument words.
struct Ev {
    uint32_t addr;
    std::vector<uint32_t> args; // a0, a1, ... as many as given; empty: not compared
    bool operator==(const Ev&) const = default;
};
inline Ev song(uint32_t n) { return {audio_sound::BGM_CHANGE_SONG, {audio_sound::globals::BGM, n, n}}; }
inline Ev focus(uint32_t p, uint32_t q, uint32_t r, uint32_t v) {
    return {scenes::FOCUS_REQUEST, {0x00ABCDE0, p, q, r, v}};
}
inline Ev voice(uint32_t n) { return {audio_sound::BGM_REQUEST_BANK, {audio_sound::globals::BGM, n}}; }
inline Ev run() { return {data_commands::DISPATCH_COMMAND, {kFc, 0}}; }
inline Ev named(uint32_t name) { return {data_commands::DISPATCH_COMMAND, {kFc, name}}; }
inline Ev at(uint32_t addr) { return {addr, {}}; }

constexpr uint32_t kScenePtr = 0x00ABCDE0;

// Item numbers and the names the game forms from them.
constexpr uint32_t kItems = 95, kNoItem = 94;
inline std::string item_name(uint32_t n) { return "ITEM" + std::to_string(n); }

// The log as Evs, each with as many arguments as `want` names for it.
inline std::vector<Ev> events(const std::vector<Ev>& want) {
    std::vector<Ev> out;
    size_t i = 0;
    for (const fk::Call& c : fk::g_log) {
        if (c.addr == fk::kMemsetNid) continue;
        Ev e{c.addr, {}};
        const size_t n = i < want.size() && want[i].addr == c.addr ? want[i].args.size() : 0;
        for (size_t k = 0; k < n; ++k) e.args.push_back(c.args[k]);
        out.push_back(e);
        ++i;
    }
    return out;
}

inline std::string show(const std::vector<Ev>& v) {
    std::string s;
    char b[24];
    for (const Ev& e : v) {
        std::snprintf(b, sizeof b, "%X(", e.addr);
        s += b;
        for (uint32_t a : e.args) {
            std::snprintf(b, sizeof b, "%X,", a);
            s += b;
        }
        s += ") ";
    }
    return s;
}

inline void setup() {
    fk::setup();
    // A fake put at a further entry outlives its case (an entry does not
    // replace what is registered at its address), so the entries come back
    // by force.
    const GuestTable t = guest_flow_table();
    for (size_t i = 0; i < t.count; ++i)
        if (t.rows[i].label) psp_register(t.rows[i].address, t.rows[i].fn);
    for (uint32_t a : {data_commands::SYNC_KEY_LAYOUTS, scenes::PARTY_MAP_FLOW_STEP, data_tables::SELECT_TABLE212_GROUP,
                       data_progress::TEST_FLAG_WORD64}) fk::answer(a);
    // The number of a name hash as the item lookup gives it: the first n of
    // 1..95 whose item name has that hash, else 94.
    fk::answer(data_progress::ITEM_NUMBER_OF_HASH, [](const fk::Call& c) {
        uint32_t n = 1;
        while (n <= kItems && kit::name_hash(item_name(n)) != c.args[0]) ++n;
        fk::g_answer[data_progress::ITEM_NUMBER_OF_HASH] = n <= kItems ? n : kNoItem;
    });
    fk::answer(crt::STRCPY, [](const fk::Call& c) {
        uint32_t i = 0;
        do psp_write8(c.args[0] + i, psp_read8(c.args[1] + i));
        while (psp_read8(c.args[1] + i++) != 0);
    });
    fk::answer(sys::NAME_HASH, [](const fk::Call& c) {
        fk::g_answer[sys::NAME_HASH] = kit::name_hash(kit::str(c.args[0]));
    });
    psp_write32(shell::globals::CURRENT_SCENE, kScenePtr);
}

// Stack entries 0..count-1 and the top as given; count = size - 1.
inline void set_stack(const std::vector<uint32_t>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) fk::set_fw(FL_STACK + 4 * (uint32_t)i, entries[i]);
    fk::set_fw(FL_COUNT, (uint32_t)entries.size() - 1);
}
inline std::vector<uint32_t> stack() { return fk::stack_entries(fk::fw(FL_COUNT) + 1); }

// The dispatcher with an exit code and an argument.
inline void dispatch(uint32_t code, uint32_t arg) { fk::call(FL_DISPATCHER, {kFc, code, arg}); }

} // namespace hk
