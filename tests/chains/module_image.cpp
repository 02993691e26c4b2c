/*
 * Builds the module's data image in memory and writes it out as an ELF file. The constructor
 * poisons the initialised data, and every put function ends in put_bytes, which refuses
 * conflicting values, marks the bytes as planted and then copies them. Only unplant turns planted
 * words back into poison. write_module takes the image as it stands, so planting has to come
 * before it.
 */
#include "chains/module_image.h"

#include "elf_writer.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace chain {

Poison poison_pattern(uint32_t address) {
    struct Choice {
        Poison pattern = Poison::first;
        uint32_t from = 0, to = UINT32_MAX;
    };
    // The environment is read once, at the first call, so the pattern cannot change between
    // filling the image and a later comparison.
    static const Choice choice = [] {
        Choice c;
        const char* v = std::getenv("RIVO_CHAIN_POISON");
        if (v && (v[0] == 'b' || v[0] == 'B')) c.pattern = Poison::second;
        if (const char* range = std::getenv("RIVO_CHAIN_POISON_RANGE")) {
            char* end = nullptr;
            c.from = (uint32_t)std::strtoul(range, &end, 0);
            // The end is exclusive; with no dash after the first number, the range runs on to the
            // top of the address space.
            if (end && *end == '-') c.to = (uint32_t)std::strtoul(end + 1, nullptr, 0);
        }
        return c;
    }();
    return address >= choice.from && address < choice.to ? choice.pattern : Poison::first;
}

// Both vectors start at address 0, so an address is its own index; bytes below kDataStart stay
// zero.
ModuleImage::ModuleImage() : bytes_(kDataEnd, 0), planted_(kDataEnd, false) {
    for (uint32_t a = kDataStart; a < kDataEnd; a += 4) {
        const uint32_t w = poison_word(a);
        std::memcpy(&bytes_[a], &w, 4);
    }
}

void ModuleImage::mark(uint32_t address, size_t n) {
    // The sum is made in 64 bits, since a high address could wrap in 32 and pass.
    if ((uint64_t)address + n > bytes_.size())
        throw std::out_of_range("module data planted past the initialised data at " + std::to_string(address));
    for (size_t i = 0; i < n; ++i) planted_[address + i] = true;
}

void ModuleImage::put_bytes(uint32_t address, const void* data, size_t n) {
    // Two builders that plant different values at one address would each
    // read what the other planted.
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Runs before anything is changed, so a conflict leaves the image as it was; planting the same
    // value again is accepted. Bytes past the end are left for mark to reject.
    for (size_t i = 0; i < n && (uint64_t)address + i < planted_.size(); ++i)
        if (planted_[address + i] && bytes_[address + i] != in[i])
            throw std::logic_error("module data planted twice with different values at " + std::to_string(address + i));
    // Must precede the copy: its range check is what keeps memcpy inside the image.
    mark(address, n);
    std::memcpy(&bytes_[address], data, n);
}

void ModuleImage::put8(uint32_t address, uint8_t value) { put_bytes(address, &value, 1); }
void ModuleImage::put16(uint32_t address, uint16_t value) { put_bytes(address, &value, 2); }
void ModuleImage::put32(uint32_t address, uint32_t value) { put_bytes(address, &value, 4); }

void ModuleImage::put_f32(uint32_t address, float value) { put_bytes(address, &value, 4); }

void ModuleImage::put_words(uint32_t address, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        put32(address, w);
        address += 4;
    }
}

void ModuleImage::put_text(uint32_t address, const std::string& text) {
    // The terminating NUL is planted too, so the byte after a text can only be shared with another
    // zero.
    put_bytes(address, text.c_str(), text.size() + 1);
}

void ModuleImage::put_texts(const std::vector<Text>& texts) {
    for (const Text& t : texts) put_text(t.at, t.text);
}

void ModuleImage::zero(uint32_t address, uint32_t n) { put_bytes(address, std::vector<uint8_t>(n, 0).data(), n); }

void ModuleImage::unplant(uint32_t address, uint32_t n) {
    // Widens the range to whole words, as poison exists only per word: address 0xE5002 with n = 4
    // resets the words at 0xE5000 and 0xE5004.
    for (uint32_t a = address & ~3u; a < address + n && a + 4 <= kDataEnd; a += 4) {
        if (a < kDataStart) continue;
        const uint32_t w = poison_word(a);
        std::memcpy(&bytes_[a], &w, 4);
        for (uint32_t i = 0; i < 4; ++i) planted_[a + i] = false;
    }
}

uint32_t ModuleImage::place_text(const std::string& text) {
    const uint32_t at = next_text_;
    if (at + text.size() + 1 > 0x000F5B28) throw std::out_of_range("no room left for placed texts");
    put_text(at, text);
    // Rounds up past the NUL to the next word: 3 characters advance by 4 bytes, 4 characters by 8.
    next_text_ = (uint32_t)(at + text.size() + 4) & ~3u;
    return at;
}

uint32_t ModuleImage::get32(uint32_t address) const {
    uint32_t w = 0;
    // A word reaching past the image reads as 0.
    if ((uint64_t)address + 4 <= bytes_.size()) std::memcpy(&w, &bytes_[address], 4);
    return w;
}

bool ModuleImage::planted(uint32_t address) const { return address < planted_.size() && planted_[address]; }

bool ModuleImage::write_module(const std::filesystem::path& path, uint32_t entry) const {
    ElfWriter w;
    w.entry = entry;
    w.add_load(0, bytes_, kImageSpan);
    // The module record sits at the start of the code range, which no code
    // reads as data.
    w.set_module_info(0, 0, 0, kModuleName);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return w.write(path.string());
}

} // namespace chain
