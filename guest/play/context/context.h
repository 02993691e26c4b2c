// The play context's code: the record's accessors, the chart timeline with
// its handler slots and seek, the timeline reset and beat span, the
// per-frame play update, the section start position, the chart summary,
// the audio-clock step and the play-clock support functions.
#pragma once

#include "guest/play/context/play_records.h"
#include "runtime/guest.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"

#include <bit>

// ---- neighbours reached by address --------------------------------------------------

// ---- module data ----------------------------------------------------------------------
inline constexpr uint32_t PX_TIMING_BOUND_TABLE = 0xF3FF0;   // 6 x s16, frames offset by 128
inline constexpr uint32_t PX_HANDLER_DEFAULT = 0xEBB68;      // the record of the plain kinds
// Handler record of each slot (kind).
inline constexpr uint32_t PX_HANDLER_RECORDS[CT_HANDLER_SLOTS] = {
    0xEBB68, 0xEBB70, 0xEBB78, 0xEBB80, 0xEBB88, 0xEBB68, 0xEBB90, 0xEBB98,
    0xEBBA0, 0xEBB68, 0xEBBA8, 0xEBB68, 0xEBB68, 0xEBB68, 0xEBB68, 0xEBB68,
};

inline constexpr uint32_t PX_BUSY_MARGIN = 500;
inline constexpr uint16_t PX_COOL_DOWN = 1920;

// ---- refused steps ----------------------------------------------------------------------
enum PxGuard : int {
    PX_GUARD_SUMMARY_LANE,   // a note on a lane past the twelve lane counters
    PX_GUARD_UPDATE_LANE,    // a note on a lane past the twelve lane slots
    PX_GUARD_SLOT,           // a lane slot outside 0..11 for a busy or cool-down store
    PX_GUARD_KIND,           // an event kind without a handler slot
    PX_GUARD_TEMPO_MAP,      // a tempo map without two segments or with a beat length <= 0
    PX_GUARD_STALLED_SPAN,   // a beat-span step that covers no time
    PX_GUARD_RANK,           // an idle-lane rank outside 1..count
    PX_GUARD_COUNT
};
// Logs the first refusal of its kind and counts each.
void px_guard(PxGuard kind, const char* what);
uint32_t play_context_guard_count(PxGuard kind);

// ---- call helpers ---------------------------------------------------------------------------
inline uint32_t px_context() { return psp_read32(PLAY_CONTEXT_PTR); }
inline uint32_t px_subobject(uint32_t index) { return psp_read32(play_subobject_slot(index)); }

// Unsigned 32-bit to single precision as the code forms it: a value with the
// top bit set is converted as signed, then 2^32 is added.
inline float px_u2f(uint32_t v) {
    float f = (float)(int32_t)v;
    if ((int32_t)v < 0) f = f + 4294967296.0f;
    return f;
}
// Single precision to unsigned 32-bit, truncating: from 2^31 up through
// subtracting 2^31 first and adding it back.
inline uint32_t px_f2u(float f) {
    if (f >= 2147483648.0f) return psp_trunc_w_s(f - 2147483648.0f) + 0x80000000u;
    return psp_trunc_w_s(f);
}
// The three units of a song time, published together.
inline void px_publish_time(uint32_t pc, uint32_t ms) {
    const uint32_t psr = pc + PC_STATE;
    psp_write32(psr + PSR_TIME_MS, ms);
    psp_div(ms * 60u, 1000);
    psp_write32(psr + PSR_TIME_FRAMES, psp_cpu.lo);
    psp_div((ms << 11) - (ms << 7), 1000);
    psp_write32(psr + PSR_TIME_UNITS, psp_cpu.lo);
}
inline bool px_section_mode(uint32_t pc) {
    return psp_read32(pc + PC_STATE + PSR_SECTION_MODE) == 1 && psp_read32(data_progress::globals::PLAY_READY) == 0;
}

// Calls handler slot `kind` of the timeline for the event (a0 = the adjusted
// object, a1 = the event, a2 = 1); v0 = its result. True when an unwind passes.
bool px_call_handler(uint32_t timeline, uint32_t kind, uint32_t event, uint32_t fn, uint32_t site);

// A piece of a body that only the code before it enters, with working values
// nothing records: reached otherwise, it is reported and the run ends.
#define PX_PIECE(a) void psp_func_##a() { psp_unresumable_entry(0x##a); }

// ---- the functions, by file ---------------------------------------------------------------
#define PX_RECORD_FUNCS(X) X(0006FA24) X(0006FA60) X(0006FA7C) X(0006FA98) X(0006FF74) X(0006FF8C)
#define PX_TIMELINE_FUNCS(X) X(0006F81C) X(0006F9B8) X(0006F9E8) X(0006FBE0)
#define PX_TIMELINE_PIECES(X) X(0006FC48) X(0006FCCC) X(0006FCE0) X(0006FD5C)
#define PX_RESET_FUNCS(X) X(0006FD84) X(0006FAB8)
#define PX_RESET_PIECES(X) X(0006FDF0) X(0006FE14) X(0006FAE8) X(0006FAFC) X(0006FB34)
#define PX_UPDATE_FUNCS(X) X(000705C0) X(0006FFEC)
#define PX_UPDATE_PIECES(X) X(00070094) X(00070268) X(0007026C) X(000702D0) X(00070338) X(00070358) \
    X(0007040C) X(00070480) X(000704B8) X(00070520) X(00070554) X(00070584)
#define PX_SECTION_FUNCS(X) X(000705E8) X(000706A0)
#define PX_SECTION_PIECES(X) X(0007061C) X(0007063C) X(00070644)
#define PX_SECTION_LABELS(X) X(0007065C) X(00070684)
#define PX_SUMMARY_FUNCS(X) X(00070E30) X(00071030) X(00071068)
#define PX_SUMMARY_PIECES(X) X(00070E90) X(00070ED4) X(00070ED8) X(00070EE0)
#define PX_CLOCK_FUNCS(X) X(000706A8)
#define PX_CLOCK_PIECES(X) X(000707C8) X(00070830) X(00070894) X(000709E4) X(00070A70) X(00070A88) X(00070BCC)
#define PX_SUPPORT_FUNCS(X) X(00070C20) X(00070CCC) X(00070DD4) X(00070DC4) X(00070DB4) X(00070D60)

#define PX_ALL_FUNCS(X) PX_RECORD_FUNCS(X) PX_TIMELINE_FUNCS(X) PX_TIMELINE_PIECES(X) PX_RESET_FUNCS(X) \
    PX_RESET_PIECES(X) PX_UPDATE_FUNCS(X) PX_UPDATE_PIECES(X) PX_SECTION_FUNCS(X) PX_SECTION_PIECES(X) \
    PX_SUMMARY_FUNCS(X) PX_SUMMARY_PIECES(X) PX_CLOCK_FUNCS(X) PX_CLOCK_PIECES(X) PX_SUPPORT_FUNCS(X)
// Every piece that only the code before it enters.
#define PX_ALL_PIECES(X) PX_TIMELINE_PIECES(X) PX_RESET_PIECES(X) PX_UPDATE_PIECES(X) PX_SECTION_PIECES(X) \
    PX_SUMMARY_PIECES(X) PX_CLOCK_PIECES(X)

#define PX_DECLARE(a) void psp_func_##a();
PX_ALL_FUNCS(PX_DECLARE)
#undef PX_DECLARE
#define PX_DECLARE_LABEL(a) void psp_at_##a();
PX_SECTION_LABELS(PX_DECLARE_LABEL)
#undef PX_DECLARE_LABEL
