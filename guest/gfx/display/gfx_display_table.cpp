// Registration table of the display objects, child elements and their drawing.
#include "guest/register.h"
#include "guest/gfx/display/display.h"

#include <initializer_list>

// Every entry the table lists, the further entries included.
void psp_func_000645B0(); void psp_at_000645D8(); void psp_at_000645F0(); void psp_func_00064604();
// The handlers take no parameters and return nothing because arguments and results travel in the
// guest registers: psp_func_000650B0, for one, reads A0 to A3 and T0 and answers in V0. The
// compiler cannot check such a call, so a caller has to set the registers itself before making it.
void psp_at_00064640(); void psp_func_00064648(); void psp_at_00064674(); void psp_at_00064680();
// All the handlers share this one signature, so a row that pairs an address with the wrong name
// still compiles. The digits in the name are the check: psp_func_000646CC belongs to the row of
// 0x000646CC.
void psp_at_000646A4(); void psp_func_000646CC(); void psp_at_000646E4(); void psp_at_00064780();
void psp_at_000647A0(); void psp_func_00064800(); void psp_func_00064808(); void psp_at_00064834();
void psp_at_00064840(); void psp_at_00064860(); void psp_func_00064878(); void psp_at_00064894();
void psp_at_00064928(); void psp_at_00064938(); void psp_func_00064940(); void psp_at_00064964();
void psp_at_00064970(); void psp_at_00064988(); void psp_func_000649A0(); void psp_at_000649BC();
// psp_func_00064A34 is given an element and a frame number, which the child update gets by
// dividing its progress by 32, so progress 100 arrives as 3. The low 16 bits of its V0 become the
// child update's own result, where bit 0x8000 makes the object update hand the child to
// psp_func_00067A68.
void psp_at_00064A1C(); void psp_at_00064A2C(); void psp_func_00064A34(); void psp_func_00064A90();
// The five addresses from 0x64AC8 to 0x64AE8 follow one another at steps of eight bytes, room for
// two MIPS instructions each. However short the range, each address keeps its own function and its
// own row.
void psp_func_00064AC8(); void psp_func_00064AD0(); void psp_func_00064AD8(); void psp_func_00064AE0();
void psp_func_00064AE8(); void psp_at_00064B00(); void psp_at_00064B10(); void psp_at_00064B20();
// 0x64B2C and 0x64B30 are a single four-byte instruction apart and still name two separate
// functions, so close addresses must not be merged or rounded when rows are edited.
void psp_func_00064B2C(); void psp_func_00064B30(); void psp_at_00064B40(); void psp_at_00064B44();
void psp_at_00064B64(); void psp_at_00064B88(); void psp_at_00064BAC(); void psp_at_00064BD0();
// The child update calls psp_func_00064C04 with the element and its owner. The call comes after
// the owner's opacity mode may have been copied into the element and before the tests that hide
// it, and moving it would change what the element record holds at that moment.
void psp_at_00064BF4(); void psp_func_00064C04(); void psp_at_00064C78(); void psp_at_00064D00();
void psp_at_00064D2C(); void psp_at_00064D40(); void psp_at_00064D88(); void psp_at_00064D94();
void psp_at_00064D98(); void psp_at_00064DDC(); void psp_at_00064DEC(); void psp_at_00064E14();
void psp_at_00064E34(); void psp_at_00064E74(); void psp_at_00064E8C(); void psp_at_00064E9C();
void psp_at_00064ECC(); void psp_at_00064ED8(); void psp_at_00064F00(); void psp_at_00064F48();
void psp_at_00064F70(); void psp_func_00064FB4(); void psp_at_00064FE4(); void psp_at_00065044();
void psp_at_00065048(); void psp_at_00065050(); void psp_at_0006505C(); void psp_at_0006506C();
// psp_func_000650B0 is the child element update. The return labels it passes to its own calls run
// from 0x650B4 to 0x650CC, below the next row at 0x65108, so they do not clash with a registered
// address.
void psp_func_000650B0(); void psp_at_00065108(); void psp_at_0006512C(); void psp_at_0006515C();
// psp_func_0006519C is the exit of the child update as an entry of its own. It expects the stack
// pointer to stand at that update's 48-byte frame, since all it does is set V0 to 0, pop the frame
// and return.
void psp_at_00065170(); void psp_at_00065174(); void psp_at_00065180(); void psp_func_0006519C();
// The func prefix does not promise that an address can be entered: psp_func_00065200 lies inside
// the child update and is listed there with DP_NO_RESUME, just like the psp_at_ names around it.
// In all, 23 addresses of that update are listed so.
void psp_at_000651CC(); void psp_at_000651FC(); void psp_func_00065200(); void psp_at_0006520C();
void psp_at_00065238(); void psp_at_00065260(); void psp_at_000652A0(); void psp_at_000652D8();
void psp_at_000652F0(); void psp_at_00065304(); void psp_at_0006530C(); void psp_at_00065344();
void psp_at_00065384(); void psp_at_00065388(); void psp_at_000653A0(); void psp_at_000653AC();
// psp_func_000653EC is the display object update. It calls the child update, which calls it again
// for a nested animation, so the two entries depend on each other. Its return labels run from
// 0x653F0 to 0x65438, all below the next row at 0x65460.
void psp_at_000653BC(); void psp_func_000653EC(); void psp_at_00065460(); void psp_at_000654C0();
void psp_at_000654EC(); void psp_at_00065500(); void psp_at_00065530(); void psp_at_0006553C();
void psp_at_00065540(); void psp_at_00065560(); void psp_at_00065570(); void psp_at_00065584();
void psp_at_00065598(); void psp_at_000655C0(); void psp_at_000655D8(); void psp_at_000655E8();
void psp_at_00065618(); void psp_at_00065624(); void psp_at_00065628(); void psp_at_00065638();
// psp_func_000657A4 is one of seven func names inside the object update that cannot be resumed.
// The others are at 0x65840, 0x6585C, 0x6589C, 0x658B8, 0x65998 and 0x659C8. They still need rows
// and definitions, or an address in this table would have nothing to point to.
void psp_at_000656B0(); void psp_at_0006571C(); void psp_at_00065778(); void psp_func_000657A4();
void psp_at_000657B4(); void psp_at_00065818(); void psp_func_00065840(); void psp_at_0006584C();
void psp_func_0006585C(); void psp_at_00065878(); void psp_at_0006588C(); void psp_at_00065890();
void psp_func_0006589C(); void psp_func_000658B8(); void psp_at_000658F8(); void psp_at_00065910();
void psp_at_0006594C(); void psp_at_0006596C(); void psp_at_00065984(); void psp_at_00065988();
void psp_func_00065998(); void psp_func_000659C8(); void psp_at_000659E0(); void psp_at_000659F8();
// psp_func_00065A0C is the epilogue of the object update, entered on its own. It reloads the saved
// registers relative to the stack pointer, so it is valid only while the 80-byte frame made by
// psp_func_000653EC is the current one. It does not restore the object's alpha byte.
void psp_at_000659FC(); void psp_func_00065A0C(); void psp_func_00065A4C(); void psp_at_00065AB0();
void psp_at_00065AE4(); void psp_at_00065B30(); void psp_at_00065B48(); void psp_at_00065B64();
void psp_at_00065B6C(); void psp_at_00065B98(); void psp_at_00065BB0(); void psp_at_00065BCC();
void psp_at_00065BD0(); void psp_at_00065BE8(); void psp_at_00065BEC(); void psp_func_00065C08();
void psp_func_00065C28(); void psp_at_00065C30(); void psp_at_00065C3C(); void psp_func_00065C50();
void psp_at_00065CA4(); void psp_at_00065CC0(); void psp_at_00065CD8(); void psp_at_00065CEC();
void psp_at_00065CF0(); void psp_func_00065D18(); void psp_at_00065D58(); void psp_at_00065D68();
void psp_at_00065D78(); void psp_at_00065D88(); void psp_at_00065DE8(); void psp_at_00065E14();
void psp_func_00065E2C(); void psp_at_00065E6C(); void psp_at_00065E88(); void psp_at_00065E90();
void psp_at_00065EC0(); void psp_at_00065EE0(); void psp_at_00065EFC(); void psp_at_00065F18();
void psp_at_00065F34(); void psp_at_00065F4C(); void psp_at_00065FA4(); void psp_at_00065FCC();
void psp_at_00066004(); void psp_at_00066008(); void psp_at_0006603C(); void psp_at_0006604C();
void psp_at_0006605C(); void psp_at_00066064(); void psp_at_00066068(); void psp_at_00066078();
void psp_func_000660A0(); void psp_at_000660E0(); void psp_at_000660F8(); void psp_at_00066118();
void psp_at_00066134(); void psp_at_00066164(); void psp_at_00066168(); void psp_at_00066184();
void psp_func_000661A0(); void psp_func_000661D0(); void psp_at_000661DC(); void psp_at_000661F4();
void psp_at_00066218(); void psp_at_00066220(); void psp_at_00066248(); void psp_at_0006624C();
void psp_at_00066258(); void psp_at_00066260(); void psp_at_00066278(); void psp_at_0006627C();
void psp_at_00066288(); void psp_at_0006628C(); void psp_at_00066294(); void psp_func_000662B0();
// psp_func_000663D4 compares a child's own label before it goes into that child's nested object,
// so an outer match wins over a deeper one in the same branch. psp_func_000664E4 consumes one
// label per level: for the labels 5, 9, -1 it finds a child labelled 5 and looks for 9 inside it,
// and if that fails it goes on to later children labelled 5.
void psp_func_000662FC(); void psp_func_00066358(); void psp_func_000663D4(); void psp_func_000664E4();
// psp_func_00066614 adds the four corners and divides by 64, that is by 4 for the mean and by 16
// for the sixteenths of a pixel. Corner x values 160, 480, 480 and 160 add up to 1280 and give 20.
// The sum is built in the 16-bit result field, so it has to stay within the signed 16-bit range.
void psp_func_000665DC(); void psp_func_00066614(); void psp_func_000666B8(); void psp_func_00066750();
void psp_func_0006677C(); void psp_func_000667B4(); void psp_func_000667F4(); void psp_func_0006681C();
// The step from 0x6693C to 0x67A68, 0x112C bytes, is the widest in the table. psp_func_00067A68
// takes the bundle, the object and one child, and its V0 is the child from which the object update
// goes on, so a caller must not follow the old child's link afterwards.
void psp_func_000668BC(); void psp_func_0006693C(); void psp_func_00067A68(); void psp_at_00067AA8();
void psp_at_00067ABC(); void psp_at_00067AE4(); void psp_at_00067AE8(); void psp_at_00067AF0();
void psp_at_00067AF8(); void psp_func_00067B10(); void psp_func_00067B34(); void psp_at_00067B40();
void psp_at_00067B4C(); void psp_func_00067B60(); void psp_at_00067B8C(); void psp_at_00067B98();
void psp_at_00067BA0(); void psp_func_00067BB4(); void psp_func_00067BD4(); void psp_at_00067BDC();
void psp_at_00067BE8(); void psp_func_00067BF8(); void psp_at_00067C1C(); void psp_at_00067C28();
void psp_at_00067C40(); void psp_func_00067C54(); void psp_func_00067C84(); void psp_at_00067CB0();
// psp_func_00067D28 supplies the nested object of a child element. A V0 of 0 means that no record
// was free; the child update then returns normally and asks again at its next run, so the caller
// has to test for 0 before it writes to the object.
void psp_at_00067CC8(); void psp_at_00067CEC(); void psp_at_00067CF8(); void psp_func_00067D28();
void psp_at_00067D68(); void psp_at_00067D70(); void psp_at_00067D80(); void psp_at_00067D88();
void psp_func_00067DAC(); void psp_at_00067DD8(); void psp_at_00067DE0(); void psp_func_00067DE8();
void psp_at_00067DF8(); void psp_at_00067E0C(); void psp_at_00067E24(); void psp_at_00067E38();
void psp_at_00067E54(); void psp_at_00067E6C(); void psp_at_00067E90(); void psp_at_00067EA8();
void psp_at_00067F54(); void psp_func_00067F7C(); void psp_at_00067FA4(); void psp_at_00067FC0();
void psp_func_00067FD8(); void psp_at_00067FF0(); void psp_func_00068098(); void psp_func_000680D4();
void psp_at_000680EC(); void psp_at_000680F8(); void psp_at_00068104(); void psp_func_00068124();
void psp_at_0006814C(); void psp_at_00068154(); void psp_func_00068160(); void psp_at_00068170();
void psp_func_00068190(); void psp_func_000681BC(); void psp_at_000681D0(); void psp_at_000681DC();
void psp_func_000681F4(); void psp_func_0006824C(); void psp_at_00068258(); void psp_at_00068264();
void psp_func_0006827C(); void psp_func_000682B8(); void psp_func_000682E4(); void psp_at_00068324();
// psp_func_0006839C supplies the child record for a part of an object, and here too 0 means that
// none was free. The record still has to go through psp_func_000684E8 before its fields describe
// the part.
void psp_at_0006833C(); void psp_at_00068360(); void psp_at_0006836C(); void psp_func_0006839C();
void psp_at_000683D8(); void psp_at_000683E0(); void psp_func_00068404(); void psp_at_0006841C();
void psp_at_00068424(); void psp_func_00068430(); void psp_at_00068440(); void psp_at_00068448();
// psp_func_000684E8 takes eleven arguments: eight in A0 to A3 and T0 to T3, and three as words at
// the stack pointer, +0, +4 and +8. A caller therefore needs those twelve bytes free at the bottom
// of its own frame.
void psp_func_00068478(); void psp_func_000684E8(); void psp_func_000688C4(); void psp_func_00068948();
// psp_func_000689BC receives a nested object, a kind byte and a handler. The child update calls it
// only when the kind byte is not 0, and before the nested object is updated, so that the update
// already runs with them.
void psp_func_00068998(); void psp_func_000689BC(); void psp_func_000689CC(); void psp_func_00068A3C();
// The 83 lines of four names declare 332 handlers, as many as the table has rows. Compare both
// counts after a change, because a name that is declared but has no row compiles without an error
// and is simply not registered.
void psp_func_00068A98(); void psp_func_00068CF0(); void psp_func_00068DA0(); void psp_func_00068DF0();

