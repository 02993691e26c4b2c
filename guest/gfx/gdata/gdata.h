// The chunked graphics-data library, at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- records ----

// GraphicsDataObject: 144 bytes from allocator 0.
constexpr uint32_t GD_OBJECT_SIZE = 144;
// These are byte offsets added to the object's guest address, so for an object at 0x08900000 the
// four frame numbers start at 0x08900044. The named fields lie end to end, which means that
// widening or moving one shifts all those behind it.
constexpr uint32_t GD_REFS = 0x00;        // s32
constexpr uint32_t GD_FLAGS = 0x04;
constexpr uint32_t GD_STATE = 0x08;
constexpr uint32_t GD_IMAGE = 0x0C;       // ImageBlock or 0
constexpr uint32_t GD_PALETTE = 0x10;     // ImageBlock or 0
// The prebuilt list and the upload come from different allocators, so each block has to go back
// through the free function with its allocator's number: GD_FREE1 for this one, GD_FREE2 for
// GD_UPLOAD.
constexpr uint32_t GD_LIST = 0x14;        // prebuilt command list (allocator 1)
constexpr uint32_t GD_UPLOAD = 0x18;      // TextureUpload (allocator 2)
// Shares one guest word with GD_CLUT_BLOCKS. Both need 16-bit access, since a 32-bit store at 0x1C
// would overwrite the block count in the upper half.
constexpr uint32_t GD_BUF_WIDTH = 0x1C;   // s16
constexpr uint32_t GD_CLUT_BLOCKS = 0x1E; // s16
constexpr uint32_t GD_UV_OFFSET = 0x20;   // f32 u, v
constexpr uint32_t GD_UV_SCALE = 0x28;    // f32 u, v
// Start is at 0x30, end at 0x34, rate at 0x38 and the running time at 0x3C. GD_NEW_CLOCK supplies
// the first three only, so the time needs a value of its own.
constexpr uint32_t GD_CLOCK = 0x30;       // f32 start, end, rate, time
constexpr uint32_t GD_BLEND = 0x40;       // f32
// Image A and B are at 0x44 and 0x48, palette A and B at 0x4C and 0x50.
constexpr uint32_t GD_FRAMES = 0x44;      // s32 image A, B, palette A, B
// Goes with GD_RECORD_COUNT: the count has meaning only while this table address is not 0. A count
// without a table is the case that GD_REFUSE_NO_TABLE stands for.
constexpr uint32_t GD_RECORDS = 0x54;     // table of record addresses
constexpr uint32_t GD_RECORD_COUNT = 0x58;
constexpr uint32_t GD_SELECTED = 0x5C;
constexpr uint32_t GD_PLANE = 0x60;
constexpr uint32_t GD_CLUT_SHIFT = 0x64;
constexpr uint32_t GD_CLUT_MASK = 0x68;
constexpr uint32_t GD_CLUT_START = 0x6C;
constexpr uint32_t GD_BLEND_PRESET = 0x70;
constexpr uint32_t GD_TEX_FUNCTION = 0x74;
constexpr uint32_t GD_TEX_ALPHA = 0x78;
// Magnification comes before minification here, the reverse of the filter writer
// psp_func_000D6B94, which takes min in a0 and mag in a1. Passing the two words on in memory order
// would swap the filters.
constexpr uint32_t GD_MAG_FILTER = 0x7C;
constexpr uint32_t GD_MIN_FILTER = 0x80;
constexpr uint32_t GD_WRAP_U = 0x84;
// The last named field. It ends at 0x8C, four bytes short of GD_OBJECT_SIZE (0x90).
constexpr uint32_t GD_WRAP_V = 0x88;

