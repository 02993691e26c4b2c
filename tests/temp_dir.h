// A fresh folder under the system's temp directory, removed with its content.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

// mkdtemp gives each object a folder name of its own, so tests running at once do not share one;
// copying is deleted because two owners would remove the same folder.
class TempDir {
public:
    explicit TempDir(const char* prefix = "rivo2_test") {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = fs::canonical(tmpl);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const char* rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};
