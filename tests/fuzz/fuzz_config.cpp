// libFuzzer target for the controls.cfg and keymap.txt parsers, fed from a
// buffer. The first byte picks the parser. Checked: no crash, no read past
// the text; a buffer always parses (never -1); a parsed controls record that
// is written out and read back is the same record, so a save never loses a
// setting the parser took.
#include "fuzz_support.h"

#include "frontend/controls_config.h"
#include "frontend/keymap_file.h"

#include <cstring>
#include <string>

namespace {

std::string printed(const ControlsConfig& cfg) {
    char* text = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    if (!f) std::abort();
    rivo_input_print_config(&cfg, f);
    std::fclose(f);
    std::string s(text, length);
    std::free(text);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    fuzz::scratch("fuzz_config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    if ((data[0] & 1) == 0) {
        ControlsConfig parsed;
        if (rivo_input_parse_config(&parsed, text, n, 0) < 0) std::abort();
        const std::string path = (fuzz::scratch_root() / "controls.cfg").string();
        if (rivo_input_save_config(&parsed, path.c_str()) != 0) std::abort();
        ControlsConfig again;
        if (rivo_input_load_config(&again, path.c_str(), 0) != 0) std::abort();
        if (printed(parsed) != printed(again)) std::abort();
    } else {
        if (load_keymap_text(text, n) < 0) std::abort();
    }
    return 0;
}
