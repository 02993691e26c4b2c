// The Vulkan back-end's shaders as SPIR-V 1.0 words, compiled from
// graphics/shaders/ at build time and embedded in the program.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws every GE primitive.
extern const uint32_t g_vk_vert_spv[];
extern const size_t g_vk_vert_spv_size; // bytes
extern const uint32_t g_vk_frag_spv[];
extern const size_t g_vk_frag_spv_size;

// One textured rectangle (the direct present's overlay layer).
extern const uint32_t g_vkp_vert_spv[];
extern const size_t g_vkp_vert_spv_size;
extern const uint32_t g_vkp_frag_spv[];
extern const size_t g_vkp_frag_spv_size;
