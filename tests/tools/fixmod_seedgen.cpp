// Writes a few small, valid modules into a folder: the seed corpus of the
// fuzz_fixmod libFuzzer target. Usage: fixmod_seedgen <dir>
#include "elf_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argc > 0 ? argv[0] : "fixmod_seedgen");
        return 2;
    }
    const std::string dir = argv[1];
    using R = ElfWriter::Reloc;
    bool ok = true;

    // Every type, relocations in a program header, a HI16/LO16 pair.
    ElfWriter a;
    a.add_load(0, ElfWriter::words({0x3C040000u, 0x24841000u, 0x0C000010u, 0x10u, 0xFFF0u, 0}));
    a.add_load(0x17000, ElfWriter::words({0xDA7A0000u}), 0x40);
    a.add_reloc_ph(std::vector<R>{{0, 5, 0, 1}, {4, 6, 0, 1}, {8, 4, 0, 1}, {12, 2, 0, 1},
                                  {16, 1, 0, 1}, {20, 0, 0, 1}, {0, 3, 0, 0}});
    ok &= a.write(dir + "/ph_relocs.elf");

    // Relocations in sections, split over two blocks, a HI16 without LO16.
    ElfWriter b;
    b.add_load(0, ElfWriter::words({0x3C050000u, 0x3C060000u, 0x24A58000u}));
    b.add_load(0x8000, ElfWriter::words({1, 2}));
    b.add_section(ElfWriter::SHT_PROGBITS, ElfWriter::words({7}), ".data");
    b.add_reloc_section(std::vector<R>{{0, 5, 0, 1}, {8, 6, 0, 1}});
    b.add_reloc_section(std::vector<R>{{4, 5, 0, 1}, {0, 2, 1, 1}}, ".rel.data");
    ok &= b.write(dir + "/section_relocs.elf");

    // No relocations at all: a plain copy.
    ElfWriter c;
    c.add_load(0, ElfWriter::words({1, 2, 3, 4}));
    ok &= c.write(dir + "/plain.elf");

    if (!ok) std::fprintf(stderr, "fixmod_seedgen: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
