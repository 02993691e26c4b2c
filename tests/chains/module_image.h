// The game module the chains run on, made by the tests: the module's data
// as far as the chains read it, everything else of the initialised data
// poisoned, written as the relocated module file the program loads.
//
// The code range holds no bytes anyone reads (the game's code is the host's
// translated functions); the initialised data range is filled with poison
// words that name their own address and are neither a registered function
// nor a pointer into any mapped memory, so that a chain which reads data no
// builder planted fails at the first use of the word (a miss report naming
// the word, a bad access at such an address), never by quietly running the
// function at address 0. The zero-initialised data after it stays zero, as
// the loader leaves it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace chain {

// The initialised data: from the end of the import stubs to the first
// zero-initialised word the game's code relies on (the display list
// library's end-of-drawing flag, the first word of its zero block).
constexpr uint32_t kDataStart = 0x000E5000;
constexpr uint32_t kDataEnd = 0x000FDB30;
// What the loader maps: the module's zero-initialised globals reach past
// 0x20B000.
constexpr uint32_t kImageSpan = 0x00300000;

// The name in the module record of every module file the chains write.
constexpr const char* kModuleName = "rivo2 chain";

// Two patterns of poison, one for a whole run: the first unless
// RIVO_CHAIN_POISON is "b". They differ in every byte of every word (the
// second's high bits are others, its low bits the complement of the
// first's), so that data read as a plain value gives another value under
// each, and a chain run under both and compared shows the read (see
// observe.h). Neither is a function's address nor, without its two top
// bits, an address in mapped memory (0x3ADxxxxx, 0x25Cxxxxx); the high bytes
// of both (0xBA 0xDx, 0xE5 0xCx) are no text.
//
// To find the word a difference comes from, RIVO_CHAIN_POISON_RANGE (for
// example "0xE5000-0xF0000") keeps the second pattern to the words of
// that range and the first everywhere else, so that halving the range
// finds it.
enum class Poison { first, second };
constexpr uint32_t poison_word(uint32_t address, Poison pattern) {
    const uint32_t index = (address >> 2) & 0xFFFFFu;
    return pattern == Poison::first ? 0xBAD00000u | index : 0xE5C00000u | (~index & 0xFFFFFu);
}
// The pattern of the word at `address` in this run.
Poison poison_pattern(uint32_t address);
// The poison word read at `address` in this run.
inline uint32_t poison_word(uint32_t address) { return poison_word(address, poison_pattern(address)); }
// The address a poison word of either pattern was read from, for a test's
// message; 0 when the word is no poison word.
constexpr uint32_t poison_source(uint32_t word) {
    if ((word & 0xFFF00000u) == 0xBAD00000u) return (word & 0xFFFFFu) << 2;
    if ((word & 0xFFF00000u) == 0xE5C00000u) return (~word & 0xFFFFFu) << 2;
    return 0;
}

class ModuleImage {
public:
    ModuleImage();

    void put8(uint32_t address, uint8_t value);
    void put16(uint32_t address, uint16_t value);
    void put32(uint32_t address, uint32_t value);
    void put_f32(uint32_t address, float value);
    void put_words(uint32_t address, std::initializer_list<uint32_t> words);
    void put_bytes(uint32_t address, const void* data, size_t n);
    // A NUL-terminated text.
    void put_text(uint32_t address, const std::string& text);
    // Texts at their addresses.
    struct Text {
        uint32_t at;
        const char* text;
    };
    void put_texts(const std::vector<Text>& texts);
    // `n` zero bytes: data the game's image holds as zero.
    void zero(uint32_t address, uint32_t n);
    // The words of [address, address + n) poisoned again, as no builder
    // had planted them: for a test of what a chain does without a table.
    void unplant(uint32_t address, uint32_t n);

    // A text the module keeps at an address no Part names, for a table of
    // pointers the tests fill: its address, in a stretch of the initialised
    // data between the play's tables and the sound name tables.
    uint32_t place_text(const std::string& text);

    uint32_t get32(uint32_t address) const;
    // Whether any builder wrote the byte.
    bool planted(uint32_t address) const;

    // The module file: one loadable segment at address 0 holding the image
    // up to the end of the initialised data, mapped to kImageSpan; `entry`
    // is the module entry; its module record is named kModuleName. False when the file cannot be written.
    bool write_module(const std::filesystem::path& path, uint32_t entry) const;

private:
    void mark(uint32_t address, size_t n);
    uint32_t next_text_ = 0x000F4400;
    std::vector<uint8_t> bytes_;
    std::vector<bool> planted_;
};

} // namespace chain
