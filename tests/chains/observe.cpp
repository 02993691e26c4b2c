#include "chains/observe.h"

#include "chains/module_image.h"
#include "host_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace chain::observe {

namespace {

namespace fs = std::filesystem;

const char* const kObserve = "RIVO_CHAIN_OBSERVE";
const char* const kTwoPoisons = "RIVO_CHAIN_TWO_POISONS";

const fs::path& dir() {
    static const fs::path d = [] {
        const char* v = std::getenv(kObserve);
        return v && *v ? fs::path(v) : fs::path();
    }();
    return d;
}

// FNV-1a over bytes, as the frames' own hash.
uint64_t digest(const std::string& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

std::string hex64(uint64_t v) {
    char s[20];
    std::snprintf(s, sizeof s, "%016llx", (unsigned long long)v);
    return s;
}

void append(const fs::path& file, const std::string& text) {
    // One write on a file opened for appending: a line is never torn, and
    // what a child wrote before it died stays.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const ssize_t n = write(fd, text.data(), text.size());
    (void)n;
    close(fd);
}

void note(const std::string& line) {
    if (recording()) append(dir() / "observed.txt", line + "\n");
}

// The child this process is ("" for the test program, "2" for its second
// child, "2.1" for that child's first), and how many children it started.
std::string g_id;
int g_children = 0;
std::string g_next;
bool g_log_compared = true;
fs::path g_log; // in a child: the services' log
// Its size at the game's last vertical blank and at the one before.
uintmax_t g_vblank_at = 0, g_frame_start = 0;
// In a kept log: the lines after it the other threads wrote while the game
// made its last frame.
const char* const kLastFrame = "-- the game's last frame --\n";
int g_files = 0;

fs::path side(const std::string& id, const char* what) { return dir() / ("child" + id + "." + what); }

// A log's lines as two runs compare them, without those that tell how
// the host scheduled the threads.
std::vector<std::string> log_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(normalised_log(text));
    for (std::string line; std::getline(in, line);) {
        // How the host went: when a thread first parked or ended (the game's
        // other threads keep up with its own as the host's turns let them),
        // when a hand-over took long, how the sound device's rings filled.
        if ((line.rfind("thread ", 0) == 0 &&
             (line.find(" parks  : ") != std::string::npos || line.find(" ended   : ") != std::string::npos)) ||
            line.rfind("corvandel: CPU handover exceeded", 0) == 0 || line.rfind("corvandel_audio_report", 0) == 0 ||
            line.rfind("audio[", 0) == 0 || line.rfind("audio: underrun", 0) == 0)
            continue;
        lines.push_back(line);
    }
    return lines;
}

std::string as_set(std::vector<std::string> lines) {
    // Threads log in the order the host runs them, and a thread that polls
    // logs as often as it gets its turn.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class CheckWatch : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (!r.failed()) return;
        note("check failed" + std::string(g_id.empty() ? "" : " in child " + g_id) + " at " +
             (r.file_name() ? fs::path(r.file_name()).filename().string() : std::string("?")) + ":" +
             std::to_string(r.line_number()));
    }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        const ::testing::TestResult* r = t.result();
        note(std::string("test ") + t.test_suite_name() + "." + t.name() + ": " +
             (r->Skipped() ? "skipped" : r->Failed() ? "failed" : "passed"));
    }
};

} // namespace

bool recording() { return !dir().empty(); }

void watch_checks() {
    if (recording()) ::testing::UnitTest::GetInstance()->listeners().Append(new CheckWatch);
}

void child_starting() {
    if (!recording()) return;
    g_next = (g_id.empty() ? "" : g_id + ".") + std::to_string(++g_children);
}

void entered_child() {
    g_id = g_next;
    g_children = 0;
}

