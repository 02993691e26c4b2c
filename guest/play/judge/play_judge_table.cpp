// Registration table of the judgement, scoring and play flow C.
#include "guest/register.h"
#include "guest/play/judge/judge.h"

#include <initializer_list>

// Builds the rows that pair a guest address with its host function, marked false for functions and
// pieces and true for labels, and hands them out as pointer and size.
JD_PIECES(JD_PIECE)
JD_RETURNS(JD_LABEL)

namespace {

#define JD_ROW(a) {0x##a, psp_func_##a, false},
#define JD_LABEL_ROW(a) {0x##a, psp_at_##a, true},
const std::initializer_list<PspRecompEntry> k_play_judge_table = {
    JD_FUNCS(JD_ROW)
    JD_PIECES(JD_ROW)
    JD_LABELS(JD_LABEL_ROW)
    JD_RETURNS(JD_LABEL_ROW)
};
#undef JD_ROW
#undef JD_LABEL_ROW

} // namespace

GuestTable guest_play_judge_table() {
    // The list has static storage, so the pointer stays valid after the return.
    return {"guest/play/judge", k_play_judge_table.begin(), k_play_judge_table.size()};
}
