#pragma once

// The two syncs that make written bytes and renamed names durable. A failed
// sync means the bytes may never reach the disk, so every writer treats it as
// a failed write. Tests install a sync that fails; without one the system's
// calls are used.
class gdrDiskSync {
public:
    virtual ~gdrDiskSync() = default;
    // The data of an open file (fdatasync); false when it failed.
    virtual bool syncData(int fd) = 0;
    // The entries of an open directory (fsync); false when it failed.
    virtual bool syncDirectory(int fd) = 0;

    // Through the installed sync, else the system's.
    static bool data(int fd);
    static bool directory(int fd);
    // The caller keeps ownership; null restores the system's.
    static void install(gdrDiskSync* sync);
};
