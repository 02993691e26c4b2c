// What the sound layer's tests share: fresh memory with the sound table and
// the list helpers registered, the real firmware handlers (SAS, audio,
// memory) unless a test fakes an NID, a host event flag behind the kernel's
// event-flag calls, a recording heap, and call records with their arguments.
#pragma once

#include "guest/audio/sound/sound.h"
#include "guest/audio/audio_kit.h"
#include "guest/register.h"
#include "guest_kit.h"
#include "runtime/hle.h"
#include "runtime/hle/audio.h"
#include "runtime/hle/game_table.h"
#include "runtime/hle/sas.h"
#include "guest/system/exports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <vector>

namespace sound_kit {

// Firmware NIDs.
constexpr uint32_t kNidMemset = 0xA089ECA4, kNidMemcpy = 0x1839852A;
constexpr uint32_t kNidSasInit = 0x42778A9F, kNidSasCore = 0xA3589D81, kNidSasCoreMix = 0x50A14DFC;
constexpr uint32_t kNidKeyOn = 0x76F01ACA, kNidKeyOff = 0xA0CF2FA4, kNidPause = 0x787D04D5;
constexpr uint32_t kNidPauseFlag = 0x2C8E6AB3, kNidVolume = 0x440CA7D8, kNidPitch = 0xAD84D37F;
constexpr uint32_t kNidVoice = 0x99944089, kNidNoise = 0xB7660A23, kNidAdsr = 0x019B25EB;
constexpr uint32_t kNidSimpleAdsr = 0xCBCD4F79, kNidEndFlag = 0x68A46B95, kNidEnvHeight = 0x74AE582A;
constexpr uint32_t kNidAllEnv = 0x07F58C24, kNidOutputMode = 0xE175EF66;
constexpr uint32_t kNidRevType = 0x33D4AB37, kNidRevParam = 0x267A6DD2, kNidRevEvol = 0xD5A229C9;
constexpr uint32_t kNidRevVon = 0xF983B186;
constexpr uint32_t kNidChReserve = 0x5EC81C55, kNidChRelease = 0x6FC46853, kNidDataLen = 0xCB2E439E;
constexpr uint32_t kNidPanned = 0x13F592BC, kNidOutput = 0x136CAF51, kNidRest = 0xB011922F;
constexpr uint32_t kNidCreateFlag = 0x55C20A00, kNidDeleteFlag = 0xEF9E4C70, kNidSetFlag = 0x1FB15A32;
constexpr uint32_t kNidClearFlag = 0x812346E4, kNidPollFlag = 0x30FD48F0, kNidWaitFlag = 0x402FCF22;
constexpr uint32_t kNidCreateMutex = 0xB7D098C6, kNidDeleteMutex = 0xF8170FBE;
constexpr uint32_t kNidCreateThread = 0x446D8DE6, kNidStartThread = 0xF475845D;
constexpr uint32_t kNidExitThread = 0xAA73C935, kNidDelay = 0xCEADEB47;
constexpr uint32_t kNidLoadModule = 0x2A2B3DE0, kNidDcache = 0xB435DEC5;

constexpr uint32_t P = SOUND_VOICE_PLAYER;
constexpr uint32_t S = SOUND_SYSTEM;

// The voice player's SoundRecord of id n, at +24 + 28 n.
inline uint32_t record_of(uint32_t id) { return P + 24 + 28 * id; }

using namespace audio_kit;

// ---- a host event flag and heap ----

struct Host {
    std::map<uint32_t, uint32_t> flags; // id -> pattern
    uint32_t next_id = 0x40;
    uint32_t heap_next = 0x09000000;
    std::vector<uint32_t> freed;
    bool alloc_fails = false;
};
inline Host& host() {
    static Host h;
    return h;
}

inline void fake_event_flags() {
    uint32_t* r = psp_cpu.gpr;
    nid(kNidCreateFlag, 0, [r] {
        const uint32_t id = host().next_id++;
        host().flags[id] = r[PSP_A2];
        r[PSP_V0] = id;
    });
    nid(kNidDeleteFlag, 0, [r] { r[PSP_V0] = host().flags.erase(r[PSP_A0]) ? 0 : 0x800201A2; });
    nid(kNidSetFlag, 0, [r] {
        auto it = host().flags.find(r[PSP_A0]);
        if (it == host().flags.end()) return void(r[PSP_V0] = 0x800201A2);
        it->second |= r[PSP_A1];
        r[PSP_V0] = 0;
    });
    nid(kNidClearFlag, 0, [r] {
        auto it = host().flags.find(r[PSP_A0]);
        if (it == host().flags.end()) return void(r[PSP_V0] = 0x800201A2);
        it->second &= r[PSP_A1];
        r[PSP_V0] = 0;
    });
    nid(kNidPollFlag, 0, [r] {
        auto it = host().flags.find(r[PSP_A0]);
        if (it == host().flags.end()) return void(r[PSP_V0] = 0x800201A2);
        const uint32_t bits = r[PSP_A1], p = it->second;
        const bool ok = (r[PSP_A2] & 1) ? (p & bits) != 0 : (p & bits) == bits;
        r[PSP_V0] = ok ? 0 : 0x800201AF;
    });
    nid(kNidCreateMutex, 0x77);
    nid(kNidDeleteMutex, 0);
}

inline void fake_heap() {
    uint32_t* r = psp_cpu.gpr;
    at(sys::HEAP_ALLOC, 0, [r] {
        if (host().alloc_fails) return void(r[PSP_V0] = 0);
        const uint32_t b = host().heap_next;
        host().heap_next += (r[PSP_A1] + 63) & ~63u;
        kit::fill(b, r[PSP_A1], 0xCD);
        r[PSP_V0] = b;
    });
    at(sys::HEAP_DELETE, 0, [r] { host().freed.push_back(r[PSP_A1]); });
    at(sys::HEAP_ENTER_ARENA);
    at(sys::HEAP_LEAVE_ARENA);
    at(sys::HEAP_CREATE_POOL_ARENA);
}

// Fresh memory, no fakes, the real firmware handlers, SAS and the audio
// channels reset, the sound and list tables registered, nothing refused.
// Headless: the audio device is never opened.
inline void setup() {
    setenv("SDL_AUDIODRIVER", "rivo2_no_such_driver", 1);
    kit::setup();
    kit::fakes().clear();
    kit::call_log().clear();
    log().clear();
    host() = Host{};
    psp_hle_init();
    rivo2_hle_register();
    psp_sas_init();
    psp_audio_channels_reset();
    sound_refusals_reset();
    for (GuestTable t : {guest_crt_table(), guest_inline_table(), guest_audio_sound_table()})
        ASSERT_EQ(psp_register_table(t.rows, t.count), 0) << t.directory;
}

inline void sas_ready(bool on = true) { psp_write32(SOUND_SAS_READY, on ? 1 : 0); }

// Entries that only a computed jump could reach end the run with the
// dispatcher's report.
inline void expect_unresumable(std::initializer_list<uint32_t> entries) {
    audio_kit::expect_unresumable(entries, [](uint32_t e) {
        setup();
        kit::call(e, {P});
    });
}

} // namespace sound_kit
