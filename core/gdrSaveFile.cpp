#include "core/gdrSaveFile.h"

bool gdrSaveFile::write(const void* data, int64_t n) {
    if (n < 0 || (n > 0 && !data) || !m_file.isOpen())
        m_failed = true;
    else if (n > 0 && m_file.write(static_cast<const char*>(data), n) != n)
        m_failed = true;
    return !m_failed;
}

bool gdrSaveFile::commit() {
    if (!m_file.isOpen())
        return false;
    // The device's error also holds a failed write of an earlier flush.
    if (m_failed || !m_file.flush() || m_file.error() != QFileDevice::NoError) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
        return false;
    }
    return m_file.commit();
}

bool gdrSaveFile::save(const QString& localPath, const QByteArray& bytes) {
    gdrSaveFile file(localPath);
    return file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
}
