// Colour, lighting, face-order and patch words: every component mask, the
// light commands by light number, the light-colour cases reached through
// the module's switch table, the further entries, and the refusal without
// a list.
#include "list_kit.h"

namespace {

using namespace list_kit;

// Guest address that holds the three position floats; the light rows pass it as their last
// argument, and their set-up fills it before the call.
constexpr uint32_t kPosition = 0x08B00000;

// The switch table as a data image may arrange it: selector + 1 as a
// component mask (ambient 1, diffuse 2, specular 4), the masks without a
// case writing nothing.
void plant_light_colour_table() {
    // The selector indexes this table directly, so seven entries serve selectors 0 to 6. Entries 4
    // and 6 share one address, the case that writes nothing. Selectors 7 and -1 lie outside the
    // table and must write nothing too.
    kit::plant32(GFX_LIGHT_COLOUR_TABLE,
                 {0x000D8100, 0x000D812C, 0x000D813C, 0x000D8180, 0x000D8190, 0x000D8198, 0x000D8190});
}

// A position word keeps the upper 24 bits of its float: 1.0f is 0x3F800000, so light 1's x becomes
// 0x663F8000.
void plant_position(float x, float y, float z) { kit::plant_f32(kPosition, {x, y, z}); }

// Each row gives a name, an entry address, its arguments, the exact words expected and, where
// needed, a set-up step. Colours split into 24 bits plus alpha: 0x80112233 gives 0x55112233, and
// its 0x80 travels in 0x58000080. The alpha word goes with the ambient component, which is why
// mask 6 expects only 0x56 and 0x57.
std::vector<WriterCase> cases() {
    // Every light-colour row needs the switch table planted first. Its commands step by three per
    // light from 0x8F: light 1 diffuse is 0x8F + 3 + 1 = 0x93, and light 3 specular is 0x8F + 9 +
    // 2 = 0x9A.
    const auto table = plant_light_colour_table;
    return {
        {"DrawingColour", 0x000D68C0, {0x80112233}, {0x55112233, 0x58000080, 0x56112233, 0x57112233}},
        {"MaterialAmbient", 0x000D6894, {1, 0xFFFFFFFF}, {0x55FFFFFF, 0x580000FF}},
        {"MaterialDiffuseSpecular", 0x000D6894, {6, 0xFFFFFFFF}, {0x56FFFFFF, 0x57FFFFFF}},
        {"MaterialNoComponent", 0x000D6894, {0, 0xFFFFFFFF}, {}},
        {"MaterialBitsOutsideMask", 0x000D6894, {0xFFFFFFF8u, 0xFFFFFFFF}, {}},
        {"MaterialInContext", 0x000D7F88, {kCtx, 5, 0x01020304}, {0x55020304, 0x58000001, 0x57020304}},
        {"AmbientLight", 0x000D6854, {0xFF404040}, {0x5C404040, 0x5D0000FF}},
        {"AllMaterialColours", 0x000D7F24, {kCtx, 0xAA000011, 0x7F000022, 0x33000033, 0x44000044},
         {0x54000011, 0x56000033, 0x55000022, 0x5800007F, 0x57000044}},
        {"Light1Position", 0x000D8044, {kCtx, 1, 2, 6, kPosition}, {0x663F8000, 0x67000000, 0x68000000, 0x60000201},
         [] { plant_position(1.0f, 0.0f, 0.0f); }},
        {"Light3Position", 0x000D8044, {kCtx, 3, 1, 8, kPosition},
         {cmd(0x6C, ge_float(0.1f)), cmd(0x6D, ge_float(-2.5f)), cmd(0x6E, ge_float(3.0e5f)), 0x62000102},
         [] { plant_position(0.1f, -2.5f, 3.0e5f); }},
        {"LightOtherComponents", 0x000D8044, {kCtx, 0, 3, 7, kPosition},
         {0x633F8000, 0x643F8000, 0x653F8000, 0x5F000300}, [] { plant_position(1.0f, 1.0f, 1.0f); }},
        {"LightAmbientColour", 0x000D80D8, {kCtx, 0, 0, 0xFF112233}, {0x8F112233}, table},
        {"LightDiffuseColour", 0x000D80D8, {kCtx, 1, 1, 0x00445566}, {0x93445566}, table},
        {"LightAmbientAndDiffuse", 0x000D80D8, {kCtx, 2, 2, 0x00112233}, {0x95112233, 0x96112233}, table},
        {"LightSpecularColour", 0x000D80D8, {kCtx, 3, 3, 0x00ABCDEF}, {0x9AABCDEF}, table},
        {"LightCaseWritingNothing", 0x000D80D8, {kCtx, 0, 4, 0x00ABCDEF}, {}, table},
        {"LightDiffuseAndSpecular", 0x000D80D8, {kCtx, 0, 5, 0x01020304}, {0x90020304, 0x91020304}, table},
        {"LightSelector7", 0x000D80D8, {kCtx, 0, 7, 0x01020304}, {}, table},
        {"LightSelectorNegative", 0x000D80D8, {kCtx, 0, 0xFFFFFFFFu, 0x01020304}, {}, table},
        {"FrontFaceFlag0", 0x000D8018, {kCtx, 0}, {0x9B000001}},
        {"FrontFaceFlag5", 0x000D8018, {kCtx, 5}, {0x9B000000}},
        {"PatchType0", 0x000D7EB4, {kCtx, 0}, {0x37000002}},
        {"PatchType2", 0x000D7EB4, {kCtx, 2}, {0x37000001}},
        {"PatchType4", 0x000D7EB4, {kCtx, 4}, {0x37000000}},
        {"PatchType1", 0x000D7EB4, {kCtx, 1}, {}},
        {"PatchType3", 0x000D7EB4, {kCtx, 3}, {}},
    };
}

class ColourCmds : public Writers {};
TEST_P(ColourCmds, AppendsExactWords) { run_case(); }
INSTANTIATE_TEST_SUITE_P(All, ColourCmds, ::testing::ValuesIn(cases()), case_name);

// These addresses lie inside the routines, past the code that would have formed the registers, so
// each entry loads by hand the values that code would have left.
TEST(ColourCmdsEntries, FurtherEntriesContinueFromTheirRegisters) {
    setup_list();
    uint32_t* const r = psp_cpu.gpr;
    struct Entry {
        uint32_t address;
        std::function<void()> regs;
        Words words;
    };
    // Entries with an empty register step and no words are plain returns: the write pointer must
    // stay where it was.
    const Entry entries[] = {
        // material by mask: the diffuse block, then the specular block
        {0x000D7FE0, [r] { r[PSP_T0] = kCtx; r[PSP_T2] = 2; r[PSP_T3] = 4; r[PSP_A0] = 0x56000001; r[PSP_A2] = 0x57000002; },
         {0x56000001, 0x57000002}},
        {0x000D7FF8, [r] { r[PSP_T0] = kCtx; r[PSP_T3] = 4; r[PSP_A2] = 0x57000003; }, {0x57000003}},
        {0x000D8010, [] {}, {}},
        // light position join: commands and kind already formed
        {0x000D808C,
         [r] {
             // 2, 4 and 8 are 0x40000000, 0x40800000 and 0x41000000 as floats; their upper 24 bits
             // join the prepared commands. The 1 in t2 is merged into a2, turning 0x5F000200 into
             // 0x5F000201.
             plant_position(2.0f, 4.0f, 8.0f);
             r[PSP_T0] = kPosition; r[PSP_T1] = kCtx; r[PSP_T2] = 1;
             r[PSP_T5] = 0x63000000; r[PSP_T3] = 0x64000000; r[PSP_T4] = 0x65000000; r[PSP_A2] = 0x5F000200;
         },
         {0x63400000, 0x64408000, 0x65410000, 0x5F000201}},
        // light colour: the one-word tail with its command number
        {0x000D810C, [r] { r[PSP_T0] = kCtx; r[PSP_V0] = 0x91; r[PSP_A3] = 0xEE123456; }, {0x91123456}},
        // front face: the non-zero flag branch and the shared tail
        {0x000D8038, [r] { r[PSP_A0] = kCtx; }, {0x9B000000}},
        {0x000D8028, [r] { r[PSP_A0] = kCtx; r[PSP_V0] = psp_read32(kCtx + GFX_CTX_WRITE); r[PSP_V1] = 0x9B000001; },
         {0x9B000001}},
        // patch type: the type-4 test and the store of a prepared word
        {0x000D7EF4, [r] { r[PSP_A0] = kCtx; r[PSP_A1] = 4; r[PSP_V1] = 4; }, {0x37000000}},
        {0x000D7EF4, [r] { r[PSP_A0] = kCtx; r[PSP_A1] = 6; r[PSP_V1] = 4; }, {}},
        {0x000D7F10, [r] { r[PSP_A0] = kCtx; r[PSP_A2] = 0x37000001; }, {0x37000001}},
        {0x000D7EEC, [] {}, {}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.address);
        // The list is set up once for the whole test, so each round restores the marker and
        // rewinds the write pointer; otherwise words left by the previous entry could satisfy the
        // checks.
        kit::fill(kList, kListSpan, 0xA5);
        psp_write32(kCtx + GFX_CTX_WRITE, kList);
        e.regs();
        // A return address of 0 belongs to the host caller, so the guest code's final jump ends
        // the call.
        r[PSP_RA] = 0;
        psp_call_from_host(e.address);
        EXPECT_EQ(list_kit::words(kList, (uint32_t)e.words.size()), e.words);
        EXPECT_EQ(psp_read32(kCtx + GFX_CTX_WRITE), kList + 4 * (uint32_t)e.words.size());
        // The word behind the expected ones must still be the marker, which catches an extra store
        // even when the write pointer looks right.
        EXPECT_EQ(psp_read32(kList + 4 * (uint32_t)e.words.size()), kMarker);
    }
}

TEST(ColourCmdsEntries, RefusedWithoutAList) {
    // With a list, every row here would append at least one word: mask 7 selects all the material
    // components, light selector 2 has a case, and patch type 2 is a valid type. A row that writes
    // nothing anyway would prove no refusal.
    expect_all_refused_without_list({
        {0x000D6854, {0xFF404040}},       {0x000D6894, {7, 1}},     {0x000D68C0, {1}},
        {0x000D7F88, {0, 7, 1}},          {0x000D7F24, {0, 1, 2, 3, 4}}, {0x000D8044, {0, 0, 1, 6, kPosition}},
        {0x000D80D8, {0, 1, 2, 0x10203}}, {0x000D8018, {0, 0}},     {0x000D7EB4, {0, 2}},
    }, plant_light_colour_table);
}

} // namespace
