// What the stream player's tests share: a constructed player at its fixed
// address over host event flags, its class table and the step's state
// table planted, a scripted song request in the file manager, and a
// scripted ATRAC decoder; every firmware call recorded by NID.
#pragma once

#include "guest/audio/sound/stream.h"
#include "sound_kit.h"
#include "guest/files/manager/exports.h"

#include <deque>
#include <map>
#include <string>

namespace stream_kit {

using namespace sound_kit;

// The player sits at a fixed guest address, so a test can read its fields straight from memory
// without keeping a pointer.
constexpr uint32_t SP = SOUND_STREAM_PLAYER;
constexpr uint32_t FM = files_manager::globals::FILE_MANAGER;

constexpr uint32_t kNidWaitEnd = 0x278C0DF5, kNidDeleteThread = 0x9FA03CD3;
constexpr uint32_t kNidVblankCB = 0x46F186C3, kNidClock = 0x4CFA57B0, kNidTick = 0x6FF40ACC;
constexpr uint32_t kNidAddData = 0x7DB31251, kNidDecode = 0x6A8C3CD5, kNidResetInfo = 0x2DD3E298;
constexpr uint32_t kNidErrorInfo = 0xE88F759B, kNidRemain = 0x9AE849A7, kNidSecondInfo = 0x83E85EA0;
constexpr uint32_t kNidSoundSample = 0xA2BBA8BE, kNidStreamInfo = 0x5D268707, kNidRelease = 0x61EB33F5;
constexpr uint32_t kNidResetPos = 0x644E5607, kNidSetData = 0x7A20E7AF, kNidLoopNum = 0x868120B5;
constexpr uint32_t kNidSetSecond = 0x83BF7AFD;

// Class table entries (this-adjustment, function) and their fakes.
constexpr uint32_t kVtable = 0xF6C68;
constexpr uint32_t kVOpen = 0x16E000, kVStart = 0x16E100, kVStop = 0x16E200, kVPause = 0x16E300;
constexpr uint32_t kStates = 0xE6738;
// One arm for each step state 0 to 7. States 6 and 7 lead to the same address, so a test cannot
// tell them apart by the arm alone.
constexpr uint32_t kArms[8] = {0x16794, 0x1651C, 0x16570, 0x16670, 0x16714, 0x1673C, 0x1687C, 0x1687C};
constexpr uint32_t kCallback = 0x16E400;
constexpr uint32_t kReadBuf = 0x08800000, kSecondBuf = 0x08840000;
constexpr uint32_t kThreadId = 0x4711;

// The song request as the file manager holds it.
struct Request {
    // Setting this false hides the request from req() while its other fields stay in the map, so a
    // test can bring it back unchanged.
    bool listed = true;
    uint32_t status = 0;   // 1 = ready
    int32_t progress = -2; // -2 reading, 0 ready, other: a read error
    uint32_t size = 0;
};
struct Files {
    std::map<uint32_t, Request> reqs;
    std::vector<std::string> opened;
    // When false, a wait is still recorded but the request keeps its status and progress, as if
    // the data had not arrived.
    bool wait_sets_ready = true;
};
inline Files& files() {
    static Files f;
    return f;
}
// Gives null both for a hash never opened and for one hidden by listed = false, so the fakes below
// answer both cases alike. The pointer goes into a map node and stays good until that entry is
// erased.
inline Request* req(uint32_t hash) {
    auto it = files().reqs.find(hash);
    return it == files().reqs.end() || !it->second.listed ? nullptr : &it->second;
}

inline void fake_files() {
    uint32_t* r = psp_cpu.gpr;
    files() = Files{};
    auto open = [r] {
        const std::string name = kit::str(r[PSP_A1]);
        files().opened.push_back(name);
        const uint32_t h = kit::name_hash(name);
        // Opening a name again replaces its old request with a default one. A size or status set
        // by a test before the open is lost, so it has to be set afterwards.
        files().reqs[h] = Request{};
        r[PSP_V0] = h;
    };
    at(files_manager::OPEN_NEW_KEEP_OPEN, 0, open);
    at(files_manager::OPEN_NEW_KEEP_OPEN_SECOND_FORM, 0, open);
    at(files_manager::RESTART_READ_WINDOW, 0, [r] {
        Request* q = req(r[PSP_A1]);
        // Only a ready request can start again: any other status answers 0 and changes nothing. A
        // ready one goes back to reading, keeps its size and returns its own id.
        if (!q || q->status != 1) return void(r[PSP_V0] = 0);
        q->status = 0;
        q->progress = -2;
        r[PSP_V0] = r[PSP_A1];
    });
    at(files_manager::WAIT, 0, [r] {
        if (Request* q = req(r[PSP_A1]); q && files().wait_sets_ready) {
            q->status = 1;
            q->progress = 0;
        }
    });
    at(files_manager::CLOSE, 0);
    at(files_manager::STATUS_OR_NONE, 0, [r] {
        Request* q = req(r[PSP_A1]);
        r[PSP_V0] = q ? q->status : 0xFFFFFFFFu;
    });
    at(files_manager::SIZE, 0, [r] {
        Request* q = req(r[PSP_A1]);
        r[PSP_V0] = q ? q->size : 0;
    });
    at(files_manager::LOAD_RESULT, 0, [r] {
        Request* q = req(r[PSP_A1]);
        // A request that is not found gives -1, which is neither reading (-2) nor ready (0) and so
        // looks like a read error to code that checks only this value.
        r[PSP_V0] = q ? (uint32_t)q->progress : 0xFFFFFFFFu;
    });
    at(files_manager::IS_LISTED, 0, [r] { r[PSP_V0] = req(r[PSP_A1]) ? 1 : 0; });
}

// One answer of the scripted decoder.
struct Decode {
    uint32_t v0 = 0;
    // Each sample is written as one 32-bit word, so a default answer fills 2048 x 4 = 8192 bytes
    // of the output buffer.
    uint32_t samples = 2048;
    uint32_t end = 0;
    int32_t remain = -1;
};
struct Atrac {
    std::deque<Decode> script;
    int32_t first_remain = -1;
    uint32_t stream_v0 = 0, stream_addr = kReadBuf, stream_bytes = 0x8000, stream_offset = 0x1000;
    // The index runs on across calls. With default answers the first decode writes 0 to 2047 and
    // the second starts at 2048, so a lost, repeated or reordered block shows up in the data.
    uint32_t next_sample = 0; // decoded samples carry their running index
};
inline Atrac& atrac() {
    static Atrac a;
    return a;
}

inline void fake_atrac() {
    uint32_t* r = psp_cpu.gpr;
    // The script starts empty after every setup, so a test has to queue its answers after
    // setup_player().
    atrac() = Atrac{};
    nid(kNidRemain, 0, [r] { psp_write32(r[PSP_A1], (uint32_t)atrac().first_remain); r[PSP_V0] = 0; });
    nid(kNidDecode, 0, [r] {
        Decode d;
        if (!atrac().script.empty()) {
            d = atrac().script.front();
            atrac().script.pop_front();
        } else {
            // Once the script is used up, each decode still delivers a default block but raises
            // the end word, so a caller that loops until the end can stop.
            d.end = 1;
        }
        for (uint32_t i = 0; i < d.samples; ++i) psp_write32(r[PSP_A1] + 4 * i, atrac().next_sample++);
        psp_write32(r[PSP_A2], d.samples);
        psp_write32(r[PSP_A3], d.end);
        // The fifth argument arrives in T0, because the PSP calling convention goes on from A3 to
        // T0 for register arguments.
        psp_write32(r[PSP_T0], (uint32_t)d.remain);
        r[PSP_V0] = d.v0;
    });
    nid(kNidAddData, 0);
    nid(kNidErrorInfo, 0);
    nid(kNidStreamInfo, 0, [r] {
        psp_write32(r[PSP_A1], atrac().stream_addr);
        psp_write32(r[PSP_A2], atrac().stream_bytes);
        psp_write32(r[PSP_A3], atrac().stream_offset);
        r[PSP_V0] = atrac().stream_v0;
    });
    nid(kNidRelease, 0);
    nid(kNidLoopNum, 0);
    nid(kNidSetSecond, 0);
    nid(kNidResetPos, 0);
}

// The thread calls and the vertical blank.
inline void fake_threads() {
    nid(kNidCreateThread, kThreadId);
    nid(kNidStartThread, 0);
    nid(kNidWaitEnd, 0);
    nid(kNidDeleteThread, 0);
    nid(kNidExitThread, 0);
    nid(kNidVblankCB, 0);
}

// Fresh memory with the player constructed, module data planted, the
// buffers' addresses in the sound system, every fake in place, the log
// empty.
inline void setup_player() {
    // setup() clears all fakes and resets the host, so it has to run before any fake is
    // registered. A fatal failure in it returns from here at once.
    ASSERT_NO_FATAL_FAILURE(setup());
    fake_event_flags();
    fake_heap();
    fake_files();
    fake_atrac();
    fake_threads();
    kit::plant_str(0xE6708, "stream");
    kit::plant32(0xE6700, {0x01234567, 0x89ABCDEF});
    kit::plant32(SOUND_SYSTEM + 0x840, {kReadBuf, kSecondBuf});
    // Each class table entry is two words, the adjustment first and the function four bytes later:
    // slot 0x10 pairs with the function at 0x14, 0x28 with 0x2C. Zero means the object pointer is
    // passed on unchanged.
    for (uint32_t slot : {0x10u, 0x28u, 0x30u, 0x38u}) kit::plant32(kVtable + slot, {0});
    kit::plant32(kVtable + 0x14, {kVOpen});
    kit::plant32(kVtable + 0x2C, {kVStart});
    kit::plant32(kVtable + 0x34, {kVStop});
    kit::plant32(kVtable + 0x3C, {kVPause});
    for (uint32_t v : {kVOpen, kVStart, kVStop, kVPause, kCallback}) at(v);
    for (uint32_t s = 0; s < 8; ++s) kit::plant32(kStates + 4 * s, {kArms[s]});
    // The pattern goes in before the constructor runs, so a field the constructor leaves alone
    // still reads 0xEE bytes.
    kit::fill(SP, STR_SIZE, 0xEE);
    checked_call(0x159CC, {SP});
    // The constructor's own calls are dropped here, so a test's log starts with the first call it
    // makes itself.
    log().clear();
}

// The player's first word holds the event flag's id. at() throws if that id is not in the host
// map, for example after the flag was deleted.
inline uint32_t flags() { return host().flags.at(psp_read32(SP)); }
// Replaces the whole pattern, unlike the faked set call, which only adds bits.
inline void set_flags(uint32_t bits) { host().flags.at(psp_read32(SP)) = bits; }
inline uint32_t w(uint32_t off) { return psp_read32(SP + off); }
inline uint32_t b(uint32_t off) { return psp_read8(SP + off); }

} // namespace stream_kit
