// The display set-up of an event object: its identity fields, then either
// the build of its main display object (with the companions of counter
// gates and flag blocks and the textured extra object of a numbered script
// event) or the release of every display object it holds. Every entry
// resumes from s0-s3 and the frame (see objects.h).
#include "guest/partymap/objects/objects.h"
#include "guest/data/tables/exports.h"
#include "guest/gfx/display/exports.h"
#include "guest/gfx/texture/exports.h"

using namespace pmo;
using namespace pmo::ds;

namespace {

// Stores an event object's identity fields, then runs a state machine that either builds its
// display objects or releases them. The enum values are both the states and the guest addresses at
// which calls return, so a call that finishes at once and one resumed later through its stub go on
// at the same case. Values needed after a call live in s0-s3, the record or the stack frame, never
// only in host locals. A build picks the element and slot, creates the main object, sets its frame
// range, adds companions by kind and ends with the extra object. A release walks a table of slots.
enum : uint32_t {
    START = 0x000A4540,
    // The release: after each unlink.
    REL_1 = 0x000A459C, REL_2 = 0x000A45B4, REL_3 = 0x000A45D0, REL_4 = 0x000A45E8,
    REL_5 = 0x000A4600, REL_6 = 0x000A4618, REL_7 = 0x000A4628, REL_8 = 0x000A4638,
    BUILD = 0x000A4640,
    AFTER_ELEMENT = 0x000A4654, // v0 = the main element
    AFTER_CREATE = 0x000A467C,  // v0 = the main object or 0
    PART_SCRIPT_AT = 0x000A46A4,
    PART_CHOSEN = 0x000A46B0,   // s2 = the part
    AFTER_PART = 0x000A46CC,    // v0 = the part's index
    AFTER_RANGE = 0x000A46EC,   // the frame range in the buffer
    AFTER_ANIMATION = 0x000A470C,
    MAIN_Y = 0x000A4728,
    GATE = 0x000A4734,
    AFTER_GATE = 0x000A4750,
    BLOCK = 0x000A475C,
    AFTER_BLOCK = 0x000A4778,
    EXTRA_SLOTS = 0x000A4784,
    AFTER_EXTRA_CREATE = 0x000A47C8, // v0 = the extra object or 0
    AFTER_EXTRA_PART = 0x000A47EC,   // v0 = the part's index, s2 = the extra object
    AFTER_EXTRA_RANGE = 0x000A4800,
    AFTER_EXTRA_ANIMATION = 0x000A4818,
    AFTER_TRANSFORM = 0x000A4828,
    AFTER_FIND = 0x000A4840,  // v0 = the child 0x20A or 0
    AFTER_QUERY = 0x000A4868, // s3 = the texture record
    AFTER_TEXTURE = 0x000A4884,
    EXTRA_Y = 0x000A4890,
    LEAVE = 0x000A489C,
};

// Slots released in order, each with its owner and its return point.
struct Released {
    // Offset in the event record of the pointer to unlink and then clear.
    uint32_t field;
    bool extra; // owned by the fourth bundle
    // Doubles as the state that clears this slot, so it must be unique within the table.
    uint32_t ret;
};
// The order is part of the control flow: REL_n clears entry n - 1 and then unlinks entry n. A new
// slot needs its own return address, a case label and an entry stub, and the test for the last
// index must move with it.
constexpr Released kReleased[8] = {
    {EV_DISPLAY, false, REL_1}, {EV_LABEL, false, REL_2}, {EV_OVERLAY, false, REL_3}, {EV_UNITS, false, REL_4},
    {EV_TENS, false, REL_5},    {EV_HUNDREDS, false, REL_6}, {EV_EXTRA, true, REL_7}, {EV_EXTRA2, true, REL_8},
};

// EV_SLOT indexes an array of 32-bit bundle addresses, so slot 2 reads the word at EV_BUNDLES + 8.
// A build must let the element selector run first, since its branches write EV_SLOT; a release
// relies on the slot still being the one the objects were made with.
inline uint32_t owner_of(uint32_t ev) { return psp_read32(ev + EV_BUNDLES + 4 * psp_read32(ev + EV_SLOT)); }
inline uint32_t extra_owner(uint32_t ev) { return psp_read32(ev + EV_BUNDLES + 12); }
// The mask drops the upper four bits, among them the enable bit 0x8000: a kind word of 0x8007
// gives kind 7.
inline uint32_t kind_of(uint32_t ev) { return psp_read16(ev + EV_KIND) & 0xFFF; }
// Decides both the main object's part and whether an extra object is considered, so the two
// choices stay in step.
inline bool shows_script_part(uint32_t ev) {
    return kind_of(ev) == KIND_SCRIPT && psp_read16(ev + EV_PARAM) != PARAM_SPECIAL;
}
// The bottom of this routine's stack frame serves as scratch space for a frame range: first frame
// at +0, last at +2, 16 bits each. As it is guest memory, the range survives a resume between the
// call that fills it and the one that uses it.
inline uint32_t buffer() { return psp_cpu.gpr[PSP_SP]; }

// One step of the release: unlink slot i, returning at its return point.
inline bool unlink_slot(uint32_t ev, uint32_t i) {
    // Owner and object are read from the record at each step, so a resumed release needs nothing
    // but s0. A true result means the caller has to return at once and leave the rest to the
    // resumed entry.
    const Released& s = kReleased[i];
    psp_set_args(s.extra ? extra_owner(ev) : owner_of(ev), psp_read32(ev + s.field));
    return psp_call_ret(gfx_display::UNLINK_OBJECT, s.ret);
}

} // namespace

