// GE display lists written by tests: the command opcodes by their GE names,
// a through-mode vertex, and a builder that collects command words and the
// vertex pool the PRIM commands consume in order.
#pragma once

#include "graphics/ge.h"
#include "guest_kit.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace ge_list {

namespace op {
constexpr uint32_t VADDR = 0x01, PRIM = 0x04, CALL = 0x0A, RET = 0x0B, END = 0x0C, FINISH = 0x0F, BASE = 0x10,
                   VERTEXTYPE = 0x12, TEXTUREMAPENABLE = 0x1E, ALPHABLENDENABLE = 0x21, ALPHATESTENABLE = 0x22,
                   ZTESTENABLE = 0x23, COLORTESTENABLE = 0x27, SHADEMODE = 0x50, FRAMEBUFPTR = 0x9C,
                   FRAMEBUFWIDTH = 0x9D, ZBUFPTR = 0x9E, ZBUFWIDTH = 0x9F, TEXADDR0 = 0xA0, TEXBUFWIDTH0 = 0xA8,
                   CLUTADDR = 0xB0, CLUTADDRUPPER = 0xB1, TEXSIZE0 = 0xB8, TEXFORMAT = 0xC3, LOADCLUT = 0xC4,
                   CLUTFORMAT = 0xC5, TEXFILTER = 0xC6, TEXWRAP = 0xC7, TEXFUNC = 0xC9, TEXENVCOLOR = 0xCA,
                   TEXFLUSH = 0xCB, FRAMEBUFPIXFORMAT = 0xD2, CLEARMODE = 0xD3, SCISSOR1 = 0xD4, SCISSOR2 = 0xD5,
                   COLORTEST = 0xD8, COLORREF = 0xD9, COLORTESTMASK = 0xDA, ALPHATEST = 0xDB, ZTEST = 0xDE,
                   BLENDMODE = 0xDF, BLENDFIXEDA = 0xE0, BLENDFIXEDB = 0xE1, ZWRITEDISABLE = 0xE7;
} // namespace op

constexpr uint32_t ge_cmd(uint32_t opcode, uint32_t arg) { return opcode << 24 | (arg & 0xFFFFFF); }

// Through mode keeps the picture independent of the transform: positions
// are pixels, texture coordinates texels, and the 16-bit z is read unsigned
// so depths up to 65535 fit.
struct ListVertex {
    uint16_t u, v;
    uint32_t color;
    int16_t x, y;
    uint16_t z, pad;
};
static_assert(sizeof(ListVertex) == 16, "stride of vertex type 0x80011E");
constexpr uint32_t LIST_VTYPE = 2u | (7u << 2) | (2u << 7) | (1u << 23);

inline ListVertex lv(int16_t x, int16_t y, uint32_t color, uint16_t z = 0, uint16_t u = 0, uint16_t v = 0) {
    return ListVertex{u, v, color, x, y, z, 0};
}

// The screen-space vertex the interpreter hands the back-end for it.
inline GeVertex screen_vertex(const ListVertex& x) {
    return GeVertex{x.x, x.y, (float)x.x, (float)x.y, (float)x.z, x.color, (float)x.u, (float)x.v, 0};
}

struct ListBuilder {
    std::vector<uint32_t> words;
    std::vector<ListVertex> pool;
    std::vector<GeVertex> last; // screen vertices of the latest PRIM
    std::function<void(int type, const std::vector<GeVertex>&)> on_prim;

    ListBuilder& cmd(uint32_t opcode, uint32_t arg = 0) {
        words.push_back(ge_cmd(opcode, arg));
        return *this;
    }
    // The vertex address advances past each PRIM's vertices, so the pool
    // is laid out back to back behind a single VADDR.
    ListBuilder& prim(uint32_t type, std::initializer_list<ListVertex> v) {
        last.clear();
        for (const ListVertex& x : v) {
            pool.push_back(x);
            last.push_back(screen_vertex(x));
        }
        if (on_prim) on_prim((int)type, last);
        return cmd(op::PRIM, (type << 16) | (uint32_t)v.size());
    }
    // Level 0 of a texture at a guest address: buffer width, size as
    // log2 width and height, GE texture format.
    ListBuilder& texture(uint32_t address, uint32_t bufw, uint32_t log2_w, uint32_t log2_h, uint32_t format) {
        return cmd(op::TEXADDR0, address & 0xFFFFFF)
            .cmd(op::TEXBUFWIDTH0, bufw | ((address >> 8) & 0xFF0000))
            .cmd(op::TEXSIZE0, log2_w | log2_h << 8)
            .cmd(op::TEXFORMAT, format);
    }
    // A called list at sub_address that loads a 16-bit 5551 CLUT of two
    // blocks from clut_address (shift 0, mask 0x0F, start 1).
    ListBuilder& call_clut_load(uint32_t clut_address, uint32_t sub_address) {
        ListBuilder sub;
        sub.cmd(op::CLUTADDR, clut_address & 0xFFFFFF)
            .cmd(op::CLUTADDRUPPER, (clut_address >> 8) & 0xFF0000)
            .cmd(op::CLUTFORMAT, 1 | 0x0F << 8 | 1 << 16)
            .cmd(op::LOADCLUT, 2)
            .cmd(op::RET);
        sub.plant(sub_address);
        return cmd(op::CALL, sub_address & 0xFFFFFF);
    }
    void plant(uint32_t address) const { kit::plant(address, words.data(), words.size() * 4); }
};

} // namespace ge_list