// ImageBlock: 48-byte header, then the level table and the pixel data.
constexpr uint32_t IB_HEADER_SIZE = 0x00;
// The count has to stay at the same offset in both record types, and it needs 16-bit access
// because the header-size field fills the lower half of the same word.
constexpr uint32_t IB_REFS = 0x02;        // u16; also the refs of a ParameterTrackRecord
// From here to IB_HEIGHT_ALIGN the fields are two bytes apart, as are the four that start at
// IB_LEVEL_TYPE. A 32-bit read picks up the neighbour as well: at IB_WIDTH, a block 256 wide and
// 128 high would give 0x00800100.
constexpr uint32_t IB_FORMAT = 0x04;
constexpr uint32_t IB_ORDER = 0x06;
constexpr uint32_t IB_WIDTH = 0x08;
constexpr uint32_t IB_HEIGHT = 0x0A;
constexpr uint32_t IB_BPP = 0x0C;
constexpr uint32_t IB_ROW_ALIGN = 0x0E;
constexpr uint32_t IB_HEIGHT_ALIGN = 0x10;
constexpr uint32_t IB_INDEX_OFFSET = 0x18;
constexpr uint32_t IB_DATA_OFFSET = 0x1C;
constexpr uint32_t IB_BLOCK_SIZE = 0x20;
constexpr uint32_t IB_PLANE_MASK = 0x24;
constexpr uint32_t IB_LEVEL_TYPE = 0x28;
constexpr uint32_t IB_LEVELS = 0x2A;
constexpr uint32_t IB_FRAME_TYPE = 0x2C;
constexpr uint32_t IB_FRAMES = 0x2E;
// This is the header's length, 48 bytes, and not the offset of a field; IB_HEADER_SIZE is the
// offset at which a block stores its own header size. The last field, IB_FRAMES, ends exactly
// here.
constexpr uint32_t IB_HEADER_BYTES = 0x30;
// The texture commands have eight slots for levels 0 to 7, chosen by adding the level to the
// command number. Level 8 would turn the address command 0xA0 into 0xA8, which is the buffer-width
// command of level 0.
constexpr uint32_t IB_MAX_LEVELS = 8;

// Chunk header.
constexpr uint32_t CH_TYPE = 0x00;        // u16
// Counted from the chunk's own header: a chunk at 0x1000 with 0x40 here has its next sibling at
// 0x1040. The value comes from the data, so gd_step_child checks it before a walk moves on.
constexpr uint32_t CH_NEXT = 0x04;        // next-sibling offset
// Because this offset also closes the payload, the payload's size is CH_CHILD minus CH_PAYLOAD:
// with 0x50 and 0x10 it is 0x40 bytes.
constexpr uint32_t CH_CHILD = 0x08;       // first-child offset, end of the payload
constexpr uint32_t CH_PAYLOAD = 0x0C;     // payload offset
constexpr uint32_t CH_PICTURE = 3, CH_IMAGE = 4, CH_PALETTE = 5, CH_RECORD = 6;

// ---- module data ----

constexpr uint32_t GD_ALLOC_FN = 0x000F6B28;  // AllocatorTable: allocate functions 0..2
// Each half of the table holds three 4-byte addresses, so the free function of allocator k is at
// GD_FREE_FN + 4 * k, for example 0x000F6B3C for allocator 2. A k of 3 on the allocate half would
// already land on free function 0.
constexpr uint32_t GD_FREE_FN = 0x000F6B34;   //                 free functions 0..2
// One word for each of the three allocators, indexed by 4 * k. The three words end at 0x000FA968,
// where the list heads begin with the same indexing.
constexpr uint32_t GD_POOL_CURRENT = 0x000FA95C;  // current pool of allocator k
constexpr uint32_t GD_POOL_LIST = 0x000FA968;     // head of allocator k's pool list
// A single float serves both u and v, since the clock values start only four bytes later. Reading
// a second float from here would take the clock's start as the v scale.
constexpr uint32_t GD_NEW_SCALE = 0x000F2900;     // scale of a new object, u and v
// Three floats at 0x000F2904, 0x000F2908 and 0x000F290C, in the order of the first three floats of
// GD_CLOCK. The word after them is GD_CLOCK_ADDEND and no part of the clock.
constexpr uint32_t GD_NEW_CLOCK = 0x000F2904;     // clock start, end, rate of a new object

// AllocatorPool header.
constexpr uint32_t POOL_NEXT = 0x00;
// The reference count and the mask are the two halves of one word, so neither may be updated with
// a 32-bit store.
constexpr uint32_t POOL_REFS = 0x04;  // u16
constexpr uint32_t POOL_MASK = 0x06;  // u16
constexpr uint32_t POOL_END = 0x08;
constexpr uint32_t POOL_FREE = 0x0C;
constexpr uint32_t POOL_HEADER = 16;

// ---- callees in other directories ----

// ---- library entry points called across files ----