void child_ended(const ChildEnd& end) {
    if (!recording()) return;
    const std::string id = g_next;
    note("child " + id + " ended: " +
         (end.timed_out ? std::string("out of time")
          : end.signal  ? "signal " + std::to_string(end.signal)
                        : "exit " + std::to_string(end.code)));
    if (const std::optional<std::string> frames = read_file(side(id, "frames"))) {
        // The pictures in the order shown. How many vertical blanks a
        // picture stays up, and so at which one the next comes, follows how
        // the host thread's turns fall, and so does the end of the run; what
        // is drawn does not.
        std::istringstream in(*frames);
        std::string shown, hashes, last;
        size_t pictures = 0;
        for (std::string vblank, hash; in >> vblank >> hash;) {
            if (hash == last) continue;
            last = hash;
            ++pictures;
            shown += vblank + " " + hash + "\n";
            hashes += hash + "\n";
        }
        write_file(side(id, "pictures"), shown);
        note("child " + id + " frames: " + std::to_string(pictures) + " pictures, digest " + hex64(digest(hashes)));
    }
    if (!g_log_compared) return;
    if (const std::optional<std::string> where = read_file(side(id, "where"))) {
        // Up to where the game last stopped, the lines of its last frame
        // apart.
        const std::string text = read_file(*where).value_or("");
        size_t frame_start = text.size(), end = text.size();
        if (const std::optional<std::string> upto = read_file(side(id, "upto")))
            std::istringstream(*upto) >> frame_start >> end;
        const auto line_start = [&text](size_t at) {
            at = std::min(at, text.size());
            const size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
            return nl == std::string::npos ? 0 : nl + 1;
        };
        const size_t settled = line_start(frame_start), all = line_start(end);
        const std::vector<std::string> before = log_lines(text.substr(0, settled));
        const std::vector<std::string> last = log_lines(text.substr(settled, all - settled));
        std::string kept;
        for (const std::string& line : before) kept += line + "\n";
        kept += kLastFrame;
        for (const std::string& line : last) kept += line + "\n";
        write_file(side(id, "log"), kept);
        std::vector<std::string> lines = before;
        lines.insert(lines.end(), last.begin(), last.end());
        const std::string log = as_set(lines);
        note("child " + id + " log: " + std::to_string(std::count(log.begin(), log.end(), '\n')) +
             " lines, digest " + hex64(digest(log)));
    }
}

void child_log(const fs::path& log) {
    if (!recording()) return;
    g_log = log;
    write_file(side(g_id, "where"), log.string());
}

void game_vblank() {
    if (!recording() || g_log.empty()) return;
    std::fflush(stderr);
    std::error_code ec;
    const uintmax_t size = fs::file_size(g_log, ec);
    if (ec) return;
    g_frame_start = g_vblank_at;
    g_vblank_at = size;
}

void game_stopped() {
    if (!recording() || g_log.empty()) return;
    write_file(side(g_id, "upto"), std::to_string(g_frame_start) + " " + std::to_string(g_vblank_at));
}

void frame(uint64_t vblank, uint64_t hash) {
    if (!recording()) return;
    char line[48];
    std::snprintf(line, sizeof line, "%llu %016llx\n", (unsigned long long)vblank, (unsigned long long)hash);
    append(side(g_id, "frames"), line);
}

void folder(const fs::path& root, const fs::path& module_file) {
    if (!recording()) return;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path() != module_file) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        // What a child hands to its test (the frames of frame_runs.h, texts
        // of its own, the program's standard output with its counters and
        // the test's folder names) the test checks itself, and they tell of
        // the host's timing; the services' log is noted as each child ends.
        const std::string name = f.filename().string(), rel = fs::relative(f, root, ec).string();
        if (f.extension() == ".txt" || f.extension() == ".out" || rel == "services.log" ||
            (name.rfind("frame", 0) == 0 && name.size() > 5 &&
             std::all_of(name.begin() + 5, name.end(), [](char c) { return std::isdigit((unsigned char)c); })))
            continue;
        std::string bytes = read_file(f).value_or("");
        if (f.extension() == ".log") {
            if (!g_log_compared) continue;
            bytes = comparable_log(bytes);
        }
        // Kept for naming where two runs' files differ.
        const std::string number = std::to_string(++g_files);
        write_file(dir() / ("file" + number), bytes);
        note("file " + number + " " + rel + ": " + std::to_string(bytes.size()) + " bytes, digest " +
             hex64(digest(bytes)));
    }
}

uint32_t printed_poison(const std::string& line) {
    const std::string n = normalised_log(line);
    const size_t at = n.find("<unplanted 0x");
    return at == std::string::npos ? 0 : (uint32_t)std::strtoul(n.c_str() + at + 13, nullptr, 16);
}

