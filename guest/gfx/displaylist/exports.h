// The display-list library's entries that the other directories call.
#pragma once

#include <cstdint>

namespace gfx_displaylist {

constexpr uint32_t MAT4_IDENTITY = 0x000CD5E0;  // a0 = output matrix; v0 = a0
constexpr uint32_t MAT4_TRANSFORM = 0x000CD6B4;  // a0 = output vector, a1 = matrix, a2 = vector: out = M v
constexpr uint32_t MAT4_MULTIPLY = 0x000CD72C;  // a0 = output, a1 = A, a2 = B: out = A B
constexpr uint32_t MAT4_SCALE = 0x000CD76C;  // a0 = output, a1 = matrix, f12 = factor for all sixteen floats
constexpr uint32_t MAT4_TRANSLATE = 0x000CD808;  // a0 = output, a1 = matrix, a2 = vector added to the translation
constexpr uint32_t MAT4_ROTATE_Z = 0x000CD83C;  // a0 = output, a1 = matrix or 0, f12 = angle in radians
constexpr uint32_t COS = 0x000CE304;  // f12 = angle in radians; f0 = cosine
constexpr uint32_t SIN = 0x000CE4CC;  // f12 = angle in radians; f0 = sine
constexpr uint32_t START_UP = 0x000D4A98;  // no arguments; v0 = 0 or an error code
constexpr uint32_t LIST_START = 0x000D4BD4;  // a0 = kind 0-4, a1 = list area, a2 = its size; v0 = 0 or an error code
constexpr uint32_t LIST_SEND = 0x000D5148;  // a0 = 1 head / other tail, a1 = list, a2 a3 t0 = list arguments
constexpr uint32_t SWAP_BUFFERS = 0x000D52C8;  // no arguments; v0 = the new draw offset
constexpr uint32_t SET_DRAW_BUFFER = 0x000D5390;  // a0 = pixel format, a1 = offset, a2 = width: commands, fields and hook
constexpr uint32_t PATCH_DIVISION = 0x000D571C;  // a0 = first count, a1 = second count
constexpr uint32_t LIST_FINISH = 0x000D58C4;  // no arguments; v0 = bytes used, or an error code
constexpr uint32_t GET_MEMORY = 0x000D58E0;  // a0 = size; v0 = a block inside the current list
constexpr uint32_t WRITE_POINTER = 0x000D59A0;  // a0 = word for the room left, or 0; v0 = write pointer
constexpr uint32_t SET_WRITE_POINTER = 0x000D59DC;  // a0 = new write pointer
constexpr uint32_t SYNC = 0x000D5BEC;  // a0 = mode 0-4, a1 = wait kind
constexpr uint32_t SET_DISPLAY_ON = 0x000D5C74;  // a0 = 1: show the display buffer, 0: no picture
constexpr uint32_t SET_DISPLAY_BUFFER = 0x000D5CE4;  // a0 = width, a1 = height, a2 = offset, a3 = frame-buffer width
constexpr uint32_t DRAW_BUFFER_COMMANDS = 0x000D5E10;  // a0 = pixel format, a1 = offset, a2 = width: the command words only
constexpr uint32_t SET_DEPTH_BUFFER = 0x000D5E60;  // a0 = offset, a1 = width
constexpr uint32_t ENABLE = 0x000D5EB4;  // a0 = render state 0-21
constexpr uint32_t DISABLE = 0x000D5F0C;  // a0 = render state 0-21
constexpr uint32_t SET_MATRIX = 0x000D6024;  // a0 = kind 0-3, a1 = matrix
constexpr uint32_t DRAW = 0x000D612C;  // a0 = primitive, a1 = vertex type, a2 = count, a3 = indices, t0 = vertices
constexpr uint32_t SET_CLEAR_COLOUR = 0x000D669C;  // a0 = colour
constexpr uint32_t SET_CLEAR_STENCIL = 0x000D66B0;  // a0 = stencil value
constexpr uint32_t SET_CLEAR_DEPTH = 0x000D66C0;  // a0 = depth
constexpr uint32_t CLEAR = 0x000D66D0;  // a0 = clear flags
constexpr uint32_t VIEWPORT = 0x000D66F8;  // a0 = x centre, a1 = y centre, a2 = width, a3 = height
constexpr uint32_t DEPTH_RANGE = 0x000D679C;  // a0 = near, a1 = far
constexpr uint32_t SCREEN_OFFSET = 0x000D67F0;  // a0 = x, a1 = y
constexpr uint32_t AMBIENT_LIGHT = 0x000D6854;  // a0 = colour
constexpr uint32_t MATERIAL = 0x000D6894;  // a0 = component mask, a1 = colour
constexpr uint32_t SET_COLOUR = 0x000D68C0;  // a0 = colour: the material with all three components
constexpr uint32_t TEX_MODE = 0x000D6B58;  // a0 = pixel format, a1 a2 a3 = mode values
constexpr uint32_t TEX_FILTER = 0x000D6B94;  // a0 = minifying, a1 = magnifying filter
constexpr uint32_t TEX_FUNC = 0x000D6BC0;  // a0 = function, a1 = component flag
constexpr uint32_t TEX_WRAP = 0x000D6C28;  // a0 = u mode, a1 = v mode
constexpr uint32_t TEX_IMAGE = 0x000D6D54;  // a0 = level, a1 = width, a2 = height, a3 = buffer width, t0 = texels
constexpr uint32_t CLUT_MODE = 0x000D6E64;  // a0 = entry format, a1 = shift, a2 = mask, a3 = start
constexpr uint32_t CLUT_LOAD = 0x000D6EA0;  // a0 = 32-byte block count, a1 = palette
constexpr uint32_t ALPHA_FUNC = 0x000D7078;  // a0 = function, a1 = reference, a2 = mask
constexpr uint32_t DEPTH_FUNC = 0x000D70B4;  // a0 = function
constexpr uint32_t SCISSOR = 0x000D713C;  // a0 = x, a1 = y, a2 = width, a3 = height
constexpr uint32_t BLEND_FUNC = 0x000D7208;  // a0 = operation, a1 = source, a2 = destination, a3 t0 = fixed colours
constexpr uint32_t DRAW_QUEUED_TEXT = 0x000D86CC;  // no arguments; the frame-buffer text, also the pre-swap hook

} // namespace gfx_displaylist
