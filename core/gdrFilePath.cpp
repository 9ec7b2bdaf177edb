/*
 * Implements gdrFilePath's part extraction on the stored text, its file-system queries through the
 * resolved OS path, and its file dialogs. A dialog takes its start from the explicit argument, or
 * otherwise from the path remembered under the settings key, which is loaded into this path. It
 * then asks the installed gdrDialogProvider. When the user chooses, the choice is stored and
 * remembered under the key. When the user cancels or no provider is installed, the result is
 * false, but the path may already hold the remembered value.
 */
#include "core/gdrFilePath.h"

#include "core/gdrCodec.h"
#include "core/gdrDialogProvider.h"
#include "core/gdrPathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

namespace {

// A null text gives a null QString, not an empty converted one.
QString qtText(const char* text) {
    return text ? gdrCodec::toUnicode(text) : QString();
}

// Both separator kinds count, so backslash and slash paths split the same way.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The settings store of remembered paths.
QSettings rememberedPaths() {
    return QSettings(QSettings::UserScope, QStringLiteral("tarv"), QStringLiteral("u_mod"));
}

} // namespace

gdrFilePath::gdrFilePath(const gdrString& path) : gdrString(path) {}

gdrFilePath::gdrFilePath(const char* path) : gdrString(path) {}

gdrFilePath gdrFilePath::fromSettingsKey(const char* key) {
    gdrFilePath path;
    path.setSettingsKey(key);
    return path;
}

gdrFilePath& gdrFilePath::operator=(const gdrFilePath& other) {
    gdrString::operator=(other);
    // Unlike assignment from a text, copying a path also copies its settings key.
    m_settingsKey.assignString(other.m_settingsKey);
    return *this;
}

gdrFilePath& gdrFilePath::operator=(const char* path) {
    // The settings key stays as it was; only the path text changes.
    gdrString::operator=(path);
    return *this;
}

// ---------------------------------------------------------------- parts

bool gdrFilePath::isDirectory() const {
    // An empty path is never a directory, while "maps/" and "maps\" are.
    return length() > 0 && isSeparator(at(length() - 1));
}

void gdrFilePath::fileName(gdrString& out) const {
    gdrString name(*this);
    // Separators are trimmed and backslashes unified to '/'. After that, the last '/' (or, when
    // there is none, the last ':') marks where the name starts.
    name.trim('/');
    name.trim('\\');
    name.replace('\\', '/');
    int32_t behind = name.findRev('/');
    if (behind < 0)
        behind = name.findRev(':');
    out.assignString(behind < 0 ? name : name.right(behind));
    // A null result becomes an empty text, so callers never get null.
    if (out.isNull())
        out.assign("");
}

void gdrFilePath::baseName(gdrString& out) const {
    fileName(out);
    // The last '.' of the file name marks the part that is dropped; a name without one is kept
    // whole.
    const int32_t behind = out.findRev('.');
    if (behind >= 0)
        out.assign(out.text(), out.length() - 1 - behind);
}

int32_t gdrFilePath::extensionDot() const {
    // Dotted directory names are common: only the last component counts.
    for (int32_t i = length() - 1; i >= 0; --i) {
        const char c = at(i);
        if (c == '.')
            return i;
        if (isSeparator(c))
            return -1;
    }
    return -1;
}

void gdrFilePath::extension(gdrString& out) const {
    const int32_t dot = extensionDot();
    out.assign(dot < 0 ? "" : text() + dot + 1);
}

gdrFilePath gdrFilePath::dirPath() {
    // The backslashes of this path itself are converted before the last '/' is looked for; a path
    // without one is returned whole.
    replace('\\', '/');
    const int32_t behind = findRev('/', 1);
    return gdrFilePath(behind < 0 ? gdrString(*this) : left(length() - behind));
}

bool gdrFilePath::setExtension(const char* ext) {
    // Leading dots are dropped, so ".dat" and "dat" act alike, and null counts as empty.
    const char* bare = ext ? ext : "";
    while (*bare == '.')
        ++bare;
    const int32_t dot = extensionDot();
    if (dot < 0) {
        // When the last component has no dot, a '.' and the bare extension are appended.
        append(".");
        append(bare);
        return true;
    }
    gdrString path = left(dot + 1);
    path.append(bare);
    set(path);
    return true;
}

bool gdrFilePath::stripExtension() {
    const int32_t dot = extensionDot();
    if (dot >= 0)
        set(left(dot + 1));
    return true;
}

bool gdrFilePath::drive(gdrString& out) const {
    const int32_t colon = find(':');
    // The drive is the character before the first ':'. A missing ':' or one at index 0 gives
    // false; "C:/maps" gives C.
    if (colon < 1)
        return false;
    out.setChar(at(colon - 1));
    return true;
}

