/*
 * Writes a whole file by way of a temporary sibling. open creates a fresh, randomly named file
 * beside the target. write streams bytes into it and latches the first failure. commit syncs the
 * data, closes the file, renames it over the target and then syncs the directory. discard unlinks
 * an uncommitted temporary and also runs from the destructor, so an object dropped before commit
 * leaves the target as it was. Calls must go open, any number of writes, then commit; save runs
 * that sequence for one buffer.
 */
#include "core/gdrSaveFile.h"

#include "core/gdrDiskSync.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Only a name clash (EEXIST) leads to another try with a new random name, so after 16 clashes in a
// row open gives up.
constexpr int kNameTries = 16;

// Directory part of a path, for opening: "a/b" gives "a", "/b" gives "/", and a bare "b" with no
// slash gives ".".
QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

gdrSaveFile::gdrSaveFile(const QString& localPath) : m_target(QFile::encodeName(localPath)) {}

gdrSaveFile::~gdrSaveFile() {
    discard();
}

bool gdrSaveFile::open() {
    if (m_fd.isValid() || m_target.isEmpty() || m_target.endsWith('/'))
        return false;
    m_failed = false;
    // A replaced file keeps its permissions; until they are set, nobody
    // else may read the new one. A directory is no target.
    struct stat existing;
    const bool exists = ::lstat(m_target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return false;
    // Only a regular target hands its mode on. A link or other kind of entry is replaced by a file
    // made with the ordinary creation mode.
    const bool replaces = exists && S_ISREG(existing.st_mode);
    for (int i = 0; i < kNameTries && !m_fd.isValid(); ++i) {
        m_temporary = m_target + '.' +
                      QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        // O_EXCL makes the create fail on any existing name, a link included, so the temporary is
        // always a file this call made.
        m_fd.reset(::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          replaces ? 0600 : 0666));
        if (!m_fd.isValid() && errno != EEXIST)
            break;
    }
    if (!m_fd.isValid()) {
        m_temporary.clear();
        return false;
    }
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    if (replaces && ::fchmod(m_fd.get(), existing.st_mode & 07777) != 0) {
        discard();
        return false;
    }
    return true;
}

bool gdrSaveFile::write(const void* data, int64_t n) {
    if (m_failed || n < 0 || (n > 0 && !data) || !m_fd.isValid() || !m_fd.writeAll(data, size_t(n)))
        m_failed = true;
    return !m_failed;
}

bool gdrSaveFile::commit() {
    if (!m_fd.isValid())
        return false;
    if (m_failed || !gdrDiskSync::data(m_fd.get()) || !m_fd.close() ||
        std::rename(m_temporary.constData(), m_target.constData()) != 0) {
        discard();
        return false;
    }
    // The temporary name now is the target, so it is cleared before anything else can call discard
    // and unlink it.
    m_temporary.clear();
    return syncDirectoryOf(m_target);
}

void gdrSaveFile::discard() {
    m_fd.reset();
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

bool gdrSaveFile::save(const QString& localPath, const QByteArray& bytes) {
    gdrSaveFile file(localPath);
    return file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
}

bool gdrSaveFile::syncDirectoryOf(const QByteArray& localPath) {
    const gdrFileDescriptor directory(
        ::open(directoryOf(localPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.isValid() && gdrDiskSync::directory(directory.get());
}
