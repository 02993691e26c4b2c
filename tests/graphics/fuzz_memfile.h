// A file in memory for the fuzz targets whose readers take a path: the input
// goes into a memfd and the reader opens it as /proc/self/fd/N, so nothing
// touches the disk and parallel fuzzing jobs never share a file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class FuzzMemFile {
public:
    explicit FuzzMemFile(const char* name) {
        fd_ = memfd_create(name, 0);
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
    }
    // Replaces the whole content.
    void set(const uint8_t* data, size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, (off_t)done);
            if (n <= 0) std::abort();
            done += (size_t)n;
        }
    }
    const char* path() const { return path_; }

private:
    int fd_;
    char path_[40];
};
