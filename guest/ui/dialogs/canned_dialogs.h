// The canned message dialogs (canned.def lists them).
#pragma once

#include "guest/ui/dialogs/dialogs.h"

constexpr uint32_t UI_OPT_NONE = 0xFFFFFFFF; // the member stores no options

struct UiCannedMember {
    uint32_t fn;
    psp_fn getter;
    uint32_t options;
    uint32_t calls;
};
// The family: text from the getter, block cleared and filled, mode 1, the
// options, the text (and the second text for a six-call member), start.
void ui_canned_member(const UiCannedMember& m, uint32_t options);

#define UI_GETTER(g, text) void psp_func_##g();
#define UI_MEMBER(member, getter, options, calls) void psp_func_##member();
#define UI_SPECIAL(member) void psp_func_##member();
#include "guest/ui/dialogs/canned.def"
void psp_func_0000482C();
void psp_func_00004D68();
void psp_func_00005524();
void psp_func_0000553C();

// The return points of a member's calls (member + 4 × call site), which
// only a computed jump could reach: reported, and the run ends.
template <uint32_t A>
void ui_canned_return_point() { psp_unresumable_entry(A); }
