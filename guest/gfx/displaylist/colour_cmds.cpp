// Colour and lighting state as command words: the ambient light, the
// material colours (by component mask or all at once), the lights' types,
// positions and colours, the front-face order and the patch primitive type.
// A colour word carries the low 24 bits of the colour; the alpha goes into
// its own word where the GE has one.
#include "guest/gfx/displaylist/displaylist.h"

namespace {

constexpr uint32_t kEmissive = 0x54, kAmbient = 0x55, kDiffuse = 0x56, kSpecular = 0x57;
constexpr uint32_t kAmbientAlpha = 0x58, kLightAmbient = 0x5C, kLightAmbientAlpha = 0x5D;
constexpr uint32_t kLightType0 = 0x5F, kLightX0 = 0x63;
constexpr uint32_t kLightColour0 = 0x8F; // ambient, diffuse, specular of light 0
constexpr uint32_t kFaceOrder = 0x9B, kPatchPrim = 0x37;

inline uint32_t rgb(uint32_t colour) { return colour & 0x00FFFFFF; }
inline uint32_t alpha(uint32_t colour) { return colour >> 24; }
inline uint32_t light_cmd(uint32_t base, uint32_t light) { return base + 3 * light; }

// Light colour cases: the first colour command (component offset from the
// light's ambient command) and how many consecutive components get the colour.
struct LightColourCase {
    uint32_t component;
    uint32_t count;
};
const LightColourCase k_light_colour_cases[] = {
    {0, 1}, // ambient
    {1, 1}, // diffuse
    {2, 1}, // specular
    {0, 2}, // ambient and diffuse
    {1, 2}, // diffuse and specular
};

template <size_t I>
void light_colour_case() {
    const LightColourCase& c = k_light_colour_cases[I];
    uint32_t* const r = psp_cpu.gpr;
    if (c.count == 1) {
        r[PSP_V0] = light_cmd(kLightColour0 + c.component, r[PSP_A1]);
        psp_func_000D810C();
        return;
    }
    const uint32_t first = light_cmd(kLightColour0 + c.component, r[PSP_A1]);
    const uint32_t words[2] = {(first << 24) | rgb(r[PSP_A3]), ((first + 1) << 24) | rgb(r[PSP_A3])};
    gfx_append_words(r[PSP_T0], words, 2);
    psp_return();
}

} // namespace

// ---- ambient light: a0 colour ----------------------------------------------------

void psp_func_000D6854() {
    const uint32_t c = psp_cpu.gpr[PSP_A0];
    const uint32_t words[2] = {(kLightAmbient << 24) | rgb(c), (kLightAmbientAlpha << 24) | alpha(c)};
    gfx_append_current(words, 2);
    psp_return();
}

// ---- material: a0 component mask, a1 colour; drawing colour: a0 colour -----------

void psp_func_000D6894() { gfx_forward_to_context(0x000D6894, 0x000D6894, 0x000D68B4, psp_func_000D7F88); }
void psp_at_000D68B4() { gfx_forward_to_context(0x000D68B4, 0x000D6894, 0x000D68B4, psp_func_000D7F88); }

// Every component: the colour moves to a2 and the mask 7 to a1.
static void drawing_colour(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D68C0) {
        r[PSP_A1] = r[PSP_A0];
        r[PSP_A0] = 7;
    }
    gfx_forward_to_context(entry, 0x000D68C0, 0x000D68E0, psp_func_000D7F88);
}
void psp_func_000D68C0() { drawing_colour(0x000D68C0); }
void psp_at_000D68E0() { drawing_colour(0x000D68E0); }

// ---- material by mask: a0 context, a1 mask, a2 colour ----------------------------

static void psp_body_000D7F88(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D7F88: break;
    case 0x000D7FE0: goto diffuse;
    case 0x000D7FF8: goto specular;
    case 0x000D8010: goto done;
    default: psp_unresumable_entry(entry);
    }
    r[PSP_T0] = r[PSP_A0];
    {
        const uint32_t c = r[PSP_A2];
        const uint32_t ambient[2] = {(kAmbient << 24) | rgb(c), (kAmbientAlpha << 24) | alpha(c)};
        r[PSP_A0] = (kDiffuse << 24) | rgb(c);
        r[PSP_A2] = (kSpecular << 24) | rgb(c);
        r[PSP_T2] = r[PSP_A1] & 2;
        r[PSP_T3] = r[PSP_A1] & 4;
        if (r[PSP_A1] & 1) gfx_append_words(r[PSP_T0], ambient, 2);
    }
diffuse:
    if (r[PSP_T2] != 0) gfx_append_words(r[PSP_T0], &r[PSP_A0], 1);
specular:
    if (r[PSP_T3] != 0) gfx_append_words(r[PSP_T0], &r[PSP_A2], 1);
done:
    psp_return();
}

void psp_func_000D7F88() { psp_body_000D7F88(0x000D7F88); }
void psp_at_000D7FE0() { psp_body_000D7F88(0x000D7FE0); }
void psp_at_000D7FF8() { psp_body_000D7F88(0x000D7FF8); }
void psp_at_000D8010() { psp_body_000D7F88(0x000D8010); }

// ---- all material colours: a0 context, a1 emissive, a2 ambient with alpha, -------
// ---- a3 diffuse, t0 specular ------------------------------------------------------

