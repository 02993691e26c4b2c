// The things that stand on the party map: the pool of map event objects
// (96-byte records in place in the map object), the tests and the event
// step that decide what an object does to the party's step, and the
// avatar reaction that queues a cue on the party's figure. Everything
// lives in guest memory; callees of other directories are reached by
// address.
#pragma once

#include "runtime/guest.h"
#include "guest/audio/sound/exports.h"
#include "guest/data/progress/exports.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/partymap/view/exports.h"
#include "guest/script/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/ui/layers/exports.h"
#include "guest/ui/windows/exports.h"

namespace pmo {

// ---- MapEventObject (96 bytes) ------------------------------------------------
inline constexpr uint32_t EV_POS_X = 0, EV_POS_Y = 4, EV_MAP = 8, EV_NUMBER = 10, EV_KIND = 12, EV_PARAM = 14,
                          EV_SAVED_PARAM = 16, EV_SAVED_GROUP = 18, EV_SELECTION = 20, EV_LEAN = 22,
                          EV_ANCHOR = 24, EV_LABEL = 28, EV_OVERLAY = 32, EV_UNITS = 36, EV_TENS = 40,
                          EV_HUNDREDS = 44, EV_EXTRA = 48, EV_EXTRA2 = 52, EV_BUNDLES = 56, EV_AVATAR = 72,
                          EV_TEXTURE = 76, EV_SLOT = 80, EV_DISPLAY = 84, EV_FLAGS = 88, EV_IN_USE = 92;
inline constexpr uint32_t EV_SIZE = 96;

// Event kinds the step reacts to.
inline constexpr uint32_t KIND_GATE = 1, KIND_LOCK = 2, KIND_PASSAGE = 22, KIND_BLOCK = 23;

// Event status codes.
inline constexpr uint32_t ST_NONE = 0, ST_REFUSED = 25, ST_GATE_LOW = 28, ST_FLAG_UNSET = 31;

// ---- saved progress ---------------------------------------------------------------
inline constexpr uint32_t FLAG_A = 1825, FLAG_B = 1826, FLAG_C = 1827, FLAG_D = 1828;

// ---- MapObject fields and the party-map grids ----------------------------------------
inline constexpr uint32_t KIND_SCRIPT = 4;

// The relocation's pieces share one 48-byte frame: s0-s7 from +0, ra at
// +32. s0 the MapObject, s1 the key, s2 the destination column, s3 its
// row, s4 the row scanned, s5 the column, s6 the grid, s7 the width.
inline constexpr uint32_t RELOC_FRAME = 48, RELOC_RA = 32;
// The view reset's 16-byte frame: s0 at +0, ra at +4.

// ---- display ---------------------------------------------------------------------
inline constexpr uint32_t ELEMENT_BRANCHES = 0x000F0018; // 30 branch addresses, by kind - 1
inline constexpr uint32_t SLOT_FIRST = 0x000EFF39, SLOT_SECOND = 0x000EFF28; // signed bytes
// The element dispatcher's 16-byte frame: s0 (the record) at +0, ra at +4;
// its branches run in it with the parameter in a1.

// ---- kind dispatch -------------------------------------------------------------------
inline constexpr uint32_t HANDLERS = 0x000F0090; // 27 handler addresses, by kind - 3
inline constexpr uint32_t HANDLER_ROWS = 27, FIRST_HANDLED = 3;
inline constexpr uint32_t REQ_LEAN = 0x02, REQ_MOVE = 0x04, REQ_SIGNAL_A = 0x08, REQ_SIGNAL_B = 0x10,
                          REQ_FLAG = 0x20, REQ_CLEARED = 0x3C;
inline constexpr uint32_t SFX_SIGNAL = 1023, SFX_CUE_10 = 1024, SFX_CUE = 1025, SFX_CUE_0 = 1026;
inline constexpr uint32_t CUE_BLOCK_A = 1142, CUE_BLOCK_B = 1143, VOICE_BLOCK = 58;
// The dispatch's frame, shared with its handlers: s0-s4 from +0, ra at
// +20. s0 the record, s1 the status word, s2 the tile code, s3 the pass
// code, a0 the allow byte at a handler's entry.
inline constexpr uint32_t KIND_FRAME = 32, KIND_RA = 20;

inline constexpr uint32_t ST_MOVING = 27;
inline constexpr uint32_t CUE_WARP_A = 1153, CUE_WARP_B = 1154, VOICE_WARP = 64;
inline constexpr uint32_t CUE_ITEM_A = 1140, CUE_ITEM_B = 1141, VOICE_ITEM = 57, SFX_ITEM = 1022;
inline constexpr uint32_t CUE_SCRIPT_A = 1118, CUE_SCRIPT_B = 1119, VOICE_SCRIPT = 43;
inline constexpr uint32_t ITEM_GROUP_FLAGS = 63;
inline constexpr uint32_t SCRIPT_FIXED = 0x000F0004;
inline constexpr uint32_t FLAG_EVENT_DONE = 643;

// ---- counter objects ---------------------------------------------------------------
inline constexpr uint32_t EL_GATE_LABEL = 61, EL_GATE_DIGIT = 62, EL_BLOCK_DIGIT = 60;
inline constexpr uint32_t OVERLAY_ELEMENTS = 0x000F5E38; // u32 element by main element
// The counter set-ups' 16-byte frame: s0 (the record) at +0, ra at +4;
// each return point finds the new object in v0.

// ---- scripts -----------------------------------------------------------------------
inline constexpr uint32_t SCRIPT_LOW = 0x000EFFBC, SCRIPT_30K = 0x000EFFD4, SCRIPT_FORMAT = 0x000EFFEC;
inline constexpr uint32_t ST_SCRIPT = 24;
inline constexpr uint32_t PARAM_SPECIAL = 135;

// ---- game objects -----------------------------------------------------------------

// Sound effects and avatar cues of the step.
inline constexpr uint32_t SFX_LOCK_OPEN = 1020, SFX_GATE_OPEN = 1029, SFX_REFUSE = 1030;
inline constexpr uint32_t CUE_OPEN_A = 1138, CUE_OPEN_B = 1139, VOICE_OPEN = 56;
inline constexpr uint32_t CUE_REFUSE_A = 1082, CUE_REFUSE_B = 1083, VOICE_REFUSE = 25;

// ---- callees of other directories ---------------------------------------------------
// The party avatar's cue request (built with the avatar, reached by address).
inline constexpr uint32_t AVATAR_CUE = 0x000A5200;

// Refused steps, counted per kind (host-side; reset with the guest state).
enum Guard : uint32_t { GUARD_RELOC_DEST, GUARD_RELOC_CELLS, GUARD_NO_OBJECT, GUARD_TENS, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace pmo

// The event-object record.
void psp_func_000A2588();
void psp_func_000A25D4();
void psp_func_000A25F8();
void psp_func_000A26E0();
void psp_func_000A2730();
void psp_func_000A2754();
void psp_func_000A275C();
// Tests and the avatar reaction.
void psp_func_000A276C();
void psp_at_000A2794();
void psp_func_000A279C();
void psp_at_000A27B8();
void psp_func_000A27C4();
void psp_at_000A27E0();
void psp_func_000A27E8();
void psp_at_000A2814();
void psp_at_000A2830();
void psp_at_000A284C();
void psp_at_000A2864();
void psp_at_000A286C();
void psp_func_000A2874();
void psp_at_000A28BC();
void psp_func_000A28C4();
void psp_at_000A28D8();
void psp_at_000A28EC();
void psp_at_000A28FC();
void psp_at_000A290C();
void psp_at_000A2920();
void psp_func_000A2928();
// Map view reset and script-event relocation.
void psp_func_000A2400();
void psp_at_000A245C();
void psp_at_000A2490();
void psp_func_000A2244();
void psp_func_000A22B4();
void psp_func_000A22C0();
void psp_at_000A236C();
void psp_at_000A23A4();
void psp_at_000A23B0();
void psp_func_000A23C0();
void psp_func_000A23D0();
// Display selection, forced selection, offset and the apply-by-key walk.
void psp_func_000A2D44();
void psp_func_000A2DE4();
void psp_func_000A30FC();
void psp_func_000A21BC();
// Display element by kind: dispatcher, branches, selectors.
#define PMO_ELEMENT_PIECES(X)                                                                                  \
    X(000A2F4C) X(000A2FA8) X(000A2FBC) X(000A2FD0) X(000A2FE4) X(000A2FF8) X(000A300C) X(000A3020)          \
    X(000A3034) X(000A3048) X(000A305C) X(000A3070) X(000A3084) X(000A30C0) X(000A30D4) X(000A30E8)          \
    X(000A2E30) X(000A2E38) X(000A2E70) X(000A2EA8) X(000A2EB0) X(000A2EB8) X(000A2EC0) X(000A2EC8)          \
    X(000A2ED0) X(000A2ED8) X(000A2EE0) X(000A2EE8) X(000A2EF0) X(000A2F44)
#define PMO_DECLARE(a) void psp_func_##a();
PMO_ELEMENT_PIECES(PMO_DECLARE)
#undef PMO_DECLARE
// Kind dispatch, common tail and the handlers of signals, flag blocks and cues.
void psp_func_000A3A40();
void psp_func_000A451C();
void psp_func_000A4088();
void psp_func_000A40C0();
void psp_func_000A4464();
void psp_func_000A44E4();
void psp_func_000A44F4();
void psp_func_000A4514();
// Counter gate and flag block set-up.
void psp_func_000A3294();
void psp_at_000A32E8();
void psp_at_000A3314();
void psp_at_000A3350();
void psp_at_000A3370();
void psp_at_000A33AC();
void psp_func_000A3448();
void psp_at_000A34F4();
void psp_at_000A3520();
void psp_at_000A3560();
void psp_at_000A358C();
void psp_at_000A35CC();
void psp_at_000A35F4();
void psp_at_000A3634();
// Counter placement and the animation-end check.
void psp_func_000A3144();
void psp_func_000A33C8();
void psp_at_000A3434();
void psp_at_000A3440();
void psp_func_000A3654();
void psp_at_000A3678();
// Warp, collectible and script handlers.
#define PMO_HANDLER_PIECES(X)                                                                                  \
    X(000A3C3C) X(000A3CE4) X(000A3D7C) X(000A3E18) X(000A3EB4) X(000A3F50) X(000A3FEC) X(000A40F8)          \
    X(000A4180) X(000A4214) X(000A42A8) X(000A433C) X(000A43D0) X(000A3AAC) X(000A3B40)
#define PMO_DECLARE(a) void psp_func_##a();
PMO_HANDLER_PIECES(PMO_DECLARE)
#undef PMO_DECLARE
// Event start, named scripts and the number change.
void psp_func_000A2B70();
void psp_func_000A2C18();
void psp_func_000A2CB8();
// The event step.
void psp_func_000A293C();

// ==== Event-object layout, display set-up and the party-map menu ====================
namespace pmo::ds {

inline constexpr uint32_t RAISE = 112, LEAN_STEP = 4, LEAN_LIMIT = 16;
inline constexpr uint32_t SEL_REST = 9, SEL_PLUS = 12, SEL_MINUS = 13;
inline constexpr uint32_t START_Y = 300;
inline constexpr uint32_t PART_MAIN = 0x204, PART_SCRIPT = 0x209, PART_EXTRA = 0x200, CHILD_TEXTURE = 0x20A;
inline constexpr uint32_t EXTRA_FIRST = 20001, EXTRA_LAST = 29999;
inline constexpr uint32_t DB_COLUMN = 19;

// The layout's 32-byte frame: s0 the record, s1 the lean direction's
// address, s2 the direct layer flag, s3 the base layer, from +0; ra at +16;
// the lean direction read at the start at +20.
inline constexpr uint32_t LAYOUT_FRAME = 32, LAYOUT_RA = 16, LAYOUT_LEAN = 20;
// The set-up's 32-byte frame: the 4-byte frame-range buffer at +0, s0 the
// record, s1 the main element, s2 the part and then the extra object, s3
// the texture record, from +4; ra at +20.
inline constexpr uint32_t SETUP_FRAME = 32, SETUP_SAVE = 4, SETUP_RA = 20;

// Refused steps of the set-up (host-side, reset with the guest state).
enum Guard : uint32_t { GUARD_NO_DB_RECORD, GUARD_COUNT };
void guard(Guard g, const char* what);
uint32_t guard_count(Guard g);

} // namespace pmo::ds

namespace pmo::mm {

// ---- MapMenu (92 bytes) ----
inline constexpr uint32_t MENU_SIZE = 92;
inline constexpr uint32_t OWNER = 0, VISIBLE = 4, KEY_SHOWN = 24, KEY_IDS = 28, GATE_SHOWN = 40, GATE_IDS = 44,
                          POINT_SHOWN = 52, POINT_IDS = 56, PROGRESS_HIDDEN = 64, LOAD_FLAGS = 68, RESERVED = 72,
                          PACKAGE = 76, CHANGED = 80, LAYERS = 84, PAGE = 88;
inline constexpr uint32_t LAYER_COUNT = 1, ELEMENT_SLOTS = 50;

inline constexpr uint32_t BUTTON_L = 0x100;
inline constexpr uint32_t FLAG_HIDE = 871;

// The update's pieces share one 32-byte frame: s0 the menu, s1 the allow
// byte and then the row, s2 spare, s3 the global-variable base, from +0;
// ra at +16.
inline constexpr uint32_t UPDATE_FRAME = 32, UPDATE_RA = 16;

// A menu whose set-up got no layer manager or no page (host-side count).
void refuse_unbuilt(const char* what);
uint32_t unbuilt_count();

} // namespace pmo::mm

// Event-object layout: the body and its further entries.
#define PMO_LAYOUT_ENTRIES(X)                                                                                  \
    X(000A3714) X(000A374C) X(000A375C) X(000A3784) X(000A379C) X(000A37AC) X(000A37D4) X(000A37FC)          \
    X(000A3820) X(000A3830) X(000A3840) X(000A3870) X(000A3890) X(000A3898) X(000A38BC) X(000A38D0)          \
    X(000A38D8) X(000A38EC) X(000A38F0) X(000A393C) X(000A3944) X(000A394C) X(000A3954) X(000A395C)          \
    X(000A39A0) X(000A39A8) X(000A39B0) X(000A39EC) X(000A3A24)
// Event-object display set-up: the body and its further entries.
#define PMO_SETUP_ENTRIES(X)                                                                                   \
    X(000A459C) X(000A45B4) X(000A45D0) X(000A45E8) X(000A4600) X(000A4618) X(000A4628) X(000A4638)          \
    X(000A4640) X(000A4654) X(000A467C) X(000A46A4) X(000A46B0) X(000A46CC) X(000A46EC) X(000A470C)          \
    X(000A4728) X(000A4734) X(000A4750) X(000A475C) X(000A4778) X(000A4784) X(000A47C8) X(000A47EC)          \
    X(000A4800) X(000A4818) X(000A4828) X(000A4840) X(000A4868) X(000A4884) X(000A4890) X(000A489C)
// The party-map menu and the pieces of its update.
#define PMO_MENU_PIECES(X)                                                                                     \
    X(000A5278) X(000A5358) X(000A5464) X(000A5768) X(000A5798) X(000A52B8) X(000A5308) X(000A546C)          \
    X(000A55D0) X(000A55FC) X(000A5604) X(000A565C) X(000A5688) X(000A5690) X(000A5718) X(000A5744)          \
    X(000A574C)
#define PMO_DECLARE(a) void psp_func_##a();
#define PMO_DECLARE_AT(a) void psp_at_##a();
PMO_DECLARE(000A3680)
PMO_LAYOUT_ENTRIES(PMO_DECLARE_AT)
PMO_DECLARE(000A4540)
PMO_SETUP_ENTRIES(PMO_DECLARE_AT)
PMO_MENU_PIECES(PMO_DECLARE)
#undef PMO_DECLARE_AT
#undef PMO_DECLARE
void psp_body_000A3680(uint32_t entry);
void psp_body_000A4540(uint32_t entry);
