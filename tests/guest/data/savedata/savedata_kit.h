// Shared set-up of the save-data tests: the install manager and the game
// object in guest memory, the module data the code reads, and scripted
// fakes of the savedata, install and message dialogs (with their frame
// by frame status), of the file manager, the heap, the fader and the
// progress flags, all logging into one list of calls.
#pragma once

#include "guest/data/savedata/savedata.h"
#include "guest/register.h"
#include "guest/recording_kit.h"
#include "guest_kit.h"
#include "runtime/hle/game_handlers.h"
#include "guest/data/progress/exports.h"
#include "guest/files/manager/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sk {

// By name, since this kit's call marks fp too.
using rk::answer;
using rk::answer_nid;
using rk::Call;
using rk::callees;
using rk::calls_to;
using rk::clobber;
using rk::g_log;
using rk::record;

constexpr uint32_t kIm = INSTALL_MANAGER_ADDR;
constexpr uint32_t kBlock = kIm + IM_BLOCK;
constexpr uint32_t kG = shell::globals::GAME_APP;
constexpr uint32_t kD = ui_dialogs::globals::MESSAGE_DIALOG;
constexpr uint32_t kFm = files_manager::globals::FILE_MANAGER;
constexpr uint32_t kJob = 0x09000000; // where the fake heap puts the install job
constexpr uint32_t kButtonWord = kD + 0x274;

constexpr uint32_t kMemsetNid = 0xA089ECA4, kMemcpyNid = 0x1839852A, kDevctlNid = 0x54F5FB11;
constexpr uint32_t kSdInit = 0x50C4CD57, kSdStatus = 0x8874DBE0, kSdShutdown = 0x9790B33C, kSdUpdate = 0xD4B95FFB;
constexpr uint32_t kGiInit = 0x24AC31EB, kGiStatus = 0xB57E95D9, kGiShutdown = 0x32E32DCB, kGiUpdate = 0x4AECD179;
constexpr uint32_t kPowerTick = 0x090CCB3F, kIoOpen = 0x109F50BC, kIoClose = 0x810C4BC3;
constexpr uint32_t kMsgInit = 0x2AD8E239, kMsgStatus = 0x9A1C91D7, kMsgShutdown = 0x67AF3428,
                   kMsgUpdate = 0x95FC253B, kMsgAbort = 0x4928BD96;

// The module's strings and tables as these tests choose them.
inline const std::string kGameName = "QKTZ04183";
inline const std::string kSaveFile = "RIV2DAT";
inline const std::string kSaveName = "SYS";
inline const std::string kArchive = "newsave.arc";
inline const std::array<std::string, 4> kMembers = {"icon0.png", "pic1.png", "snd0.at3", "param.dat"};

struct Req {
    uint32_t status = 1;
    uint32_t data = 0;
    uint32_t size = 0;
    bool listed = true;
};

// One utility dialog's status as the firmware runs it: 2 after the start,
// 3 after the frame's update, 4 after the shutdown, 0 once 4 is read.
struct Utility {
    uint32_t status = 0;
    void start() { status = 2; }
    void update() { if (status == 2) status = 3; }
    void shutdown() { status = 4; }
    uint32_t read() {
        const uint32_t v = status;
        if (v == 4) status = 0;
        return v;
    }
};

struct Outcome {
    uint32_t result = 0;  // block +0x1C
    uint32_t status = 0;  // block +0x5CC
    uint32_t size_check = 0; // size record +0x24, for the size queries
};

inline std::map<uint32_t, Req> g_reqs;
inline Utility g_savedata, g_install, g_dialog;
inline std::deque<Outcome> g_outcomes;    // one per savedata start; 0 when none is left
inline std::deque<uint32_t> g_buttons;    // one per dialog shown; 1 when none is left
inline std::vector<uint32_t> g_modes;      // the mode of every savedata start
inline std::deque<uint32_t> g_install_results; // one per install start, then g_install_result
inline uint32_t g_install_result = 0;
inline uint32_t g_install_word588 = 0;
inline int32_t g_open_result = 3;         // sceIoOpen
inline bool g_alloc_fails = false;
inline bool g_dialog_error = false;       // the dialog status reads -1 once

inline Req* req(uint32_t key) {
    auto it = g_reqs.find(key);
    return it == g_reqs.end() || !it->second.listed ? nullptr : &it->second;
}

