#include "platform/win32.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <unistd.h>

uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size) {
    if (module != nullptr || buffer == nullptr || size == 0) return 0;
    // One byte more than the caller can take, so a path of exactly `size`
    // characters is still seen as too long.
    char path[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || (size_t)n >= sizeof path) return 0;
    const size_t len = (size_t)n;
    if (len < size) {
        std::memcpy(buffer, path, len);
        buffer[len] = '\0';
        return (uint32_t)len;
    }
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    return size;
}

int QueryPerformanceCounter(int64_t* count) {
    if (count == nullptr) return 0;
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    *count = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
    return 1;
}

int QueryPerformanceFrequency(int64_t* frequency) {
    if (frequency == nullptr) return 0;
    *frequency = 1000000000;
    return 1;
}

void Sleep(uint32_t milliseconds) {
    timespec left;
    left.tv_sec = (time_t)(milliseconds / 1000);
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // nanosleep leaves the unslept rest in `left` when a signal cuts it short.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void GetSystemTimeAsFileTime(uint64_t* filetime) {
    if (filetime == nullptr) return;
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return;
    // 1601-01-01 to 1970-01-01, in 100 ns units.
    constexpr uint64_t kEpochShift = 116444736000000000ull;
    *filetime = kEpochShift + (uint64_t)ts.tv_sec * 10000000u + (uint64_t)ts.tv_nsec / 100u;
}
