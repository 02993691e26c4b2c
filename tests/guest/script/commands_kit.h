// Set-up of the command handlers' tests: a runner whose image holds the
// instruction under test (built with the assembler) and the strings it
// names, run through the dispatcher and the opcode's case body, with
// recording fakes at every callee of another directory and of the holder.
#pragma once

#include "guest/script/commands.h"
#include "script_kit.h"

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
    SC_FADE_IN, SC_FADE_OUT, SC_SCENE_REQUEST, SC_RAND, SC_SCRIPT_RUNNING, SC_FLOW_DISPATCH,
    SC_FLOW_STATE, SC_PROGRESS_VALUE, SC_NAMED_WAIT, 0x97098, 0x97150, 0x9723C, 0x97370, 0x9757C,
    0x97634, 0x97684, 0x9774C, 0x977FC, 0x97474, 0x964C4, SC_UI_INIT, SC_UI_TABLES,
    SC_UI_FLOW_KEY, SC_UI_SET_BUNDLE, SC_UI_LOADING, SC_UI_BIND_PART, SC_UI_BIND_ELEMENT,
    SC_UI_BIND_RANGE, SC_UI_RESTART, SC_UI_FINISHED, SC_UI_SHOW, SC_UI_SHOWN, SC_UI_AT_START,
    SC_UI_AT_END, SC_UI_NODE_RESTART, SC_UI_NODE_CELL, SC_UI_NODE_RESET, SC_UI_NODE_FINISHED,
    SC_UI_NODE_LAYER, SC_UI_NODE_PART, SC_UI_NODE_SHOW,
};
// Callees that get a name in a register: address and register index.
constexpr std::pair<uint32_t, int> kNamed[] = {
    {SC_SCRIPT_START, 1}, {SC_UI_LOAD, 3}, {SC_UI_NODE, 2}, {SC_UI_SUBNODE, 2},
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
        answer(SC_NEW, [](const Call& c) { return heap_alloc(c.args[0]); });
        for (uint32_t a : kCallees) recorder(a);
        for (auto [addr, reg] : kNamed) {
            const int r = reg;
            answer(addr, [r](const Call& c) {
                g_names.push_back(kit::str(c.args[r]));
                return 0u;
            });
        }
        answer(SC_TEXT_SLOT, [](const Call& c) {
            g_blocks.push_back(kit::bytes(c.args[1], 16));
            return 0u;
        });
        // The current scene's two queries: entry +48 (file source) with a
        // this-adjustment, entry +56 (bundle).
        psp_write16(kSceneTable + SCENE_SOURCE_ENTRY, 0x400);
        psp_write32(kSceneTable + SCENE_SOURCE_ENTRY + 4, kSource);
        psp_write16(kSceneTable + SCENE_BUNDLE_ENTRY, 0x400);
        psp_write32(kSceneTable + SCENE_BUNDLE_ENTRY + 4, kBundleQ);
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
