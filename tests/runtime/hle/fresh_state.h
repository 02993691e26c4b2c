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
#include "test_isolation.h"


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
    FreshState() : saved_(test_isolation::environment()) { reset_services(); }
    ~FreshState() {
        test_isolation::restore_environment(saved_);
        reset_services();
    }
    FreshState(const FreshState&) = delete;
    FreshState& operator=(const FreshState&) = delete;

private:
    const test_isolation::Environment saved_;
};

} // namespace hle_test
