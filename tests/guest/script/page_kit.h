// Set-up of the tests of the handlers of opcodes 88 to 178: the command
// kit's runner and recorders, plus recorders at every page, list-source,
// window and flow-map callee, a page and a window the runner can be given,
// and the module's table of identifier-map arms.
#pragma once

#include "commands_kit.h"

namespace pk {

using namespace ck;

constexpr uint32_t kPage = 0x08B40000, kWindow = 0x08B80000;

inline std::vector<uint32_t> page_callees() {
    std::vector<uint32_t> v = {
        SC_PAGE_INIT, SC_PAGE_BIND, SC_PAGE_ENTRY, SC_PAGE_SLOT_PENDING, SC_PAGE_OPEN, SC_ROW_ADD, SC_ROW_SET,
        SC_ROW_START, SC_ROW_CHANGE, SC_ROW_FINISH, SC_ROW_SETTLED, SC_ROWS_SETTLED, SC_ITEM_TABLES,
        SC_TEXT_RECORD, SC_ITEM_ATTACH, SC_ITEM_SETUP, SC_ITEM_STATE, SC_LIST0_CREATE, SC_LIST0_LOADING,
        SC_LIST0_NAMES, SC_LIST0_NAME, SC_LIST5_CREATE, SC_LIST5_BUILD, SC_LIST5_MARK, SC_LIST4_PAGE,
        SC_FLOW_PARAMS, SC_KEY_GROUPS, SC_WINDOW_NEW, SC_WINDOW_RESET, SC_WINDOW_LOAD, SC_WINDOW_BUSY,
        SC_WINDOW_SHOW, SC_WINDOW_TEXTS, SC_WINDOW_CHOICES, SC_WINDOW_CLOSE, SC_WINDOW_OPENED,
        SC_WINDOW_CLOSED, SC_WINDOW_ANSWERED, SC_PICTURE_A, SC_PICTURE_B, SC_LEAVE_A, SC_LEAVE_B,
        SC_RETURN_A, SC_RETURN_B, SC_ARRIVED, SC_DEPARTED, SC_PICTURES_SETTLED,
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
        psp_write32(SC_GLOBALS + 4 * 1, 0x00011170); // 70000: s16 4464
        psp_write32(SC_GLOBALS + 4 * 2, 0x0000FFFF); // s16 -1, u16 0xFFFF
        psp_write32(SC_GLOBALS + 4 * 3, 0x12345678); // whole
        psp_write32(SC_GLOBALS + 4 * 4, 0x000001FF); // s8 -1
        psp_write32(SC_GLOBALS + 4 * 5, 0x00000100); // s8 0
    }
    void give_page() { psp_write32(kRunner + SR_PAGE, kPage); }
    void give_window() { psp_write32(kRunner + SR_WINDOW, kWindow); }
};

inline uint32_t key(const std::string& s) { return kit::name_hash(s); }
constexpr uint32_t kMinus1 = 0xFFFFFFFF;

// The calls of one name put through the buffer and hashed.
inline std::vector<Want> hashed(uint32_t buffer) {
    return {{sk::kMemsetNid, {buffer, 0, 0x400}}, {SC_NAME_HASH, {buffer, kMinus1}}};
}
inline void append(std::vector<Want>& to, const std::vector<Want>& more) { to.insert(to.end(), more.begin(), more.end()); }

} // namespace pk
