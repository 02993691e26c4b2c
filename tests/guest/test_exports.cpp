// Each directory names the entries it offers the others once, in its
// exports header, and every other directory takes them from there: an entry
// that no directory registers, or a call that names another directory's
// entry by a constant of its own, fails here instead of at run time with the
// dispatcher's miss report.
#include "guest/register.h"
#include "guest_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = RIVO_SOURCE_DIR;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The guest directories: every folder under guest/ below the top that has a
// CMakeLists.txt of its own, longest first so that a prefix search finds the
// innermost.
std::vector<std::string> guest_directories() {
    std::vector<std::string> dirs;
    for (const auto& e : fs::recursive_directory_iterator(kSource / "guest")) {
        if (e.path().filename() != "CMakeLists.txt") continue;
        const std::string rel = fs::relative(e.path().parent_path(), kSource / "guest").generic_string();
        if (rel != ".") dirs.push_back(rel);
    }
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return dirs;
}

// The directory a path or a table's name belongs to ("guest/flow",
// "menus/screen6 (screen)" and "scenes/hub" name guest directories too).
std::string directory_of(std::string name, const std::vector<std::string>& dirs) {
    if (const size_t space = name.find(' '); space != std::string::npos) name.resize(space);
    for (const char* prefix : {"tests/", "guest/"})
        if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
    for (const std::string& d : dirs)
        if (name == d || name.rfind(d + "/", 0) == 0) return d;
    return name;
}

// Every registered address with the directory whose table holds it.
std::map<uint32_t, std::string> registered_owners(const std::vector<std::string>& dirs) {
    std::map<uint32_t, std::string> owners;
    size_t n = 0;
    const GuestTable* tables = guest_tables(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t r = 0; r < tables[i].count; ++r)
            owners.emplace(tables[i].rows[r].address, directory_of(tables[i].directory, dirs));
    return owners;
}

struct Token {
    enum Kind { Word, Number, Punct } kind;
    std::string text;
    int line;
};

// C++ source as words, numbers and punctuation, without comments, strings
// and character literals, so that an address in a comment names nothing.
std::vector<Token> tokens_of(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace((unsigned char)c)) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? s.size() : end + 2;
            line += (int)std::count(s.begin() + (long)i, s.begin() + (long)stop, '\n');
            i = stop;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
            ++i;
        } else if (std::isalpha((unsigned char)c) || c == '_') {
            const size_t b = i;
            while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) ++i;
            out.push_back({Token::Word, s.substr(b, i - b), line});
        } else if (std::isdigit((unsigned char)c)) {
            const size_t b = i;
            while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '\'')) ++i;
            out.push_back({Token::Number, s.substr(b, i - b), line});
        } else if (s.compare(i, 2, "::") == 0) {
            out.push_back({Token::Punct, "::", line});
            i += 2;
        } else {
            out.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

bool hex_value(const std::string& number, uint32_t* value) {
    if (number.size() < 3 || number[0] != '0' || (number[1] != 'x' && number[1] != 'X')) return false;
    uint64_t v = 0;
    size_t i = 2;
    for (; i < number.size() && std::isxdigit((unsigned char)number[i]); ++i)
        v = v * 16 + (uint64_t)std::stoi(std::string(1, number[i]), nullptr, 16);
    if (i == 2 || v > 0xFFFFFFFFu) return false;
    for (; i < number.size(); ++i)
        if (number[i] != 'u' && number[i] != 'U') return false;
    *value = (uint32_t)v;
    return true;
}

// The address in a translated function's name (psp_func_0003B190).
bool function_address(const std::string& word, uint32_t* value) {
    for (const char* prefix : {"psp_func_", "psp_at_", "psp_body_"}) {
        const size_t n = std::strlen(prefix);
        if (word.rfind(prefix, 0) != 0 || word.size() != n + 8) continue;
        return hex_value("0x" + word.substr(n), value);
    }
    return false;
}

// A call whose first argument is the callee's address: the runtime's call
// helpers, a directory's wrappers of them, the dispatcher and the test kit's
// recording fakes.
bool takes_callee_first(const std::string& word) {
    if (word == "fake" || word == "psp_dispatch") return true;
    return word.find("call") != std::string::npos && word.find("vcall") == std::string::npos;
}

struct Source {
    std::string path;      // relative to the source root
    std::string directory; // the guest directory it belongs to
    std::string text;
};

// What a directory's own files define as hexadecimal constants.
using Definitions = std::map<std::string, std::set<uint32_t>>;

void collect_definitions(const Source& file, Definitions* defs) {
    const std::vector<Token> t = tokens_of(file.text);
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        uint32_t v;
        if (t[i].kind == Token::Word && t[i + 1].text == "=" && t[i + 2].kind == Token::Number &&
            hex_value(t[i + 2].text, &v))
            (*defs)[t[i].text].insert(v);
    }
}

