// What the linked modes' chains check besides the screens themselves: the
// sound a cue starts, a text a dialog shows, the files held open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace chain {

// The SAS voice that plays the wave bank 1 gave sound `id` (a
// StartUpFiles sound), or -1 when no voice has it.
int cue_voice(uint16_t id);

// The file manager's requests in list order: the file's name and the
// arena the request was made in.
struct OpenRequest {
    std::string name;
    uint32_t arena;
    bool operator==(const OpenRequest&) const = default;
};
std::vector<OpenRequest> open_requests();
void PrintTo(const OpenRequest& request, std::ostream* os);

// The NUL-ended text at `at` in guest memory, at most `max` bytes of it.
std::string guest_text(uint32_t at, size_t max);

} // namespace chain
