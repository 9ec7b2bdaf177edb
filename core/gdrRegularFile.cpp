#include "core/gdrRegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The open(2) flags of an fopen mode; -1 for a mode fopen refuses.
int openFlags(const char* mode) {
    if (!mode)
        return -1;
    int access = O_WRONLY;
    int extra = 0;
    switch (mode[0]) {
    case 'r':
        access = O_RDONLY;
        break;
    case 'w':
        extra = O_CREAT | O_TRUNC;
        break;
    case 'a':
        extra = O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+')
            access = O_RDWR;
        else if (*c == 'e')
            extra |= O_CLOEXEC;
    }
    return access | extra;
}

} // namespace

namespace gdrRegularFile {

// What is read must be a regular file; a file only written may be a device
// (a FIFO without a reader fails rather than wait for one). The descriptor
// blocks again once checked.
gdrFileDescriptor openAt(int directory, const char* path, int flags) {
    if (!path || flags < 0)
        return {};
    gdrFileDescriptor file(::openat(directory, path, flags | O_NONBLOCK, 0666));
    if (!file.isValid())
        return file;
    const bool reads = (flags & O_ACCMODE) != O_WRONLY;
    struct stat info;
    const int status = ::fcntl(file.get(), F_GETFL);
    if (::fstat(file.get(), &info) != 0 || (reads && !S_ISREG(info.st_mode)) || status < 0 ||
        ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        file.reset();
    return file;
}

FILE* openStream(const char* localPath, const char* mode) {
    gdrFileDescriptor file = openAt(AT_FDCWD, localPath, openFlags(mode));
    if (!file.isValid())
        return nullptr;
    FILE* stream = ::fdopen(file.get(), mode);
    if (stream)
        file.release();
    return stream;
}

bool openRead(QFile& file, const QString& localPath) {
    file.close();
    gdrFileDescriptor fd =
        openAt(AT_FDCWD, QFile::encodeName(localPath).constData(), O_RDONLY | O_CLOEXEC);
    if (!fd.isValid() || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd.release();
    return true;
}

} // namespace gdrRegularFile
