// Set-up of the tests of the handlers of opcodes 88 to 178: the command
// kit's runner and recorders, plus recorders at every page, list-source,
// window and flow-map callee, a page and a window the runner can be given,
// and the module's table of identifier-map arms.
#pragma once

#include "commands_kit.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/list_sources/exports.h"
#include "guest/ui/screens/exports.h"
#include "guest/ui/windows/exports.h"

namespace pk {

using namespace ck;

constexpr uint32_t kPage = 0x08B40000, kWindow = 0x08B80000;

inline std::vector<uint32_t> page_callees() {
    std::vector<uint32_t> v = {
        ui_windows::PAGE_INIT, ui_windows::PAGE_BIND, ui_windows::START_CUE, ui_windows::CUE_PENDING,
        ui_screens::OPEN_SCREEN, ui_windows::COUNTER_BUILD, ui_windows::COUNTER_SET,
        ui_windows::COUNTER_START, ui_windows::COUNTER_CHANGE, ui_windows::COUNTER_FINISH, ui_windows::COUNTER_SETTLED,
        ui_windows::COUNTERS_SETTLED, ui_screens::ITEM_TABLES,
        ui_screens::BIND_ANCHOR, ui_screens::ATTACH_ITEM, ui_screens::ITEM_TEXT_BY_KEY, shell::SHOW_STATE_TEXT,
        ui_list_sources::SOURCE0_CREATE, ui_list_sources::SOURCE0_LOADING,
        ui_list_sources::SOURCE0_LOAD, ui_list_sources::SOURCE0_FETCH, ui_list_sources::SOURCE5_CREATE,
        ui_list_sources::SOURCE5_BUILD_STEP, ui_screens::SELECT_PICTURE, ui_list_sources::SOURCE4_SHOW_PRESETS,
        flow::SET_STAGE_PARAMS, data_commands::SYNC_KEY_LAYOUTS, ui_layers::WINDOW_INIT, ui_layers::WINDOW_RESET,
        ui_layers::WINDOW_LOAD, ui_layers::WINDOW_LOADING,
        ui_layers::WINDOW_OPEN, ui_windows::WINDOW_SET_TEXTS, ui_windows::WINDOW_SET_CHOICES, ui_layers::WINDOW_CLOSE,
        ui_layers::WINDOW_OPEN_DONE,
        ui_layers::WINDOW_CLOSED, ui_layers::WINDOW_WAIT_DONE, ui_layers::FIGURE_A_ENTER, ui_layers::FIGURE_B_ENTER,
        ui_layers::FIGURE_A_LEAVE, ui_layers::FIGURE_B_LEAVE,
        ui_layers::FIGURE_A_LOOP, ui_layers::FIGURE_B_LOOP, ui_layers::FIGURE_ENTERS_DONE,
        ui_layers::FIGURE_LEAVES_DONE, ui_windows::PORTRAITS_SETTLED,
    };
    for (const auto& ops : SC_LIST_OPS) v.insert(v.end(), std::begin(ops), std::end(ops));
    v.insert(v.end(), std::begin(SC_ID_MAP), std::end(SC_ID_MAP));
    return v;
}

// The arms of opcode 154 in address order, as the module's table names them.
constexpr uint32_t kArm0 = 0x35298, kArmBytes = 32;

class PageCommands : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        for (uint32_t a : page_callees()) recorder(a);
        for (uint32_t k = 0; k < SC_ID_MAPS; ++k) psp_write32(SC_ID_MAP_TABLE + 4 * k, kArm0 + kArmBytes * k);
        psp_write32(kRunner + SR_KEY, 0x5C417000);
        // Variables whose narrowing the rows show.
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 1, 0x00011170); // 70000: s16 4464
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 2, 0x0000FFFF); // s16 -1, u16 0xFFFF
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 3, 0x12345678); // whole
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 4, 0x000001FF); // s8 -1
        psp_write32(data_progress::globals::SCRIPT_VAR_0 + 4 * 5, 0x00000100); // s8 0
    }
    void give_page() { psp_write32(kRunner + SR_PAGE, kPage); }
    void give_window() { psp_write32(kRunner + SR_WINDOW, kWindow); }
};

inline uint32_t key(const std::string& s) { return kit::name_hash(s); }
constexpr uint32_t kMinus1 = 0xFFFFFFFF;

// The calls of one name put through the buffer and hashed.
inline std::vector<Want> hashed(uint32_t buffer) {
    return {{sk::kMemsetNid, {buffer, 0, 0x400}}, {sys::NAME_HASH, {buffer, kMinus1}}};
}
inline void append(std::vector<Want>& to, const std::vector<Want>& more) { to.insert(to.end(), more.begin(), more.end()); }

} // namespace pk
