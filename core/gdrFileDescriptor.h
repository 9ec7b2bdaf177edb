#pragma once

#include <sys/types.h>
#include <unistd.h>

// Owns an open file descriptor and closes it when it goes.
class gdrFileDescriptor {
public:
    gdrFileDescriptor() = default;
    explicit gdrFileDescriptor(int fd) : m_fd(fd) {}
    gdrFileDescriptor(gdrFileDescriptor&& other) noexcept : m_fd(other.release()) {}
    gdrFileDescriptor& operator=(gdrFileDescriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    gdrFileDescriptor(const gdrFileDescriptor&) = delete;
    gdrFileDescriptor& operator=(const gdrFileDescriptor&) = delete;
    ~gdrFileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now; false when the close reported an error (a lost write).
    bool close() { return m_fd < 0 || ::close(release()) == 0; }

    // Writes every byte, going on after partial writes and interruptions;
    // false on an error or when nothing more can be written.
    bool writeAll(const void* bytes, size_t n) const;
    // One read, tried again when interrupted: the bytes read, 0 at the end,
    // -1 on an error.
    ssize_t readSome(void* bytes, size_t n) const;

private:
    int m_fd = -1;
};
