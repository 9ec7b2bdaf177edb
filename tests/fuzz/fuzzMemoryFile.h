// An in-memory file that gdrFile opens by name like any other, refilled with
// each fuzz input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

struct fuzzMemoryFile {
    explicit fuzzMemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
        if (fd < 0)
            std::abort();
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    void replace(const uint8_t* data, size_t size) const {
        if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size)))
            std::abort();
    }
    int fd;
    char path[64];
};