// Every place in `file` that names an entry of another directory without its
// exports header: a callee given as a number or as a constant of the file's
// own directory, and (in the game's code) a translated function of another
// directory called by its C++ name.
std::vector<std::string> foreign_entries(const Source& file, const Definitions& own,
                                         const std::map<uint32_t, std::string>& owners, bool game_code) {
    std::vector<std::string> found;
    auto foreign = [&](uint32_t v) {
        const auto it = owners.find(v);
        return it != owners.end() && it->second != file.directory ? it->second : std::string();
    };
    auto report = [&](int line, const std::string& what, uint32_t v, const std::string& owner) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%08X", v);
        found.push_back(file.path + ":" + std::to_string(line) + ": " + what + " names " + owner + "'s entry " +
                        address + "; take it from guest/" + owner + "/exports.h");
    };
    const std::vector<Token> t = tokens_of(file.text);
    for (size_t i = 0; i < t.size(); ++i) {
        uint32_t v;
        if (game_code && t[i].kind == Token::Word && function_address(t[i].text, &v)) {
            if (const std::string owner = foreign(v); !owner.empty()) report(t[i].line, t[i].text, v, owner);
            continue;
        }
        if (i + 3 >= t.size() || t[i].kind != Token::Word || !takes_callee_first(t[i].text) || t[i + 1].text != "(")
            continue;
        if (i > 0 && (t[i - 1].text == "::" || t[i - 1].text == ".")) {
            if (t[i].text != "fake") continue;
        }
        const Token& arg = t[i + 2];
        const std::string& after = t[i + 3].text;
        if (after != "," && after != ")") continue; // a qualified name, an expression
        std::set<uint32_t> values;
        if (arg.kind == Token::Number && hex_value(arg.text, &v)) values.insert(v);
        else if (arg.kind == Token::Word)
            if (const auto it = own.find(arg.text); it != own.end()) values = it->second;
        for (uint32_t value : values)
            if (const std::string owner = foreign(value); !owner.empty()) report(arg.line, arg.text, value, owner);
    }
    return found;
}

// The game's code lies below 0x00100000 and its addresses are written with
// all eight digits: numbers written short are also the sizes and offsets of
// the game's records, and 0 is never a callee.
constexpr uint32_t kLowestNamedEntry = 1, kCodeEnd = 0x00100000;

// Every eight-digit number in `file` that is another directory's entry: a
// callee in a table, a routine word stored for later or a jump target names
// that entry as surely as a call does.
std::vector<std::string> foreign_numbers(const Source& file, const std::map<uint32_t, std::string>& owners) {
    std::vector<std::string> found;
    for (const Token& t : tokens_of(file.text)) {
        uint32_t v;
        const size_t digits = t.text.size() - 2 - (t.text.back() == 'u' || t.text.back() == 'U');
        if (t.kind != Token::Number || digits != 8 || !hex_value(t.text, &v) || v < kLowestNamedEntry ||
            v >= kCodeEnd)
            continue;
        const auto it = owners.find(v);
        if (it == owners.end() || it->second == file.directory) continue;
        found.push_back(file.path + ":" + std::to_string(t.line) + ": " + t.text + " is " + it->second +
                        "'s entry; take it from guest/" + it->second + "/exports.h");
    }
    return found;
}

std::vector<Source> sources_under(const fs::path& base, const std::vector<std::string>& dirs) {
    std::vector<Source> out;
    if (!fs::exists(base)) return out;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".def" && ext != ".inc")) continue;
        if (e.path().filename() == "exports.h") continue;
        const std::string rel = fs::relative(e.path(), kSource).generic_string();
        out.push_back({rel, directory_of(fs::path(rel).parent_path().generic_string(), dirs), read_file(e.path())});
    }
    return out;
}

class GuestExports : public ::testing::Test {
protected:
    void SetUp() override {
        kit::setup();
        dirs_ = guest_directories();
        owners_ = registered_owners(dirs_);
    }
    std::vector<std::string> dirs_;
    std::map<uint32_t, std::string> owners_;
};

TEST_F(GuestExports, EveryExportedEntryIsRegisteredByItsOwnDirectoryAndNamedOnce) {
    std::map<uint32_t, std::string> named;
    int headers = 0;
    for (const auto& e : fs::recursive_directory_iterator(kSource / "guest")) {
        if (e.path().filename() != "exports.h") continue;
        ++headers;
        const std::string rel = fs::relative(e.path(), kSource).generic_string();
        const std::string dir = directory_of(fs::path(rel).parent_path().generic_string(), dirs_);
        const std::vector<Token> t = tokens_of(read_file(e.path()));
        // Entries are the unsigned 32-bit constants of the directory's own
        // namespace; records and their fields live in nested namespaces.
        int depth = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].text == "{") ++depth;
            if (t[i].text == "}") --depth;
            uint32_t v;
            if (depth != 1 || t[i].text != "constexpr" || i + 5 >= t.size() || t[i + 1].text != "uint32_t" ||
                t[i + 3].text != "=" || !hex_value(t[i + 4].text, &v))
                continue;
            const std::string where = rel + ": " + t[i + 2].text;
            const auto owner = owners_.find(v);
            if (owner == owners_.end()) {
                ADD_FAILURE() << where << " = " << t[i + 4].text << " is registered by no directory";
                continue;
            }
            EXPECT_EQ(owner->second, dir) << where << " is an entry of " << owner->second;
            const auto [it, fresh] = named.emplace(v, where);
            EXPECT_TRUE(fresh) << where << " names the entry that " << it->second << " names";
        }
    }
    EXPECT_GT(headers, 0);
}