constexpr uint32_t GD_ALLOC0 = 0x000C6898, GD_ALLOC1 = 0x000C68D0, GD_ALLOC2 = 0x000C6908;
// The digit is the allocator's number and must match that of the allocate call that produced the
// block, because each pair of functions can be installed separately.
constexpr uint32_t GD_FREE0 = 0x000C6940, GD_FREE1 = 0x000C696C, GD_FREE2 = 0x000C6998;
// The same address as gfx_gdata::RELEASE_COPIES in exports.h. The two constants name one routine
// and have to change together.
constexpr uint32_t GD_RELEASE_COPIES = 0x000C8474;  // a0 object
constexpr uint32_t GD_DERIVE_STATE = 0x000C73D0;    // a0 object
constexpr uint32_t GD_TIM2_LOADER = 0x000CA330;
constexpr uint32_t GD_BMP_LOADER = 0x000C91C8;
constexpr uint32_t GD_TGA_LOADER = 0x000C9D74;
constexpr uint32_t GD_BLOCK_COPY = 0x000C9040;      // a0 destination, a1 block or 0
constexpr uint32_t GD_TEXTURE_CMDS = 0x000C8724;    // a0 object, a1 write-pointer word, a2 limit, a3 mask

// Addends that take the integer part of a negative float (clock, setter,
// tracks) and the setter's table of 40 handlers.
constexpr uint32_t GD_CLOCK_ADDEND = 0x000F2910;
constexpr uint32_t GD_PARAM_ADDEND = 0x000F2914;
constexpr uint32_t GD_TRACK_ADDEND = 0x000F2918;
// Forty addresses take 160 bytes and end at 0x000F29BC, just before the default texel. A parameter
// number has to be checked to be below 40 before it is used as an index, as number 40 would fetch
// a word that is no handler.
constexpr uint32_t GD_PARAM_HANDLERS = 0x000F291C;

// Module data of the draw commands: the 1 x 1 default texel, the default
// texture-coordinate offset and scale, the blend presets (16 bytes each:
// equation, source, destination, fixed colour) and the level bias scale.
constexpr uint32_t GD_DEFAULT_TEXEL = 0x000F29C0;
// Four floats in 16 bytes: the offset u and v, then the scale u and v.
constexpr uint32_t GD_DEFAULT_UV = 0x000F29D0;
// Preset n starts at 0x000F29E0 + 16 * n, so preset 2 is at 0x000F2A00. There is room for seven, 0
// to 6, before GD_LEVEL_SCALE at 0x000F2A50.
constexpr uint32_t GD_BLEND_PRESETS = 0x000F29E0;
constexpr uint32_t GD_LEVEL_SCALE = 0x000F2A50;

// The TIM2 loader's tables: the GE format of each type (eight words) and
// its copy routine (six addresses).
constexpr uint32_t GD_TIM2_FORMATS = 0x000F2AC8;
// Six addresses of four bytes fill the space up to 0x000F2AF8, where GD_IMAGE_BPP starts.
constexpr uint32_t GD_TIM2_COPIES = 0x000F2AE0;

// The BMP loader's table of 29 depth arms (bit counts 4 to 32).
constexpr uint32_t GD_BMP_ARMS = 0x000F2A54;

// Bits per pixel of each GE format, signed bytes: 16 for images, 8 for palettes.
constexpr uint32_t GD_IMAGE_BPP = 0x000F2AF8;
// Follows directly after the 16 image entries, so an image format of 16 looked up in GD_IMAGE_BPP
// would return the first palette entry instead.
constexpr uint32_t GD_PALETTE_BPP = 0x000F2B08;

// ---- refused steps ----

// Each kind is logged once ("gdata: ...") and counted.
enum GdRefusal {
    // Adding 0 would leave the walk on the same chunk for ever.
    GD_REFUSE_STEP_ZERO,    // a chunk whose next-sibling offset is 0
    // The end test alone cannot catch this: 0xFFFFFFF0 plus 0x20 wraps to 0x10, which is below the
    // end and would look like a valid sibling.
    GD_REFUSE_STEP_WRAP,    // a next-sibling offset that wraps past 32 bits
    GD_REFUSE_LEVELS,       // a block with more than 8 levels
    GD_REFUSE_LEVEL_TABLE,  // a level table outside its payload or its block
    GD_REFUSE_NO_TABLE,     // records counted but no table to hold them
    // A wrapped sum looks small: 0x80000000 plus 0x80000040 gives 0x40, and a buffer of that size
    // could not hold the blocks.
    GD_REFUSE_UPLOAD_SIZE,  // block sizes whose sum wraps past 32 bits
    // Copying the surplus entries would write past the room the block has for its palette.
    GD_REFUSE_PALETTE_COUNT,  // a BMP palette longer than the block's entries
    GD_REFUSE_TIM2_TYPE,    // a TIM2 image type outside 0..7
    GD_REFUSE_NO_LEVEL,     // a TIM2 level the image block does not have
    // Has to stay last, as its value is the number of kinds before it, now 9. A new kind goes
    // above this line.
    GD_REFUSE_KINDS,
};
// Returns nothing, so the caller itself has to skip the refused step. What a and b hold depends on
// the kind.
void gd_refuse(GdRefusal kind, uint32_t a, uint32_t b);
// The count goes on rising after a kind's single log line, so this is the way to see repeated
// refusals.
uint32_t gd_refusals(GdRefusal kind);
void gd_reset_refusals();

