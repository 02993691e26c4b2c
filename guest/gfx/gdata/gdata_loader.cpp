// The data loader: a picture file in guest memory goes to the loader of its
// kind, told apart by its first bytes. Frame of 32 bytes: s0-s3 at +0 to
// +12 (object, data, size, picture index), ra at +16.
#include "guest/gfx/gdata/gdata.h"

namespace {

uint32_t* const r = psp_cpu.gpr;

constexpr uint32_t kFrame = 32, kRa = 16;
constexpr uint32_t kChunked = 0x2E47494D;  // "MIG."
constexpr uint32_t kTim2 = 0x324D4954;     // "TIM2"
constexpr uint32_t kBmp = 0x4D42;          // "BM"

// One of the three image loaders with the loader's own arguments.
void call_loader(psp_fn loader, uint32_t ret) {
    // The arguments are rebuilt from s0-s3, so this also works when the body is entered at tim2 or
    // other, past the code that tests the first word.
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_S1];
    r[PSP_A2] = r[PSP_S2];
    r[PSP_A3] = r[PSP_S3];
    psp_call_fn_at(loader, ret);
}

} // namespace

// Runs from the start or from a guest address inside the function. Object, data, size and index
// live in s0-s3, not in host locals, so each label can pick up from there.
static void psp_body_000C6F58(uint32_t entry) {
    // Declared ahead of the switch because C++ forbids a goto past an initialised declaration.
    uint32_t word = 0;
    switch (entry) {
    case 0xC6F58: break;
    case 0xC6FD0: goto chunked;
    case 0xC6FF4: goto header_checked;
    case 0xC6FFC: goto found;
    case 0xC700C: goto tim2;
    case 0xC7020: goto other;
    // Return addresses of the final loader calls: only the frame is left to drop, and v0 keeps the
    // loader's result.
    case 0xC7004:
    case 0xC7014:
    case 0xC7038:
    case 0xC704C: psp_func_000C6FD8(); return;
    default: psp_unresumable_entry(entry);
    }
    psp_frame_enter(kFrame, 4, 0, kRa);
    r[PSP_S0] = r[PSP_A0];
    r[PSP_S1] = r[PSP_A1];
    r[PSP_S2] = r[PSP_A2];
    r[PSP_S3] = r[PSP_A3];
    // Sizes 1 to 3 are refused as too short for the word read below; size 0 passes and goes on to
    // the loaders unchanged.
    if (r[PSP_S0] == 0 || r[PSP_S1] == 0 || (r[PSP_S2] != 0 && r[PSP_S2] < 4)) {
        psp_func_000C6FD4();
        return;
    }
    word = psp_read32(r[PSP_S1]);
    if (word == kTim2) goto tim2;
    if (word != kChunked) goto other;
chunked:
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = r[PSP_S2];
    psp_call_fn_at(psp_func_000CA818, 0xC6FF4);
    // An unwind returns without leaving the frame, which entry 0xC6FF4 still needs.
    if (psp_cpu.unwind) return;
header_checked:
    if (r[PSP_V0] == 0) {
        psp_func_000C6FD4();
        return;
    }
    r[PSP_A0] = r[PSP_S1];
    r[PSP_A1] = 0;
    r[PSP_A2] = r[PSP_S3];
    psp_call_fn_at(psp_func_000CA894, 0xC6FFC);
    if (psp_cpu.unwind) return;
found:
    // Up to here the object has not been passed on, so a failure leaves its old contents;
    // psp_func_000C7054 resets it first.
    if (r[PSP_V0] == 0) {
        psp_func_000C6FD4();
        return;
    }
    r[PSP_A0] = r[PSP_S0];
    r[PSP_A1] = r[PSP_V0];
    psp_call_fn_at(psp_func_000C7054, 0xC7004);
    if (psp_cpu.unwind) return;
    psp_func_000C6FD8();
    return;
tim2:
    call_loader(psp_func_000CA330, 0xC7014);
    if (psp_cpu.unwind) return;
    psp_func_000C6FD8();
    return;
other:
    // Read again since entry 0xC7020 arrives with word at 0. Only two bytes count: 0x00364D42 &
    // 0xFFFF gives 0x4D42. Anything else falls to the last loader.
    if ((psp_read32(r[PSP_S1]) & 0xFFFF) == kBmp) {
        call_loader(psp_func_000C91C8, 0xC7038);
    } else {
        call_loader(psp_func_000C9D74, 0xC704C);
    }
    if (psp_cpu.unwind) return;
    psp_func_000C6FD8();
}
void psp_func_000C6F58() { psp_body_000C6F58(0xC6F58); }
void psp_at_000C6FD0() { psp_body_000C6F58(0xC6FD0); }
void psp_at_000C6FF4() { psp_body_000C6F58(0xC6FF4); }
void psp_at_000C6FFC() { psp_body_000C6F58(0xC6FFC); }
void psp_at_000C7004() { psp_body_000C6F58(0xC7004); }
void psp_at_000C700C() { psp_body_000C6F58(0xC700C); }
void psp_at_000C7014() { psp_body_000C6F58(0xC7014); }
void psp_at_000C7020() { psp_body_000C6F58(0xC7020); }
void psp_at_000C7038() { psp_body_000C6F58(0xC7038); }
void psp_at_000C704C() { psp_body_000C6F58(0xC704C); }

void psp_func_000C6FD4() {
    r[PSP_V0] = 0;
    psp_func_000C6FD8();
}
void psp_func_000C6FD8() {
    psp_frame_leave(kFrame, 4, 0, kRa);
    psp_return();
}
