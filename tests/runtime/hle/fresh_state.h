// What a case of the firmware services finds at its start, as it would in a
// process of its own: the environment the case began with, an empty firmware
// call table with no calls counted, no audio device, and every switch that
// the services read once still unread. A fixture holds one as a member; at
// the end of the case it puts the environment back and does the same again,
// so the next case reads the switches from its own environment.
#pragma once

#include "runtime/hle.h"
#include "runtime/hle/atrac.h"
#include "runtime/hle/audio_out.h"
#include "runtime/hle/ctrl.h"
#include "runtime/hle/io.h"
#include "runtime/hle/sas.h"
#include "runtime/log.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace hle_test {

inline void reset_services() {
    psp_hle_reset_for_tests();
    psp_log_reset_for_tests();
    atrac_reset_switches_for_tests();
    psp_audio_reset_for_tests();
    psp_ctrl_reset_for_tests();
    psp_io_reset_switches_for_tests();
    psp_sas_reset_switches_for_tests();
}

class FreshState {
public:
    FreshState() : saved_(environment()) { reset_services(); }
    ~FreshState() {
        for (const auto& [name, value] : environment()) unsetenv(name.c_str());
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        reset_services();
    }
    FreshState(const FreshState&) = delete;
    FreshState& operator=(const FreshState&) = delete;

private:
    using Variables = std::vector<std::pair<std::string, std::string>>;
    static Variables environment() {
        Variables v;
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq) v.emplace_back(std::string(*e, (size_t)(eq - *e)), std::string(eq + 1));
        }
        return v;
    }
    Variables saved_;
};

} // namespace hle_test