// One step of a walk over the children of a chunk: *child moves to its next
// sibling. False when the walk ends: the next address is not below end, or
// the step is 0 or wraps (refused).
bool gd_step_child(uint32_t* child, uint32_t end);

// The next power of two, 1 for 0 and 1.
uint32_t gd_next_pow2(uint32_t x);

// ---- gdata_alloc.cpp ----
void psp_func_000C672C(); void psp_func_000C6740(); void psp_at_000C675C(); void psp_at_000C6764();
void psp_func_000C6748();
// A psp_at_ name is the return point of a guest call. When a callee unwinds, the C++ function
// returns, and the rest of the routine is later entered through psp_at_. C++ locals are gone by
// then, so what the rest needs must be in psp_cpu or guest memory, as switcher_body in
// render_states.cpp shows with s0 and s1.
void psp_func_000C6770(); void psp_func_000C6778(); void psp_at_000C6794(); void psp_at_000C679C();
void psp_func_000C6780();
void psp_func_000C67A4(); void psp_func_000C67AC(); void psp_at_000C67C8(); void psp_at_000C67D0();
void psp_func_000C67B4();
// The three allocate entries lie 56 bytes apart, and each has its return points at +0x24 and
// +0x28. This regular layout makes it easy to compare a change in one with the other two.
void psp_func_000C6898(); void psp_at_000C68BC(); void psp_at_000C68C0();
void psp_func_000C68D0(); void psp_at_000C68F4(); void psp_at_000C68F8();
void psp_func_000C6908(); void psp_at_000C692C(); void psp_at_000C6930();
// The free entries repeat the pattern at 44-byte steps, each with one return point at +0x20.
void psp_func_000C6940(); void psp_at_000C6960();
void psp_func_000C696C(); void psp_at_000C698C();
void psp_func_000C6998(); void psp_at_000C69B8();
void psp_func_000C6B10(); void psp_at_000C6B94(); void psp_at_000C6B98(); void psp_at_000C6BA0();
// Some psp_func_ names are not starts of routines: this address lies inside the routine at
// 000C6B10. Such an entry relies on registers set by the code that jumps to it, in the way
// psp_func_000D748C in render_states.cpp expects t0, a0 and a1 to be ready.
void psp_func_000C6B84();
void psp_func_000C6BA8(); void psp_at_000C6C0C();
void psp_func_000C6BE4(); void psp_at_000C6C00(); void psp_at_000C6C30(); void psp_at_000C6C60();
void psp_func_000C6C4C(); void psp_at_000C6C58();
void psp_func_000C6C24(); void psp_func_000C6C28();
void psp_func_000C69C4(); void psp_at_000C69F0(); void psp_at_000C6A18(); void psp_at_000C6A20();
void psp_at_000C6A3C(); void psp_at_000C6A98();
void psp_func_000C6AB8(); void psp_at_000C6AF0(); void psp_at_000C6AFC();
void psp_func_000C6C68(); void psp_func_000C6C70();

// ---- gdata_chunks.cpp ----
void psp_func_000CA818(); void psp_at_000CA84C(); void psp_func_000CA844();
void psp_func_000CA8C8();
void psp_func_000CA894(); void psp_at_000CA8A8(); void psp_at_000CA8B8();
void psp_func_000CA8D4(); void psp_func_000CA8F8(); void psp_at_000CA90C(); void psp_func_000CA920();
void psp_func_000CA924();
void psp_func_000CA92C(); void psp_func_000CA954(); void psp_at_000CA984(); void psp_func_000CA968();
void psp_func_000CA97C();
void psp_func_000CA810();

