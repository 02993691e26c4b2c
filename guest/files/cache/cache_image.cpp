// Loading a file's bytes into its cache entry's graphics-data object, and the
// graphics-data library's upload and preparation passes on the object of a
// cached file named by its hash.
#include "guest/files/cache/cache.h"
#include "guest/gfx/gdata/exports.h"

namespace {


// Stores the image size of the object's image record in the entry; an object
// without image record gives 0 by 0. On return v0 is clobbered.
bool store_size(uint32_t entry, uint32_t object, uint32_t ret) {
    psp_cpu.gpr[PSP_A0] = object;
    psp_call_addr_at(gfx_gdata::IMAGE_BLOCK, ret);
    if (psp_cpu.unwind) return false;
    const uint32_t rec = psp_cpu.gpr[PSP_V0];
    psp_write32(entry + FCE_WIDTH, rec ? psp_read16(rec + 8) : 0);
    psp_write32(entry + FCE_HEIGHT, rec ? psp_read16(rec + 10) : 0);
    return true;
}

} // namespace

// Image load: s0 the cache, s1 the bytes, s2 the entry, s3 its object, s4
// whether the entry outlives a failed load.
void psp_func_00010550() {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_A1] = r[PSP_A2];
    psp_call_fn_at(psp_func_0000FF54, 0x10554);
    if (psp_cpu.unwind) return;
    r[PSP_S2] = r[PSP_V0];
    if (r[PSP_S1] == 0 || r[PSP_S2] == 0) goto leave;
    r[PSP_S3] = psp_read32(r[PSP_S2] + FCE_OBJECT);
    r[PSP_A0] = r[PSP_S3];
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = 0;
    r[PSP_A3] = 0;
    psp_call_addr_at(gfx_gdata::LOAD_DATA, 0x10558);
    if (psp_cpu.unwind) return;
    if (r[PSP_V0] != 0) {
        if (!store_size(r[PSP_S2], r[PSP_S3], 0x1055C)) return;
        goto leave;
    }
    // A failed load gives up one reference. At the last one that destroys the
    // object, so the entry goes with it (the reference drop removes the entry
    // the search above just found); with more holders the entry keeps its
    // object, which has no image.
    r[PSP_S4] = (int32_t)psp_read32(r[PSP_S3]) >= 2 ? 1 : 0;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S2];
    psp_call_fn_at(psp_func_00010040, 0x10560);
    if (psp_cpu.unwind) return;
    if (r[PSP_S4] != 0 && !store_size(r[PSP_S2], r[PSP_S3], 0x10564)) return;
leave:
    psp_frame_leave_top(32, 6);
    psp_return();
}

// The two passes over a cached file's object: each is a search by hash
// followed by its body (a0 the cache, a1 the entry or 0), which runs the
// library's pass on the entry's object.
struct ObjectPass {
    uint32_t start;   // the operation by hash
    uint32_t body;    // its body by entry
    uint32_t library; // the library's pass
    bool result;      // the pass's result is handed back in v0
};
static const ObjectPass kUpload = {0xFCD4, 0x10648, gfx_gdata::UPLOAD, true};
static const ObjectPass kPrepare = {0xFD6C, 0x10688, gfx_gdata::RELEASE_COPIES, false};

static void pass_by_hash(const ObjectPass& p, psp_fn body) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    r[PSP_S0] = r[PSP_A0];
    psp_call_fn_at(psp_func_0000FF54, p.start + 4);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_V0];
    psp_call_fn_at(body, p.start + 8);
    if (psp_cpu.unwind) return;
    psp_frame_leave_top(32, 6);
    psp_return();
}

static void pass_by_entry(const ObjectPass& p) {
    uint32_t* r = psp_cpu.gpr;
    psp_frame_enter_top(32, 6);
    const uint32_t object = r[PSP_A1] ? psp_read32(r[PSP_A1] + FCE_OBJECT) : 0;
    r[PSP_V0] = 0;
    if (object != 0) {
        r[PSP_A0] = object;
        psp_call_addr_at(p.library, p.body + 4);
        if (psp_cpu.unwind) return;
        if (!p.result) r[PSP_V0] = 0;
    }
    psp_frame_leave_top(32, 6);
    psp_return();
}

void psp_func_00010648() { pass_by_entry(kUpload); }
void psp_func_00010688() { pass_by_entry(kPrepare); }
void psp_func_0000FCD4() { pass_by_hash(kUpload, psp_func_00010648); }
void psp_func_0000FD6C() { pass_by_hash(kPrepare, psp_func_00010688); }
