// Synchronous checks that a directory exists, made before the game decides
// what to do next, and the static initialisation that brings the file
// manager into being. The checks block on the firmware; they use no request.
#include "guest/files/manager/manager.h"
#include "guest/crt/exports.h"

namespace {

constexpr uint32_t kConstruct = 0x00010758;
constexpr uint32_t kDtorRecord = 0x000F3454;

constexpr uint32_t kPathBytes = 256;

// Frame of both checks: 272 bytes, the path at sp+0, s0 (tries left) at
// sp+256, ra at sp+268. The loop heads run on it with s0 set.
constexpr uint32_t kFrame = 272;
constexpr uint32_t kSavedS0 = 256;
constexpr uint32_t kSavedRa = 268;

struct DirCheck {
    uint32_t start;
    uint32_t loop;   // the try loop's head
    uint32_t format; // module data
    uint32_t strings;
};
constexpr DirCheck kOneName = {0x00012C54, 0x00012CA0, 0x000E6568, 1};
constexpr DirCheck kTwoNames = {0x0001334C, 0x00013378, 0x000E6584, 2};

// a0 FileManager (not read), a1 (and a2) the names; v0 1 when the directory
// opened, else 0.
void psp_body_dir_check(const DirCheck& c, uint32_t entry) {
    uint32_t* r = psp_cpu.gpr;
    if (entry == c.start) {
        psp_frame_enter(kFrame, 1, kSavedS0, kSavedRa);
        const uint32_t sp = r[PSP_SP];
        const uint32_t first = r[PSP_A1], second = r[PSP_A2];
        r[PSP_S0] = c.strings == 2 ? 16 : (psp_read8(first) != 0 ? 2 : 16);
        r[PSP_A0] = sp;
        r[PSP_A1] = kPathBytes;
        r[PSP_A2] = c.format;
        r[PSP_A3] = first;
        r[PSP_T0] = second;
        psp_call_addr_at(crt::SNPRINTF, c.start + 4);
        if (psp_cpu.unwind) return;
    } else if (entry != c.loop) {
        psp_unresumable_entry(entry);
    }
    uint32_t found = 0;
    while ((int32_t)r[PSP_S0] > 0) {
        r[PSP_A0] = r[PSP_SP];
        psp_call_fn_at(psp_import_sceIoDopen, c.loop + 4);
        if (psp_cpu.unwind) return;
        const uint32_t dfd = r[PSP_V0];
        if ((int32_t)dfd >= 0) {
            r[PSP_A0] = dfd;
            psp_call_fn_at(psp_import_sceIoDclose, c.loop + 8);
            if (psp_cpu.unwind) return;
            found = 1;
            break;
        }
        r[PSP_S0] -= 1;
        psp_preempt_check();
    }
    r[PSP_V0] = found;
    psp_frame_leave(kFrame, 1, kSavedS0, kSavedRa);
    psp_return();
}

} // namespace

void psp_func_00012C54() { psp_body_dir_check(kOneName, kOneName.start); }
void psp_func_00012CA0() { psp_body_dir_check(kOneName, kOneName.loop); }
void psp_func_0001334C() { psp_body_dir_check(kTwoNames, kTwoNames.start); }
void psp_func_00013378() { psp_body_dir_check(kTwoNames, kTwoNames.loop); }

// Static initialisation: the file manager is constructed and its destructor
// record registered for the end of the run.
void psp_func_000133C8() {
    uint32_t* r = psp_cpu.gpr;
    const uint32_t ra = r[PSP_RA];
    r[PSP_A0] = FILE_MANAGER_ADDR;
    psp_call_addr_at(kConstruct, 0x000133CC);
    if (psp_cpu.unwind) return;
    r[PSP_A0] = kDtorRecord;
    psp_call_addr_at(crt::REGISTER_STATIC_DTOR, 0x000133D0);
    if (psp_cpu.unwind) return;
    psp_return_to(ra);
}
