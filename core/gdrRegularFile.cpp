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

// A blocking descriptor on the file, or -1. What is read must be a regular
// file; a file only written may be a device (a FIFO without a reader fails
// rather than wait for one).
int openRegular(const char* localPath, int flags) {
    if (!localPath || flags < 0)
        return -1;
    const int fd = ::open(localPath, flags | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    const bool reads = (flags & O_ACCMODE) != O_WRONLY;
    struct stat info;
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || (reads && !S_ISREG(info.st_mode)) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace gdrRegularFile {

FILE* openStream(const char* localPath, const char* mode) {
    const int fd = openRegular(localPath, openFlags(mode));
    if (fd < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd, mode);
    if (!stream)
        ::close(fd);
    return stream;
}

bool openRead(QFile& file, const QString& localPath) {
    file.close();
    const int fd = openRegular(QFile::encodeName(localPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace gdrRegularFile
