#pragma once

#include "core/gdrDiskSync.h"

#include <QFileInfo>
#include <QString>

#include <functional>

// Installed for the life of a test: counts the syncs and fails those its
// rule picks, the way a disk that reports an I/O error at writeback does.
class failingDiskSync : public gdrDiskSync {
public:
    enum Kind { Data = 1, Directory = 2 };
    // Whether the sync of that kind, of the open file fd, numbered from 0
    // in the order of all syncs, fails.
    using Rule = std::function<bool(Kind kind, int fd, int number)>;

    explicit failingDiskSync(Rule fails = {}) : m_fails(std::move(fails)) {
        gdrDiskSync::install(this);
    }
    failingDiskSync(const failingDiskSync&) = delete;
    failingDiskSync& operator=(const failingDiskSync&) = delete;
    ~failingDiskSync() override { gdrDiskSync::install(nullptr); }

    static Rule every(int kinds) {
        return [kinds](Kind kind, int, int) { return (kinds & kind) != 0; };
    }
    static Rule onlyNumber(int failing) {
        return [failing](Kind, int, int number) { return number == failing; };
    }
    // The file an open descriptor names.
    static QString fileOf(int fd) {
        return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
    }

    // Called with every sync before it is answered.
    void watch(std::function<void(Kind kind, int fd)> watcher) { m_watcher = std::move(watcher); }

    bool syncData(int fd) override { return pass(Data, fd, m_dataSyncs); }
    bool syncDirectory(int fd) override { return pass(Directory, fd, m_directorySyncs); }

    int dataSyncs() const { return m_dataSyncs; }
    int directorySyncs() const { return m_directorySyncs; }
    int syncs() const { return m_dataSyncs + m_directorySyncs; }
    int failed() const { return m_failed; }

private:
    bool pass(Kind kind, int fd, int& count) {
        if (m_watcher)
            m_watcher(kind, fd);
        const bool fails = m_fails && m_fails(kind, fd, syncs());
        ++count;
        m_failed += fails ? 1 : 0;
        return !fails;
    }

    Rule m_fails;
    int m_dataSyncs = 0;
    int m_directorySyncs = 0;
    int m_failed = 0;
    std::function<void(Kind, int)> m_watcher;
};
