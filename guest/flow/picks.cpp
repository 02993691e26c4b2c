// The pick id maps (a number within one of the pick groups to the game-wide
// pick, stored with variant 0 as pick 0 or pick 1 of the progress model)
// and the system sound-cue wrappers of the menu screens.
//
// Map frame: ra at +0 of 16 bytes. A head leaves a1 = 94 and a2 = the pick
// number, jumps through its group's table to an arm, which loads its value
// into a1 and continues in the group's tail; the tail stores the pick and
// pops the frame.
#include "guest/flow/flow.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"

namespace {

constexpr uint32_t kFrame = 16, kSaveRa = 0;
constexpr uint32_t kArmStep = 8;

struct PickGroup {
    uint32_t head;       // 0: no head (group 8)
    uint32_t table;      // the head's jump table (0: comparisons)
    uint32_t first_arm;
    uint32_t first_value;
    uint32_t size;
    uint32_t tail;
};

constexpr PickGroup kGroups[] = {
    {0x00097E00, 0xEF090, 0x00097E44, 1, 18, 0x00097ED0},
    {0x00097EFC, 0xEF0D8, 0x00097F40, 19, 8, 0x00097F7C},
    {0x00097FA8, 0xEF0F8, 0x00097FEC, 27, 10, 0x00098038},
    {0x00098064, 0xEF120, 0x000980A8, 37, 12, 0x00098104},
    {0x00098130, 0xEF150, 0x00098174, 49, 13, 0x000981D8},
    {0x00098204, 0xEF188, 0x00098248, 62, 11, 0x0009829C},
    {0x000982C8, 0xEF1B8, 0x0009830C, 73, 9, 0x00098350},
    {0x0009837C, 0, 0, 82, 5, 0},
    {0, 0, 0x00098460, 87, 7, 0x00098494},
};

const PickGroup& group_of_head(uint32_t head) {
    size_t i = 0;
    while (kGroups[i].head != head) ++i;
    return kGroups[i];
}

// a1 = the pick number, a2 = the number within the group.
void head(const PickGroup& g) {
    uint32_t* r = psp_cpu.gpr;
    r[PSP_SP] -= kFrame;
    psp_write32(r[PSP_SP] + kSaveRa, r[PSP_RA]);
    const uint32_t k = psp_s16(r[PSP_A2]) - 1;
    const uint32_t pick = (r[PSP_A1] & 0xFFFF) != 0 ? 1 : 0;
    if (g.table == 0) {
        // Group 7 compares instead of jumping and stores the pick itself.
        psp_set_arg_list(
            {data_progress::globals::PROGRESS_MODEL, pick, k < g.size ? g.first_value + k : NO_PICK, 0, 0});
        if (psp_call_site(data_progress::SET_SELECTION_PAIR, g.head, 1)) return;
        r[PSP_RA] = psp_read32(r[PSP_SP] + kSaveRa);
        r[PSP_SP] += kFrame;
        psp_return();
        return;
    }
    r[PSP_A2] = pick;
    r[PSP_A1] = NO_PICK;
    if (k < g.size) {
        psp_dispatch(psp_read32(g.table + 4 * k));
        return;
    }
    psp_dispatch(g.tail);
}

// a1 = the value, a2 = the pick number, the head's frame in place.
void tail(uint32_t fn) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t value = r[PSP_A1], pick = r[PSP_A2];
    if (psp_call_site(data_progress::SET_SELECTION_PAIR, fn, 1,
                      {data_progress::globals::PROGRESS_MODEL, pick, value, 0, 0}))
        return;
    r[PSP_RA] = psp_read32(r[PSP_SP] + kSaveRa);
    r[PSP_SP] += kFrame;
    psp_return();
}

// The arm at `at`: its value into a1, then the tail.
void arm(uint32_t at) {
    for (const PickGroup& g : kGroups) {
        if (g.first_arm == 0 || at < g.first_arm || at >= g.first_arm + kArmStep * g.size) continue;
        psp_cpu.gpr[PSP_A1] = g.first_value + (at - g.first_arm) / kArmStep;
        psp_dispatch(g.tail);
        return;
    }
    psp_unresumable_entry(at);
}

} // namespace

#define FL_HEAD(a) void psp_func_##a() { head(group_of_head(0x##a)); }
FL_PICK_HEADS(FL_HEAD)
#undef FL_HEAD
#define FL_TAIL(a) void psp_func_##a() { tail(0x##a); }
FL_PICK_TAILS(FL_TAIL)
#undef FL_TAIL

// One function per arm, each loading its value.
#define FL_PICK_ARM(a) void psp_func_##a() { arm(0x##a); }
#include "guest/flow/pick_arms.def"
#undef FL_PICK_ARM

// ---- sound cues -------------------------------------------------------------------

namespace {
void cue(uint32_t fn, uint32_t id) {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = audio_sound::globals::BGM;
    r[PSP_A1] = id;
    if (psp_call_site(audio_sound::PLAY_SYSTEM_SOUND, fn, 1)) return;
    psp_return_to(ra);
}
} // namespace

void psp_func_000985C0() { cue(0x000985C0, 1001); }
void psp_func_000985E4() { cue(0x000985E4, 1163); }
void psp_func_0009862C() { cue(0x0009862C, 1002); }
void psp_func_00098650() { cue(0x00098650, 1013); }
void psp_func_00098674() { cue(0x00098674, 1003); }
void psp_func_00098698() { cue(0x00098698, 1004); }
void psp_func_000986BC() { cue(0x000986BC, 1005); }
void psp_func_000986E0() { cue(0x000986E0, 1006); }
void psp_func_00098704() { cue(0x00098704, 1008); }
