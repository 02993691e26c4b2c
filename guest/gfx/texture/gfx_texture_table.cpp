// Registration table of the textures, texture sets and system-font texts.
#include "guest/register.h"
#include "guest/gfx/texture/texture.h"

#include <initializer_list>

// Every entry the table lists, the further entries included.
void psp_func_0000A4E4(); void psp_func_0000A58C(); void psp_at_0000A5BC(); void psp_func_0000A5C8();
void psp_at_0000A5F4(); void psp_at_0000A604(); void psp_func_0000A624(); void psp_func_0000A69C();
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
void psp_at_0000AB98(); void psp_at_0000ABA4(); void psp_func_0000ABB0(); void psp_func_0000ABC8();
void psp_at_0000AC04(); void psp_at_0000AC0C(); void psp_at_0000AC20(); void psp_at_0000AC5C();
void psp_at_0000AC68(); void psp_at_0000AC70(); void psp_at_0000AC74(); void psp_at_0000AC7C();
void psp_at_0000AC88(); void psp_at_0000ACA0(); void psp_at_0000ACB8(); void psp_at_0000ACC4();
void psp_at_0000ACCC(); void psp_at_0000ACDC(); void psp_at_0000ACE4(); void psp_at_0000ACFC();
void psp_at_0000AD04(); void psp_at_0000AD0C(); void psp_at_0000AD14(); void psp_at_0000AD1C();
void psp_at_0000AD24(); void psp_at_0000AD2C(); void psp_at_0000AD34(); void psp_at_0000AD3C();
void psp_at_0000AD44(); void psp_at_0000AD4C(); void psp_at_0000AD54(); void psp_at_0000AD5C();
void psp_func_0000AD64(); void psp_at_0000AD7C(); void psp_at_0000AD94(); void psp_func_0000AE1C();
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
void psp_at_0000B378(); void psp_func_0000B384(); void psp_at_0000B394(); void psp_at_0000B3B0();

namespace {

const std::initializer_list<PspRecompEntry> k_gfx_texture_table = {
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
};

} // namespace

GuestTable guest_gfx_texture_table() {
    return {"gfx/texture", k_gfx_texture_table.begin(), k_gfx_texture_table.size()};
}
