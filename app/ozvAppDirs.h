#pragma once

#include <QString>

// The directory prefixes every file name of the application is built from,
// each ending in "/" and at most 511 characters long. Set once at start-up;
// only the data-medium search moves the data directory afterwards.
class ozvAppDirs {
public:
    static constexpr qsizetype kMaxLength = 511;

    // The base directory (the parent of the executable's directory); the
    // data, search and interface directories are derived from it.
    static void setBase(const QString& base);
    // The data directory alone: the medium search found the data elsewhere.
    static void setData(const QString& data);
    // The user's home directory, followed by "/" unless it ends in a slash
    // or backslash already.
    static void setHome(const QString& home);

    static const QString& base();
    static const QString& data();
    static const QString& search();
    static const QString& gui();
    static const QString& home();
};