// ---- gdata_object.cpp ----
void psp_func_000C6C78(); void psp_at_000C6C94(); void psp_at_000C6D74(); void psp_at_000C6D7C();
void psp_at_000C6D94(); void psp_at_000C6D9C(); void psp_func_000C6D80();
// The entry that exports.h calls RELEASE, which accepts 0 for the object. Its four return points
// are places where a release can be left halfway and taken up again.
void psp_func_000C6DA4(); void psp_at_000C6DC8(); void psp_at_000C6DD8(); void psp_at_000C6DE0();
void psp_at_000C6DE8(); void psp_func_000C6DCC();
void psp_func_000C72D0(); void psp_at_000C72F0(); void psp_at_000C7318(); void psp_at_000C733C();
void psp_at_000C737C(); void psp_at_000C7384(); void psp_at_000C738C(); void psp_at_000C73B0();
void psp_at_000C73B8(); void psp_at_000C73C0(); void psp_at_000C73C8();
void psp_func_000C7314(); void psp_func_000C7338();
void psp_func_000C7348(); void psp_at_000C73A0(); void psp_at_000C73A8();
void psp_func_000C7370();
void psp_at_000C6E50();
void psp_func_000C6E68(); void psp_at_000C6EB0(); void psp_at_000C6ECC(); void psp_at_000C6EE0();
void psp_at_000C6F30(); void psp_at_000C6F3C();
void psp_func_000C6EFC(); void psp_func_000C6F28(); void psp_func_000C6E30();

// ---- gdata_parser.cpp ----
void psp_func_000C7054(); void psp_at_000C7098(); void psp_at_000C70A4(); void psp_at_000C70B4();
void psp_at_000C70C4();
void psp_func_000C70E0(); void psp_at_000C7164(); void psp_at_000C7174(); void psp_at_000C7194();
void psp_at_000C71F8(); void psp_at_000C7208(); void psp_at_000C7240(); void psp_at_000C7248();
void psp_at_000C725C(); void psp_at_000C727C();
void psp_func_000C7110(); void psp_func_000C7114();
void psp_func_000C7124(); void psp_at_000C712C(); void psp_at_000C7134();
void psp_func_000C7138(); void psp_func_000C713C();
void psp_func_000C71B4(); void psp_func_000C71D0(); void psp_func_000C729C(); void psp_func_000C72B8();

// ---- gdata_loader.cpp ----
void psp_func_000C6F58(); void psp_at_000C6FD0(); void psp_at_000C6FF4(); void psp_at_000C6FFC();
void psp_at_000C7004(); void psp_at_000C700C(); void psp_at_000C7014(); void psp_at_000C7020();
void psp_at_000C7038(); void psp_at_000C704C();
void psp_func_000C6FD4(); void psp_func_000C6FD8();

// ---- gdata_upload.cpp ----
void psp_func_000C82A8(); void psp_at_000C82B8(); void psp_func_000C82C4(); void psp_at_000C832C();
void psp_at_000C8338(); void psp_at_000C8348(); void psp_at_000C8360(); void psp_at_000C8374();
void psp_at_000C8458(); void psp_at_000C8464(); void psp_at_000C846C(); void psp_func_000C8384();
void psp_func_000C8388(); void psp_at_000C83E0(); void psp_at_000C83F4(); void psp_at_000C8414();
void psp_at_000C842C(); void psp_at_000C8440(); void psp_at_000C8448(); void psp_at_000C8450();
void psp_func_000C83AC(); void psp_func_000C83B0();

// ---- gdata_state.cpp ----
void psp_func_000C73D0(); void psp_at_000C7404(); void psp_at_000C7420(); void psp_at_000C74B0();
void psp_at_000C74C4(); void psp_at_000C74DC(); void psp_at_000C7508(); void psp_at_000C7524();
void psp_at_000C7550(); void psp_at_000C757C(); void psp_func_000C758C(); void psp_func_000C755C();
// 000C765C here and 000C7684 on the next line are IMAGE_BLOCK and IMAGE_LEVEL_ADDRESS in
// exports.h. Other directories reach them by these addresses, so name and constant must agree.
void psp_func_000C7564(); void psp_func_000C7568(); void psp_at_000C7570(); void psp_func_000C765C();
void psp_at_000C7668(); void psp_func_000C7684(); void psp_at_000C76C0(); void psp_at_000C76F4();
void psp_func_000C76FC(); void psp_at_000C7738(); void psp_at_000C776C(); void psp_func_000C7BAC();
void psp_at_000C7BF8(); void psp_at_000C7C18(); void psp_at_000C7C24(); void psp_func_000C7BE4();
void psp_func_000C7C10(); void psp_func_000C7C44(); void psp_at_000C7C58();

