// The game's own C run-time library: the routines at their guest addresses.
#pragma once

#include "runtime/guest.h"

// ---- formatted output (stdio.cpp) ----
void psp_func_000B3DD4(); // printf
void psp_func_000B3E34(); // snprintf
void psp_func_000B3F44(); // sprintf
void psp_func_000B40D4(); // sprintf of 16-bit units

// ---- memory and strings (string.cpp) ----
void psp_func_000B485C(); // memcmp
void psp_func_000B494C(); // memcpy
void psp_func_000B498C(); // memmove
void psp_func_000B4C50(); // memset
void psp_func_000B4C84(); // strcat
void psp_func_000B4CE0(); // strcmp
void psp_func_000B4D14(); // strcpy
void psp_func_000B4D58(); // strlen
void psp_func_000B4D7C(); // strncmp
void psp_func_000B4DE0(); // strncpy
void psp_func_000B4E40(); // strstr
void psp_func_000B4EA8(); // length of a 16-bit string

// ---- abs, rand, malloc/free (stdlib.cpp) ----
void psp_func_000B4290(); // abs
void psp_func_000B43F4(); // malloc
void psp_func_000B4418(); // free
void psp_func_000B444C(); // rand

// ---- static initialisers and destructors, array construct/destroy (startup.cpp) ----
void psp_func_000BF21C(); // register a static destructor record
void psp_func_000BF554(); // run the static initialisers
void psp_func_000BF9E0(); // array construct
void psp_func_000BFD18(); // array destroy

// ---- maths and soft doubles (math.cpp) ----
void psp_func_000C1D7C(); // cosf
void psp_func_000C1E8C(); // sinf
void psp_func_000C1FA0(); // fmodf
void psp_func_000C2140(); // sqrtf
void psp_func_000C4388(); // float -> double
void psp_func_000C1D44(); // fabs of a double
void psp_func_000C4D94(); // compare doubles

// ---- multibyte conversion (mbcs.cpp) ----
void psp_func_000C6698(); // multibyte character count
void psp_func_000C6168(); // multibyte -> 16-bit
void psp_func_000C6260(); // 16-bit -> multibyte
void psp_func_000C642C(); // install the conversion tables

// ---- module entry and main-thread entry (crt0.cpp) ----
// The module entry has no fixed address: guest_crt_register_entry puts it
// at the loaded module's entry.
void psp_crt0_module_entry();
void psp_func_08000000(); // main-thread entry
