// The layers below the front-end never include it or the program: the
// window and the save profiles reach them only through hook tables. Below
// the firmware services the same holds for the core and graphics: the
// services register into the core's call table and lend both what they need
// through setters and hook tables.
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

// Every "file: line" under root/dir, outside the skipped folders, whose
// #include names one of the forbidden folders.
std::vector<std::string> upward_includes(const fs::path& root, const std::vector<std::string>& dirs,
                                         const std::vector<std::string>& forbidden,
                                         const std::vector<std::string>& skipped = {}) {
    std::string alt;
    for (const std::string& f : forbidden) alt += (alt.empty() ? "" : "|") + f;
    const std::regex include("^\\s*#\\s*include\\s*[\"<](" + alt + ")/");
    std::vector<std::string> found;
    for (const std::string& dir : dirs) {
        const fs::path base = root / dir;
        if (!fs::is_directory(base)) continue;
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
            const fs::directory_entry& entry = *it;
            const std::string rel = fs::relative(entry.path(), root).string();
            if (entry.is_directory() && std::find(skipped.begin(), skipped.end(), rel) != skipped.end()) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".def"))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, include))
                    found.push_back(rel + ":" + std::to_string(n));
        }
    }
    return found;
}

std::string listed(const std::vector<std::string>& found) {
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    return list;
}

const std::vector<std::string> kLower = {"runtime", "graphics", "platform"};
const std::vector<std::string> kUpper = {"frontend", "program"};
// The core is runtime/ less the services in runtime/hle/.
const std::vector<std::string> kAboveTheCore = {"runtime/hle", "graphics"};
const std::vector<std::string> kTheServices = {"runtime/hle"};
const std::vector<std::string> kAboveGraphics = {"runtime/hle", "frontend"};

TEST(Layering, NoLowerLayerIncludesTheFrontEndOrTheProgram) {
    const std::vector<std::string> found = upward_includes(RIVO_SOURCE_DIR, kLower, kUpper);
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

TEST(Layering, TheFrontEndDoesNotIncludeTheProgram) {
    EXPECT_TRUE(upward_includes(RIVO_SOURCE_DIR, {"frontend"}, {"program"}).empty());
}

TEST(Layering, TheCoreIncludesNeitherTheServicesNorGraphics) {
    const std::vector<std::string> found = upward_includes(RIVO_SOURCE_DIR, {"runtime"}, kAboveTheCore, kTheServices);
    EXPECT_TRUE(found.empty()) << listed(found);
}

TEST(Layering, GraphicsIncludesNeitherTheServicesNorTheFrontEnd) {
    const std::vector<std::string> found = upward_includes(RIVO_SOURCE_DIR, {"graphics"}, kAboveGraphics);
    EXPECT_TRUE(found.empty()) << listed(found);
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

// The services may include graphics and the core its own call table; the
// core's folder is scanned but the services' folder inside it is not.
TEST(Layering, TheScanFindsTheCoreAndGraphicsReachingUp) {
    TempDir tmp;
    const fs::path root = tmp.path();
    fs::create_directories(root / "runtime/hle");
    fs::create_directories(root / "runtime/kernel");
    fs::create_directories(root / "graphics/vk");
    std::ofstream(root / "runtime/hle/display.cpp") << "#include \"graphics/ge.h\"\n#include \"runtime/hle/io.h\"\n";
    std::ofstream(root / "runtime/hle.cpp") << "#include \"runtime/hle.h\"\n#include \"runtime/hle/io.h\"\n";
    std::ofstream(root / "runtime/kernel/sync.h") << "#include \"runtime/log.h\"\n# include <graphics/ge.h>\n";
    std::ofstream(root / "graphics/vk/present.cpp")
        << "#include \"graphics/render.h\"\n#include \"runtime/hle/display.h\"\n";
    std::ofstream(root / "graphics/ge_queue.cpp") << "#include \"runtime/threadman.h\"\n// runtime/hle/display.h\n";

    std::vector<std::string> core = upward_includes(root, {"runtime"}, kAboveTheCore, kTheServices);
    std::sort(core.begin(), core.end());
    EXPECT_EQ(core, (std::vector<std::string>{"runtime/hle.cpp:2", "runtime/kernel/sync.h:2"}));
    EXPECT_EQ(upward_includes(root, {"graphics"}, kAboveGraphics),
              std::vector<std::string>{"graphics/vk/present.cpp:2"});
}

} // namespace
