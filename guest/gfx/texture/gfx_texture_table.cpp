// Registration table of the textures, texture sets and system-font texts.
#include "guest/register.h"
#include "guest/gfx/texture/texture.h"

#include <initializer_list>

// Every entry the table lists, the further entries included.
void psp_func_00003F4C(); void psp_at_00003F9C(); void psp_at_00003FA4(); void psp_at_00003FB8();
// These declarations must stay outside the unnamed namespace below: inside it they would name
// separate internal functions rather than the ones defined in the other sources. Here 0x3FF4
// repeats the scale test of the text draw, 0x4000 and 0x400C force its nearest and its linear arm,
// and 0x4008 is where the nearest arm returns.
void psp_at_00003FF4(); void psp_at_00004000(); void psp_at_00004008(); void psp_at_0000400C();
// 0x4014 is the return of the linear arm and meets the nearest one again at TEX_FUNC; the next
// three go on with TEX_WRAP, the texture switch and ALPHA_FUNC.
void psp_at_00004014(); void psp_at_00004020(); void psp_at_00004028(); void psp_at_00004038();
// These go on with the alpha test switch, BLEND_FUNC, the blend switch and turning the depth test
// off, in that order.
void psp_at_00004040(); void psp_at_00004058(); void psp_at_00004060(); void psp_at_00004068();
// These go on with the clear colour, clear depth, clear stencil and the current colour. No matrix
// has been pushed at any of them.
void psp_at_00004070(); void psp_at_00004078(); void psp_at_00004080(); void psp_at_00004088();
// 0x40A4 goes on with the matrix push. From 0x40AC onwards the push has been made, so a draw
// resumed there owes the pop at 0x4168.
void psp_at_0000409C(); void psp_at_000040A4(); void psp_at_000040AC(); void psp_at_000040B4();
// 0x40DC is the head of the layer loop as well as the return of the last set-up call, and carries
// the psp_func_ prefix although it needs the frame and s0, s1 and s3 of a draw already begun.
void psp_at_000040BC(); void psp_at_000040C4(); void psp_func_000040DC(); void psp_at_000040F8();
// 0x4120 starts the quads of a layer at zero, 0x4128 tests the quad count in s2 as it finds it,
// 0x4140 counts a quad just drawn and 0x4158 steps to the next layer.
void psp_at_00004120(); void psp_func_00004128(); void psp_at_00004140(); void psp_func_00004158();
// The closing steps of the text draw: matrix pop, vertex range, full-screen scissor and epilogue.
// Each runs on into the next, so an entry at any of them still ends by popping the frame.
void psp_func_00004168(); void psp_at_00004170(); void psp_at_0000417C(); void psp_func_00004190();
// 0x41B4 begins the text render. The three after it are listed although they cannot be resumed, so
// that reaching one ends in psp_unresumable_entry with its address.
void psp_func_000041B4(); void psp_at_00004208(); void psp_at_0000420C(); void psp_at_0000421C();
// The same holds for these: the render's length and working copy pointer sit in host locals that a
// fresh call of the body does not have.
void psp_at_00004234(); void psp_at_00004248(); void psp_at_00004258(); void psp_func_000042E4();
void psp_func_0000430C(); void psp_at_00004338(); void psp_at_0000433C(); void psp_at_00004344();
void psp_at_0000434C(); void psp_at_00004378(); void psp_at_00004398(); void psp_func_000043C4();
// The psp_func_ prefix is no promise that an address can be entered on its own: these four all end
// in psp_unresumable_entry.
void psp_func_000043D4(); void psp_func_000043E8(); void psp_func_000043EC(); void psp_func_00004410();
void psp_func_00004440(); void psp_func_00004444(); void psp_at_0000444C(); void psp_at_0000449C();
void psp_func_000044B8(); void psp_at_000044C8(); void psp_at_000044E0(); void psp_at_000044E8();
// 0x4500 is the render's one working further entry and needs the 96-byte frame still in place.
// 0x4530 is a function of its own that resets the layer and calls 0x41B4; 0x4540 is the return of
// that call and cannot be resumed.
void psp_at_000044FC(); void psp_at_00004500(); void psp_func_00004530(); void psp_at_00004540();
// The texture_object.cpp rows begin with 0xA4E4.
void psp_func_0000A4E4(); void psp_func_0000A58C(); void psp_at_0000A5BC(); void psp_func_0000A5C8();
void psp_at_0000A5F4(); void psp_at_0000A604(); void psp_func_0000A624(); void psp_func_0000A69C();
// From 0xA6F0 up to 0xA91C the rows are all psp_at_ entries; the next psp_func_ one is 0xA944.
void psp_at_0000A6F0(); void psp_at_0000A774(); void psp_at_0000A7C4(); void psp_at_0000A7E4();
void psp_at_0000A824(); void psp_at_0000A860(); void psp_at_0000A870(); void psp_at_0000A894();
void psp_at_0000A8A8(); void psp_at_0000A8B0(); void psp_at_0000A8C4(); void psp_at_0000A8E8();
void psp_at_0000A904(); void psp_at_0000A90C(); void psp_at_0000A91C(); void psp_func_0000A944();
void psp_at_0000A990(); void psp_at_0000A998(); void psp_func_0000A9D8(); void psp_at_0000A9F4();
void psp_func_0000AA00(); void psp_func_0000AA1C(); void psp_at_0000AA44(); void psp_at_0000AA48();
void psp_at_0000AA60(); void psp_at_0000AA64(); void psp_at_0000AA6C(); void psp_func_0000AA7C();
void psp_at_0000AA94(); void psp_at_0000AA98(); void psp_func_0000AAA0(); void psp_func_0000AAB0();
void psp_at_0000AAEC(); void psp_at_0000AB08(); void psp_at_0000AB18(); void psp_at_0000AB3C();
void psp_at_0000AB4C(); void psp_at_0000AB68(); void psp_at_0000AB74(); void psp_at_0000AB7C();
// 0xABB0 closes the texture_object.cpp rows and 0xABC8 opens those of texture_draw.cpp, so a
// change to this line can concern two sources.
void psp_at_0000AB98(); void psp_at_0000ABA4(); void psp_func_0000ABB0(); void psp_func_0000ABC8();
// Another unbroken run of psp_at_ entries, from 0xAC04 to 0xAD5C, before 0xAD64.
void psp_at_0000AC04(); void psp_at_0000AC0C(); void psp_at_0000AC20(); void psp_at_0000AC5C();
void psp_at_0000AC68(); void psp_at_0000AC70(); void psp_at_0000AC74(); void psp_at_0000AC7C();
void psp_at_0000AC88(); void psp_at_0000ACA0(); void psp_at_0000ACB8(); void psp_at_0000ACC4();
void psp_at_0000ACCC(); void psp_at_0000ACDC(); void psp_at_0000ACE4(); void psp_at_0000ACFC();
void psp_at_0000AD04(); void psp_at_0000AD0C(); void psp_at_0000AD14(); void psp_at_0000AD1C();
void psp_at_0000AD24(); void psp_at_0000AD2C(); void psp_at_0000AD34(); void psp_at_0000AD3C();
void psp_at_0000AD44(); void psp_at_0000AD4C(); void psp_at_0000AD54(); void psp_at_0000AD5C();
// 0xAE1C opens the registry.cpp rows. It is REGISTRY_CTOR in exports.h, an address other
// directories call by number, so its row has to keep exactly that key.
void psp_func_0000AD64(); void psp_at_0000AD7C(); void psp_at_0000AD94(); void psp_func_0000AE1C();
// 0xAE50 and 0xAE8C are REGISTRY_DESTROY and REGISTRY_INIT in exports.h, reached by number in the
// same way.
void psp_func_0000AE50(); void psp_at_0000AE80(); void psp_func_0000AE8C(); void psp_at_0000AEC4();
void psp_func_0000AEE0(); void psp_at_0000AF10(); void psp_func_0000AF24(); void psp_at_0000AF38();
void psp_func_0000AF3C(); void psp_at_0000AF50(); void psp_at_0000AF5C(); void psp_at_0000AF6C();
void psp_at_0000AF9C(); void psp_at_0000AFB8(); void psp_at_0000AFD4(); void psp_func_0000AFF8();
void psp_func_0000B018(); void psp_at_0000B020(); void psp_func_0000B02C(); void psp_func_0000B094();
void psp_at_0000B0F8(); void psp_at_0000B10C(); void psp_at_0000B138(); void psp_at_0000B148();
void psp_at_0000B184(); void psp_at_0000B1A0(); void psp_at_0000B1B4(); void psp_at_0000B1F0();
void psp_at_0000B210(); void psp_at_0000B254(); void psp_at_0000B274(); void psp_func_0000B2A8();
void psp_at_0000B2B8(); void psp_func_0000B2F0(); void psp_func_0000B310(); void psp_at_0000B318();
void psp_at_0000B32C(); void psp_at_0000B344(); void psp_func_0000B35C(); void psp_at_0000B36C();
// 0xB3B0 is the last of the registry.cpp rows.
void psp_at_0000B378(); void psp_func_0000B384(); void psp_at_0000B394(); void psp_at_0000B3B0();
// The texture_set.cpp rows begin with 0xB544 and run to 0xB96C. The constructor, destroy and init
// addresses of the texture set are not among them: they stand in the set_step.cpp rows.
void psp_func_0000B544(); void psp_func_0000B594(); void psp_func_0000B5C8(); void psp_at_0000B5D0();
void psp_at_0000B5DC(); void psp_at_0000B5E8(); void psp_func_0000B600(); void psp_at_0000B608();
void psp_at_0000B614(); void psp_at_0000B620(); void psp_at_0000B638(); void psp_at_0000B63C();
void psp_func_0000B65C(); void psp_at_0000B664(); void psp_at_0000B670(); void psp_at_0000B67C();
void psp_at_0000B688(); void psp_func_0000B6A4(); void psp_at_0000B6D4(); void psp_at_0000B6EC();
void psp_func_0000B700(); void psp_at_0000B738(); void psp_at_0000B754(); void psp_func_0000B788();
void psp_func_0000B798(); void psp_func_0000B7C8(); void psp_at_0000B7D0(); void psp_at_0000B7D8();
void psp_func_0000B7E4(); void psp_func_0000B7F8(); void psp_func_0000B864(); void psp_at_0000B884();
void psp_at_0000B8B0(); void psp_at_0000B8F0(); void psp_at_0000B90C(); void psp_at_0000B938();
// 0xB96C ends the texture_set.cpp rows. 0xBB64 then comes before 0xB9A0, here and in the table,
// although its address is higher.
void psp_at_0000B96C(); void psp_func_0000BB64(); void psp_func_0000B9A0(); void psp_at_0000B9BC();
void psp_at_0000B9D0(); void psp_at_0000BA00(); void psp_at_0000BA14(); void psp_at_0000BA28();
void psp_at_0000BA3C(); void psp_at_0000BA6C(); void psp_at_0000BB58(); void psp_func_0000BB6C();
void psp_at_0000BBD4(); void psp_at_0000BBE4(); void psp_at_0000BBF8(); void psp_at_0000BC0C();
void psp_at_0000BC1C(); void psp_at_0000BC24(); void psp_at_0000BC48(); void psp_at_0000BC5C();
// 0xBC7C ends both the set_stream.cpp rows and these declarations. The handlers of the sprite and
// set_step.cpp rows further down are not declared here, so the included headers have to declare
// them.
void psp_at_0000BC64(); void psp_at_0000BC6C(); void psp_at_0000BC74(); void psp_func_0000BC7C();