// Every message the steps and the driver show, and the dialog queries.
inline const std::vector<uint32_t>& dialog_shows() {
    static const std::vector<uint32_t> all = {
        ui_dialogs::MSG_DIALOG_ERROR_CODE, ui_dialogs::QUESTION_BY_CHOICE, ui_dialogs::NOTICE_BY_CODE,
        ui_dialogs::NOTICE_BY_KIND, ui_dialogs::QUESTION_E5768, ui_dialogs::NOTICE_E5C28,
        ui_dialogs::QUESTION_E5C4C, ui_dialogs::QUESTION_E5C80, ui_dialogs::QUESTION_E5CB4, ui_dialogs::QUESTION_E5CE0,
        ui_dialogs::QUESTION_E5D50,
        ui_dialogs::QUESTION_E5DC0, ui_dialogs::QUESTION_E5E38};
    return all;
}
// The dialogs shown so far, as (function, first argument after a0).
inline std::vector<std::pair<uint32_t, uint32_t>> shown() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Call& c : g_log)
        for (uint32_t a : dialog_shows())
            if (c.addr == a) out.push_back({a, c.args[1]});
    return out;
}

inline void show_dialog() {
    g_dialog.start();
    const uint32_t b = g_buttons.empty() ? 1 : g_buttons.front();
    if (!g_buttons.empty()) g_buttons.pop_front();
    psp_write32(kButtonWord, b);
}

inline void install_fakes() {
    kit::fake_nid(kMemsetNid, 0, [] { record(kMemsetNid); hle_KernelMemset(); });
    kit::fake_nid(kMemcpyNid, 0, [] { record(kMemcpyNid); hle_KernelMemcpy(); });
    answer_nid(kDevctlNid, [](const Call& c) {
        if (c.args[4]) psp_write32(c.args[4], 1);
        return 0u;
    });
    answer_nid(kSdInit, [](const Call& c) {
        Outcome o;
        if (!g_outcomes.empty()) {
            o = g_outcomes.front();
            g_outcomes.pop_front();
        }
        g_modes.push_back(psp_read32(c.args[0] + SB_MODE));
        psp_write32(c.args[0] + SB_RESULT, o.result);
        psp_write32(c.args[0] + SB_STATUS, o.status);
        if (psp_read32(c.args[0] + SB_MODE) == 22) psp_write32(psp_read32(c.args[0] + SB_SIZE_RECORD) + 0x24, o.size_check);
        g_savedata.start();
        return 0u;
    });
    answer_nid(kSdStatus, [](const Call&) { return g_savedata.read(); });
    answer_nid(kSdShutdown, [](const Call&) { g_savedata.shutdown(); return 0u; });
    answer_nid(kGiInit, [](const Call& c) {
        uint32_t result = g_install_result;
        if (!g_install_results.empty()) {
            result = g_install_results.front();
            g_install_results.pop_front();
        }
        psp_write32(c.args[0] + 0x1C, result);
        psp_write32(c.args[0] + 0x588, g_install_word588);
        g_install.start();
        return 0u;
    });
    answer_nid(kGiStatus, [](const Call&) { return g_install.read(); });
    answer_nid(kGiShutdown, [](const Call&) { g_install.shutdown(); return 0u; });
    answer_nid(kPowerTick, [](const Call&) { return 0u; });
    answer_nid(kIoOpen, [](const Call&) { return (uint32_t)g_open_result; });
    answer_nid(kIoClose, [](const Call&) { return 0u; });

    for (uint32_t a : dialog_shows())
        answer(a, [](const Call&) { show_dialog(); return 0u; });
    answer(ui_dialogs::MSG_DIALOG_STATUS, [](const Call&) {
        if (g_dialog_error) {
            g_dialog_error = false;
            return (uint32_t)-1;
        }
        return g_dialog.read();
    });
    answer(ui_dialogs::MSG_DIALOG_ABORT, [](const Call&) { g_dialog.status = 3; return 0u; });
    answer(ui_dialogs::MSG_DIALOG_BUTTON, [](const Call&) { return psp_read32(kButtonWord); });

    auto open = [](const Call& c) { return kit::name_hash(kit::str(c.args[1])); };
    answer(files_manager::OPEN_PLAIN, open);
    answer(files_manager::OPEN_MEMBER, open);
    answer(files_manager::STATUS, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->status : 0u; });
    answer(files_manager::DATA,
           [](const Call& c) { Req* r = req(c.args[1]); return r && r->status == 1 ? r->data : 0u; });
    answer(files_manager::SIZE, [](const Call& c) { Req* r = req(c.args[1]); return r ? r->size : 0u; });
    answer(files_manager::IS_LISTED, [](const Call& c) { return req(c.args[1]) ? 1u : 0u; });
    answer(files_manager::CLOSE, [](const Call& c) {
        if (Req* r = req(c.args[1])) r->listed = false;
        return 0u;
    });
    answer(sys::HEAP_ALLOC, [](const Call& c) {
        if (g_alloc_fails) return 0u;
        kit::fill(kJob, c.args[1], 0xA5);
        return kJob;
    });
    for (uint32_t a : {sys::HEAP_DELETE, sys::HEAP_CREATE_POOL_ARENA, sys::HEAP_DELETE_POOL_ARENA, sys::FADE_IN,
                       sys::FADE_OUT, data_progress::CLEAR_FLAG})
        answer(a, [](const Call&) { return 0u; });
}