std::string comparable_log(const std::string& text) { return as_set(log_lines(text)); }

void log_not_compared() {
    g_log_compared = false;
    note("the logs are not compared");
}

std::string normalised_log(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto word_char = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
    // The chains' folders, made afresh by every run.
    const std::string temp = (fs::temp_directory_path() / "rivo2_").string();
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, temp.size(), temp) == 0) {
            i += temp.size();
            while (i < text.size() && word_char(text[i])) ++i;
            out += "<folder>";
            continue;
        }
        if (!word_char(text[i]) || (i > 0 && word_char(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && word_char(text[end])) ++end;
        const std::string word = text.substr(i, end - i);
        // A word printed in hexadecimal (0x-prefixed or eight digits) or in
        // decimal, signed or not.
        uint64_t value = UINT64_MAX;
        const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
        const std::string digits = prefixed ? word.substr(2) : word;
        const bool hex = !digits.empty() && digits.size() <= 8 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit((unsigned char)c); });
        const bool dec = !prefixed && !word.empty() && word.size() <= 10 &&
            std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit((unsigned char)c); });
        bool negative = false;
        if (hex && (prefixed || digits.size() == 8) && !dec)
            value = std::strtoull(digits.c_str(), nullptr, 16);
        else if (dec) {
            value = std::strtoull(word.c_str(), nullptr, 10);
            negative = i > 0 && text[i - 1] == '-';
            if (negative) value = (uint32_t)(0 - (uint32_t)value);
        }
        if (value <= UINT32_MAX && poison_source((uint32_t)value) != 0) {
            if (negative) out.pop_back();
            char s[40];
            std::snprintf(s, sizeof s, "<unplanted 0x%05X>", poison_source((uint32_t)value));
            out += s;
        } else {
            out += word;
        }
        i = end;
    }
    return out;
}

bool two_poisons_asked() {
    const char* v = std::getenv(kTwoPoisons);
    return v && *v && std::strcmp(v, "0") != 0;
}

