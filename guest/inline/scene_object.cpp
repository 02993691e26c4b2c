// Small out-of-line helpers of the scene and game-object code: deleting
// destructors, the virtual methods that return at once or a constant, the
// two scene-change methods, two element constructors, two getters and two
// forwarders through the object pointer at +44. Most of them are reached
// only through the module's virtual tables or the array construction.
#include "guest/inline/inline.h"
#include "guest/register.h"
#include "guest/data/savedata/exports.h"
#include "guest/shell/exports.h"
#include "guest/system/exports.h"
#include "guest/audio/sound/exports.h"
#include "guest/partymap/control/exports.h"

namespace {

uint32_t g_refused;
const GuestHostState k_host_state([] { g_refused = 0; });

void refuse(const char* what, uint32_t value) {
    if (g_refused++ == 0) psp_log("inline: %s (0x%08X) refused\n", what, value);
}

// ---- methods that return at once or set v0 ----

enum SmallKind { SMALL_RETURN, SMALL_CONST, SMALL_A1 };

// {guest address, kind, constant}
#define INLINE_SMALL_METHODS(X)   \
    X(000DE674, SMALL_RETURN, 0)  \
    X(000DF028, SMALL_RETURN, 0)  \
    X(000DF030, SMALL_CONST, 0)   \
    X(000DF038, SMALL_CONST, 0)   \
    X(000DF040, SMALL_A1, 0)      \
    X(000DF048, SMALL_RETURN, 0)  \
    X(000DF10C, SMALL_RETURN, 0)  \
    X(000DF114, SMALL_RETURN, 0)  \
    X(000DF180, SMALL_RETURN, 0)  \
    X(000DF188, SMALL_RETURN, 0)  \
    X(000DF7EC, SMALL_CONST, 38)  \
    X(000DF8A0, SMALL_CONST, 50)

// Writes nothing but v0, and v0 only when the kind says so.
template <SmallKind Kind, uint32_t Value>
void small_method() {
    if (Kind == SMALL_CONST) psp_cpu.gpr[PSP_V0] = Value;
    else if (Kind == SMALL_A1) psp_cpu.gpr[PSP_V0] = psp_cpu.gpr[PSP_A1];
    psp_return();
}

// ---- deleting destructors that only store the class's table ----

// {guest address, table stored, at, return point of the free}
#define INLINE_TABLE_DTORS(X)               \
    X(000DECD0, 0xF7520, 36, 000DED00)      \
    X(000DED0C, 0xF7530, 204, 000DED3C)     \
    X(000DEFEC, 0xF7540, 40, 000DF01C)      \
    X(000DF078, 0xF7540, 40, 000DF0A8)      \
    X(000DF11C, 0xF7540, 40, 000DF14C)

// ---- forwarders through the object at +44 ----

struct Forwarder {
    uint32_t address;
    uint32_t target;
    uint32_t ret;
};

// {guest address, target, return point of the call}
#define INLINE_FORWARDERS(X)              \
    X(000DF654, partymap_control::SHARED_FILE_HAND_OVER, 000DF664)     \
    X(000DF670, partymap_control::SHARED_FILE_RELEASE, 000DF680)

// a0 object; the other argument registers pass through; v0 = the target's.
// Frame: ra at sp+0.
void forwarder_body(const Forwarder& f, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == f.address) {
        psp_frame_enter_packed(16, 0);
        r[PSP_A0] = psp_read32(r[PSP_A0] + 44);
        psp_call_addr_at(f.target, f.ret);
        if (psp_cpu.unwind) return;
    } else if (entry != f.ret) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}

// ---- LayoutDrawParams: the store order of the constructor ----

struct DrawParamStore {
    uint32_t offset;
    uint8_t kind; // 0 word 0, 1 word 0xFFFFFFFF, 2 float 0.0, 3 float 1.0
};

const DrawParamStore kDrawParamStores[] = {
    {0, 0},  {4, 0},  {8, 0},  {12, 0}, {72, 1}, {20, 2}, {16, 2},
    {36, 2}, {24, 3}, {32, 2}, {28, 2}, {44, 3}, {40, 3}, {52, 2},
    {48, 2}, {60, 2}, {56, 2}, {68, 2}, {64, 2},
};

} // namespace

uint32_t inline_scene_object_refusals() { return g_refused; }

// ---- registered functions ----

#define INLINE_SMALL_FN(hex, kind, value) \
    void psp_func_##hex() { small_method<kind, value>(); }
INLINE_SMALL_METHODS(INLINE_SMALL_FN)
#undef INLINE_SMALL_FN

