/*
 * Sends each sync to the installed gdrDiskSync when there is one, and otherwise to fdatasync or
 * fsync, calling again while a call is interrupted by a signal (EINTR).
 */
#include "core/gdrDiskSync.h"

#include <cerrno>
#include <unistd.h>

namespace {

gdrDiskSync* g_sync = nullptr;

bool retried(int (*call)(int), int fd) {
    int result = 0;
    do
        result = call(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

bool gdrDiskSync::data(int fd) {
    return g_sync ? g_sync->syncData(fd) : retried(::fdatasync, fd);
}

bool gdrDiskSync::directory(int fd) {
    return g_sync ? g_sync->syncDirectory(fd) : retried(::fsync, fd);
}

void gdrDiskSync::install(gdrDiskSync* sync) {
    g_sync = sync;
}
