// Registration table of the multiplayer scene's character drawing code.
#include "guest/multiplayer/draw/draw.h"
#include "guest/register.h"

#include <initializer_list>

namespace {

// Pairs guest addresses with the host functions that run them and hands the list to the caller as
// one named table. The address and the function name are pasted from the same bare hex digits, so
// they cannot disagree.
#define MPD_FN(a) {0x##a, psp_func_##a, false},
#define MPD_AT(a) {0x##a, psp_at_##a, true},

// The macros carry their own trailing commas, so entries are set side by side without separators.
const std::initializer_list<PspRecompEntry> k_multiplayer_draw_table = {
    // character base, facing, resource names
    MPD_FN(000B2AA0) MPD_FN(000B2B18) MPD_FN(000B28A8) MPD_FN(000B2F04) MPD_AT(000B2F18)
    MPD_FN(000B2B54) MPD_FN(000B2CC4) MPD_AT(000B2CBC) MPD_AT(000B2E2C)
    MPD_AT(000B2B94) MPD_AT(000B2BB4) MPD_AT(000B2D04) MPD_AT(000B2D24)
    MPD_BUNDLE_ARMS(MPD_FN) MPD_PART_ARMS(MPD_FN)
    // player actor
    MPD_FN(000AE614) MPD_FN(000AE6F4) MPD_FN(000AE760) MPD_FN(000AE7A0)
    MPD_FN(000AE90C) MPD_FN(000AE96C) MPD_FN(000AEA04) MPD_FN(000AEAD8)
    MPD_FN(000AEB68) MPD_FN(000AEBAC) MPD_FN(000AEC88) MPD_FN(000AED04)
    MPD_FN(000AF2C4) MPD_INPUT_ARMS(MPD_FN) MPD_FN(000AEE2C) MPD_FN(000AEF9C)
    MPD_FN(000AF620) MPD_FN(000AF700) MPD_FN(000AF814) MPD_FN(000AFCF8)
    // companion
    MPD_FN(000AFD24) MPD_FN(000AFE70) MPD_FN(000AFEC4) MPD_FN(000AFEEC)
    MPD_FN(000B00E0) MPD_FN(000B012C) MPD_FN(000B0158) MPD_FN(000B0368)
    MPD_FN(000B07A0)
    MPD_FN(000B0874) MPD_SETUP_A_ENTRIES(MPD_AT)
    MPD_FN(000B0C0C) MPD_SETUP_B_ENTRIES(MPD_AT) MPD_FN(000B0CFC)
    MPD_FN(000B0D00) MPD_TAIL_ENTRIES(MPD_AT)
};

} // namespace

// The result points into the list instead of copying it, which works because the list has static
// storage.
GuestTable guest_multiplayer_draw_table() {
    return {"multiplayer/draw", k_multiplayer_draw_table.begin(), k_multiplayer_draw_table.size()};
}
