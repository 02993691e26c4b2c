// The run-time library's entries that the other directories call.
#pragma once

#include <cstdint>

namespace crt {

// Formatted output
constexpr uint32_t PRINTF = 0x000B3DD4;         // a0 = format, values from a1
constexpr uint32_t SNPRINTF = 0x000B3E34;       // a0 = buffer, a1 = size, a2 = format, values from a3
constexpr uint32_t SPRINTF = 0x000B3F44;        // a0 = buffer, a1 = format, values from a2
constexpr uint32_t SPRINTF_WIDE = 0x000B40D4;   // as SPRINTF, format and output in 16-bit units

// abs, malloc/free, rand
constexpr uint32_t ABS = 0x000B4290;            // a0 -> v0
constexpr uint32_t MALLOC = 0x000B43F4;         // a0 = size; v0 = block or 0
constexpr uint32_t FREE = 0x000B4418;           // a0 = block from MALLOC, or 0
constexpr uint32_t RAND = 0x000B444C;           // v0 = next value, 31 bits

// Memory and strings
constexpr uint32_t MEMCMP = 0x000B485C;         // a0, a1, a2 = count
constexpr uint32_t MEMCPY = 0x000B494C;         // a0 = destination, a1 = source, a2 = count; v0 = a0
constexpr uint32_t MEMMOVE = 0x000B498C;        // as MEMCPY, ranges may overlap
constexpr uint32_t MEMSET = 0x000B4C50;         // a0 = destination, a1 = byte, a2 = count; v0 = a0
constexpr uint32_t STRCAT = 0x000B4C84;         // a0 = destination, a1 = source; v0 = a0
constexpr uint32_t STRCMP = 0x000B4CE0;         // a0, a1
constexpr uint32_t STRCPY = 0x000B4D14;         // a0 = destination, a1 = source; v0 = a0
constexpr uint32_t STRLEN = 0x000B4D58;         // a0 = text
constexpr uint32_t STRNCMP = 0x000B4D7C;        // a0, a1, a2 = count
constexpr uint32_t STRNCPY = 0x000B4DE0;        // a0 = destination, a1 = source, a2 = count; v0 = a0
constexpr uint32_t STRSTR = 0x000B4E40;         // a0 = text, a1 = needle; v0 = first match or 0
constexpr uint32_t WIDE_STRLEN = 0x000B4EA8;    // a0 = 16-bit text; v0 = units before the 0 unit

// Static destructors, new[]/delete[] helpers
constexpr uint32_t REGISTER_STATIC_DTOR = 0x000BF21C; // a0 = 12-byte destructor record
constexpr uint32_t RUN_STATIC_INITIALISERS = 0x000BF554;  // the module's table, in priority order
constexpr uint32_t ARRAY_CONSTRUCT = 0x000BF9E0;      // a0 = storage or 0, a1 = count, a2 = size, a3 = ctor
constexpr uint32_t ARRAY_DESTROY = 0x000BFD18;        // a0 = array, a1 = count or -1, a2 = size, a3 = dtor, t0 = free

// Maths and soft doubles
constexpr uint32_t DOUBLE_ABS = 0x000C1D44;     // a0:a1 -> v0:v1
constexpr uint32_t COSF = 0x000C1D7C;           // f12 -> f0
constexpr uint32_t SINF = 0x000C1E8C;           // f12 -> f0
constexpr uint32_t FMODF = 0x000C1FA0;          // f12, f13 -> f0
constexpr uint32_t SQRTF = 0x000C2140;          // f12 -> f0
constexpr uint32_t FLOAT_TO_DOUBLE = 0x000C4388; // f12 -> v0:v1
constexpr uint32_t DOUBLE_COMPARE = 0x000C4D94; // a0:a1 against a2:a3; v0 = -1, 0 or 1

// Multibyte text
constexpr uint32_t MB_TO_WIDE = 0x000C6168;     // a0 = destination, a1 = its bytes, a2 = text; v0 = units or -1
constexpr uint32_t WIDE_TO_MB = 0x000C6260;     // a0 = destination, a1 = its bytes, a2 = 16-bit text; v0 = bytes or -1
constexpr uint32_t INSTALL_CONVERSION = 0x000C642C; // a0, a1 = the conversion tables
constexpr uint32_t MB_CHAR_COUNT = 0x000C6698;  // a0 = text; v0 = characters or -1

// ---- the records other directories read and write ----

namespace ctype {
constexpr uint32_t LOWER = 2;
} // namespace ctype

namespace globals {
constexpr uint32_t CTYPE = 0xF1191;
constexpr uint32_t STATIC_INIT_TABLE = 0xF7498;
constexpr uint32_t DTOR_LIST_HEAD = 0xF8928;
} // namespace globals

} // namespace crt
