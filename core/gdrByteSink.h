#pragma once

#include "core/gdrFile.h"

#include <QByteArray>

// A stream that collects what is written in memory, so that a file can be
// written in one piece through a temporary file and renamed into place.
class gdrByteSink : public gdrFile {
public:
    bool write(const void* data, int32_t n) override;
    const QByteArray& bytes() const { return m_bytes; }

    // Writes the bytes collected to the engine path through a temporary
    // file; false (the old file untouched) when any step fails.
    bool saveAs(const char* path) const { return saveBytes(path, m_bytes); }
    static bool saveBytes(const char* path, const QByteArray& bytes);

private:
    QByteArray m_bytes;
};
