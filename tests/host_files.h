// Whole host files and guest text for tests that work on a data folder.
#pragma once

#include "guest_kit.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// n bytes of guest memory as text (NULs included).
inline std::string guest_text(uint32_t address, size_t n) {
    const std::vector<uint8_t> b = kit::bytes(address, n);
    return std::string(b.begin(), b.end());
}

// Writes the file whole, making its folders first.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The whole file, or nothing when it is not a regular file.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