// a0 = record, a1 = map number, a2 = event number, a3 = kind word, t0 =
// parameter (each its low bits).
void psp_body_000A4540(uint32_t entry) {
    // Each pass of the loop reads s0 again, because START replaces it and a resumed entry has no
    // other source for the record.
    uint32_t* r = psp_cpu.gpr;
    uint32_t pc = entry;
    for (;;) {
        const uint32_t ev = r[PSP_S0];
        switch (pc) {
        case START: {
            psp_frame_enter(SETUP_FRAME, 4, SETUP_SAVE, SETUP_RA);
            r[PSP_S0] = r[PSP_A0];
            // At this point ev still holds the caller's s0, read before the frame was opened, so
            // this case works through its own copy of the record address.
            const uint32_t e = r[PSP_S0];
            const uint32_t p = r[PSP_T0] & 0xFFFF;
            psp_write8(e + EV_MAP, r[PSP_A1] & 0xFF);
            psp_write16(e + EV_NUMBER, r[PSP_A2] & 0xFFFF);
            psp_write16(e + EV_KIND, r[PSP_A3] & 0xFFFF);
            psp_write16(e + EV_PARAM, p);
            // Selection and lean start from zero on both paths, so nothing of the previous event's
            // pose carries over into the next layout pass.
            psp_write16(e + EV_SELECTION, 0);
            psp_write16(e + EV_LEAN, 0);
            // Builds when the enable bit is set or the parameter is PARAM_SPECIAL, whatever the
            // kind. A kind word of 0x8003 builds with any parameter; 0x0003 with an ordinary
            // parameter releases everything instead.
            if ((r[PSP_A3] & 0x8000) != 0 || p == PARAM_SPECIAL) {
                pc = BUILD;
                continue;
            }
            if (unlink_slot(e, 0)) return;
            pc = REL_1;
            continue;
        }
        // The entry point tells which unlink has just returned. For REL_3 the search stops at
        // index 2, EV_OVERLAY is cleared, EV_UNITS is unlinked and the state becomes REL_4. The
        // search has no bound of its own; it ends because each of these labels is in the table.
        case REL_1: case REL_2: case REL_3: case REL_4: case REL_5: case REL_6: case REL_7: case REL_8: {
            uint32_t i = 0;
            while (kReleased[i].ret != pc) ++i;
            // The pointer is cleared only after its unlink has returned, since the unlink takes
            // its object from this field.
            psp_write32(ev + kReleased[i].field, 0);
            if (i == 7) {
                pc = LEAVE;
                continue;
            }
            if (unlink_slot(ev, i + 1)) return;
            pc = kReleased[i + 1].ret;
            continue;
        }
        // The selector returns the element in v0, and its branches also write EV_SLOT. It
        // therefore has to run before the first owner_of below, or the object would be made in the
        // bundle of an earlier slot.
        case BUILD:
            psp_set_args(ev, psp_read16(ev + EV_KIND), psp_read16(ev + EV_PARAM));
            psp_call_fn_at(psp_func_000A2F4C, AFTER_ELEMENT);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_ELEMENT:
            // Kept in s1 because the flag block companions need the element again, several calls
            // later.
            r[PSP_S1] = psp_v0();
            psp_set_args(owner_of(ev), psp_read32(ev + EV_DISPLAY), r[PSP_S1], 0);
            psp_call_addr_at(gfx_display::CREATE_OBJECT, AFTER_CREATE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_CREATE: {
            const uint32_t m = psp_v0();
            // Stored before the test, so a failed creation leaves 0 in the record; the layout pass
            // then leaves early for this event.
            psp_write32(ev + EV_DISPLAY, m);
            if (m == 0) {
                // Without a main object the part, range and companion steps are skipped, but the
                // extra slots are still processed, so old extra objects are released even then.
                pmo::guard(GUARD_NO_OBJECT, "no display object for an event object");
                pc = EXTRA_SLOTS;
                continue;
            }
            psp_write16(m + gfx_display::display_object::VALUE, 40);
            // s2 carries the part label into PART_CHOSEN. A script event with an ordinary
            // parameter swaps it for PART_SCRIPT; a script event with PARAM_SPECIAL keeps
            // PART_MAIN.
            r[PSP_S2] = PART_MAIN;
            if (!shows_script_part(ev)) {
                pc = PART_CHOSEN;
                continue;
            }
            [[fallthrough]];
        }
        case PART_SCRIPT_AT:
            // Replaces the zero from START, so the record names the rest selection that belongs to
            // the script part.
            psp_write16(ev + EV_SELECTION, SEL_REST);
            r[PSP_S2] = PART_SCRIPT;
            [[fallthrough]];
        // Three calls turn a label into a running range: label to part index, index to first and
        // last frame in the buffer, and those two into the object's frame range.
        case PART_CHOSEN:
            psp_set_args(owner_of(ev), psp_read32(ev + EV_DISPLAY), r[PSP_S2]);
            psp_call_addr_at(gfx_display::PART_INDEX_OF_LABEL, AFTER_PART);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_PART:
            psp_set_args(owner_of(ev), psp_read32(ev + EV_DISPLAY), psp_v0(), buffer());
            psp_call_addr_at(gfx_display::PART_FRAME_RANGE, AFTER_RANGE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_RANGE:
            // The frames are stored as 16-bit values and passed as signed words, so 0xFFFF arrives
            // as -1 and not as 65535.
            psp_set_args(owner_of(ev), psp_read32(ev + EV_DISPLAY), psp_s16(psp_read16(buffer())),
                         psp_s16(psp_read16(buffer() + 2)));
            psp_call_addr_at(gfx_display::SET_FRAME_RANGE, AFTER_ANIMATION);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_ANIMATION:
            // Gates and blocks take a detour to make their companions and come back to MAIN_Y; the
            // other kinds fall straight into it.
            if (kind_of(ev) == KIND_GATE) {
                pc = GATE;
                continue;
            }
            if (kind_of(ev) == KIND_BLOCK) {
                pc = BLOCK;
                continue;
            }
            [[fallthrough]];
        case MAIN_Y:
            // Only a starting height: the layout pass overwrites it with the anchor's. The object
            // is read from the record again because this state is also reached after the companion
            // calls.
            psp_write16(psp_read32(ev + EV_DISPLAY) + gfx_display::display_object::PLACE_Y, START_Y);
            pc = EXTRA_SLOTS;
            continue;
        case GATE: {
            const uint32_t m = psp_read32(ev + EV_DISPLAY);
            // The bit is added to the flag word and the other bits are kept. The layout pass
            // copies the anchor's flags over this word and has to set the bit again each time.
            psp_write16(
                m + gfx_display::display_object::FLAGS,
                psp_read16(m + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_START_HIDDEN);
            psp_set_args(ev);
            psp_call_fn_at(psp_func_000A3294, AFTER_GATE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_GATE:
            pc = MAIN_Y;
            continue;
        case BLOCK: {
            const uint32_t m = psp_read32(ev + EV_DISPLAY);
            psp_write16(
                m + gfx_display::display_object::FLAGS,
                psp_read16(m + gfx_display::display_object::FLAGS) | gfx_display::display_object::FLAG_START_HIDDEN);
            // The element goes along as a signed 16-bit value, taken from s1 where AFTER_ELEMENT
            // left it.
            psp_set_args(ev, psp_s16(r[PSP_S1]));
            psp_call_fn_at(psp_func_000A3448, AFTER_BLOCK);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_BLOCK:
            pc = MAIN_Y;
            continue;
        case EXTRA_SLOTS: {
            // A rebuild gives back the extra objects it replaces: left
            // linked, they would stay in the fourth bundle's list with
            // nothing pointing to them and keep their pool records.
            static constexpr uint32_t slots[2] = {EV_EXTRA, EV_EXTRA2};
            // Runs before the test for a new extra object, so an event that no longer qualifies
            // still loses its old ones. Adding i gives the two unlinks separate call sites, 24 and
            // 25.
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t object = psp_read32(ev + slots[i]);
                if (object == 0) continue;
                psp_set_args(extra_owner(ev), object);
                if (psp_call_site(gfx_display::UNLINK_OBJECT, START, 24 + i)) return;
                psp_write32(ev + slots[i], 0);
            }
            psp_write32(ev + EV_EXTRA, 0);
            psp_write32(ev + EV_EXTRA2, 0);
            const uint32_t n = psp_read16(ev + EV_NUMBER);
            // Both ends of the number range are included. Events outside it leave here with both
            // extra fields at 0; for those inside, only EV_EXTRA is filled below.
            if (!shows_script_part(ev) || n < EXTRA_FIRST || n > EXTRA_LAST) {
                pc = LEAVE;
                continue;
            }
            // Here the object argument is 0, where the main build passes the current EV_DISPLAY,
            // because the field has just been cleared.
            psp_set_args(extra_owner(ev), 0, 0, 0);
            psp_call_addr_at(gfx_display::CREATE_OBJECT, AFTER_EXTRA_CREATE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_EXTRA_CREATE: {
            const uint32_t x = psp_v0();
            psp_write32(ev + EV_EXTRA, x);
            // A failed creation is reported and ends the set-up; the main object built earlier
            // stays in place.
            if (x == 0) {
                pmo::guard(GUARD_NO_OBJECT, "no display object for an event's extra object");
                pc = LEAVE;
                continue;
            }
            // From here on s2 means the extra object and no longer the part label. All later extra
            // states, resumed ones included, depend on that.
            r[PSP_S2] = x;
            psp_write16(x + gfx_display::display_object::VALUE, 40);
            psp_set_args(extra_owner(ev), x, PART_EXTRA);
            psp_call_addr_at(gfx_display::PART_INDEX_OF_LABEL, AFTER_EXTRA_PART);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_EXTRA_PART:
            // Reuses the same stack buffer as the main object, whose range has already been
            // consumed by then.
            psp_set_args(extra_owner(ev), r[PSP_S2], psp_v0(), buffer());
            psp_call_addr_at(gfx_display::PART_FRAME_RANGE, AFTER_EXTRA_RANGE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_EXTRA_RANGE:
            psp_set_args(extra_owner(ev), r[PSP_S2], psp_s16(psp_read16(buffer())), psp_s16(psp_read16(buffer() + 2)));
            psp_call_addr_at(gfx_display::SET_FRAME_RANGE, AFTER_EXTRA_ANIMATION);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_EXTRA_ANIMATION:
            psp_set_args(extra_owner(ev), r[PSP_S2], psp_read32(r[PSP_S2] + gfx_display::display_object::PARENT));
            psp_call_addr_at(gfx_display::UPDATE_OBJECT, AFTER_TRANSFORM);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_TRANSFORM:
            // The child lookup follows the object's update; keep the two calls in this order.
            psp_set_args(extra_owner(ev), r[PSP_S2], CHILD_TEXTURE, 0);
            psp_call_addr_at(gfx_display::FIND_CHILD_BY_LABEL, AFTER_FIND);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        case AFTER_FIND: {
            const uint32_t child = psp_v0();
            // A missing child, or a child without a sprite, only costs the texture: the object
            // keeps its frame range and still gets its start height.
            if (child == 0) {
                pc = EXTRA_Y;
                continue;
            }
            // Held in s3 across the database query, which returns before the texture load needs
            // it.
            r[PSP_S3] = psp_read32(child + gfx_display::child_element::SPRITE);
            if (r[PSP_S3] == 0) {
                pc = EXTRA_Y;
                continue;
            }
            psp_set_args(data_tables::globals::GAME_DATABASE, DB_COLUMN, psp_read16(ev + EV_PARAM));
            psp_call_addr_at(data_tables::QUERY_RECORD, AFTER_QUERY);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        case AFTER_QUERY: {
            // The query's answer is picked up from a global and not from v0. Zero means no record
            // for this parameter; that is reported and the texture load is skipped.
            const uint32_t record = psp_read32(data_tables::globals::Q_REC88);
            if (record == 0) {
                ds::guard(ds::GUARD_NO_DB_RECORD, "no texture record for a script event's extra object");
                pc = EXTRA_Y;
                continue;
            }
            psp_set_args(r[PSP_S3], psp_read32(record + data_tables::record88::TEXTURE_HASH),
                         psp_read32(ev + EV_TEXTURE));
            psp_call_addr_at(gfx_texture::TEXTURE_LOAD_BY_HASH, AFTER_TEXTURE);
            if (psp_cpu.unwind) return;
            [[fallthrough]];
        }
        // All outcomes of the texture step meet here, loaded or skipped, so the start height is
        // set in each case.
        case AFTER_TEXTURE:
        case EXTRA_Y:
            psp_write16(r[PSP_S2] + gfx_display::display_object::PLACE_Y, START_Y);
            [[fallthrough]];
        // An entry address without a case also ends up here and closes the frame, so a new resume
        // point needs its own case and not just an enum value.
        case LEAVE:
        default:
            // Size, saved register count and offsets must match the frame opened in START, or the
            // caller's s0-s3 and return address come back wrong.
            psp_frame_leave(SETUP_FRAME, 4, SETUP_SAVE, SETUP_RA);
            psp_return();
            return;
        }
    }
}

void psp_func_000A4540() { psp_body_000A4540(0x000A4540); }
#define PMO_STUB(a)                                                                                            \
    void psp_at_##a() { psp_body_000A4540(0x##a); }
// Generates one resume stub per listed address. A call whose return address is missing from the
// list would have no stub of this routine to come back through.
PMO_SETUP_ENTRIES(PMO_STUB)
#undef PMO_STUB

