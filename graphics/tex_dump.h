// Texture dumps: textures the Vulkan texture cache keeps resolving are
// written once as PNG files named by their TextureKey, with an "index.txt"
// in dump mode; queue mode writes only textures no pack file covers yet.
// Everything runs on the drawing thread under the GE lock.
#pragma once

#include <cstdint>

struct GeDrawState;

// 1 when dumping is on; decided on the first call.
int dump_enabled();
// For tests: closes the index and forgets the decision and every texture
// seen or written, so the next call reads the variables again.
void tex_dump_reset_for_tests();
// Called for every texture the cache resolves, with its two hashes.
void tex_dump_note(const GeDrawState& state, uint64_t data_hash, uint64_t clut_hash);
// Decodes and writes one texture; 0 when written, -1 when not.
int dump_write(uint64_t key, uint32_t address, const GeDrawState& state, int width, int height);