#define INLINE_TABLE_DTOR_FN(hex, table, field, ret)                                     \
    void psp_body_##hex(uint32_t entry) {                                                \
        inline_table_dtor_body(InlineTableDtor{0x##hex, table, field, 0x##ret}, entry);               \
    }                                                                                    \
    void psp_func_##hex() { psp_body_##hex(0x##hex); }                                   \
    void psp_at_##ret() { psp_body_##hex(0x##ret); }
INLINE_TABLE_DTORS(INLINE_TABLE_DTOR_FN)
#undef INLINE_TABLE_DTOR_FN

#define INLINE_FORWARDER_FN(hex, target, ret)                                            \
    void psp_body_##hex(uint32_t entry) { forwarder_body(Forwarder{0x##hex, target, 0x##ret}, entry); } \
    void psp_func_##hex() { psp_body_##hex(0x##hex); }                                   \
    void psp_at_##ret() { psp_body_##hex(0x##ret); }
INLINE_FORWARDERS(INLINE_FORWARDER_FN)
#undef INLINE_FORWARDER_FN

void inline_table_dtor_body(const InlineTableDtor& d, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == d.address) {
        psp_frame_enter(16, 0, 0, 0);
        const uint32_t obj = r[PSP_A0];
        if (obj != 0) {
            psp_write32(obj + d.field, d.table);
            if (r[PSP_A1] & 1) {
                r[PSP_A0] = sys::globals::HEAP;
                r[PSP_A1] = obj;
                psp_call_addr_at(sys::HEAP_DELETE, d.ret);
                if (psp_cpu.unwind) return;
            }
        }
    } else if (entry != d.ret) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave(16, 0, 0, 0);
    psp_return();
}

void inline_deleting_dtor_body(const InlineDeletingDtor& d, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    uint32_t next = 0;
    if (entry == d.address) {
        psp_frame_enter(16, 2, 0, 8);
        r[PSP_S1] = r[PSP_A0];
        r[PSP_S0] = r[PSP_A1];
        if (r[PSP_S1] == 0) goto leave;
        if (d.class_table != 0) psp_write32(r[PSP_S1] + d.class_field, d.class_table);
    } else if (entry == d.free_ret) {
        goto leave;
    } else {
        while (next < d.count && d.members[next].ret != entry) ++next;
        if (next == d.count) psp_unresumable_entry(entry);
        ++next;
    }
    for (; next < d.count; ++next) {
        const InlineMemberDtor& m = d.members[next];
        r[PSP_A0] = r[PSP_S1] + m.offset;
        r[PSP_A1] = 2;
        psp_call_addr_at(m.dtor, m.ret);
        if (psp_cpu.unwind) return;
    }
    if (r[PSP_S0] & 1) {
        r[PSP_A0] = sys::globals::HEAP;
        r[PSP_A1] = r[PSP_S1];
        psp_call_addr_at(sys::HEAP_DELETE, d.free_ret);
        if (psp_cpu.unwind) return;
    }
leave:
    psp_frame_leave(16, 2, 0, 8);
    psp_return();
}

// SoundSystem deleting destructor: the StreamPlayer goes before the
// VoicePlayer, both kept in place.
void psp_body_000DE720(uint32_t entry) {
    static const InlineDeletingDtor k_sound_system = {
        0x000DE720, 0xEAC8, 0xF7510, 2,
        {{0xE980, audio_sound::STREAM_PLAYER_DESTROY, 0x000DE760}, {0x848, audio_sound::VOICE_PLAYER_DESTROY,
         0x000DE76C}},
        0x000DE784};
    inline_deleting_dtor_body(k_sound_system, entry);
}
void psp_func_000DE720() { psp_body_000DE720(0x000DE720); }
void psp_at_000DE760() { psp_body_000DE720(0x000DE760); }
void psp_at_000DE76C() { psp_body_000DE720(0x000DE76C); }
void psp_at_000DE784() { psp_body_000DE720(0x000DE784); }

// Element of the open-data-file array: u32 +0, u16 +4, u16 +6; v0 = a0.
void psp_func_000DEA50() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t e = r[PSP_A0];
    if (e == 0) {
        refuse("eight-byte element at address 0", 0);
    } else {
        psp_write32(e + 0, 0);
        psp_write16(e + 4, 0);
        psp_write16(e + 6, 0);
    }
    r[PSP_V0] = e;
    psp_return();
}

