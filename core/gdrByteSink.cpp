#include "core/gdrByteSink.h"

#include "core/gdrPathResolver.h"

#include <QSaveFile>

bool gdrByteSink::write(const void* data, int32_t n) {
    if (n < 0)
        return false;
    m_bytes.append(static_cast<const char*>(data), n);
    return true;
}

bool gdrByteSink::saveBytes(const char* path, const QByteArray& bytes) {
    QSaveFile file(gdrPathResolver::resolve(path ? path : ""));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
