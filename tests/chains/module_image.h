// The game module the chains run on, made by the tests: the module's data
// as far as the chains read it, everything else of the initialised data
// poisoned, written as the relocated module file the program loads.
//
// The code range holds no bytes anyone reads (the game's code is the host's
// translated functions); the initialised data range is filled with poison
// words that name their own address and are neither a registered function
// nor a pointer into any mapped memory, so that a chain which reads data no
// builder planted fails at the first use of the word (a miss report naming
// 0xBADxxxxx, a bad access at such an address), never by quietly running the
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

// The poison word read at `address`.
constexpr uint32_t poison_word(uint32_t address) { return 0xBAD00000u | ((address >> 2) & 0xFFFFFu); }
// The address a poison word was read from, for a test's message; 0 when the
// word is no poison word.
constexpr uint32_t poison_source(uint32_t word) {
    return (word & 0xFFF00000u) == 0xBAD00000u ? (word & 0xFFFFFu) << 2 : 0;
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