namespace {

// This program with the same arguments in a child, its environment as ours
// but for the driver's switch, under `pattern`, recording into `into`;
// its output to `output` when given.
ChildEnd run_self(char** argv, const char* pattern, const fs::path& into, const fs::path* output, int timeout_s) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind(std::string(kTwoPoisons) + "=", 0) == 0 || v.rfind(std::string(kObserve) + "=", 0) == 0 ||
            v.rfind("RIVO_CHAIN_POISON=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back(std::string("RIVO_CHAIN_POISON=") + pattern);
    env.push_back(std::string(kObserve) + "=" + into.string());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (output) {
            const int fd = open(output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    return wait_child(pid, timeout_s);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// One line of observed.txt: its name (what was observed: "child 2 log",
// "file data/ms/..."), its value, and the file kept beside it, if any.
struct Observed {
    std::string line, name, value, kept;
};

std::vector<Observed> observations(const fs::path& run) {
    std::vector<Observed> out;
    for (const std::string& line : lines_of(read_file(run / "observed.txt").value_or(""))) {
        Observed o{line, line, "", ""};
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            o.name = line.substr(0, colon);
            o.value = line.substr(colon + 2);
        }
        if (o.name.rfind("file ", 0) == 0) {
            // "file <number> <path>": kept as file<number>.
            const size_t space = o.name.find(' ', 5);
            o.kept = "file" + o.name.substr(5, space - 5);
            o.name = "file " + o.name.substr(space + 1);
        } else if (o.name.rfind("child ", 0) == 0) {
            const size_t space = o.name.find(' ', 6);
            const std::string id = o.name.substr(6, space - 6), what = o.name.substr(space + 1);
            if (what == "frames") o.kept = "child" + id + ".pictures";
            if (what == "log") o.kept = "child" + id + ".log";
        }
        out.push_back(o);
    }
    return out;
}

// A child's kept log: the lines up to the game's last frame, and those the
// other threads wrote while it made it.
struct KeptLog {
    std::vector<std::string> settled, last;
};

KeptLog kept_log(const fs::path& file) {
    KeptLog log;
    bool last = false;
    for (const std::string& line : lines_of(read_file(file).value_or(""))) {
        if (line + "\n" == kLastFrame)
            last = true;
        else
            (last ? log.last : log.settled).push_back(line);
    }
    return log;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether two observations of a child's frames or log differ only as the
// end of a run may: the host thread ends it between its turns and the game
// draws up to its next vertical blank, one picture more or less; the other
// threads, whose turns follow the host's, may or may not have come to what
// they log in the game's last frame.
bool alike_but_the_end(const fs::path& a, const fs::path& b, const Observed& x, const Observed& y) {
    if (x.kept.size() > 4 && x.kept.compare(x.kept.size() - 4, 4, ".log") == 0 && x.name.rfind("child ", 0) == 0) {
        const KeptLog la = kept_log(a / x.kept), lb = kept_log(b / y.kept);
        const auto settled_in_other = [](const KeptLog& mine, const KeptLog& other) {
            for (const std::string& line : mine.settled)
                if (!has(other.settled, line) && !has(other.last, line)) return false;
            return true;
        };
        return settled_in_other(la, lb) && settled_in_other(lb, la);
    }
    if (x.kept.size() < 9 || x.kept.compare(x.kept.size() - 9, 9, ".pictures") != 0) return false;
    std::vector<std::string> pa = lines_of(read_file(a / x.kept).value_or(""));
    std::vector<std::string> pb = lines_of(read_file(b / y.kept).value_or(""));
    if (pa.size() > pb.size()) std::swap(pa, pb);
    if (pb.size() != pa.size() + 1) return false;
    const auto hash = [](const std::string& line) { return line.substr(line.find(' ') + 1); };
    for (size_t i = 0; i < pa.size(); ++i)
        if (hash(pa[i]) != hash(pb[i])) return false;
    return true;
}

std::string end_text(const ChildEnd& end) {
    return end.timed_out ? "ran out of time"
        : end.signal     ? "ended by signal " + std::to_string(end.signal)
                         : "exited with " + std::to_string(end.code);
}

// Where two files differ: how many of their 4-byte words, and the first
// few, by offset.
std::string bytes_that_differ(const std::string& a, const std::string& b) {
    std::string out;
    char line[160];
    if (a.size() != b.size()) {
        std::snprintf(line, sizeof line, "    sizes %zu and %zu\n", a.size(), b.size());
        out += line;
    }
    const size_t n = std::min(a.size(), b.size());
    size_t words = 0;
    for (size_t at = 0; at < n; at += 4) {
        const size_t k = std::min<size_t>(4, n - at);
        if (a.compare(at, k, b, at, k) == 0) continue;
        if (words++ >= 12) continue;
        uint32_t wa = 0, wb = 0;
        std::memcpy(&wa, a.data() + at, k);
        std::memcpy(&wb, b.data() + at, k);
        const uint32_t from = poison_source(wa) ? poison_source(wa) : poison_source(wb);
        std::snprintf(line, sizeof line, "    at 0x%06zX: 0x%08X and 0x%08X", at, wa, wb);
        out += line;
        if (from != 0) {
            std::snprintf(line, sizeof line, " (read from 0x%05X, unplanted)", from);
            out += line;
        }
        out += "\n";
    }
    std::snprintf(line, sizeof line, "    %zu words differ\n", words);
    return out + line;
}

// For frames, a log or a file that differ: where. Pictures are in the
// order shown: the first that differs; a log's lines are a set: those only
// one run has; other files by their words.
std::string where_they_differ(const fs::path& a, const fs::path& b, const Observed& o) {
    if (o.kept.empty()) return "";
    const std::string fa = read_file(a / o.kept).value_or(""), fb = read_file(b / o.kept).value_or("");
    const bool pictures = o.kept.size() > 9 && o.kept.compare(o.kept.size() - 9, 9, ".pictures") == 0;
    const bool log = o.kept.size() > 4 && (o.kept.compare(o.kept.size() - 4, 4, ".log") == 0 ||
                                           (o.name.size() > 4 && o.name.compare(o.name.size() - 4, 4, ".log") == 0));
    if (!pictures && !log) return bytes_that_differ(fa, fb);
    std::vector<std::string> la = lines_of(fa), lb = lines_of(fb);
    if (log) {
        // As sets, the mark of a child's last frame aside.
        for (auto* lines : {&la, &lb}) {
            lines->erase(std::remove(lines->begin(), lines->end(), std::string(kLastFrame, std::strlen(kLastFrame) - 1)),
                         lines->end());
            std::sort(lines->begin(), lines->end());
            lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
        }
    }
    std::string out;
    if (pictures) {
        size_t n = 0;
        while (n < la.size() && n < lb.size() && la[n] == lb[n]) ++n;
        return "    the first picture that differs (vertical blank, hash), picture " + std::to_string(n + 1) +
            ":\n      first:  " + (n < la.size() ? la[n] : "(none)") +
            "\n      second: " + (n < lb.size() ? lb[n] : "(none)") + "\n";
    }
    const auto only = [&out](const std::vector<std::string>& x, const std::vector<std::string>& y, const char* which) {
        size_t shown = 0;
        for (const std::string& line : x)
            if (!std::binary_search(y.begin(), y.end(), line) && shown++ < 6)
                out += std::string("    only under the ") + which + " poison: " + line + "\n";
    };
    only(la, lb, "first");
    only(lb, la, "second");
    return out;
}

} // namespace

int two_poisons(int argc, char** argv) {
    (void)argc;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) {
            unsetenv(kTwoPoisons);
            execv("/proc/self/exe", argv);
            return 127;
        }
    TempDir work("rivo2_two_poisons");
    const fs::path a = work.path() / "a", b = work.path() / "b", b_output = work.path() / "b_output.txt";
    fs::create_directories(a);
    fs::create_directories(b);
    // The first run is the chain's own: its output and its result are the
    // test's.
    constexpr int kLimit = 280;
    const ChildEnd first = run_self(argv, "a", a, nullptr, kLimit);
    if (first.timed_out || first.signal || first.code != 0) {
        std::printf("two poisons: the run under the first poison %s; the second is not run\n",
                    end_text(first).c_str());
        return first.code > 0 ? first.code : 1;
    }
    const ChildEnd second = run_self(argv, "b", b, &b_output, kLimit);
    const std::vector<Observed> oa = observations(a), ob = observations(b);
    // Each observation against the other run's of the same name (the n-th
    // of that name against the n-th).
    std::vector<std::string> names;
    std::map<std::string, std::pair<std::vector<const Observed*>, std::vector<const Observed*>>> by_name;
    for (const auto* run : {&oa, &ob})
        for (const Observed& o : *run) {
            auto& both = by_name[o.name];
            if (both.first.empty() && both.second.empty()) names.push_back(o.name);
            (run == &oa ? both.first : both.second).push_back(&o);
        }
    std::string report;
    size_t differences = 0;
    char line[160];
    for (const std::string& name : names) {
        const auto& [in_a, in_b] = by_name[name];
        for (size_t i = 0; i < std::max(in_a.size(), in_b.size()); ++i) {
            const Observed* x = i < in_a.size() ? in_a[i] : nullptr;
            const Observed* y = i < in_b.size() ? in_b[i] : nullptr;
            if (x && y && (x->value == y->value || alike_but_the_end(a, b, *x, *y))) continue;
            if (++differences > 12) continue;
            if (x && y) {
                report += "  " + name + "\n    first poison:  " + x->value + "\n    second poison: " + y->value + "\n";
                report += where_they_differ(a, b, *x);
            } else {
                std::snprintf(line, sizeof line, "  only under the %s poison: ", x ? "first" : "second");
                report += line + (x ? x : y)->line + "\n";
            }
        }
    }
    if (differences == 0 && !second.timed_out && !second.signal && second.code == 0) {
        std::printf("two poisons: both runs observed the same (%zu observations)\n", oa.size());
        return 0;
    }
    std::printf("two poisons: the chain observed different things under the second poison, so it read module data "
                "no builder planted as a plain value\n");
    if (second.timed_out || second.signal || second.code != 0)
        std::printf("  the run under the second poison %s\n", end_text(second).c_str());
    std::printf("%s", report.c_str());
    if (differences > 12) std::printf("  and %zu more differences\n", differences - 12);
    const std::string out = read_file(b_output).value_or("");
    const size_t keep = 8000;
    std::printf("---- the output of the run under the second poison%s ----\n%s\n",
                out.size() > keep ? " (its end)" : "",
                out.size() > keep ? out.substr(out.size() - keep).c_str() : out.c_str());
    return 1;
}

} // namespace chain::observe
