// Registration table of the graphics bundles, their packages and the layer table.
#include "guest/register.h"
#include "guest/gfx/bundles/bundles.h"



// Pairs guest code addresses with the host functions that stand for them and hands the pairs out
// as one named table. The functions take and return nothing in C++ terms, because arguments,
// results and return addresses travel through the registers in psp_cpu. The prototypes are
// repeated here since bundles.h declares only part of them, and the array needs every name. Some
// rows are not whole routines but points inside one, such as loop heads and shared exits, and
// those rely on a stack frame and saved registers that an earlier entry has set up.
void psp_func_00063A28();
void psp_func_00063A30();
void psp_func_00063A98();
void psp_func_00063AEC();
void psp_func_00063BF0();
void psp_func_00063E34();
void psp_func_00063F74();
void psp_func_00064078();
void psp_func_000641C0();
void psp_func_000641DC();
void psp_func_000641F8();
void psp_func_00064290();
void psp_func_000642D0();
void psp_func_000643B8();
void psp_func_00064434();
void psp_func_0006446C();
void psp_func_000644DC();
void psp_func_000644FC();
void psp_func_0006455C();
void psp_func_00064588();
void psp_func_00066C2C();
void psp_func_00066C38();
void psp_func_00066C68();
void psp_func_00066CC4();
void psp_func_00066D2C();
void psp_func_00066D8C();
void psp_func_00066DF8();
void psp_func_00066E54();
void psp_func_00066EBC();
void psp_func_00067070();
void psp_func_00067130();
void psp_func_0006715C();
void psp_func_00067194();
void psp_func_000678D4();
void psp_func_000678F8();
void psp_func_00067930();
void psp_func_00067948();
void psp_func_00067968();
void psp_func_000679D4();
void psp_func_00067A2C();
void psp_func_0006720C();
void psp_func_000672AC();
void psp_func_000673E8();
void psp_func_00067448();
void psp_func_000674BC();
void psp_func_000674E0();
void psp_func_0006751C();
void psp_func_00067540();
void psp_func_0006757C();
void psp_func_00067598();
void psp_func_000675A0();
void psp_func_000675A8();
void psp_func_000675C0();
void psp_func_000675D8();
void psp_func_00067614();
void psp_func_00067644();
void psp_func_00067668();
void psp_func_00067678();
void psp_func_00067690();
void psp_func_000676B8();
void psp_func_000676E8();
void psp_func_00067730();
void psp_func_000677B4();
void psp_func_000677DC();
void psp_func_0006783C();
void psp_func_00067850();
void psp_func_00067864();
void psp_func_00067898();
void psp_func_00068EC8();
// The input is copied to the stack and the product is built there before the output is written, so
// the output point may be the input point itself. Only three words go back; w is dropped.
void psp_func_00068F84();
void psp_func_0006907C();
// A nested element with the matching id gets the address of the whole record table, while other
// kinds get the one record found under their argument. Elements with another id get 0.
void psp_func_000690A4();
void psp_func_0006910C();
// The whole id is the search key, bit 0x800 included, so the records have to be stored under ids
// that carry that bit.
void psp_func_00069120();
// The object address is kept in the record once found. While the lookup yields 0, it is tried
// again on each draw.
void psp_func_00069168();
void psp_func_000691C8();
// Must be entered with s0 holding the table and the 16-byte frame already pushed, because it pops
// that frame on the way out.
void psp_func_00069210();
void psp_func_00069240();
void psp_func_00069270();
void psp_func_00069278();
void psp_func_00069298();
void psp_func_000692FC();
void psp_func_00069318();
void psp_func_00069334();
void psp_func_0006933C();
void psp_func_00069358();
// Event numbers of 8 and above go straight to the exit, so the address table is not read past its
// eighth word.
void psp_func_00069398();
void psp_func_000693B4();
void psp_func_000693F4();
void psp_func_00069420();
void psp_func_00069428();
void psp_func_00069434();
void psp_func_0006943C();
void psp_func_00069448();
void psp_func_0006945C();
void psp_func_00069464();
void psp_func_00069470();
void psp_func_0006948C();
// The archive lookup comes before the old bundle is dropped. Layer 5 uses group 3, layer 8 group 4
// and layer 38 group 2.
void psp_func_000695A4();
// Layers 6 and 7 test the key again after the new bundle is in place, and a match takes both
// archive and name from that layer's own source.
void psp_func_00069728();
// The result is 1 as soon as one bundle reports 0, yet the walk still steps the remaining layers.
void psp_func_000699DC();
void psp_func_00069A00();
// The layer is cut to 8 bits first, so 0x103 means layer 3. An empty target layer is refused
// before the object is unlinked, which leaves it where it was.
void psp_func_00069A78();
void psp_func_00069C10();