inline void plant_module_data() {
    for (uint32_t k = 0; k < JOB_STEPS; ++k) kit::plant32(JOB_STEP_TABLE + 4 * k, {JOB_STEP_ENTRY0 + 16 * k});
    kit::plant32(SR_ARM_TABLE, {0x1CAD0, 0x1CB20, 0x1CEB4, 0x1CC60, 0x1CF94, 0x1D0B4, 0x1D1BC, 0x1D2D8});
    kit::plant_str(SD_STICK_DEVICE, "ms0:");
    kit::plant8(SD_DEFAULT_KEY, {0x11, 0, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0});
    kit::plant_str(SD_ENTRY_NAME, "PARAM.S");
    kit::plant32(SD_ENTRY_SIZE, {0x2A000, 0x1});
    kit::plant_str(SD_ARCHIVE_NAME, kArchive);
    const uint32_t members[4] = {SD_MEMBER1, SD_MEMBER2, SD_MEMBER3, SD_MEMBER4};
    for (int i = 0; i < 4; ++i) kit::plant_str(members[i], kMembers[i]);
    kit::plant_str(SR_INSTALL_DATA, "DATA01");
    kit::plant_str(SR_TITLE, "The title");
    kit::plant_str(SR_SAVE_TITLE, "System data");
    kit::plant_str(SR_FILE, kSaveFile);
    kit::plant_str(SR_SAVE, kSaveName);
    kit::plant_str(SR_INSTALL_TITLE, "Install title");
    kit::plant_str(SR_INSTALL_TEXT, "Install text");
    kit::plant_str(SR_PROBE, "ms0:/PSP/SAVEDATA/probe");
    kit::plant_str(0xE6D2C, kGameName);
}

// Fresh memory, the module data planted, everything around the directory
// faked, the manager set up as the game's main function leaves it.
inline void setup(bool init_manager = true) {
    kit::setup();
    kit::retire_fakes();
    g_log.clear();
    g_reqs.clear();
    g_savedata = g_install = g_dialog = Utility{};
    g_outcomes.clear();
    g_buttons.clear();
    g_install_result = g_install_word588 = 0;
    g_modes.clear();
    g_install_results.clear();
    g_open_result = 3;
    g_alloc_fails = false;
    g_dialog_error = false;
    for (GuestTable t : {guest_crt_table(), guest_data_savedata_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0);
    // The power-event word is read by the shell's own entry.
    kit::register_real(guest_shell_table(), shell::POWER_EVENT);
    install_fakes();
    plant_module_data();
    if (init_manager) {
        kit::call(0x13980, {kIm, 0xE6D2C, 0, 0xFFFF, 0});
        g_log.clear();
    }
}

// A call through the dispatcher: callee-saved registers come back and no
// unwind is left behind.
inline uint32_t call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
    for (int r = PSP_S0; r <= PSP_S7; ++r) psp_cpu.gpr[r] = 0x5A000000u + (uint32_t)r;
    psp_cpu.gpr[PSP_FP] = 0x5A00001Eu;
    const kit::Preserved before = kit::preserved();
    const uint32_t v0 = kit::call(address, args);
    EXPECT_TRUE(kit::preserved() == before) << std::hex << address;
    EXPECT_EQ(psp_cpu.unwind, 0u);
    return v0;
}

inline uint32_t im(uint32_t off) { return psp_read32(kIm + off); }
inline uint32_t blk(uint32_t off) { return psp_read32(kBlock + off); }
inline uint32_t state() { return im(IM_JOB_STATE); }
inline int32_t job_result() { return (int32_t)call(0x15920, {kIm}); }
inline int8_t req_byte(uint32_t off) { return (int8_t)psp_read8(kG + off); }

// The end of a frame: the system layer's updates of running utilities and
// the message dialog's own shutdown once it has finished.
inline void end_frame() {
    g_savedata.update();
    g_install.update();
    if (g_dialog.status == 3) g_dialog.shutdown();
    else g_dialog.update();
}
// One frame of the main loop: the manager's step, then the frame's end.
inline void frame() {
    call(0x15038, {kIm});
    end_frame();
}

} // namespace sk
