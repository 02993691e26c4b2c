// Builds small ELF32 little-endian module files for tests.
//
// Layout of build(): the 52-byte header, the program header table (unless
// phoff places it), the data of every program header (16-byte aligned), the
// data of every section (4-byte aligned), the section name table, and the
// section header table (unless shoff places it). Header overrides
// (phentsize, phnum, ...) change only what the ELF header says; the tables
// are still written whole. Files that are wrong in other ways are made by
// editing the built bytes with put32/put16.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ElfWriter {
    static constexpr uint32_t PT_LOAD = 1;
    static constexpr uint32_t SHT_PROGBITS = 1;
    static constexpr uint32_t SHT_STRTAB = 3;
    static constexpr uint32_t PRX_RELOC = 0x700000A0u;

    struct Phdr {
        uint32_t type = PT_LOAD;
        uint32_t vaddr = 0;
        uint32_t paddr = 0;
        uint32_t memsz = 0;
        uint32_t flags = 7;
        uint32_t align = 16;
        std::vector<uint8_t> data;
        std::optional<uint32_t> offset, filesz; // what the header claims, for bad files
    };
    struct Shdr {
        uint32_t name = 0; // index into the section name table
        uint32_t type = SHT_PROGBITS;
        uint32_t flags = 0;
        uint32_t addr = 0;
        uint32_t link = 0;
        uint32_t info = 0;
        uint32_t align = 4;
        uint32_t entsize = 0;
        std::vector<uint8_t> data;
        std::optional<uint32_t> offset, size;
    };
    struct Reloc {
        uint32_t offset;
        uint8_t type;
        uint8_t offset_segment;
        uint8_t value_segment;
    };

    uint32_t entry = 0;
    uint16_t type = 2;    // executable
    uint16_t machine = 8; // MIPS
    uint32_t flags = 0;
    std::optional<uint32_t> phoff, shoff;
    std::optional<uint16_t> phentsize, phnum, shentsize, shnum, shstrndx;
    std::vector<Phdr> ph;
    std::vector<Shdr> sh; // section 1 upward; the null section 0 is implied
    std::string names;    // section name table, empty = none

    static void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        if (b.size() < at + 2) b.resize(at + 2);
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        if (b.size() < at + 4) b.resize(at + 4);
        for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
    }
    static std::vector<uint8_t> words(std::initializer_list<uint32_t> list) {
        std::vector<uint8_t> b;
        for (uint32_t v : list) put32(b, b.size(), v);
        return b;
    }

    // Returns the header's index in ph. memsz is at least the data's size.
    size_t add_ph(uint32_t p_type, uint32_t vaddr, std::vector<uint8_t> data, uint32_t memsz = 0) {
        Phdr p;
        p.type = p_type;
        p.vaddr = p.paddr = vaddr;
        p.memsz = memsz > data.size() ? memsz : (uint32_t)data.size();
        p.data = std::move(data);
        ph.push_back(std::move(p));
        return ph.size() - 1;
    }
    size_t add_load(uint32_t vaddr, std::vector<uint8_t> data, uint32_t memsz = 0) {
        return add_ph(PT_LOAD, vaddr, std::move(data), memsz);
    }

    // Adds a name to the section name table; returns its index.
    uint32_t add_name(const std::string& name) {
        if (names.empty()) names.push_back('\0');
        const uint32_t at = (uint32_t)names.size();
        names += name;
        names.push_back('\0');
        return at;
    }
    // Returns the section's index in the file (the null section is 0).
    size_t add_section(uint32_t sh_type, std::vector<uint8_t> data, const char* name = nullptr) {
        Shdr s;
        s.type = sh_type;
        s.name = name ? add_name(name) : 0;
        s.data = std::move(data);
        sh.push_back(std::move(s));
        return sh.size();
    }

    static std::vector<uint8_t> reloc_bytes(const std::vector<Reloc>& relocs) {
        std::vector<uint8_t> b;
        for (const Reloc& r : relocs) {
            put32(b, b.size(), r.offset);
            put32(b, b.size(), r.type | (uint32_t)r.offset_segment << 8 | (uint32_t)r.value_segment << 16);
        }
        return b;
    }
    size_t add_reloc_ph(const std::vector<Reloc>& relocs) {
        const size_t i = add_ph(PRX_RELOC, 0, reloc_bytes(relocs));
        ph[i].memsz = 0;
        return i;
    }
    size_t add_reloc_section(const std::vector<Reloc>& relocs, const char* name = ".rel.text") {
        const size_t i = add_section(PRX_RELOC, reloc_bytes(relocs), name);
        sh[i - 1].entsize = 8;
        return i;
    }

    // Writes a module-information record (attributes, version, 28-byte name,
    // gp at +32, four library table words) into header `seg`'s data at `at`
    // and points the first header's p_paddr at its file offset.
    void set_module_info(uint32_t gp, size_t seg = 0, uint32_t at = 0, const char* name = "test") {
        std::vector<uint8_t>& d = ph[seg].data;
        if (d.size() < at + 52) d.resize(at + 52);
        std::memset(&d[at], 0, 52);
        put16(d, at + 2, 0x0101);
        std::strncpy(reinterpret_cast<char*>(&d[at + 4]), name, 27);
        put32(d, at + 32, gp);
        if (ph[seg].memsz < d.size()) ph[seg].memsz = (uint32_t)d.size();
        modinfo_ = {seg, at};
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> f(52, 0);
        size_t cur = 52;
        const uint32_t ph_at = phoff.value_or(ph.empty() ? 0 : 52);
        if (!phoff && !ph.empty()) cur += ph.size() * 32;
        std::vector<size_t> ph_data(ph.size()), sh_data(sh.size());
        for (size_t i = 0; i < ph.size(); ++i) {
            cur = (cur + 15) & ~size_t(15);
            ph_data[i] = cur;
            cur += ph[i].data.size();
        }
        for (size_t i = 0; i < sh.size(); ++i) {
            cur = (cur + 3) & ~size_t(3);
            sh_data[i] = cur;
            cur += sh[i].data.size();
        }
        std::string strtab = names;
        uint32_t strtab_name = 0;
        size_t strtab_at = 0;
        if (!strtab.empty()) {
            strtab_name = (uint32_t)strtab.size();
            strtab += ".shstrtab";
            strtab.push_back('\0');
            strtab_at = cur;
            cur += strtab.size();
        }
        const size_t sections = sh.empty() && strtab.empty() ? 0 : 1 + sh.size() + !strtab.empty();
        cur = (cur + 3) & ~size_t(3);
        const uint32_t sh_at = shoff.value_or(sections ? (uint32_t)cur : 0);

        auto blob = [&f](size_t at, const void* src, size_t n) {
            if (f.size() < at + n) f.resize(at + n);
            if (n) std::memcpy(&f[at], src, n);
        };
        static const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
        blob(0, ident, 16);
        put16(f, 16, type);
        put16(f, 18, machine);
        put32(f, 20, 1);
        put32(f, 24, entry);
        put32(f, 28, ph_at);
        put32(f, 32, sh_at);
        put32(f, 36, flags);
        put16(f, 40, 52);
        put16(f, 42, phentsize.value_or(32));
        put16(f, 44, phnum.value_or((uint16_t)ph.size()));
        put16(f, 46, shentsize.value_or(40));
        put16(f, 48, shnum.value_or((uint16_t)sections));
        put16(f, 50, shstrndx.value_or(strtab.empty() ? 0 : (uint16_t)(sections - 1)));

        for (size_t i = 0; i < ph.size(); ++i) blob(ph_data[i], ph[i].data.data(), ph[i].data.size());
        for (size_t i = 0; i < sh.size(); ++i) blob(sh_data[i], sh[i].data.data(), sh[i].data.size());
        blob(strtab_at, strtab.data(), strtab.size());

        for (size_t i = 0; i < ph.size(); ++i) {
            const Phdr& p = ph[i];
            const size_t at = ph_at + i * 32;
            uint32_t paddr = p.paddr;
            if (i == 0 && modinfo_)
                paddr = (uint32_t)(ph_data[modinfo_->first] + modinfo_->second) & 0x7FFFFFFFu;
            const uint32_t fields[8] = {p.type, p.offset.value_or((uint32_t)ph_data[i]), p.vaddr, paddr,
                                        p.filesz.value_or((uint32_t)p.data.size()), p.memsz, p.flags,
                                        p.align};
            for (int k = 0; k < 8; ++k) put32(f, at + 4 * k, fields[k]);
        }
        if (sections) {
            auto shdr = [&](size_t index, const Shdr& s, size_t data_at) {
                const size_t at = sh_at + index * 40;
                const uint32_t fields[10] = {s.name, s.type, s.flags, s.addr,
                                             s.offset.value_or((uint32_t)data_at),
                                             s.size.value_or((uint32_t)s.data.size()),
                                             s.link, s.info, s.align, s.entsize};
                for (int k = 0; k < 10; ++k) put32(f, at + 4 * k, fields[k]);
            };
            Shdr null_section;
            null_section.type = 0;
            null_section.align = 0;
            shdr(0, null_section, 0);
            for (size_t i = 0; i < sh.size(); ++i) shdr(i + 1, sh[i], sh_data[i]);
            if (!strtab.empty()) {
                Shdr s;
                s.name = strtab_name;
                s.type = SHT_STRTAB;
                s.align = 1;
                s.size = (uint32_t)strtab.size();
                shdr(sections - 1, s, strtab_at);
            }
        }
        return f;
    }

    bool write(const std::string& path) const {
        const std::vector<uint8_t> bytes = build();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return std::fclose(out) == 0 && ok;
    }

    // Set by set_module_info: (header, offset in its data) of the record.
    std::optional<std::pair<size_t, uint32_t>> modinfo_;
};
