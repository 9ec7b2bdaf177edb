#pragma once

#include "core/gdrString.h"

#include <QString>

#include <optional>

class gdrDialogProvider;

// A file or directory name (a trailing '/' or '\\' names a directory) with its
// parts, existence test, removal and renaming, and an optional settings key
// under which the file dialogs remember the last choice.
class gdrFilePath : public gdrString {
public:
    gdrFilePath() = default;
    gdrFilePath(const gdrFilePath& other) = default; // the copy starts unassigned
    explicit gdrFilePath(const gdrString& path);
    // A path from a text. (The key-only constructor is fromSettingsKey.)
    gdrFilePath(const char* path); // NOLINT: paths convert from texts
    static gdrFilePath fromSettingsKey(const char* key);
    gdrFilePath& operator=(const gdrFilePath& other);
    gdrFilePath& operator=(const char* path);

    bool isDirectory() const;
    bool isFile() const { return !isDirectory(); }
    void fileName(gdrString& out) const;
    void baseName(gdrString& out) const;
    // The dot is looked for in the last path component only.
    void extension(gdrString& out) const;
    gdrFilePath dirPath();
    bool setExtension(const char* ext);
    bool stripExtension();
    bool drive(gdrString& out) const;

    bool exists() const;
    bool isReadOnly() const;
    bool remove() const;
    bool rename(const char* newPath) const;
    bool ensureDirectory() const { return true; }
    const char* setCurrentDir() const;
    void setSettingsKey(const char* key);
    const gdrString& settingsKey() const { return m_settingsKey; }
    void setPath(const gdrString& path);

    // Remembered paths: QSettings in user scope, "tarv"/"u_mod".
    bool readRemembered(const char* key);
    bool writeRemembered(const char* key) const;
    bool getOpenFileName(const char* filter = nullptr, const char* start = nullptr,
                         const char* caption = nullptr);
    bool getSaveFileName(const char* filter = nullptr, const char* start = nullptr,
                         const char* caption = nullptr);
    bool getExistingDirectory(const char* caption = nullptr, const char* start = nullptr);

    // The path as an OS path, through the codec and the path resolver.
    QString osPath() const;

private:
    using FileDialog = std::optional<QString> (gdrDialogProvider::*)(const QString&, const QString&,
                                                                     const QString&);
    // Index of the '.' of the last path component; -1 when it has none.
    int32_t extensionDot() const;
    QString dialogStart(const char* start);
    void takeChoice(const QString& chosen);
    bool runFileDialog(FileDialog dialog, const char* filter, const char* start,
                       const char* caption);

    gdrString m_settingsKey;
};
