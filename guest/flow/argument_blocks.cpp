// Handler blocks of the flow states that choose by the exit argument or
// throw the stack away: the choice state, the record group, the sub-flow
// states that return through the pseudo-state 0x720A6DBA, and the play
// choice after the play is copied into the save record.
#include "guest/flow/handler.h"

namespace {

constexpr uint32_t kGroupBase = 0xB4CA1B25, kGroupNext = 0xB4E64A27, kGroupOther = 0xB4D832A6;
constexpr uint32_t kGroupEnd = 0xBD997FF8;

void begin(uint32_t body, uint32_t entry) {
    if (entry != body) psp_unresumable_entry(entry);
}
void finish(bool unwound) {
    if (!unwound) fl_block_end();
}

bool present_group(FlBlock& k) { return k.song(27) || k.focus(2, 0, 0, 0); }

// Reset, then the two entries below the return state.
bool interlude(FlBlock& k, uint32_t follow) {
    if (k.reset()) return true;
    const uint32_t fc = FlBlock::fc();
    fl_chain(fc, {FS_SCENE3, FS_INTERLUDE});
    psp_write32(fc + FL_FOLLOW, follow);
    return k.run();
}

// The pair state: argument 1 rebuilds the group with `above` on top.
void group_pair(uint32_t body, uint32_t entry, uint32_t above) {
    begin(body, entry);
    FlBlock k(body);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(present_group(k));
    if (code == 3) return finish(k.drop_run());
    if (FlBlock::arg() != 1) return finish(k.push_run(kGroupEnd));
    if (k.reset()) return;
    fl_chain(FlBlock::fc(), {FS_SCENE3, kGroupBase, above});
    finish(k.run());
}

} // namespace

// 0x34C5D3B2: argument 0 pushes the value the switch left in a1.
void psp_body_0009AA28(uint32_t entry) {
    begin(0x9AA28, entry);
    FlBlock k(0x9AA28);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(k.song(3) || k.focus(3, 3, 0, 0));
    if (code == 3) return finish(k.call(psp_func_00097474));
    const uint32_t copy_play = psp_cpu.gpr[PSP_A1];
    finish(k.push_run(FlBlock::arg() == 0 ? copy_play : FS_BACKLOG));
}

void psp_body_0009AAB0(uint32_t entry) { // 0xB4CA1B25
    begin(0x9AAB0, entry);
    FlBlock k(0x9AAB0);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(present_group(k));
    if (code == 3) return finish(k.drop_run());
    if (FlBlock::arg() == 1) return finish(k.push_run(kGroupNext));
    if (k.reset() || k.push(FS_INTERLUDE)) return;
    psp_write32(FlBlock::fc() + FL_FOLLOW, FS_SCENE3);
    finish(k.run());
}

void psp_body_0009AB6C(uint32_t entry) { group_pair(0x9AB6C, entry, kGroupNext); }  // 0xB4D832A6
void psp_body_0009AC70(uint32_t entry) { group_pair(0x9AC70, entry, kGroupOther); } // 0xB4E64A27

void psp_body_0009A830(uint32_t entry) { // 0x744105B7
    begin(0x9A830, entry);
    FlBlock k(0x9A830);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(k.song(6) || k.focus(3, 0, 0, 0));
    if (code == 3) return finish(interlude(k, FS_SECTION49));
    const uint32_t fc = FlBlock::fc();
    psp_write32(fc + FL_PLAY_MODE, 6);
    psp_write16(fc + FL_HUB_COUNTER, (uint32_t)FlBlock::arg() & 0xFFFF);
    finish(k.push_run(FS_LIST));
}

void psp_body_0009A908(uint32_t entry) { // 0xB1200B41
    begin(0x9A908, entry);
    FlBlock k(0x9A908);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(k.song(6) || k.focus(3, 3, 0, 2002));
    if (code == 3) return finish(k.call(psp_func_000977FC));
    finish(interlude(k, FS_SECTION49));
}

// 0x3A88C8AD: argument 3 pushes the value the switch left in s3.
void psp_body_0009B290(uint32_t entry) {
    begin(0x9B290, entry);
    FlBlock k(0x9B290);
    const int32_t code = FlBlock::code();
    if (code == 0) return finish(k.song(2) || k.focus(3, 1, 0, 0));
    if (code == 3) return finish(k.reset() || k.push_run(FS_SCENE3));
    const uint32_t next_play = psp_cpu.gpr[PSP_S3];
    if (k.call(psp_func_00098ECC)) return;
    const uint32_t fc = FlBlock::fc();
    uint32_t key = 0;
    switch (FlBlock::arg()) {
    case 0:
        psp_write32(fc + FL_PLAY_MODE, 5);
        psp_write32(fl_global(88), 0);
        psp_write32(fc + FL_STAGE_COUNT, 0);
        key = FS_STAGE;
        break;
    case 1: key = FS_COURSE_END; break;
    case 2: key = FS_COURSE_D; break;
    case 3: key = next_play; break;
    default: break;
    }
    if (key != 0 && k.push(key)) return;
    finish(k.run());
}