// ---------------------------------------------------------------- file system

QString gdrFilePath::osPath() const {
    return gdrPathResolver::resolve(text());
}

bool gdrFilePath::exists() const {
    // An empty path never exists. A directory path needs an actual directory, while a file path
    // accepts any existing entry.
    if (isEmpty())
        return false;
    const QFileInfo info(osPath());
    return isDirectory() ? info.isDir() : info.exists();
}

bool gdrFilePath::isReadOnly() const {
    if (isEmpty())
        return false;
    // Anything the file system does not report as writable counts as read-only, including a
    // missing file.
    return !QFileInfo(osPath()).isWritable();
}

bool gdrFilePath::remove() const {
    if (isEmpty())
        return false;
    // QDir::rmdir removes only empty directories.
    return isDirectory() ? QDir().rmdir(osPath()) : QFile::remove(osPath());
}

bool gdrFilePath::rename(const char* newPath) const {
    if (isEmpty() || !newPath || !*newPath)
        return false;
    const QString from = osPath();
    const QString to = gdrPathResolver::resolve(newPath);
    // Whether the path is a directory is judged from the file system, not from a trailing
    // separator.
    return QFileInfo(from).isDir() ? QDir().rename(from, to) : QFile::rename(from, to);
}

const char* gdrFilePath::setCurrentDir() const {
    // The outcome of changing directory is not checked; the text is returned either way.
    QDir::setCurrent(osPath());
    return text();
}

void gdrFilePath::setSettingsKey(const char* key) {
    m_settingsKey.assign(key ? key : "");
}

void gdrFilePath::setPath(const gdrString& path) {
    assignString(path);
}

// ---------------------------------------------------------------- remembered paths

bool gdrFilePath::readRemembered(const char* key) {
    const QSettings settings = rememberedPaths();
    // A missing key yields the current directory, so this always returns true.
    assignQString(settings.value(qtText(key), QDir::currentPath()).toString());
    return true;
}

bool gdrFilePath::writeRemembered(const char* key) const {
    QSettings settings = rememberedPaths();
    settings.setValue(qtText(key), toQString());
    // sync writes the store now, so that status() can report a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString gdrFilePath::dialogStart(const char* start) {
    // An explicit start wins. Otherwise the remembered value is loaded into this path itself, and
    // the path (or a null string when it is empty) becomes the start.
    if (start)
        return qtText(start);
    if (m_settingsKey.hasText())
        readRemembered(m_settingsKey.text());
    return isEmpty() ? QString() : toQString();
}

void gdrFilePath::takeChoice(const QString& chosen) {
    // The choice is remembered only when a settings key is set.
    assignQString(chosen);
    if (m_settingsKey.hasText())
        writeRemembered(m_settingsKey.text());
}

bool gdrFilePath::getOpenFileName(const char* filter, const char* start, const char* caption) {
    return runFileDialog(&gdrDialogProvider::openFileName, filter, start, caption);
}

bool gdrFilePath::getSaveFileName(const char* filter, const char* start, const char* caption) {
    return runFileDialog(&gdrDialogProvider::saveFileName, filter, start, caption);
}

bool gdrFilePath::runFileDialog(FileDialog dialog, const char* filter, const char* start,
                                const char* caption) {
    const QString startPath = dialogStart(start);
    // Without a filter argument, the dialog gets a single default filter text.
    const QString filterText = filter ? qtText(filter) : QStringLiteral("Alle Dateien (*.*)");
    gdrDialogProvider* provider = gdrDialogProvider::instance();
    if (!provider)
        return false; // no dialog can be shown: the same as cancelling
    // The chosen dialog is called through the member pointer, so the open and save dialogs share
    // this code.
    const std::optional<QString> chosen =
        (provider->*dialog)(qtText(caption), startPath, filterText);
    // A cancel (nullopt) leaves the path as dialogStart left it.
    if (!chosen)
        return false;
    takeChoice(*chosen);
    return true;
}

bool gdrFilePath::getExistingDirectory(const char* caption, const char* start) {
    const QString startPath = dialogStart(start);
    gdrDialogProvider* provider = gdrDialogProvider::instance();
    if (!provider)
        return false;
    const std::optional<QString> chosen = provider->existingDirectory(qtText(caption), startPath);
    if (!chosen)
        return false;
    QString directory = *chosen;
    // Backslashes become '/' and a trailing '/' is added, so the stored path passes isDirectory:
    // C:\maps becomes C:/maps/.
    directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    takeChoice(directory);
    return true;
}
