// Writes the seed corpus of one reader's fuzz target, built with the tests'
// own file writers and the program's own writers:
//   fuzz_seedgen <module|config|profiles|savedata|disc|ge|atrac> <folder>
#include "elf_writer.h"
#include "frontend/msicon_writer.h"
#include "ge_list.h"
#include "runtime/hle/atrac_files.h"

#include "frontend/controls_config.h"
#include "frontend/save_profiles.h"
#include "runtime/hle/io.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set by main before a generator runs, since seed and config_seeds both build their paths from it.
fs::path g_dir;
int g_count = 0;

// Files are numbered in call order, seed_0, seed_1 and so on, so a second run for the same target
// overwrites the earlier files by name. A failed write ends the program with status 1, so a build
// step notices a missing seed.
void seed(const Bytes& b) {
    std::ofstream out(g_dir / ("seed_" + std::to_string(g_count++)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
    if (!out) std::exit(1);
}

// Puts the selector bytes a fuzz target reads first in front of the body its reader parses. The
// head must match that target's layout byte for byte, or the body starts at the wrong offset.
Bytes with_head(std::initializer_list<uint8_t> head, const Bytes& body) {
    Bytes b(head);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The parentheses matter: Bytes{n, v} would be a list of two bytes instead of n copies of v.
Bytes fill(size_t n, uint8_t v) { return Bytes(n, v); }

void module_seeds() {
    {
        ElfWriter w;
        w.entry = 0x4800;
        w.add_load(0x4000, fill(0x3000, 1), 0x8000);
        // A header of another type stands between the two loadable segments, so segments have to
        // be picked by type and not by position.
        w.add_ph(ElfWriter::PRX_RELOC, 0xFFFFFF00u, fill(16, 3));
        w.add_load(0x8000, fill(0x40, 9), 0x100);
        w.set_module_info(0xABC000, 0, 0x200);
        seed(w.build());
    }
    {
        // A constructor table at the end of the first segment.
        Bytes seg(0x400, 0);
        // Three pointers, 0x100, 0x108 and 0x110, at offsets 0x3E0, 0x3E4 and 0x3E8. The segment's
        // remaining bytes from 0x3EC to 0x400 stay zero behind them.
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t fn = 0x100 + 8 * i;
            std::memcpy(seg.data() + 0x3E0 + 4 * i, &fn, 4);
        }
        ElfWriter w;
        w.add_load(0, seg);
        w.set_module_info(0x5678, 0, 0x80);
        seed(w.build());
    }
    {
        ElfWriter w;
        w.add_load(0x10000, fill(0x200, 7));
        w.add_load(0x20000, fill(0x100, 2), 0x1000);
        // ELF32 program headers are normally 32 bytes; this file announces 40.
        w.phentsize = 40;
        seed(w.build());
    }
}

void config_seeds() {
    ControlsConfig cfg;
    rivo_input_default_config(&cfg);
    const fs::path path = g_dir / "controls.tmp";
    if (rivo_input_save_config(&cfg, path.c_str()) != 0) std::exit(1);
    std::ifstream in(path, std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed once its bytes are in memory, so that the folder holds only seed files when it is
    // used as a corpus.
    fs::remove(path);
    // An even first byte sends the text to the controls parser, an odd one to the keymap parser.
    seed(with_head({0}, saved));
    seed(with_head({0}, text("[general]\narcade_keyboard = 1\n# comment\n[overlay]\nvisual_offset = 20 ; x\n"
                             "[broken\nno_equals\n")));
    seed(with_head({1}, text("cross=X\ncircle = C # the right button\n;comment\nstart=Return\nup=Up,down=Down\n")));
    seed(with_head({1}, text("bad line\nsquare=NoSuchKey\n")));
}

void profiles_seeds() {
    using namespace msicon_pak;
    seed(with_head({0}, msicon()));
    seed(with_head({0}, msicon({.outer_method = 0, .map_init_method = 0, .map_method = 0})));
    seed(with_head({0}, msicon({.map_count = 3, .key_position = 2})));
    Bytes image(RIVO_SAVE_IMAGE_SIZE, 0);
    image[0] = 3;
    const char16_t name[] = u"Rivo";
    // Each character takes two bytes from offset 8; the high byte stays zero from the fill, which
    // gives UTF-16LE for these ASCII letters.
    for (int i = 0; i < 4; ++i) image[8 + 2 * i] = (uint8_t)name[i];
    seed(with_head({1}, image));
    // The head is 7: bit 0 picks the slot reader, bit 1 pads the 64 bytes to a whole image with
    // the value 7, and 7 >> 2 = 1 moves on from the first slot.
    seed(with_head({3 | 4}, Bytes(64, 0xFF)));
}

// Byte 0 is an index into the target's kModes, not the mode itself: 1 selects mode 2 and 6 selects
// mode 7. Bytes 2 to 5 are the buffer size, low byte first, so 0x88, 0x13 is 0x1388 = 5000.
void savedata_seeds() {
    Bytes image(RIVO_SAVE_IMAGE_SIZE, 0);
    image[0] = 3;
    seed(with_head({0, 1, 0x38, 0x3F, 0x05, 0}, image));        // the game's save, a buffer of its size
    seed(with_head({0, 3, 0x00, 0x10, 0, 0}, Bytes(16, 1)));     // padded to an image, a short buffer
    seed(with_head({1, 0, 0x88, 0x13, 0, 0}, Bytes(5000, 2)));  // DATA.BIN into 5000 bytes
    seed(with_head({6, 0, 0, 0, 0, 0}, Bytes(40000, 3)));        // a size mode
}

// The target also takes its read length from the input's last byte. These texts end in a newline,
// value 10, so the reads ask for 10 * 97 + 1 = 971 bytes.
void disc_seeds() {
    psp_io_init();
    std::string lines = "# start sectors\n";
    for (int i = 0; i < PSP_IO_DISC_ARCHIVES; ++i)
        lines += std::string(psp_io_disc_archives()[i].guest_path) + " " + std::to_string(1000 * (i + 1)) + "\n";
    seed(text(lines));
    // The number is the largest unsigned 64-bit value, next to a tab separator and a CRLF line
    // end.
    seed(text(std::string(psp_io_disc_archives()[0].guest_path) + "\t18446744073709551615\r\n"));
    seed(text(std::string("  ") + psp_io_disc_archives()[1].guest_path + " 12 # trailing\nx\n"));
}

void ge_seeds() {
    using namespace ge_list;
    constexpr uint32_t kList = 0x08800000;
    // Builds the target's input: flags, stall address, then the memory image that lands at the
    // list's start. pool_at counts from that start, not from the input's, and must be no smaller
    // than the list's size in bytes, because resize would otherwise cut commands off.
    auto as_seed = [](uint32_t flags, uint32_t stall, const ListBuilder& l, size_t pool_at) {
        Bytes b(8, 0);
        std::memcpy(b.data(), &flags, 4);
        std::memcpy(b.data() + 4, &stall, 4);
        Bytes words(l.words.size() * 4);
        std::memcpy(words.data(), l.words.data(), words.size());
        b.insert(b.end(), words.begin(), words.end());
        b.resize(8 + pool_at);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(l.pool.data());
        b.insert(b.end(), p, p + l.pool.size() * sizeof(ListVertex));
        return b;
    };
    {
        // A sprite pair and a triangle in through mode, vertices behind the list.
        ListBuilder l;
        constexpr size_t kPoolAt = 0x100;
        // Command operands hold 24 bits, so BASE supplies the top address byte: 0x08800000 >> 8,
        // masked, is 0x080000, and VADDR then carries 0x800100.
        l.cmd(op::BASE, (kList >> 8) & 0xFF0000)
            .cmd(op::VADDR, (kList + kPoolAt) & 0xFFFFFF)
            .cmd(op::VERTEXTYPE, LIST_VTYPE)
            .prim(6, {lv(0, 0, 0xFF0000FF), lv(10, 10, 0xFF00FF00)})
            .prim(3, {lv(0, 0, 0xFFFFFFFF), lv(20, 0, 0xFFFFFFFF), lv(0, 20, 0xFFFFFFFF)})
            .cmd(op::FINISH)
            .cmd(op::END);
        seed(as_seed(0, 0, l, kPoolAt));
    }
    {
        // A call and its return, a texture and a CLUT load, a stall.
        ListBuilder l;
        l.cmd(op::BASE, (kList >> 8) & 0xFF0000)
            .cmd(op::CALL, (kList + 0x40) & 0xFFFFFF)
            .texture(kList + 0x800, 16, 4, 4, 3)
            .cmd(op::TEXFLUSH)
            .cmd(op::END);
        while (l.words.size() < 16) l.cmd(0);
        // The padding puts these commands at word 16, which is byte 0x40, where CALL points.
        l.cmd(op::CLUTADDR, (kList + 0x900) & 0xFFFFFF).cmd(op::LOADCLUT, 2).cmd(op::RET);
        // Flag 2 makes the target use the stall address. kList + 12 is the fourth word, one past
        // the word that RET comes back to.
        seed(as_seed(2, kList + 12, l, l.words.size() * 4));
    }
    {
        // A jump back to itself: only the budget ends it.
        ListBuilder l;
        l.cmd(op::BASE, (kList >> 8) & 0xFF0000).cmd(0x08, kList & 0xFFFFFF);
        seed(as_seed(0, 0, l, 8));
        // Flag 1 moves the two words to the last eight bytes of RAM, but the jump operand still
        // names kList.
        seed(as_seed(1, 0, l, 8));  // at the end of RAM
    }
}

void atrac_seeds() {
    using namespace atrac_files;
    // The target drops byte 0 and subtracts 0x800000 from the other three, so 0x80 in the top byte
    // gives a skew of zero. Byte 0 is free for the frame length: odd means 2048 samples, even
    // 1024.
    const uint8_t exact[4] = {0, 0, 0, 0x80}; // told = present
    auto with = [&](const Bytes& file, uint8_t samples) {
        return with_head({samples, exact[1], exact[2], exact[3]}, file);
    };
    seed(with(riff(Track{}), 1));
    Track atrac3;
    atrac3.tag = kTagAtrac3;
    atrac3.block_align = kAtrac3Align;
    seed(with(riff(atrac3), 0));
    Track looped;
    looped.loop = true;
    // Neither loop point is a multiple of the 2048-sample frame, so the loop starts and ends
    // inside a frame.
    looped.loop_start = 100;
    looped.loop_end = 3000;
    looped.fact = {6000, 184};
    looped.real_frames = false;
    seed(with(riff(looped), 1));
    Track mono;
    mono.channels = 1;
    mono.frames = 1;
    Bytes cut = riff(mono);
    // The cut comes after riff has written its headers, so the sizes in them still describe the
    // whole file.
    cut.resize(cut.size() / 2);
    seed(with_head({1, 0, 0x10, 0x80}, cut)); // the game says more than it gave
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seedgen <target> <folder>\n");
        return 2;
    }
    g_dir = argv[2];
    // This runs before the target name is checked, so an unknown target still leaves the folder
    // behind.
    fs::create_directories(g_dir);
    const std::string target = argv[1];
    if (target == "module") module_seeds();
    else if (target == "config") config_seeds();
    else if (target == "profiles") profiles_seeds();
    else if (target == "savedata") savedata_seeds();
    else if (target == "disc") disc_seeds();
    else if (target == "ge") ge_seeds();
    else if (target == "atrac") atrac_seeds();
    else {
        std::fprintf(stderr, "fuzz_seedgen: unknown target %s\n", argv[1]);
        return 2;
    }
    return 0;
}