void psp_func_000D7F24() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t words[5] = {(kEmissive << 24) | rgb(r[PSP_A1]), (kDiffuse << 24) | rgb(r[PSP_A3]),
                               (kAmbient << 24) | rgb(r[PSP_A2]), (kAmbientAlpha << 24) | alpha(r[PSP_A2]),
                               (kSpecular << 24) | rgb(r[PSP_T0])};
    gfx_append_words(r[PSP_A0], words, 5);
    psp_return();
}

// ---- light type and position: a0 context, a1 light, a2 type, a3 components, -----
// ---- t0 three floats -----------------------------------------------------------------

static void psp_body_000D8044(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D8044) {
        r[PSP_T2] = r[PSP_A3] == 8 ? 2 : r[PSP_A3] == 6 ? 1 : 0;
        r[PSP_T1] = r[PSP_A0];
        r[PSP_T5] = light_cmd(kLightX0, r[PSP_A1]) << 24;
        r[PSP_T3] = light_cmd(kLightX0 + 1, r[PSP_A1]) << 24;
        r[PSP_T4] = light_cmd(kLightX0 + 2, r[PSP_A1]) << 24;
        r[PSP_A2] = ((kLightType0 + r[PSP_A1]) << 24) | (r[PSP_A2] << 8);
    } else if (entry != 0x000D808C) {
        psp_unresumable_entry(entry);
    }
    // 0xD808C
    const uint32_t y = psp_read32(r[PSP_T0] + 4), x = psp_read32(r[PSP_T0]), z = psp_read32(r[PSP_T0] + 8);
    const uint32_t words[4] = {r[PSP_T5] | (x >> 8), r[PSP_T3] | (y >> 8), r[PSP_T4] | (z >> 8),
                               r[PSP_A2] | r[PSP_T2]};
    gfx_append_words(r[PSP_T1], words, 4);
    psp_return();
}

void psp_func_000D8044() { psp_body_000D8044(0x000D8044); }
void psp_at_000D808C() { psp_body_000D8044(0x000D808C); }

// ---- light colour: a0 context, a1 light, a2 component selector, a3 colour --------

void psp_func_000D80D8() {
    uint32_t* const r = psp_cpu.gpr;
    r[PSP_T0] = r[PSP_A0];
    if (r[PSP_A2] >= 7) {
        psp_return();
        return;
    }
    psp_dispatch(psp_read32(GFX_LIGHT_COLOUR_TABLE + 4 * r[PSP_A2]));
}

void psp_func_000D8100() { light_colour_case<0>(); }
void psp_func_000D812C() { light_colour_case<1>(); }
void psp_func_000D8180() { light_colour_case<2>(); }
void psp_func_000D813C() { light_colour_case<3>(); }
void psp_func_000D8198() { light_colour_case<4>(); }
void psp_func_000D8190() { psp_return(); }

// t0 context, v0 command number, a3 colour.
void psp_func_000D810C() {
    const uint32_t* const r = psp_cpu.gpr;
    const uint32_t word = (r[PSP_V0] << 24) | rgb(r[PSP_A3]);
    gfx_append_word(r[PSP_T0], word);
    psp_return();
}

// ---- front-face order: a0 context, a1 flag ------------------------------------------

static void psp_body_000D8018(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    if (entry == 0x000D8018 && r[PSP_A1] == 0) {
        r[PSP_V1] = (kFaceOrder << 24) | 1;
    } else if (entry == 0x000D8018 || entry == 0x000D8038) {
        // 0xD8038
        r[PSP_V1] = kFaceOrder << 24;
    } else {
        psp_unresumable_entry(entry);
    }
    gfx_flag_word_to_tail(psp_func_000D8028);
}

void psp_func_000D8018() { psp_body_000D8018(0x000D8018); }
void psp_at_000D8038() { psp_body_000D8018(0x000D8038); }

// a0 context, v0 write pointer, v1 the word.
void psp_func_000D8028() {
    const uint32_t* const r = psp_cpu.gpr;
    gfx_store_word_at(r[PSP_A0], r[PSP_V0], r[PSP_V1]);
    psp_return();
}

// ---- patch primitive type: a0 context, a1 type (0, 2 or 4) --------------------------

static void psp_body_000D7EB4(uint32_t entry) {
    uint32_t* const r = psp_cpu.gpr;
    switch (entry) {
    case 0x000D7EB4: break;
    case 0x000D7EEC: goto done;
    case 0x000D7EF4: goto type4_test;
    case 0x000D7F10: goto write;
    default: psp_unresumable_entry(entry);
    }
    if (r[PSP_A1] == 0) {
        r[PSP_A2] = (kPatchPrim << 24) | 2;
        goto write;
    }
    if (r[PSP_A1] == 2) {
        r[PSP_A2] = (kPatchPrim << 24) | 1;
        goto write;
    }
    r[PSP_V1] = 4;
type4_test:
    if (r[PSP_A1] != r[PSP_V1]) goto done;
    r[PSP_A2] = kPatchPrim << 24;
write:
    gfx_append_words(r[PSP_A0], &r[PSP_A2], 1);
done:
    psp_return();
}

void psp_func_000D7EB4() { psp_body_000D7EB4(0x000D7EB4); }
void psp_func_000D7EEC() { psp_body_000D7EB4(0x000D7EEC); }
void psp_at_000D7EF4() { psp_body_000D7EB4(0x000D7EF4); }
void psp_at_000D7F10() { psp_body_000D7EB4(0x000D7F10); }