// ---- gdata_clock.cpp ----
void psp_func_000C7D10(); void psp_at_000C7E9C(); void psp_func_000C7DA4(); void psp_func_000C7DA8();
void psp_func_000C7DAC(); void psp_at_000C7E3C(); void psp_at_000C7E80(); void psp_func_000C7E58();
void psp_func_000C7E1C(); void psp_func_000C7E20(); void psp_func_000C7864(); void psp_at_000C7874();
void psp_func_000C787C(); void psp_at_000C788C(); void psp_func_000C78A0(); void psp_at_000C78A8();
void psp_func_000C78C4(); void psp_at_000C78E0(); void psp_at_000C78E8(); void psp_func_000C7DF0();
void psp_at_000C7E08(); void psp_func_000C80A8(); void psp_at_000C80C8(); void psp_func_000C80D0();
void psp_at_000C8108(); void psp_at_000C8250(); void psp_at_000C8264(); void psp_at_000C829C();
void psp_func_000C80F4(); void psp_func_000C8118(); void psp_at_000C81F8(); void psp_at_000C8214();
void psp_at_000C8238(); void psp_at_000C81E4(); void psp_func_000C8198(); void psp_func_000C81B8();
void psp_func_000C81BC(); void psp_at_000C81D8(); void psp_func_000C8224(); void psp_at_000C8230();
void psp_func_000C81CC(); void psp_func_000C81D0();

// ---- gdata_params.cpp ----
void psp_func_000C7EE0(); void psp_at_000C8088(); void psp_func_000C7F08(); void psp_func_000C7F68();
void psp_func_000C7F6C(); void psp_func_000C7F74(); void psp_at_000C7F7C(); void psp_func_000C7F30();
void psp_func_000C7F9C(); void psp_func_000C7FD8(); void psp_func_000C8014(); void psp_func_000C7F84();
void psp_func_000C7F90(); void psp_func_000C8050(); void psp_func_000C8058(); void psp_func_000C8060();
// From 000C8050 to 000C8080 the entries are eight bytes apart, which is room for two guest
// instructions, so each of them can do very little before control passes on.
void psp_func_000C8068(); void psp_func_000C8070(); void psp_func_000C8078(); void psp_func_000C8080();

// ---- gdata_copies.cpp ----
void psp_func_000C9040(); void psp_at_000C9068(); void psp_func_000C9094(); void psp_at_000C90B8();
void psp_func_000C90C0(); void psp_func_000C90C4(); void psp_func_000C8474(); void psp_at_000C8484();
void psp_func_000C8490(); void psp_at_000C84C8(); void psp_at_000C84CC(); void psp_at_000C84EC();
void psp_at_000C84F4(); void psp_func_000C84D8();

// ---- gdata_draw.cpp ----
void psp_func_000C90D8(); void psp_at_000C90F0(); void psp_at_000C9108(); void psp_at_000C9114();
void psp_func_000C8544(); void psp_at_000C858C(); void psp_at_000C8670(); void psp_at_000C8680();
void psp_func_000C8690(); void psp_at_000C871C(); void psp_func_000C8594(); void psp_at_000C864C();
void psp_at_000C8660(); void psp_func_000C85E8(); void psp_at_000C8628(); void psp_at_000C863C();
void psp_func_000C85F0(); void psp_at_000C8600(); void psp_func_000C8604(); void psp_func_000C8DF4();
void psp_at_000C9030(); void psp_func_000C8E84(); void psp_func_000C8E88(); void psp_at_000C8EA8();
void psp_at_000C8F14(); void psp_at_000C8F8C(); void psp_at_000C8FC0(); void psp_at_000C8FF4();
void psp_func_000C9028();

// ---- gdata_texcmds.cpp ----
void psp_func_000C8724(); void psp_at_000C8780(); void psp_at_000C878C(); void psp_at_000C8834();
void psp_at_000C88F8(); void psp_at_000C891C(); void psp_at_000C8A58(); void psp_at_000C8CB0();
void psp_func_000C8D2C(); void psp_at_000C8DE4(); void psp_func_000C8DD4(); void psp_func_000C8AB8();
void psp_func_000C8ABC(); void psp_func_000C8ACC(); void psp_at_000C8B24(); void psp_at_000C8BA8();
void psp_at_000C8BD8(); void psp_at_000C8C14(); void psp_func_000C8B5C(); void psp_func_000C88C4();
void psp_func_000C88C8();

// ---- gdata_blocks.cpp ----
void psp_func_000CA994(); void psp_at_000CA9C4(); void psp_func_000CA9D0(); void psp_at_000CAAE0();
void psp_func_000CAAFC(); void psp_func_000CAB70(); void psp_at_000CAB98(); void psp_at_000CACC8();
void psp_at_000CACD0(); void psp_func_000CAB9C(); void psp_at_000CABA8(); void psp_func_000CAC50();
void psp_at_000CAC60(); void psp_func_000CAC88(); void psp_at_000CAC90(); void psp_func_000CAC94();
void psp_func_000CAC98(); void psp_func_000CACD8(); void psp_at_000CADD4(); void psp_at_000CAEC8();
void psp_at_000CAED0(); void psp_func_000CADD8(); void psp_at_000CADE0(); void psp_func_000CAE74();
void psp_func_000CAE88(); void psp_at_000CAE90(); void psp_func_000CAE94(); void psp_func_000CAE98();

