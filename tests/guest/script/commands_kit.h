// Set-up of the command handlers' tests: a runner whose image holds the
// instruction under test (built with the assembler) and the strings it
// names, run through the dispatcher and the opcode's case body, with
// recording fakes at every callee of another directory and of the holder.
#pragma once

#include "guest/script/commands.h"
#include "script_kit.h"
#include "guest/crt/exports.h"
#include "guest/data/commands/exports.h"
#include "guest/flow/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/dialogs/exports.h"
#include "guest/ui/layers/exports.h"

#include <string>
#include <vector>

namespace ck {

using namespace sk;

constexpr uint32_t kAt = 16;         // the instruction's offset in the image
constexpr uint32_t kStrings = 0x100; // strings of the image from here
constexpr uint32_t kImageBytes = 0x1800;

// One operand: its field in the instruction and its kind and raw value.
struct F {
    uint32_t offset, width;
    Opnd o;
};

// A call the test expects: the callee and its first argument registers
// (a0-a3, t0, t1).
struct Want {
    uint32_t addr;
    std::vector<uint32_t> args;
};

// Names handed over by address, as the callee saw them at its call.
inline std::vector<std::string> g_names;
inline std::vector<std::vector<uint8_t>> g_blocks; // bytes a callee saw at a1 (text-slot record)

// Every callee the handlers of opcodes 22 to 87 reach, by address, with v0 = 0
// unless a test answers otherwise.
constexpr uint32_t kCallees[] = {
    sys::FADE_IN, sys::FADE_OUT, shell::REQUEST_SCENE, crt::RAND, SC_SCRIPT_RUNNING, flow::DISPATCH,
    data_commands::HAS_PREVIOUS_STATE, data_commands::STEP_BEST_VALUE, flow::RUN_RECORDS_COMMAND, 0x97098, 0x97150,
    0x9723C, 0x97370, 0x9757C,
    0x97634, 0x97684, 0x9774C, 0x977FC, 0x97474, 0x964C4, ui_layers::INIT, ui_layers::ALLOC_TABLES,
    ui_layers::SET_FLOW_KEY, ui_layers::SET_LAYER_BUNDLE, ui_layers::LOADING, ui_layers::BIND_ELEMENT,
    ui_layers::BIND_ELEMENT_BY_INDEX,
    ui_layers::BIND_ELEMENT_RANGE, ui_layers::RESTART_ELEMENT, ui_layers::ELEMENT_SETTLED, ui_layers::SET_ELEMENT_SHOWN,
    ui_layers::ELEMENT_SHOWN, ui_layers::ELEMENT_PAST_FIRST_FRAME,
    ui_layers::ELEMENT_PAST_LAST_FRAME, ui_layers::RESTART_CURRENT, ui_layers::RESTART_CURRENT_FRAME_GROUP,
    ui_layers::HIDE_AND_REWIND_CURRENT, ui_layers::CURRENT_SETTLED,
    ui_layers::SET_CURRENT_PRIORITY, ui_layers::SET_ATTACH_ENTRY_SHOWN, ui_layers::SET_CURRENT_SHOWN,
};
// Callees that get a name in a register: address and register index.
constexpr std::pair<uint32_t, int> kNamed[] = {
    {SC_SCRIPT_START,
     1}, {ui_layers::LOAD_BUNDLE_FROM, 3}, {ui_layers::CREATE_IN_LAYER, 2}, {ui_layers::CREATE_ATTACHED, 2},
};

constexpr uint32_t kScene2 = 0x08700400;   // the scene the queries see (this-adjusted)
constexpr uint32_t kSource = 0x08700300;   // file-source query
constexpr uint32_t kBundleQ = 0x08700340;  // bundle query
constexpr uint32_t kManager = 0x08B00000;  // a manager the runner has

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        sk::setup();
        g_names.clear();
        g_blocks.clear();
        load_runner(std::vector<uint8_t>(kImageBytes, 0));
        answer(shell::OPERATOR_NEW, [](const Call& c) { return heap_alloc(c.args[0]); });
        for (uint32_t a : kCallees) recorder(a);
        for (auto [addr, reg] : kNamed) {
            const int r = reg;
            answer(addr, [r](const Call& c) {
                g_names.push_back(kit::str(c.args[r]));
                return 0u;
            });
        }
        answer(ui_dialogs::BIND_TEXT_SLOT_BY_NAME, [](const Call& c) {
            g_blocks.push_back(kit::bytes(c.args[1], 16));
            return 0u;
        });
        // The current scene's two queries: entry +48 (file source) with a
        // this-adjustment, entry +56 (bundle).
        psp_write16(kSceneTable + shell::scene::VSLOT_SOURCE, 0x400);
        psp_write32(kSceneTable + shell::scene::VSLOT_SOURCE + 4, kSource);
        psp_write16(kSceneTable + shell::scene::VSLOT_BUNDLE, 0x400);
        psp_write32(kSceneTable + shell::scene::VSLOT_BUNDLE + 4, kBundleQ);
        recorder(kSource, 0x5150);
        recorder(kBundleQ, 0xB0B0);
    }
    // Plants the string in the image; its offset.
    uint32_t text(const std::string& s, uint32_t at = kStrings) {
        kit::plant_str(code() + at, s);
        return at;
    }
    // Builds an instruction of the opcode (length `length`, operand count
    // byte `count`, or the number of fields) and runs it through the
    // dispatcher: v0 = the command's status. The program counter stands
    // past the instruction, as the run loop leaves it.
    uint32_t run_op(uint32_t opcode, uint32_t length, const std::vector<F>& fields, int count = -1) {
        const uint32_t insn = code() + kAt;
        kit::fill(insn, length, 0);
        psp_write16(insn, opcode);
        psp_write8(insn + 2, length);
        psp_write8(insn + 3, count < 0 ? (uint32_t)fields.size() : (uint32_t)count);
        uint32_t kinds = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            kinds |= fields[i].o.kind << (2 * i);
            for (uint32_t k = 0; k < fields[i].width; ++k)
                psp_write8(insn + fields[i].offset + k, fields[i].o.value >> (8 * k));
        }
        psp_write32(insn + 4, kinds);
        psp_write32(kThread + ST_INSN, insn);
        psp_write32(kThread + ST_PC, kAt + length);
        g_log.clear();
        return call(0x389EC, {kRunner, kThread});
    }
    uint32_t next_pc(uint32_t length) const { return kAt + length; }
    void give_manager() { psp_write32(kRunner + SR_UI, kManager); }
};

// The calls made, in order, against the expected ones (their leading
// arguments).
inline void expect_calls(const std::vector<Want>& want) {
    ASSERT_EQ(g_log.size(), want.size()) << "calls made";
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].addr);
        EXPECT_EQ(g_log[i].addr, want[i].addr);
        for (size_t k = 0; k < want[i].args.size(); ++k) EXPECT_EQ(g_log[i].args[k], want[i].args[k]) << "arg " << k;
    }
}
inline std::vector<uint32_t> only(const std::vector<uint32_t>& all, uint32_t skip) {
    std::vector<uint32_t> out;
    for (uint32_t a : all)
        if (a != skip) out.push_back(a);
    return out;
}

} // namespace ck