TEST_F(GuestExports, NoDirectoryNamesAnotherDirectorysEntryByItsOwnConstant) {
    const std::vector<Source> game = sources_under(kSource / "guest", dirs_);
    const std::vector<Source> tests = sources_under(kSource / "tests" / "guest", dirs_);
    std::map<std::string, Definitions> defs;
    for (const Source& f : game) collect_definitions(f, &defs[f.directory]);
    for (const Source& f : tests) collect_definitions(f, &defs[f.directory]);
    std::vector<std::string> found;
    for (const Source& f : game)
        for (std::string& s : foreign_entries(f, defs[f.directory], owners_, true)) found.push_back(std::move(s));
    for (const Source& f : tests)
        for (std::string& s : foreign_entries(f, defs[f.directory], owners_, false)) found.push_back(std::move(s));
    std::string all;
    for (const std::string& s : found) all += s + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " places:\n" << all;
}

TEST_F(GuestExports, NoGameCodeNamesAnotherDirectorysEntryByNumber) {
    std::vector<std::string> found;
    for (const Source& f : sources_under(kSource / "guest", dirs_))
        for (std::string& s : foreign_numbers(f, owners_)) found.push_back(std::move(s));
    std::string all;
    for (const std::string& s : found) all += s + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " places:\n" << all;
}

// The check itself: a call planted in one directory that names another's
// entry by a number, by a constant of its own or by the function's C++ name
// is found; the same call through the owner's exports header is not.
TEST_F(GuestExports, APlantedCallToAnotherDirectorysEntryIsFound) {
    // The layer manager's flow-key setter, which the menu screens call.
    const uint32_t entry = 0x0003B190;
    ASSERT_EQ(owners_.count(entry), 1u);
    const std::string owner = owners_[entry];
    ASSERT_EQ(owner, "ui/layers");
    const std::string other = "menus/screen1";
    char hex[16], name[32];
    std::snprintf(hex, sizeof hex, "0x%08X", entry);
    std::snprintf(name, sizeof name, "psp_func_%08X", entry);
    struct Case {
        const char* what;
        std::string text;
        size_t expected;
    };
    const Case cases[] = {
        {"a number", std::string("void f() { if (psp_call_site(") + hex + ", 0x100, 1)) return; }", 1},
        {"an own constant", std::string("constexpr uint32_t MY_CALLEE = ") + hex +
                                ";\nvoid f() { psp_call_addr_at(MY_CALLEE, 0x104); }", 1},
        {"a C++ name", std::string("void f() { psp_call_guest_fn(") + name + ", 0x104); }", 1},
        {"a test's fake", std::string("constexpr uint32_t MY_CALLEE = ") + hex + ";\nvoid t() { kit::fake(MY_CALLEE, 1); }",
         1},
        {"the exports header", "void f() { if (psp_call_site(owner_ns::CALLEE, 0x100, 1)) return; }", 0},
        {"a comment", std::string("// psp_call_site(") + hex + ", 0x100, 1)\n", 0},
    };
    for (const Case& c : cases) {
        const Source planted{"guest/" + other + "/planted.cpp", other, c.text};
        Definitions own;
        collect_definitions(planted, &own);
        EXPECT_EQ(foreign_entries(planted, own, owners_, true).size(), c.expected) << c.what;
    }
    // An entry of the file's own directory is its own to name.
    const Source own_call{"guest/" + owner + "/planted.cpp", owner,
                          std::string("void f() { psp_call_addr_at(") + hex + ", 0x104); }"};
    EXPECT_TRUE(foreign_entries(own_call, {}, owners_, true).empty());
}

// A table of callees or a stored routine word is found by its number; the
// same number written short (an offset) or beyond the code is not.
TEST_F(GuestExports, APlantedTableOfAnotherDirectorysEntriesIsFound) {
    const std::string other = "menus/screen1";
    struct Case {
        const char* what;
        const char* text;
        size_t expected;
    };
    const Case cases[] = {
        {"a table of callees", "constexpr uint32_t kOps[2] = {0x0003B190, 0x0003B190u};", 2},
        {"a routine word", "void f(uint32_t o) { psp_write32(o + 8, 0x0003B190); }", 1},
        {"an offset written short", "void f(uint32_t o) { psp_write32(o + 0x3B190, 1); }", 0},
        {"a flag beyond the code", "constexpr uint32_t kBit = 0x08000000;", 0},
        {"the exports header", "constexpr uint32_t kOps[1] = {ui_layers::SET_FLOW_KEY};", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foreign_numbers({"guest/" + other + "/planted.cpp", other, c.text}, owners_).size(), c.expected)
            << c.what;
    EXPECT_TRUE(foreign_numbers({"guest/ui/layers/planted.cpp", "ui/layers", "uint32_t k = 0x0003B190;"}, owners_)
                    .empty());
}

} // namespace