namespace {

// Rows follow the source files, not the addresses: 0x00067A2C stands before 0x0006720C. All
// functions share one type, so a row with the wrong address or function still compiles.
const PspRecompEntry k_gfx_bundles_table[] = {
    // ---- bundle.cpp ----
    {0x00063A28, psp_func_00063A28, false},
    {0x00063A30, psp_func_00063A30, false},
    {0x00063A98, psp_func_00063A98, false},
    {0x00063AEC, psp_func_00063AEC, false},
    {0x00063BF0, psp_func_00063BF0, false},
    {0x00063E34, psp_func_00063E34, false},
    {0x00063F74, psp_func_00063F74, false},
    {0x00064078, psp_func_00064078, false},
    {0x000641C0, psp_func_000641C0, false},
    {0x000641DC, psp_func_000641DC, false},
    {0x000641F8, psp_func_000641F8, false},
    {0x00064290, psp_func_00064290, false},
    {0x000642D0, psp_func_000642D0, false},
    {0x000643B8, psp_func_000643B8, false},
    {0x00064434, psp_func_00064434, false},
    {0x0006446C, psp_func_0006446C, false},
    {0x000644DC, psp_func_000644DC, false},
    {0x000644FC, psp_func_000644FC, false},
    {0x0006455C, psp_func_0006455C, false},
    {0x00064588, psp_func_00064588, false},
    // ---- package.cpp ----
    {0x00066C2C, psp_func_00066C2C, false},
    {0x00066C38, psp_func_00066C38, false},
    {0x00066C68, psp_func_00066C68, false},
    {0x00066CC4, psp_func_00066CC4, false},
    {0x00066D2C, psp_func_00066D2C, false},
    {0x00066D8C, psp_func_00066D8C, false},
    {0x00066DF8, psp_func_00066DF8, false},
    {0x00066E54, psp_func_00066E54, false},
    {0x00066EBC, psp_func_00066EBC, false},
    {0x00067070, psp_func_00067070, false},
    {0x00067130, psp_func_00067130, false},
    {0x0006715C, psp_func_0006715C, false},
    {0x00067194, psp_func_00067194, false},
    {0x000678D4, psp_func_000678D4, false},
    {0x000678F8, psp_func_000678F8, false},
    {0x00067930, psp_func_00067930, false},
    {0x00067948, psp_func_00067948, false},
    {0x00067968, psp_func_00067968, false},
    {0x000679D4, psp_func_000679D4, false},
    {0x00067A2C, psp_func_00067A2C, false},
    // ---- read_loop.cpp ----
    {0x0006720C, psp_func_0006720C, false},
    {0x000672AC, psp_func_000672AC, false},
    {0x000673E8, psp_func_000673E8, false},
    {0x00067448, psp_func_00067448, false},
    {0x000674BC, psp_func_000674BC, false},
    {0x000674E0, psp_func_000674E0, false},
    {0x0006751C, psp_func_0006751C, false},
    {0x00067540, psp_func_00067540, false},
    // ---- accessors.cpp ----
    {0x0006757C, psp_func_0006757C, false},
    {0x00067598, psp_func_00067598, false},
    {0x000675A0, psp_func_000675A0, false},
    {0x000675A8, psp_func_000675A8, false},
    {0x000675C0, psp_func_000675C0, false},
    {0x000675D8, psp_func_000675D8, false},
    {0x00067614, psp_func_00067614, false},
    {0x00067644, psp_func_00067644, false},
    {0x00067668, psp_func_00067668, false},
    {0x00067678, psp_func_00067678, false},
    {0x00067690, psp_func_00067690, false},
    {0x000676B8, psp_func_000676B8, false},
    {0x000676E8, psp_func_000676E8, false},
    {0x00067730, psp_func_00067730, false},
    {0x000677B4, psp_func_000677B4, false},
    {0x000677DC, psp_func_000677DC, false},
    {0x0006783C, psp_func_0006783C, false},
    {0x00067850, psp_func_00067850, false},
    {0x00067864, psp_func_00067864, false},
    {0x00067898, psp_func_00067898, false},
    // ---- extensions.cpp ----
    {0x00068EC8, psp_func_00068EC8, false},
    {0x00068F84, psp_func_00068F84, false},
    {0x0006907C, psp_func_0006907C, false},
    {0x000690A4, psp_func_000690A4, false},
    {0x0006910C, psp_func_0006910C, false},
    {0x00069120, psp_func_00069120, false},
    {0x00069168, psp_func_00069168, false},
    // ---- layers.cpp ----
    {0x000691C8, psp_func_000691C8, false},
    {0x00069210, psp_func_00069210, false},
    {0x00069240, psp_func_00069240, false},
    {0x00069270, psp_func_00069270, false},
    {0x00069278, psp_func_00069278, false},
    {0x00069298, psp_func_00069298, false},
    {0x000692FC, psp_func_000692FC, false},
    {0x00069318, psp_func_00069318, false},
    {0x00069334, psp_func_00069334, false},
    {0x0006933C, psp_func_0006933C, false},
    {0x00069358, psp_func_00069358, false},
    {0x00069398, psp_func_00069398, false},
    {0x000693B4, psp_func_000693B4, false},
    {0x000693F4, psp_func_000693F4, false},
    {0x00069420, psp_func_00069420, false},
    {0x00069428, psp_func_00069428, false},
    {0x00069434, psp_func_00069434, false},
    {0x0006943C, psp_func_0006943C, false},
    {0x00069448, psp_func_00069448, false},
    {0x0006945C, psp_func_0006945C, false},
    {0x00069464, psp_func_00069464, false},
    {0x00069470, psp_func_00069470, false},
    {0x0006948C, psp_func_0006948C, false},
    {0x000695A4, psp_func_000695A4, false},
    {0x00069728, psp_func_00069728, false},
    {0x000699DC, psp_func_000699DC, false},
    {0x00069A00, psp_func_00069A00, false},
    {0x00069A78, psp_func_00069A78, false},
    {0x00069C10, psp_func_00069C10, false},
};

} // namespace

GuestTable guest_gfx_bundles_table() {
    // The count comes from the array's size, so an added row is included without another edit. The
    // array has static storage, so its address stays valid after the return.
    return {"gfx/bundles", k_gfx_bundles_table, sizeof k_gfx_bundles_table / sizeof k_gfx_bundles_table[0]};
}