namespace {

// Each row holds a guest address, the host function for it and a flag that is true for the psp_at_
// names and false for the psp_func_ names. The rows rise strictly by address without duplicates,
// so a new row has exactly one place and a repeated address would stand next to its twin. The list
// sits at namespace scope for a reason: the array behind an initializer_list lives as long as the
// list object it initialises, here until the program ends.
const std::initializer_list<PspRecompEntry> k_gfx_display_table = {
    {0x000645B0, psp_func_000645B0, false},
    {0x000645D8, psp_at_000645D8, true},
    {0x000645F0, psp_at_000645F0, true},
    {0x00064604, psp_func_00064604, false},
    {0x00064640, psp_at_00064640, true},
    {0x00064648, psp_func_00064648, false},
    {0x00064674, psp_at_00064674, true},
    {0x00064680, psp_at_00064680, true},
    {0x000646A4, psp_at_000646A4, true},
    {0x000646CC, psp_func_000646CC, false},
    {0x000646E4, psp_at_000646E4, true},
    {0x00064780, psp_at_00064780, true},
    {0x000647A0, psp_at_000647A0, true},
    {0x00064800, psp_func_00064800, false},
    {0x00064808, psp_func_00064808, false},
    {0x00064834, psp_at_00064834, true},
    {0x00064840, psp_at_00064840, true},
    {0x00064860, psp_at_00064860, true},
    {0x00064878, psp_func_00064878, false},
    {0x00064894, psp_at_00064894, true},
    {0x00064928, psp_at_00064928, true},
    {0x00064938, psp_at_00064938, true},
    {0x00064940, psp_func_00064940, false},
    {0x00064964, psp_at_00064964, true},
    {0x00064970, psp_at_00064970, true},
    {0x00064988, psp_at_00064988, true},
    {0x000649A0, psp_func_000649A0, false},
    {0x000649BC, psp_at_000649BC, true},
    {0x00064A1C, psp_at_00064A1C, true},
    {0x00064A2C, psp_at_00064A2C, true},
    {0x00064A34, psp_func_00064A34, false},
    {0x00064A90, psp_func_00064A90, false},
    {0x00064AC8, psp_func_00064AC8, false},
    {0x00064AD0, psp_func_00064AD0, false},
    {0x00064AD8, psp_func_00064AD8, false},
    {0x00064AE0, psp_func_00064AE0, false},
    {0x00064AE8, psp_func_00064AE8, false},
    {0x00064B00, psp_at_00064B00, true},
    {0x00064B10, psp_at_00064B10, true},
    {0x00064B20, psp_at_00064B20, true},
    {0x00064B2C, psp_func_00064B2C, false},
    {0x00064B30, psp_func_00064B30, false},
    {0x00064B40, psp_at_00064B40, true},
    {0x00064B44, psp_at_00064B44, true},
    {0x00064B64, psp_at_00064B64, true},
    {0x00064B88, psp_at_00064B88, true},
    {0x00064BAC, psp_at_00064BAC, true},
    {0x00064BD0, psp_at_00064BD0, true},
    {0x00064BF4, psp_at_00064BF4, true},
    {0x00064C04, psp_func_00064C04, false},
    {0x00064C78, psp_at_00064C78, true},
    {0x00064D00, psp_at_00064D00, true},
    {0x00064D2C, psp_at_00064D2C, true},
    {0x00064D40, psp_at_00064D40, true},
    {0x00064D88, psp_at_00064D88, true},
    {0x00064D94, psp_at_00064D94, true},
    {0x00064D98, psp_at_00064D98, true},
    {0x00064DDC, psp_at_00064DDC, true},
    {0x00064DEC, psp_at_00064DEC, true},
    {0x00064E14, psp_at_00064E14, true},
    {0x00064E34, psp_at_00064E34, true},
    {0x00064E74, psp_at_00064E74, true},
    {0x00064E8C, psp_at_00064E8C, true},
    {0x00064E9C, psp_at_00064E9C, true},
    {0x00064ECC, psp_at_00064ECC, true},
    {0x00064ED8, psp_at_00064ED8, true},
    {0x00064F00, psp_at_00064F00, true},
    {0x00064F48, psp_at_00064F48, true},
    {0x00064F70, psp_at_00064F70, true},
    {0x00064FB4, psp_func_00064FB4, false},
    {0x00064FE4, psp_at_00064FE4, true},
    {0x00065044, psp_at_00065044, true},
    {0x00065048, psp_at_00065048, true},
    {0x00065050, psp_at_00065050, true},
    {0x0006505C, psp_at_0006505C, true},
    {0x0006506C, psp_at_0006506C, true},
    {0x000650B0, psp_func_000650B0, false},
    {0x00065108, psp_at_00065108, true},
    {0x0006512C, psp_at_0006512C, true},
    {0x0006515C, psp_at_0006515C, true},
    {0x00065170, psp_at_00065170, true},
    {0x00065174, psp_at_00065174, true},
    {0x00065180, psp_at_00065180, true},
    {0x0006519C, psp_func_0006519C, false},
    {0x000651CC, psp_at_000651CC, true},
    {0x000651FC, psp_at_000651FC, true},
    {0x00065200, psp_func_00065200, false},
    {0x0006520C, psp_at_0006520C, true},
    {0x00065238, psp_at_00065238, true},
    {0x00065260, psp_at_00065260, true},
    {0x000652A0, psp_at_000652A0, true},
    {0x000652D8, psp_at_000652D8, true},
    {0x000652F0, psp_at_000652F0, true},
    {0x00065304, psp_at_00065304, true},
    {0x0006530C, psp_at_0006530C, true},
    {0x00065344, psp_at_00065344, true},
    {0x00065384, psp_at_00065384, true},
    {0x00065388, psp_at_00065388, true},
    {0x000653A0, psp_at_000653A0, true},
    {0x000653AC, psp_at_000653AC, true},
    {0x000653BC, psp_at_000653BC, true},
    {0x000653EC, psp_func_000653EC, false},
    {0x00065460, psp_at_00065460, true},
    {0x000654C0, psp_at_000654C0, true},
    {0x000654EC, psp_at_000654EC, true},
    {0x00065500, psp_at_00065500, true},
    {0x00065530, psp_at_00065530, true},
    {0x0006553C, psp_at_0006553C, true},
    {0x00065540, psp_at_00065540, true},
    {0x00065560, psp_at_00065560, true},
    {0x00065570, psp_at_00065570, true},
    {0x00065584, psp_at_00065584, true},
    {0x00065598, psp_at_00065598, true},
    {0x000655C0, psp_at_000655C0, true},
    {0x000655D8, psp_at_000655D8, true},
    {0x000655E8, psp_at_000655E8, true},
    {0x00065618, psp_at_00065618, true},
    {0x00065624, psp_at_00065624, true},
    {0x00065628, psp_at_00065628, true},
    {0x00065638, psp_at_00065638, true},
    {0x000656B0, psp_at_000656B0, true},
    {0x0006571C, psp_at_0006571C, true},
    {0x00065778, psp_at_00065778, true},
    {0x000657A4, psp_func_000657A4, false},
    {0x000657B4, psp_at_000657B4, true},
    {0x00065818, psp_at_00065818, true},
    {0x00065840, psp_func_00065840, false},
    {0x0006584C, psp_at_0006584C, true},
    {0x0006585C, psp_func_0006585C, false},
    {0x00065878, psp_at_00065878, true},
    {0x0006588C, psp_at_0006588C, true},
    {0x00065890, psp_at_00065890, true},
    {0x0006589C, psp_func_0006589C, false},
    {0x000658B8, psp_func_000658B8, false},
    {0x000658F8, psp_at_000658F8, true},
    {0x00065910, psp_at_00065910, true},
    {0x0006594C, psp_at_0006594C, true},
    {0x0006596C, psp_at_0006596C, true},
    {0x00065984, psp_at_00065984, true},
    {0x00065988, psp_at_00065988, true},
    {0x00065998, psp_func_00065998, false},
    {0x000659C8, psp_func_000659C8, false},
    {0x000659E0, psp_at_000659E0, true},
    {0x000659F8, psp_at_000659F8, true},
    {0x000659FC, psp_at_000659FC, true},
    {0x00065A0C, psp_func_00065A0C, false},
    {0x00065A4C, psp_func_00065A4C, false},
    {0x00065AB0, psp_at_00065AB0, true},
    {0x00065AE4, psp_at_00065AE4, true},
    {0x00065B30, psp_at_00065B30, true},
    {0x00065B48, psp_at_00065B48, true},
    {0x00065B64, psp_at_00065B64, true},
    {0x00065B6C, psp_at_00065B6C, true},
    {0x00065B98, psp_at_00065B98, true},
    {0x00065BB0, psp_at_00065BB0, true},
    {0x00065BCC, psp_at_00065BCC, true},
    {0x00065BD0, psp_at_00065BD0, true},
    {0x00065BE8, psp_at_00065BE8, true},
    {0x00065BEC, psp_at_00065BEC, true},
    {0x00065C08, psp_func_00065C08, false},
    {0x00065C28, psp_func_00065C28, false},
    {0x00065C30, psp_at_00065C30, true},
    {0x00065C3C, psp_at_00065C3C, true},
    {0x00065C50, psp_func_00065C50, false},
    {0x00065CA4, psp_at_00065CA4, true},
    {0x00065CC0, psp_at_00065CC0, true},
    {0x00065CD8, psp_at_00065CD8, true},
    {0x00065CEC, psp_at_00065CEC, true},
    {0x00065CF0, psp_at_00065CF0, true},
    {0x00065D18, psp_func_00065D18, false},
    {0x00065D58, psp_at_00065D58, true},
    {0x00065D68, psp_at_00065D68, true},
    {0x00065D78, psp_at_00065D78, true},
    {0x00065D88, psp_at_00065D88, true},
    {0x00065DE8, psp_at_00065DE8, true},
    {0x00065E14, psp_at_00065E14, true},
    {0x00065E2C, psp_func_00065E2C, false},
    {0x00065E6C, psp_at_00065E6C, true},
    {0x00065E88, psp_at_00065E88, true},
    {0x00065E90, psp_at_00065E90, true},
    {0x00065EC0, psp_at_00065EC0, true},
    {0x00065EE0, psp_at_00065EE0, true},
    {0x00065EFC, psp_at_00065EFC, true},
    {0x00065F18, psp_at_00065F18, true},
    {0x00065F34, psp_at_00065F34, true},
    {0x00065F4C, psp_at_00065F4C, true},
    {0x00065FA4, psp_at_00065FA4, true},
    {0x00065FCC, psp_at_00065FCC, true},
    {0x00066004, psp_at_00066004, true},
    {0x00066008, psp_at_00066008, true},
    {0x0006603C, psp_at_0006603C, true},
    {0x0006604C, psp_at_0006604C, true},
    {0x0006605C, psp_at_0006605C, true},
    {0x00066064, psp_at_00066064, true},
    {0x00066068, psp_at_00066068, true},
    {0x00066078, psp_at_00066078, true},
    {0x000660A0, psp_func_000660A0, false},
    {0x000660E0, psp_at_000660E0, true},
    {0x000660F8, psp_at_000660F8, true},
    {0x00066118, psp_at_00066118, true},
    {0x00066134, psp_at_00066134, true},
    {0x00066164, psp_at_00066164, true},
    {0x00066168, psp_at_00066168, true},
    {0x00066184, psp_at_00066184, true},
    {0x000661A0, psp_func_000661A0, false},
    {0x000661D0, psp_func_000661D0, false},
    {0x000661DC, psp_at_000661DC, true},
    {0x000661F4, psp_at_000661F4, true},
    {0x00066218, psp_at_00066218, true},
    {0x00066220, psp_at_00066220, true},
    {0x00066248, psp_at_00066248, true},
    {0x0006624C, psp_at_0006624C, true},
    {0x00066258, psp_at_00066258, true},
    {0x00066260, psp_at_00066260, true},
    {0x00066278, psp_at_00066278, true},
    {0x0006627C, psp_at_0006627C, true},
    {0x00066288, psp_at_00066288, true},
    {0x0006628C, psp_at_0006628C, true},
    {0x00066294, psp_at_00066294, true},
    {0x000662B0, psp_func_000662B0, false},
    {0x000662FC, psp_func_000662FC, false},
    {0x00066358, psp_func_00066358, false},
    {0x000663D4, psp_func_000663D4, false},
    {0x000664E4, psp_func_000664E4, false},
    {0x000665DC, psp_func_000665DC, false},
    {0x00066614, psp_func_00066614, false},
    {0x000666B8, psp_func_000666B8, false},
    {0x00066750, psp_func_00066750, false},
    {0x0006677C, psp_func_0006677C, false},
    {0x000667B4, psp_func_000667B4, false},
    {0x000667F4, psp_func_000667F4, false},
    {0x0006681C, psp_func_0006681C, false},
    {0x000668BC, psp_func_000668BC, false},
    {0x0006693C, psp_func_0006693C, false},
    {0x00067A68, psp_func_00067A68, false},
    {0x00067AA8, psp_at_00067AA8, true},
    {0x00067ABC, psp_at_00067ABC, true},
    {0x00067AE4, psp_at_00067AE4, true},
    {0x00067AE8, psp_at_00067AE8, true},
    {0x00067AF0, psp_at_00067AF0, true},
    {0x00067AF8, psp_at_00067AF8, true},
    {0x00067B10, psp_func_00067B10, false},
    {0x00067B34, psp_func_00067B34, false},
    {0x00067B40, psp_at_00067B40, true},
    {0x00067B4C, psp_at_00067B4C, true},
    {0x00067B60, psp_func_00067B60, false},
    {0x00067B8C, psp_at_00067B8C, true},
    {0x00067B98, psp_at_00067B98, true},
    {0x00067BA0, psp_at_00067BA0, true},
    {0x00067BB4, psp_func_00067BB4, false},
    {0x00067BD4, psp_func_00067BD4, false},
    {0x00067BDC, psp_at_00067BDC, true},
    {0x00067BE8, psp_at_00067BE8, true},
    {0x00067BF8, psp_func_00067BF8, false},
    {0x00067C1C, psp_at_00067C1C, true},
    {0x00067C28, psp_at_00067C28, true},
    {0x00067C40, psp_at_00067C40, true},
    {0x00067C54, psp_func_00067C54, false},
    {0x00067C84, psp_func_00067C84, false},
    {0x00067CB0, psp_at_00067CB0, true},
    {0x00067CC8, psp_at_00067CC8, true},
    {0x00067CEC, psp_at_00067CEC, true},
    {0x00067CF8, psp_at_00067CF8, true},
    {0x00067D28, psp_func_00067D28, false},
    {0x00067D68, psp_at_00067D68, true},
    {0x00067D70, psp_at_00067D70, true},
    {0x00067D80, psp_at_00067D80, true},
    {0x00067D88, psp_at_00067D88, true},
    {0x00067DAC, psp_func_00067DAC, false},
    {0x00067DD8, psp_at_00067DD8, true},
    {0x00067DE0, psp_at_00067DE0, true},
    {0x00067DE8, psp_func_00067DE8, false},
    {0x00067DF8, psp_at_00067DF8, true},
    {0x00067E0C, psp_at_00067E0C, true},
    {0x00067E24, psp_at_00067E24, true},
    {0x00067E38, psp_at_00067E38, true},
    {0x00067E54, psp_at_00067E54, true},
    {0x00067E6C, psp_at_00067E6C, true},
    {0x00067E90, psp_at_00067E90, true},
    {0x00067EA8, psp_at_00067EA8, true},
    {0x00067F54, psp_at_00067F54, true},
    {0x00067F7C, psp_func_00067F7C, false},
    {0x00067FA4, psp_at_00067FA4, true},
    {0x00067FC0, psp_at_00067FC0, true},
    {0x00067FD8, psp_func_00067FD8, false},
    {0x00067FF0, psp_at_00067FF0, true},
    {0x00068098, psp_func_00068098, false},
    {0x000680D4, psp_func_000680D4, false},
    {0x000680EC, psp_at_000680EC, true},
    {0x000680F8, psp_at_000680F8, true},
    {0x00068104, psp_at_00068104, true},
    {0x00068124, psp_func_00068124, false},
    {0x0006814C, psp_at_0006814C, true},
    {0x00068154, psp_at_00068154, true},
    {0x00068160, psp_func_00068160, false},
    {0x00068170, psp_at_00068170, true},
    {0x00068190, psp_func_00068190, false},
    {0x000681BC, psp_func_000681BC, false},
    {0x000681D0, psp_at_000681D0, true},
    {0x000681DC, psp_at_000681DC, true},
    {0x000681F4, psp_func_000681F4, false},
    {0x0006824C, psp_func_0006824C, false},
    {0x00068258, psp_at_00068258, true},
    {0x00068264, psp_at_00068264, true},
    {0x0006827C, psp_func_0006827C, false},
    {0x000682B8, psp_func_000682B8, false},
    {0x000682E4, psp_func_000682E4, false},
    {0x00068324, psp_at_00068324, true},
    {0x0006833C, psp_at_0006833C, true},
    {0x00068360, psp_at_00068360, true},
    {0x0006836C, psp_at_0006836C, true},
    {0x0006839C, psp_func_0006839C, false},
    {0x000683D8, psp_at_000683D8, true},
    {0x000683E0, psp_at_000683E0, true},
    {0x00068404, psp_func_00068404, false},
    {0x0006841C, psp_at_0006841C, true},
    {0x00068424, psp_at_00068424, true},
    {0x00068430, psp_func_00068430, false},
    {0x00068440, psp_at_00068440, true},
    {0x00068448, psp_at_00068448, true},
    {0x00068478, psp_func_00068478, false},
    {0x000684E8, psp_func_000684E8, false},
    {0x000688C4, psp_func_000688C4, false},
    {0x00068948, psp_func_00068948, false},
    {0x00068998, psp_func_00068998, false},
    {0x000689BC, psp_func_000689BC, false},
    {0x000689CC, psp_func_000689CC, false},
    {0x00068A3C, psp_func_00068A3C, false},
    {0x00068A98, psp_func_00068A98, false},
    {0x00068CF0, psp_func_00068CF0, false},
    {0x00068DA0, psp_func_00068DA0, false},
    {0x00068DF0, psp_func_00068DF0, false},
};

} // namespace

// Hands out the table as a name, a pointer to the first row and a row count. The result is a view
// and owns no rows, so copying it is cheap and nobody has to free anything. The list itself has
// internal linkage, which makes this function the way for other files to reach it.
GuestTable guest_gfx_display_table() {
    // begin() points into the static array, so the pointer stays valid after the return; with a
    // list local to this function it would dangle. The count comes from the list itself, at
    // present 332, and follows when rows are added or removed.
    return {"gfx/display", k_gfx_display_table.begin(), k_gfx_display_table.size()};
}
