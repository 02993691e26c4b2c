// The layers below the front-end never include it or the program: the
// window and the save profiles reach them only through hook tables.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every "file: line" under root/dir whose #include names one of the
// forbidden folders.
std::vector<std::string> upward_includes(const fs::path& root, const std::vector<std::string>& dirs,
                                         const std::vector<std::string>& forbidden) {
    std::string alt;
    for (const std::string& f : forbidden) alt += (alt.empty() ? "" : "|") + f;
    const std::regex include("^\\s*#\\s*include\\s*[\"<](" + alt + ")/");
    std::vector<std::string> found;
    for (const std::string& dir : dirs) {
        const fs::path base = root / dir;
        if (!fs::is_directory(base)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".def"))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, include))
                    found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(n));
        }
    }
    return found;
}

const std::vector<std::string> kLower = {"runtime", "graphics", "platform"};
const std::vector<std::string> kUpper = {"frontend", "program"};

TEST(Layering, NoLowerLayerIncludesTheFrontEndOrTheProgram) {
    const std::vector<std::string> found = upward_includes(RIVO_SOURCE_DIR, kLower, kUpper);
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

TEST(Layering, TheFrontEndDoesNotIncludeTheProgram) {
    EXPECT_TRUE(upward_includes(RIVO_SOURCE_DIR, {"frontend"}, {"program"}).empty());
}

// The check itself sees what it must: a planted upward include, in a nested
// folder and with spaces, is found; a comment or a lower include is not.
TEST(Layering, TheScanFindsAPlantedUpwardInclude) {
    TempDir tmp;
    const fs::path root = tmp.path();
    fs::create_directories(root / "runtime/hle");
    fs::create_directories(root / "graphics");
    std::ofstream(root / "runtime/hle/bad.cpp") << "#include \"runtime/hle.h\"\n  #  include \"frontend/window.h\"\n";
    std::ofstream(root / "graphics/bad.h") << "// #include \"frontend/window.h\" explains\n#include <program/startup.h>\n";
    std::ofstream(root / "graphics/good.cpp") << "#include \"graphics/ge.h\"\n// frontend/window.h\n";
    const std::vector<std::string> found = upward_includes(root, kLower, kUpper);
    ASSERT_EQ(found.size(), 2u);
    std::vector<std::string> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[0], "graphics/bad.h:2");
    EXPECT_EQ(sorted[1], "runtime/hle/bad.cpp:2");
}

} // namespace
