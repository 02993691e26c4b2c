// Handler blocks of the flow states whose next step depends on the exit code
// alone: present on code 0, step back (or hand over to a section entry) on
// code 3, and one fixed successor on every other code.
#include "guest/flow/handler.h"

namespace {

constexpr FlAction kDropRun{FlStep::DropRun, 0, nullptr};
constexpr FlAction kSection49{FlStep::Routine, 0, psp_func_000977FC};
constexpr FlAction push_run(uint32_t key) { return {FlStep::PushRun, key, nullptr}; }
constexpr FlAction routine(psp_fn f) { return {FlStep::Routine, 0, f}; }

const FlSimpleBlock kBlocks[] = {
    {0x9A5F8, 6, {3, 3, 1}, 0, 0, false, kDropRun, {FlStep::PushA2Run, 0, nullptr}}, // 0x8F2AE30F
    {0x9A66C, 30, {2, 1, 1}, 0, 0, false, kDropRun, push_run(FS_SCENE3)},            // 0xE201DC35
    {0x9A6E4, 6, {3, 3, 1}, 0, 0, true, kSection49, kDropRun},                       // 0xA256C13A
    {0x9A760, 6, {3, 0, 0}, 0, 0, false, kSection49, kDropRun},                      // 0x8C63046D
    {0x9A7C8, 6, {3, 3, 0}, 0, 0, false, kSection49, kDropRun},                      // 0xCD069924
    {0x9A9C0, 3, {3, 2, 1}, 0, 0, false, routine(psp_func_00097474), kDropRun},      // 0x639E4479
    {0x9AD74, 30, {2, 1, 1}, 0, 0, false, kDropRun, push_run(FS_LINKED)},            // 0x785BA131
    {0x9B0EC, 30, {8, 1, 1}, 0, 0, false, routine(psp_func_0009757C), push_run(FS_SCENE3)}, // 0xAE62B0B4
    {0x9B158, 0, {3, 3, 0}, 0, 0, false, kSection49, kDropRun},                      // 0xF35763B1
    {0x9B1C0, 2, {1, 0, 0}, 0, 0, false, kDropRun, routine(psp_func_00098D50)},      // 0xD78B72F1
    {0x9B228, 2, {1, 1, 1}, 0, 0, false, kDropRun, routine(psp_func_00096384)},      // 0x2F690E3A
};

void run(uint32_t body, uint32_t entry) {
    fl_simple_entry(kBlocks, sizeof kBlocks / sizeof kBlocks[0], body, entry);
}

} // namespace

void psp_body_0009A5F8(uint32_t e) { run(0x9A5F8, e); }
void psp_body_0009A66C(uint32_t e) { run(0x9A66C, e); }
void psp_body_0009A6E4(uint32_t e) { run(0x9A6E4, e); }
void psp_body_0009A760(uint32_t e) { run(0x9A760, e); }
void psp_body_0009A7C8(uint32_t e) { run(0x9A7C8, e); }
void psp_body_0009A9C0(uint32_t e) { run(0x9A9C0, e); }
void psp_body_0009AD74(uint32_t e) { run(0x9AD74, e); }
void psp_body_0009B0EC(uint32_t e) { run(0x9B0EC, e); }
void psp_body_0009B158(uint32_t e) { run(0x9B158, e); }
void psp_body_0009B1C0(uint32_t e) { run(0x9B1C0, e); }
void psp_body_0009B228(uint32_t e) { run(0x9B228, e); }