// Leaving a scene for scene 3; coming from scene 5 the game is saved first.
// Frame: s0 (GameApp) at sp+0, ra at sp+4.
void psp_body_000DF0B4(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    switch (entry) {
    case 0x000DF0B4: {
        psp_frame_enter_packed(16, 1);
        r[PSP_S0] = shell::globals::GAME_APP;
        psp_write8(shell::globals::SAVE_REQUEST, 0);
        if (psp_read32(shell::globals::PREVIOUS_ID) == 5) {
            psp_write8(shell::globals::SAVE_REQUEST, 1);
            r[PSP_A0] = r[PSP_S0];
            r[PSP_A1] = 1;
            psp_call_addr_at(data_savedata::START_SAVE, 0x000DF0F0);
            if (psp_cpu.unwind) return;
        }
    }
        [[fallthrough]];
    case 0x000DF0F0:
        r[PSP_A0] = shell::globals::SCENE_HOLDER;
        r[PSP_A1] = 3;
        psp_call_addr_at(shell::REQUEST_SCENE, 0x000DF0FC);
        if (psp_cpu.unwind) return;
        [[fallthrough]];
    case 0x000DF0FC:
        psp_frame_leave_packed(16, 1);
        psp_return();
        return;
    default: psp_unresumable_entry(entry);
    }
}
void psp_func_000DF0B4() { psp_body_000DF0B4(0x000DF0B4); }
void psp_at_000DF0F0() { psp_body_000DF0B4(0x000DF0F0); }
void psp_at_000DF0FC() { psp_body_000DF0B4(0x000DF0FC); }

// Request scene 5. Frame: ra at sp+0.
void psp_body_000DF158(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == 0x000DF158) {
        psp_frame_enter_packed(16, 0);
        r[PSP_A0] = shell::globals::SCENE_HOLDER;
        r[PSP_A1] = 5;
        psp_call_addr_at(shell::REQUEST_SCENE, 0x000DF174);
        if (psp_cpu.unwind) return;
    } else if (entry != 0x000DF174) {
        psp_unresumable_entry(entry);
    }
    psp_frame_leave_packed(16, 0);
    psp_return();
}
void psp_func_000DF158() { psp_body_000DF158(0x000DF158); }
void psp_at_000DF174() { psp_body_000DF158(0x000DF174); }

// LayoutDrawParams constructor: a0 record; v0 = a0. On return a1 holds the
// bits of 1.0, f12 = 0.0 and f13 = 1.0.
void psp_func_000DF1B0() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t rec = r[PSP_A0];
    r[PSP_A1] = 0xFFFFFFFFu;
    psp_cpu.fpr[12] = 0.0f;
    r[PSP_A1] = 0x3F800000u;
    psp_cpu.fpr[13] = psp_u2f(r[PSP_A1]);
    if (rec == 0) {
        refuse("LayoutDrawParams at address 0", 0);
    } else {
        for (const DrawParamStore& s : kDrawParamStores) {
            switch (s.kind) {
            case 0: psp_write32(rec + s.offset, 0); break;
            case 1: psp_write32(rec + s.offset, 0xFFFFFFFFu); break;
            case 2: psp_write_f32(rec + s.offset, psp_cpu.fpr[12]); break;
            default: psp_write_f32(rec + s.offset, psp_cpu.fpr[13]); break;
            }
        }
    }
    r[PSP_V0] = rec;
    psp_return();
}

// Pointer-chain getter: q = ((object->+44)->+28)->+84)->+4; the word at
// q+3172 when it is set, else q + 4. Leaves q in a1 and that word in a0.
void psp_body_000DF614(uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry != 0x000DF614) psp_unresumable_entry(entry);
    uint32_t p = psp_read32(r[PSP_A0] + 44);
    p = psp_read32(p + 28);
    p = psp_read32(p + 84);
    r[PSP_A1] = psp_read32(p + 4);
    r[PSP_A0] = psp_read32(r[PSP_A1] + 3172);
    r[PSP_V0] = r[PSP_A1] + 4;
    if (r[PSP_A0] != 0) r[PSP_V0] = r[PSP_A0];
    psp_return();
}
void psp_func_000DF614() { psp_body_000DF614(0x000DF614); }
// The return of the path where the word is 0, on its own.
void psp_at_000DF638() { psp_return(); }

// Indexed getter: a0 object, a1 index; v0 = word (object->+44) + 4*index + 4.
void psp_func_000DF640() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t base = psp_read32(r[PSP_A0] + 44);
    r[PSP_A1] = r[PSP_A1] << 2;
    r[PSP_A0] = base + r[PSP_A1];
    r[PSP_V0] = psp_read32(r[PSP_A0] + 4);
    psp_return();
}
