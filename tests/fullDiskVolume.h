#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

// A small tmpfs mounted for one test, which fill() takes to its last free
// block: the file system of a full disk. Mounting needs root (CI runs the
// tests so); elsewhere unavailableReason() tells why the test must skip.
class fullDiskVolume {
public:
    explicit fullDiskVolume(const char* size = "size=512k") {
        if (!m_mountPoint.isValid()) {
            m_reason = QStringLiteral("no temporary directory for the mount");
            return;
        }
        const QByteArray where = QFile::encodeName(m_mountPoint.path());
        if (::geteuid() != 0)
            m_reason = QStringLiteral("mounting a full tmpfs needs root");
        else if (::mount("tmpfs", where.constData(), "tmpfs", 0, size) != 0)
            m_reason = QStringLiteral("cannot mount a tmpfs on %1").arg(m_mountPoint.path());
        else
            m_mounted = true;
    }
    fullDiskVolume(const fullDiskVolume&) = delete;
    fullDiskVolume& operator=(const fullDiskVolume&) = delete;
    ~fullDiskVolume() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }
    const QString& unavailableReason() const { return m_reason; }
    QString path(const QString& name = QString()) const {
        return name.isEmpty() ? m_mountPoint.path() : QDir(m_mountPoint.path()).filePath(name);
    }

    // Remounts the volume read-only (a read-only medium) or writable again.
    bool setReadOnly(bool readOnly) const {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return m_mounted && ::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(),
                                    "tmpfs", flags, nullptr) == 0;
    }

    // Writes ballast until no data block is left; whether it got there.
    bool fill() const {
        QFile ballast(path(QStringLiteral("ballast")));
        if (!ballast.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (ballast.write(block) == block.size()) {
        }
        // A last partial block may still fit.
        while (ballast.write(block.constData(), 1) == 1) {
        }
        return ballast.error() != QFileDevice::NoError;
    }

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_reason;
};

// Skips the running test when the volume could not be mounted.
#define SKIP_WITHOUT_FULL_DISK(volume)                                                             \
    do {                                                                                           \
        if (!(volume).isMounted())                                                                 \
            GTEST_SKIP() << (volume).unavailableReason().toStdString();                            \
    } while (0)
