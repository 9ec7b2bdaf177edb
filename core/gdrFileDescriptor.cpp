/*
 * Wraps the owned descriptor's raw read and write calls. Both are called again when a signal
 * interrupts them (EINTR), and writeAll also resumes after partial writes.
 */
#include "core/gdrFileDescriptor.h"

#include <cerrno>

bool gdrFileDescriptor::writeAll(const void* bytes, size_t n) const {
    const char* next = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t written = ::write(m_fd, next, n);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that moves zero bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (written <= 0)
            return false;
        next += written;
        n -= size_t(written);
    }
    return true;
}

ssize_t gdrFileDescriptor::readSome(void* bytes, size_t n) const {
    for (;;) {
        const ssize_t got = ::read(m_fd, bytes, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