namespace {

// Each row pairs a guest address with its handler and a flag that follows the name: false for
// psp_func_, true for psp_at_. False does not mark the start of a function, as 0x40DC shows. All
// handlers share one type, so the compiler accepts a row whose address and handler disagree; keep
// the two numbers equal by hand. Rows are grouped by source and not sorted: set_step.cpp, from
// 0xBC90, follows the sprite rows that reach 0xE504, so a search by halving would go wrong here.
const std::initializer_list<PspRecompEntry> k_gfx_texture_table = {
    // ---- font_draw.cpp ----
    {0x00003F4C, psp_func_00003F4C, false},
    {0x00003F9C, psp_at_00003F9C, true},
    {0x00003FA4, psp_at_00003FA4, true},
    {0x00003FB8, psp_at_00003FB8, true},
    {0x00003FF4, psp_at_00003FF4, true},
    {0x00004000, psp_at_00004000, true},
    {0x00004008, psp_at_00004008, true},
    {0x0000400C, psp_at_0000400C, true},
    {0x00004014, psp_at_00004014, true},
    {0x00004020, psp_at_00004020, true},
    {0x00004028, psp_at_00004028, true},
    {0x00004038, psp_at_00004038, true},
    {0x00004040, psp_at_00004040, true},
    {0x00004058, psp_at_00004058, true},
    {0x00004060, psp_at_00004060, true},
    {0x00004068, psp_at_00004068, true},
    {0x00004070, psp_at_00004070, true},
    {0x00004078, psp_at_00004078, true},
    {0x00004080, psp_at_00004080, true},
    {0x00004088, psp_at_00004088, true},
    {0x0000409C, psp_at_0000409C, true},
    {0x000040A4, psp_at_000040A4, true},
    {0x000040AC, psp_at_000040AC, true},
    {0x000040B4, psp_at_000040B4, true},
    {0x000040BC, psp_at_000040BC, true},
    {0x000040C4, psp_at_000040C4, true},
    {0x000040DC, psp_func_000040DC, false},
    {0x000040F8, psp_at_000040F8, true},
    {0x00004120, psp_at_00004120, true},
    {0x00004128, psp_func_00004128, false},
    {0x00004140, psp_at_00004140, true},
    {0x00004158, psp_func_00004158, false},
    {0x00004168, psp_func_00004168, false},
    {0x00004170, psp_at_00004170, true},
    {0x0000417C, psp_at_0000417C, true},
    {0x00004190, psp_func_00004190, false},
    // ---- font_render.cpp ----
    {0x000041B4, psp_func_000041B4, false},
    {0x00004208, psp_at_00004208, true},
    {0x0000420C, psp_at_0000420C, true},
    {0x0000421C, psp_at_0000421C, true},
    {0x00004234, psp_at_00004234, true},
    {0x00004248, psp_at_00004248, true},
    {0x00004258, psp_at_00004258, true},
    {0x000042E4, psp_func_000042E4, false},
    {0x0000430C, psp_func_0000430C, false},
    {0x00004338, psp_at_00004338, true},
    {0x0000433C, psp_at_0000433C, true},
    {0x00004344, psp_at_00004344, true},
    {0x0000434C, psp_at_0000434C, true},
    {0x00004378, psp_at_00004378, true},
    {0x00004398, psp_at_00004398, true},
    {0x000043C4, psp_func_000043C4, false},
    {0x000043D4, psp_func_000043D4, false},
    {0x000043E8, psp_func_000043E8, false},
    {0x000043EC, psp_func_000043EC, false},
    {0x00004410, psp_func_00004410, false},
    {0x00004440, psp_func_00004440, false},
    {0x00004444, psp_func_00004444, false},
    {0x0000444C, psp_at_0000444C, true},
    {0x0000449C, psp_at_0000449C, true},
    {0x000044B8, psp_func_000044B8, false},
    {0x000044C8, psp_at_000044C8, true},
    {0x000044E0, psp_at_000044E0, true},
    {0x000044E8, psp_at_000044E8, true},
    {0x000044FC, psp_at_000044FC, true},
    {0x00004500, psp_at_00004500, true},
    {0x00004530, psp_func_00004530, false},
    {0x00004540, psp_at_00004540, true},
    // ---- texture_object.cpp ----
    {0x0000A4E4, psp_func_0000A4E4, false},
    {0x0000A58C, psp_func_0000A58C, false},
    {0x0000A5BC, psp_at_0000A5BC, true},
    {0x0000A5C8, psp_func_0000A5C8, false},
    {0x0000A5F4, psp_at_0000A5F4, true},
    {0x0000A604, psp_at_0000A604, true},
    {0x0000A624, psp_func_0000A624, false},
    {0x0000A69C, psp_func_0000A69C, false},
    {0x0000A6F0, psp_at_0000A6F0, true},
    {0x0000A774, psp_at_0000A774, true},
    {0x0000A7C4, psp_at_0000A7C4, true},
    {0x0000A7E4, psp_at_0000A7E4, true},
    {0x0000A824, psp_at_0000A824, true},
    {0x0000A860, psp_at_0000A860, true},
    {0x0000A870, psp_at_0000A870, true},
    {0x0000A894, psp_at_0000A894, true},
    {0x0000A8A8, psp_at_0000A8A8, true},
    {0x0000A8B0, psp_at_0000A8B0, true},
    {0x0000A8C4, psp_at_0000A8C4, true},
    {0x0000A8E8, psp_at_0000A8E8, true},
    {0x0000A904, psp_at_0000A904, true},
    {0x0000A90C, psp_at_0000A90C, true},
    {0x0000A91C, psp_at_0000A91C, true},
    {0x0000A944, psp_func_0000A944, false},
    {0x0000A990, psp_at_0000A990, true},
    {0x0000A998, psp_at_0000A998, true},
    {0x0000A9D8, psp_func_0000A9D8, false},
    {0x0000A9F4, psp_at_0000A9F4, true},
    {0x0000AA00, psp_func_0000AA00, false},
    {0x0000AA1C, psp_func_0000AA1C, false},
    {0x0000AA44, psp_at_0000AA44, true},
    {0x0000AA48, psp_at_0000AA48, true},
    {0x0000AA60, psp_at_0000AA60, true},
    {0x0000AA64, psp_at_0000AA64, true},
    {0x0000AA6C, psp_at_0000AA6C, true},
    {0x0000AA7C, psp_func_0000AA7C, false},
    {0x0000AA94, psp_at_0000AA94, true},
    {0x0000AA98, psp_at_0000AA98, true},
    {0x0000AAA0, psp_func_0000AAA0, false},
    {0x0000AAB0, psp_func_0000AAB0, false},
    {0x0000AAEC, psp_at_0000AAEC, true},
    {0x0000AB08, psp_at_0000AB08, true},
    {0x0000AB18, psp_at_0000AB18, true},
    {0x0000AB3C, psp_at_0000AB3C, true},
    {0x0000AB4C, psp_at_0000AB4C, true},
    {0x0000AB68, psp_at_0000AB68, true},
    {0x0000AB74, psp_at_0000AB74, true},
    {0x0000AB7C, psp_at_0000AB7C, true},
    {0x0000AB98, psp_at_0000AB98, true},
    {0x0000ABA4, psp_at_0000ABA4, true},
    {0x0000ABB0, psp_func_0000ABB0, false},
    // ---- texture_draw.cpp ----
    {0x0000ABC8, psp_func_0000ABC8, false},
    {0x0000AC04, psp_at_0000AC04, true},
    {0x0000AC0C, psp_at_0000AC0C, true},
    {0x0000AC20, psp_at_0000AC20, true},
    {0x0000AC5C, psp_at_0000AC5C, true},
    {0x0000AC68, psp_at_0000AC68, true},
    {0x0000AC70, psp_at_0000AC70, true},
    {0x0000AC74, psp_at_0000AC74, true},
    {0x0000AC7C, psp_at_0000AC7C, true},
    {0x0000AC88, psp_at_0000AC88, true},
    {0x0000ACA0, psp_at_0000ACA0, true},
    {0x0000ACB8, psp_at_0000ACB8, true},
    {0x0000ACC4, psp_at_0000ACC4, true},
    {0x0000ACCC, psp_at_0000ACCC, true},
    {0x0000ACDC, psp_at_0000ACDC, true},
    {0x0000ACE4, psp_at_0000ACE4, true},
    {0x0000ACFC, psp_at_0000ACFC, true},
    {0x0000AD04, psp_at_0000AD04, true},
    {0x0000AD0C, psp_at_0000AD0C, true},
    {0x0000AD14, psp_at_0000AD14, true},
    {0x0000AD1C, psp_at_0000AD1C, true},
    {0x0000AD24, psp_at_0000AD24, true},
    {0x0000AD2C, psp_at_0000AD2C, true},
    {0x0000AD34, psp_at_0000AD34, true},
    {0x0000AD3C, psp_at_0000AD3C, true},
    {0x0000AD44, psp_at_0000AD44, true},
    {0x0000AD4C, psp_at_0000AD4C, true},
    {0x0000AD54, psp_at_0000AD54, true},
    {0x0000AD5C, psp_at_0000AD5C, true},
    {0x0000AD64, psp_func_0000AD64, false},
    {0x0000AD7C, psp_at_0000AD7C, true},
    {0x0000AD94, psp_at_0000AD94, true},
    // ---- registry.cpp ----
    {0x0000AE1C, psp_func_0000AE1C, false},
    {0x0000AE50, psp_func_0000AE50, false},
    {0x0000AE80, psp_at_0000AE80, true},
    {0x0000AE8C, psp_func_0000AE8C, false},
    {0x0000AEC4, psp_at_0000AEC4, true},
    {0x0000AEE0, psp_func_0000AEE0, false},
    {0x0000AF10, psp_at_0000AF10, true},
    {0x0000AF24, psp_func_0000AF24, false},
    {0x0000AF38, psp_at_0000AF38, true},
    {0x0000AF3C, psp_func_0000AF3C, false},
    {0x0000AF50, psp_at_0000AF50, true},
    {0x0000AF5C, psp_at_0000AF5C, true},
    {0x0000AF6C, psp_at_0000AF6C, true},
    {0x0000AF9C, psp_at_0000AF9C, true},
    {0x0000AFB8, psp_at_0000AFB8, true},
    {0x0000AFD4, psp_at_0000AFD4, true},
    {0x0000AFF8, psp_func_0000AFF8, false},
    {0x0000B018, psp_func_0000B018, false},
    {0x0000B020, psp_at_0000B020, true},
    {0x0000B02C, psp_func_0000B02C, false},
    {0x0000B094, psp_func_0000B094, false},
    {0x0000B0F8, psp_at_0000B0F8, true},
    {0x0000B10C, psp_at_0000B10C, true},
    {0x0000B138, psp_at_0000B138, true},
    {0x0000B148, psp_at_0000B148, true},
    {0x0000B184, psp_at_0000B184, true},
    {0x0000B1A0, psp_at_0000B1A0, true},
    {0x0000B1B4, psp_at_0000B1B4, true},
    {0x0000B1F0, psp_at_0000B1F0, true},
    {0x0000B210, psp_at_0000B210, true},
    {0x0000B254, psp_at_0000B254, true},
    {0x0000B274, psp_at_0000B274, true},
    {0x0000B2A8, psp_func_0000B2A8, false},
    {0x0000B2B8, psp_at_0000B2B8, true},
    {0x0000B2F0, psp_func_0000B2F0, false},
    {0x0000B310, psp_func_0000B310, false},
    {0x0000B318, psp_at_0000B318, true},
    {0x0000B32C, psp_at_0000B32C, true},
    {0x0000B344, psp_at_0000B344, true},
    {0x0000B35C, psp_func_0000B35C, false},
    {0x0000B36C, psp_at_0000B36C, true},
    {0x0000B378, psp_at_0000B378, true},
    {0x0000B384, psp_func_0000B384, false},
    {0x0000B394, psp_at_0000B394, true},
    {0x0000B3B0, psp_at_0000B3B0, true},
    // ---- texture_set.cpp ----
    {0x0000B544, psp_func_0000B544, false},
    {0x0000B594, psp_func_0000B594, false},
    {0x0000B5C8, psp_func_0000B5C8, false},
    {0x0000B5D0, psp_at_0000B5D0, true},
    {0x0000B5DC, psp_at_0000B5DC, true},
    {0x0000B5E8, psp_at_0000B5E8, true},
    {0x0000B600, psp_func_0000B600, false},
    {0x0000B608, psp_at_0000B608, true},
    {0x0000B614, psp_at_0000B614, true},
    {0x0000B620, psp_at_0000B620, true},
    {0x0000B638, psp_at_0000B638, true},
    {0x0000B63C, psp_at_0000B63C, true},
    {0x0000B65C, psp_func_0000B65C, false},
    {0x0000B664, psp_at_0000B664, true},
    {0x0000B670, psp_at_0000B670, true},
    {0x0000B67C, psp_at_0000B67C, true},
    {0x0000B688, psp_at_0000B688, true},
    {0x0000B6A4, psp_func_0000B6A4, false},
    {0x0000B6D4, psp_at_0000B6D4, true},
    {0x0000B6EC, psp_at_0000B6EC, true},
    {0x0000B700, psp_func_0000B700, false},
    {0x0000B738, psp_at_0000B738, true},
    {0x0000B754, psp_at_0000B754, true},
    {0x0000B788, psp_func_0000B788, false},
    {0x0000B798, psp_func_0000B798, false},
    {0x0000B7C8, psp_func_0000B7C8, false},
    {0x0000B7D0, psp_at_0000B7D0, true},
    {0x0000B7D8, psp_at_0000B7D8, true},
    {0x0000B7E4, psp_func_0000B7E4, false},
    {0x0000B7F8, psp_func_0000B7F8, false},
    {0x0000B864, psp_func_0000B864, false},
    {0x0000B884, psp_at_0000B884, true},
    {0x0000B8B0, psp_at_0000B8B0, true},
    {0x0000B8F0, psp_at_0000B8F0, true},
    {0x0000B90C, psp_at_0000B90C, true},
    {0x0000B938, psp_at_0000B938, true},
    {0x0000B96C, psp_at_0000B96C, true},
    // ---- set_stream.cpp ----
    {0x0000BB64, psp_func_0000BB64, false},
    {0x0000B9A0, psp_func_0000B9A0, false},
    {0x0000B9BC, psp_at_0000B9BC, true},
    {0x0000B9D0, psp_at_0000B9D0, true},
    {0x0000BA00, psp_at_0000BA00, true},
    {0x0000BA14, psp_at_0000BA14, true},
    {0x0000BA28, psp_at_0000BA28, true},
    {0x0000BA3C, psp_at_0000BA3C, true},
    {0x0000BA6C, psp_at_0000BA6C, true},
    {0x0000BB58, psp_at_0000BB58, true},
    {0x0000BB6C, psp_func_0000BB6C, false},
    {0x0000BBD4, psp_at_0000BBD4, true},
    {0x0000BBE4, psp_at_0000BBE4, true},
    {0x0000BBF8, psp_at_0000BBF8, true},
    {0x0000BC0C, psp_at_0000BC0C, true},
    {0x0000BC1C, psp_at_0000BC1C, true},
    {0x0000BC24, psp_at_0000BC24, true},
    {0x0000BC48, psp_at_0000BC48, true},
    {0x0000BC5C, psp_at_0000BC5C, true},
    {0x0000BC64, psp_at_0000BC64, true},
    {0x0000BC6C, psp_at_0000BC6C, true},
    {0x0000BC74, psp_at_0000BC74, true},
    {0x0000BC7C, psp_func_0000BC7C, false},
    // ---- sprite.cpp ----
    {0x0000C8A0, psp_func_0000C8A0, false},
    {0x0000C988, psp_func_0000C988, false},
    {0x0000CA68, psp_func_0000CA68, false},
    {0x0000CAA4, psp_func_0000CAA4, false},
    {0x0000CB74, psp_func_0000CB74, false},
    {0x0000DB40, psp_func_0000DB40, false},
    {0x0000DBB4, psp_func_0000DBB4, false},
    {0x0000DC78, psp_func_0000DC78, false},
    {0x0000DCA0, psp_func_0000DCA0, false},
    {0x0000DDEC, psp_func_0000DDEC, false},
    {0x0000DE5C, psp_func_0000DE5C, false},
    {0x0000DEA0, psp_func_0000DEA0, false},
    {0x0000DED4, psp_func_0000DED4, false},
    {0x0000DEE8, psp_func_0000DEE8, false},
    {0x0000DF40, psp_func_0000DF40, false},
    {0x0000DF84, psp_func_0000DF84, false},
    {0x0000E4B0, psp_func_0000E4B0, false},
    {0x0000E504, psp_func_0000E504, false},
    // ---- sprite_setters.cpp ----
    {0x0000DACC, psp_func_0000DACC, false},
    {0x0000DFCC, psp_func_0000DFCC, false},
    {0x0000E13C, psp_func_0000E13C, false},
    {0x0000E22C, psp_func_0000E22C, false},
    {0x0000E36C, psp_func_0000E36C, false},
    // ---- sprite_draw.cpp ----
    {0x0000CB7C, psp_func_0000CB7C, false},
    {0x0000CEB4, psp_func_0000CEB4, false},
    {0x0000D154, psp_func_0000D154, false},
    {0x0000D170, psp_func_0000D170, false},
    {0x0000D230, psp_func_0000D230, false},
    {0x0000D294, psp_func_0000D294, false},
    {0x0000D4A4, psp_func_0000D4A4, false},
    {0x0000D588, psp_func_0000D588, false},
    {0x0000D5A8, psp_func_0000D5A8, false},
    // ---- set_step.cpp ----
    {0x0000BC90, psp_func_0000BC90, false},
    {0x0000BCC8, psp_func_0000BCC8, false},
    {0x0000BD58, psp_func_0000BD58, false},
    {0x0000BF3C, psp_func_0000BF3C, false},
    {0x0000BF5C, psp_func_0000BF5C, false},
    {0x0000BF64, psp_func_0000BF64, false},
    {0x0000BFA0, psp_func_0000BFA0, false},
    {0x0000BFC4, psp_func_0000BFC4, false},
    {0x0000C000, psp_func_0000C000, false},
    {0x0000C054, psp_func_0000C054, false},
    {0x0000C0DC, psp_func_0000C0DC, false},
    {0x0000C0FC, psp_func_0000C0FC, false},
    {0x0000C110, psp_func_0000C110, false},
    {0x0000C2B8, psp_func_0000C2B8, false},
};

} // namespace

// The only way to the rows from outside, as the table itself is local to this source. It hands out
// a pointer to the first row and the row count. The list is a namespace-scope constant whose
// backing array lives as long as the program, so the pointer stays valid after the return; a list
// built inside this function would leave it dangling. The count comes from the list itself, so
// added rows need no change here.
GuestTable guest_gfx_texture_table() {
    return {"gfx/texture", k_gfx_texture_table.begin(), k_gfx_texture_table.size()};
}