// ---- gdata_bmp_rows.cpp ----
void psp_func_000C964C(); void psp_at_000C96D8(); void psp_func_000C9680(); void psp_func_000C968C();
// Six routines start at 000C964C, 000C96E8, 000C9768, 000C9814, 000C98B8 and 000C995C, each with
// one return point near its end. The psp_func_ addresses between two starts are places inside the
// earlier routine, not row routines of their own.
void psp_func_000C969C(); void psp_func_000C96C0(); void psp_func_000C96D0(); void psp_func_000C96E8();
void psp_at_000C9758(); void psp_func_000C970C(); void psp_func_000C9718(); void psp_func_000C9728();
void psp_func_000C9740(); void psp_func_000C9750(); void psp_func_000C9768(); void psp_at_000C9804();
void psp_func_000C9790(); void psp_func_000C97A4(); void psp_func_000C97B8(); void psp_func_000C97EC();
void psp_func_000C97FC(); void psp_func_000C9814(); void psp_at_000C98A8(); void psp_func_000C983C();
void psp_func_000C9850(); void psp_func_000C9860(); void psp_func_000C9890(); void psp_func_000C98A0();
void psp_func_000C98B8(); void psp_at_000C994C(); void psp_func_000C98E8(); void psp_func_000C98F4();
void psp_func_000C9908(); void psp_func_000C9934(); void psp_func_000C9944(); void psp_func_000C995C();
void psp_at_000C99E4(); void psp_func_000C997C(); void psp_func_000C9988(); void psp_func_000C9998();
// The sixteen return points of 000C94F4 are twelve bytes apart up to 000C95B0, with 000C95C0 as
// the last. Only the address tells which call of the run was left, so they cannot be merged into
// one entry.
void psp_func_000C99CC(); void psp_func_000C99DC(); void psp_func_000C94F4(); void psp_at_000C9508();
void psp_at_000C9514(); void psp_at_000C9520(); void psp_at_000C952C(); void psp_at_000C9538();
void psp_at_000C9544(); void psp_at_000C9550(); void psp_at_000C955C(); void psp_at_000C9568();
void psp_at_000C9574(); void psp_at_000C9580(); void psp_at_000C958C(); void psp_at_000C9598();
void psp_at_000C95A4(); void psp_at_000C95B0(); void psp_at_000C95C0(); void psp_func_000C95D0();
void psp_at_000C95F8(); void psp_func_000C95F0(); void psp_func_000C9600(); void psp_at_000C9644();
void psp_func_000C9638();

// ---- gdata_bmp.cpp ----
void psp_func_000C91C8(); void psp_at_000C91F8(); void psp_at_000C9204(); void psp_at_000C925C();
void psp_at_000C926C(); void psp_at_000C928C(); void psp_at_000C9290(); void psp_at_000C9298();
void psp_func_000C92D4(); void psp_at_000C92F0(); void psp_at_000C9300(); void psp_at_000C9350();
void psp_at_000C935C(); void psp_func_000C9364(); void psp_at_000C9380(); void psp_at_000C9390();
void psp_at_000C93B4(); void psp_at_000C93BC(); void psp_at_000C93C8(); void psp_func_000C93D0();
void psp_at_000C93EC(); void psp_at_000C93FC(); void psp_at_000C9424(); void psp_at_000C942C();
void psp_at_000C9440(); void psp_func_000C9448(); void psp_at_000C9464(); void psp_at_000C9474();
void psp_at_000C9490(); void psp_func_000C94A0(); void psp_at_000C94BC(); void psp_at_000C94CC();
void psp_at_000C94EC(); void psp_func_000C9498(); void psp_func_000C9324(); void psp_at_000C932C();
void psp_func_000C9330();

