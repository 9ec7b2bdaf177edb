/*
 * Collects written bytes in memory, then saves them in one step through gdrSaveFile at the path
 * gdrPathResolver resolves.
 */
#include "core/gdrByteSink.h"

#include "core/gdrPathResolver.h"

#include "core/gdrSaveFile.h"

bool gdrByteSink::write(const void* data, int32_t n) {
    if (n < 0)
        return false;
    m_bytes.append(static_cast<const char*>(data), n);
    return true;
}

bool gdrByteSink::saveBytes(const char* path, const QByteArray& bytes) {
    return gdrSaveFile::save(gdrPathResolver::resolve(path ? path : ""), bytes);
}
