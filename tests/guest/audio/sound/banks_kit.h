// A scripted file manager for the sound-bank tests: requests by key with a
// status, a progress answer and, for an archive, its members (name hash,
// data address, size); every call recorded.
#pragma once

#include "sound_kit.h"
#include "guest/files/manager/exports.h"

#include <map>
#include <string>
#include <vector>

namespace banks_kit {

using namespace sound_kit;

constexpr uint32_t FM = files_manager::globals::FILE_MANAGER;

struct Member {
    uint32_t hash, data, size;
};
struct Req {
    uint32_t status = 0;     // 1 = data ready
    int32_t progress = -2;   // -2 reading, 0 ready, other = read error
    std::vector<Member> members;
};
struct Files {
    std::map<uint32_t, Req> reqs;
    std::map<uint32_t, Member> member_reqs; // member requests by key (= hash)
    std::vector<uint32_t> closed;
};
inline Files& files() {
    static Files f;
    return f;
}

inline uint32_t open_key(uint32_t key) {
    files().reqs.emplace(key, Req{});
    return key;
}

inline void fake_file_manager() {
    uint32_t* r = psp_cpu.gpr;
    files() = Files{};
    at(files_manager::OPEN_PLAIN_IN_PLACE, 0, [r] { r[PSP_V0] = open_key(kit::name_hash(kit::str(r[PSP_A1]))); });
    at(files_manager::OPEN_PLAIN_MEMBER_IN_PLACE, 0,
       [r] { r[PSP_V0] = open_key(kit::name_hash(kit::str(r[PSP_A1]))); });
    at(files_manager::OPEN_PLAIN_MEMBER_BY_HASH_IN_PLACE, 0, [r] { r[PSP_V0] = open_key(r[PSP_A1]); });
    at(files_manager::OPEN_MEMBER_BY_HASH, 0, [r] {
        const auto a = files().reqs.find(r[PSP_A2]);
        if (a != files().reqs.end())
            for (const Member& m : a->second.members)
                if (m.hash == r[PSP_A1]) files().member_reqs[m.hash] = m;
        r[PSP_V0] = r[PSP_A1];
    });
    at(files_manager::MEMBER_HASH, 0, [r] {
        const auto a = files().reqs.find(r[PSP_A1]);
        r[PSP_V0] = (a != files().reqs.end() && r[PSP_A2] < a->second.members.size())
                        ? a->second.members[r[PSP_A2]].hash
                        : 0;
    });
    at(files_manager::DATA, 0, [r] {
        const auto m = files().member_reqs.find(r[PSP_A1]);
        r[PSP_V0] = m != files().member_reqs.end() ? m->second.data : 0;
    });
    at(files_manager::SIZE, 0, [r] {
        const auto m = files().member_reqs.find(r[PSP_A1]);
        r[PSP_V0] = m != files().member_reqs.end() ? m->second.size : 0;
    });
    at(files_manager::CLOSE, 0, [r] { files().closed.push_back(r[PSP_A1]); });
    at(files_manager::IS_LISTED, 0, [r] { r[PSP_V0] = files().reqs.count(r[PSP_A1]) ? 1 : 0; });
    at(files_manager::STATUS, 0, [r] { r[PSP_V0] = files().reqs.at(r[PSP_A1]).status; });
    at(files_manager::STATUS_OR_NONE, 0, [r] {
        const auto a = files().reqs.find(r[PSP_A1]);
        r[PSP_V0] = a != files().reqs.end() ? a->second.status : 0xFFFFFFFFu;
    });
    at(files_manager::STATUS_OR_READY, 0, [r] {
        const auto a = files().reqs.find(r[PSP_A1]);
        r[PSP_V0] = a != files().reqs.end() ? a->second.status : 1;
    });
    at(files_manager::LOAD_RESULT, 0, [r] {
        const auto a = files().reqs.find(r[PSP_A1]);
        r[PSP_V0] = a != files().reqs.end() ? (uint32_t)a->second.progress : 0xFFFFFFFFu;
    });
}

inline void ready(uint32_t key) {
    files().reqs.at(key).status = 1;
    files().reqs.at(key).progress = 0;
}

// A sound table: total waves, then entries {id, first member, vol, pan, p2, waves}.
struct Entry {
    uint16_t id, first;
    uint8_t vol, pan, p2, waves;
};
inline void plant_table(uint32_t at, uint16_t total, const std::vector<Entry>& entries) {
    kit::plant16(at, {0, total});
    uint32_t x = at + 4;
    for (const Entry& e : entries) {
        kit::plant16(x, {e.id, e.first});
        kit::plant8(x + 4, {e.vol, e.pan, e.p2, e.waves});
        x += 8;
    }
}

// A bank archive under `key` whose member 0 is the table at `table` and
// whose members 1..n are waves at 0x08A00000 + 0x1000 i, size 0x100 + i.
inline void plant_archive(uint32_t key, uint32_t table, uint32_t waves, uint32_t hash_base) {
    Req& a = files().reqs[key];
    a.members.push_back({hash_base, table, 0x40});
    for (uint32_t i = 1; i <= waves; ++i) a.members.push_back({hash_base + i, 0x08A00000 + 0x1000 * i, 0x100 + i});
}

inline uint32_t rec(uint32_t id, uint32_t field) { return psp_read32(record_of(id) + field); }

// The voice player after start-up's initialisation: arena 0xFFFF, empty
// list, zeroed records.
inline void fresh_player(uint32_t arena = 0xFFFF) {
    kit::fill(P, 0xE138, 0);
    psp_write16(P, arena);
}

} // namespace banks_kit
