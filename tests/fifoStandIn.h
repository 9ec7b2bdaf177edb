#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO in place of a file, for the tests that the code refuses one. Code
// that opens it as a file waits for the other end for ever; so while the
// stand-in lives, a watcher lets anyone still holding the FIFO after a long
// patience go (a reader then reads an empty file) and counts them. Code that
// only checks what it opened (without blocking) holds it for no time, so the
// watcher finds nobody. The verdict is that count, not a time: the patience
// only keeps faulty code from hanging the suite.
class FifoStandIn {
public:
    explicit FifoStandIn(const QString& path) : m_path(QFile::encodeName(path)) {
        QFile::remove(path);
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_watcher = std::thread([this] { watch(); });
    }
    FifoStandIn(const FifoStandIn&) = delete;
    FifoStandIn& operator=(const FifoStandIn&) = delete;
    ~FifoStandIn() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
        ::unlink(m_path.constData());
    }

    bool isValid() const { return m_made; }
    // Readers found holding the FIFO open and let go.
    int released() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }

private:
    static constexpr std::chrono::seconds kPatience{10};
    static constexpr std::chrono::milliseconds kPoll{100};

    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, kPatience, [this] { return m_done; }))
            return;
        while (!m_done) {
            // Opening the writing end without blocking succeeds only while a
            // reader has the FIFO open; closing it again gives that reader
            // the end of the file.
            const int writing = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writing >= 0) {
                ++m_released;
                ::close(writing);
            }
            // Opening the reading end lets a waiting writer in; an empty FIFO
            // read without blocking says "try again" only while it has one.
            const int reading = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char byte = 0;
            if (reading >= 0 && ::read(reading, &byte, 1) < 0 && errno == EAGAIN)
                ++m_released;
            if (reading >= 0)
                ::close(reading);
            m_wake.wait_for(lock, kPoll, [this] { return m_done; });
        }
    }

    QByteArray m_path;
    bool m_made = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    int m_released = 0;
    std::thread m_watcher;
};
