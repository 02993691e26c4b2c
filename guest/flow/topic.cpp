// The topic script: one fixed script started with a topic (the name hash of
// a string chosen by the flow state on top of the stack and, for some
// states, by the current screen's page) in a script global.
//
// Frame: 16 bytes, s0 at +0, s1 at +4, s2 at +8, ra at +12, popped by
// 0x9C0CC and 0x9C148. s0 = the controller, s1 = the globals, s2 = the
// script holder.
#include "guest/flow/handler.h"
#include "guest/script/exports.h"
#include "guest/system/exports.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kFn = 0x9BA50;
constexpr uint32_t kFrame = 16, kSaves = 3, kSaveAt = 0, kRaAt = 12;
constexpr uint32_t kAfterRunning = 0x9BA84, kAfterStart = 0x9C148;
constexpr uint32_t kPages = 6;

struct TopicRow {
    uint32_t state;
    uint32_t names[kPages]; // by page; a state without pages has one name at [0]
    bool paged;
};

constexpr TopicRow kTopics[] = {
    {0x27F106EC, {0xEE8B8}, false},
    {0xE61A1AEA, {0xEE8C8}, false},
    {0x22DDEEFA, {0xEE8D4, 0xEE8E4}, true},
    {0xEED492D5, {0xEE914, 0xEE920, 0xEE930, 0xEE940}, true}, // linked play: kLinkedStage
    {0xD4FDEADB, {0xEE950}, false},
    {0x1E539E71, {0xEE960}, false},
    {0x14D6D503, {0xEE970}, false},
    {0x1E584D39, {0xEE980, 0xEE990}, true},
    {0x8F2AE30F, {0xEE99C}, false},
    {0xE201DC35, {0xEE9AC}, false},
    {0xA256C13A, {0xEE9BC}, false},
    {0x8C63046D, {0xEE9CC}, false},
    {0xCD069924, {0xEE9D8, 0xEE9E4, 0xEE9F4}, true},
    {0x744105B7, {0xEEA04}, false},
    {0xB1200B41, {0xEEA14}, false},
    {0x639E4479, {0xEEA20, 0xEEA30, 0xEEA40, 0xEEA50}, true},
    {0x34C5D3B2, {0xEEA60}, false},
    {0xB4CA1B25, {0xEEA6C}, false},
    {0xB4D832A6, {0xEEA78}, false},
    {0x785BA131, {0xEEA78}, false},
    {0xB4E64A27, {0xEEA84}, false},
    {0xE3D4AAE5, {0xEEA90}, false},
    {0x91AEB1CE, {0xEEA9C}, false},
    {0xF1AF14AF, {0xEEAAC}, false},
    {0xAE62B0B4, {0xEEABC, 0xEEACC}, true},
    {0xF35763B1, {0xEEADC, 0xEEAEC}, true},
    {0x3A88C8AD, {0xEEAFC}, false},
    {0x3A96E02E, {0xEEB0C}, false},
};
constexpr TopicRow kLinkedStage = {0xEED492D5, {0xEE8F4, 0xEE8F4, 0xEE904, 0xEE904}, true};

// The name hash's return points, one per name choice in the order of the
// rows above (the linked-play names of 0xEED492D5 before the others).
constexpr uint32_t kHashReturns[] = {
    0x9BB48, 0x9BBAC, 0x9BC80, 0x9BC98, 0x9BCC0, 0x9BCDC, 0x9BD10, 0x9BD2C, 0x9BD60, 0x9BD84, 0x9BD98,
    0x9BDB0, 0x9BDC8, 0x9BDE0, 0x9BDF8, 0x9BE20, 0x9BE3C, 0x9BE54, 0x9BE6C, 0x9BE84, 0x9BEAC, 0x9BED0,
    0x9BEE8, 0x9BF00, 0x9BF18, 0x9BF50, 0x9BF74, 0x9BF88, 0x9BFA0, 0x9BFB8, 0x9BFD0, 0x9BFE8, 0x9C000,
    0x9C018, 0x9C030, 0x9C048, 0x9C070, 0x9C08C, 0x9C0C4, 0x9C0F4, 0x9C10C, 0x9C124,
};

size_t names_in(const TopicRow& t) {
    size_t n = 0;
    while (n < kPages && t.names[n] != 0) ++n;
    return n;
}