// ---- gdata_bmp_rle.cpp ----
void psp_func_000C9BFC(); void psp_at_000C9D60(); void psp_func_000C9C48(); void psp_at_000C9C50();
void psp_func_000C9C64(); void psp_at_000C9CCC(); void psp_at_000C9CF4(); void psp_at_000C9CF8();
void psp_at_000C9D30(); void psp_func_000C9CA0(); void psp_func_000C9CAC(); void psp_func_000C9CB0();
void psp_func_000C9D10(); void psp_func_000C9D28(); void psp_func_000C9D3C(); void psp_func_000C9D58();
void psp_func_000C99F4(); void psp_at_000C9BE8(); void psp_func_000C9A50(); void psp_at_000C9A58();
void psp_func_000C9A6C(); void psp_at_000C9AD4(); void psp_at_000C9B08(); void psp_at_000C9B0C();
void psp_at_000C9B70(); void psp_func_000C9AA8(); void psp_func_000C9AB4(); void psp_func_000C9AB8();
void psp_func_000C9B20(); void psp_at_000C9B5C(); void psp_func_000C9B44(); void psp_func_000C9B54();
void psp_func_000C9B78(); void psp_at_000C9BE0(); void psp_func_000C9B88(); void psp_at_000C9BCC();
void psp_func_000C9B9C(); void psp_func_000C9BAC();

// ---- gdata_tga.cpp ----
void psp_func_000C9D74(); void psp_at_000C9DB8(); void psp_at_000C9DC4(); void psp_at_000CA010();
void psp_at_000CA02C(); void psp_at_000CA03C(); void psp_at_000CA0A8(); void psp_func_000CA064();
void psp_func_000CA0B4(); void psp_func_000CA0A0(); void psp_func_000C9DEC(); void psp_at_000C9E40();
void psp_at_000C9E68(); void psp_at_000C9E78(); void psp_at_000C9ED0(); void psp_at_000C9F54();
void psp_func_000C9EEC(); void psp_at_000C9F08(); void psp_func_000C9F60(); void psp_func_000C9F7C();
void psp_at_000C9F98(); void psp_at_000C9FC0(); void psp_at_000C9FE8(); void psp_func_000C9FF0();
// 000CA0F0 has the same shape, with twelve return points at twelve-byte steps from 000CA104 to
// 000CA188.
void psp_func_000C9F14(); void psp_at_000C9F1C(); void psp_func_000C9F20(); void psp_func_000CA0F0();
void psp_at_000CA104(); void psp_at_000CA110(); void psp_at_000CA11C(); void psp_at_000CA128();
void psp_at_000CA134(); void psp_at_000CA140(); void psp_at_000CA14C(); void psp_at_000CA158();
void psp_at_000CA164(); void psp_at_000CA170(); void psp_at_000CA17C(); void psp_at_000CA188();
void psp_func_000CA1A4(); void psp_func_000CA1B4(); void psp_at_000CA1DC(); void psp_func_000CA1D4();
void psp_func_000CA1E4(); void psp_at_000CA21C(); void psp_at_000CA244(); void psp_at_000CA25C();
void psp_at_000CA29C(); void psp_at_000CA2D8(); void psp_func_000CA214(); void psp_func_000CA224();
void psp_func_000CA264(); void psp_func_000CA2A4(); void psp_func_000CA2E8(); void psp_func_000CA328();

// ---- gdata_tim2.cpp ----
void psp_func_000CA330(); void psp_at_000CA374(); void psp_at_000CA3C0(); void psp_func_000CA3D4();
void psp_func_000CA3E4(); void psp_at_000CA49C(); void psp_at_000CA4D0(); void psp_func_000CA500();
void psp_at_000CA510(); void psp_at_000CA528(); void psp_at_000CA558(); void psp_func_000CA3F0();
void psp_func_000CA3F4(); void psp_at_000CA440(); void psp_at_000CA450(); void psp_at_000CA474();
void psp_at_000CA48C(); void psp_at_000CA494(); void psp_func_000CA390(); void psp_func_000CA3B0();
// Between 000CA570 and 000CA76C the only return point is 000CA730. Nowhere else in that range can
// a suspended call be taken up again, so adding a call that may unwind there also calls for a new
// psp_at_ entry.
void psp_func_000CA570(); void psp_func_000CA59C(); void psp_func_000CA5B0(); void psp_func_000CA5BC();
void psp_func_000CA5DC(); void psp_func_000CA5F8(); void psp_func_000CA60C(); void psp_func_000CA61C();
void psp_func_000CA648(); void psp_func_000CA65C(); void psp_func_000CA670(); void psp_func_000CA67C();
void psp_func_000CA6CC(); void psp_func_000CA6E0(); void psp_func_000CA700(); void psp_func_000CA70C();
void psp_func_000CA724(); void psp_func_000CA738(); void psp_func_000CA748(); void psp_func_000CA754();
void psp_func_000CA76C(); void psp_func_000CA5E8(); void psp_func_000CA5F0(); void psp_at_000CA730();
void psp_func_000CA780(); void psp_at_000CA7D8(); void psp_func_000CA79C(); void psp_func_000CA7A4();
void psp_func_000CA7DC(); void psp_func_000CA7E4();
