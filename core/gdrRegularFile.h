#pragma once

#include "core/gdrFileDescriptor.h"

#include <QString>

#include <cstdio>

class QFile;

// Opens files to be read only when they are regular files. Opening a FIFO for
// reading waits for a writer that may never come, and a device may never end;
// such a name fails as a missing file does. The file is opened without
// blocking and checked on the open descriptor, so nothing can be swapped in
// between the look and the open.
namespace gdrRegularFile {

// The file as a stream in an fopen mode ("r", "w" or "a", then '+', 'b' and
// 'e' in any order); nullptr when it cannot be opened or, for a mode that
// reads, is no regular file. A mode that only writes takes a device too, but
// a FIFO without a reader fails instead of waiting for one.
FILE* openStream(const char* localPath, const char* mode);

// Opens file read-only on the local path; false, file closed, as above.
bool openRead(QFile& file, const QString& localPath);

// A descriptor on a path relative to an open directory (AT_FDCWD for the
// working directory), with open(2) flags; invalid as above.
gdrFileDescriptor openAt(int directory, const char* path, int flags);

} // namespace gdrRegularFile