// The return point of one name choice (row, page).
uint32_t return_point(const TopicRow* row, uint32_t page, bool linked) {
    size_t i = 0;
    for (const TopicRow& t : kTopics) {
        const bool stage = t.state == kLinkedStage.state;
        if (&t == row) {
            if (stage && linked) return kHashReturns[i + (page >= 2 ? 1 : 0)];
            return kHashReturns[i + (stage ? 2 : 0) + page];
        }
        i += names_in(t) + (stage ? 2 : 0);
    }
    return kHashReturns[0];
}

void step8() {
    psp_cpu.gpr[PSP_A0] = psp_read32(data_progress::globals::SCRIPT_VAR_186);
    psp_func_0009C12C();
}

void topic() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter(kFrame, kSaves, kSaveAt, kRaAt);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S2] = shell::globals::SCRIPT_HOLDER;
    psp_set_arg_list({r[PSP_S2], FL_TOPIC_BLOCKER, 0, 0, 0});
    psp_call_addr_at(script::SCRIPT_RUNNING, kAfterRunning);
    if (psp_cpu.unwind) return;
    psp_body_0009BA50(kAfterRunning);
}

// After the running test: v0 its answer.
void choose() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t fc = r[PSP_S0];
    if (r[PSP_V0] != 0 || (psp_read32(fc + FL_FLAGS) & FL_BIT_TOPICS) == 0) return psp_func_0009C0CC();
    r[PSP_S1] = data_progress::globals::SCRIPT_VAR_0;
    psp_write32(0x187964, 50);
    for (uint32_t a : {data_progress::globals::SCRIPT_VAR_186, 0x18796Cu, 0x187970u}) psp_write32(a, 0);
    const uint32_t top = psp_read32(fc + FL_STACK + 4 * psp_read32(fc + FL_COUNT));
    const TopicRow* row = nullptr;
    for (const TopicRow& t : kTopics)
        if (t.state == top) row = &t;
    if (row == nullptr) return step8();
    const bool linked = row->state == kLinkedStage.state && (psp_read32(fc + FL_FLAGS) & FL_BIT_LINKED) != 0;
    const TopicRow& names = linked ? kLinkedStage : *row;
    uint32_t page = 0;
    if (names.paged) {
        const int32_t p = (int32_t)psp_read32(data_progress::globals::SCRIPT_VAR_189);
        if (p < 0 || (size_t)p >= names_in(names)) return psp_func_0009C0CC();
        page = (uint32_t)p;
    }
    const uint32_t ret = return_point(row, page, linked);
    psp_set_arg_list({names.names[page], 0xFFFFFFFF, 0, 0, 0});
    psp_call_addr_at(sys::NAME_HASH, ret);
    if (psp_cpu.unwind) return;
    psp_body_0009BA50(ret);
}

} // namespace

void psp_body_0009BA50(uint32_t entry) {
    if (entry == kFn) return topic();
    if (entry == kAfterRunning) return choose();
    for (uint32_t ret : kHashReturns) {
        if (entry == ret) {
            psp_write32(data_progress::globals::SCRIPT_VAR_186, psp_cpu.gpr[PSP_V0]);
            return step8();
        }
    }
    psp_unresumable_entry(entry);
}

void psp_func_0009C0CC() {
    psp_cpu.gpr[PSP_V0] = 0;
    psp_frame_leave(kFrame, kSaves, kSaveAt, kRaAt);
    psp_return();
}

void psp_func_0009C128() { step8(); }

// a0 = the topic: the script starts when there is one.
void psp_body_0009C12C(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x9C12C) {
        if (r[PSP_A0] == 0) return psp_func_0009C0CC();
        psp_write8(r[PSP_S0] + FL_LAYER, 1);
        psp_set_arg_list({r[PSP_S2], FL_TOPIC_SCRIPT, 0, 0, 0});
        psp_call_addr_at(script::START_SCRIPT, kAfterStart);
        if (psp_cpu.unwind) return;
        entry = kAfterStart;
    }
    if (entry != kAfterStart) psp_unresumable_entry(entry);
    r[PSP_V0] = 1;
    psp_frame_leave(kFrame, kSaves, kSaveAt, kRaAt);
    psp_return();
}
