#include "core/gdrPathResolver.h"

#include "core/gdrCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The real spelling of name in dir when it exists there in another letter
// case; a null string when it does not. Entries are sorted by name, so the
// choice among several spellings is stable.
QString findCaseInsensitive(const QString& dir, const QString& name) {
    const QStringList entries = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

bool entryExists(const QString& path) {
    // A broken symbolic link still is an entry that blocks another spelling.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

namespace gdrPathResolver {

QString resolve(const char* enginePath) {
    return resolve(gdrCodec::toUnicode(enginePath));
}

QString resolve(const QString& path) {
    QString osPath = path;
    osPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (osPath.isEmpty() || entryExists(osPath))
        return osPath;

    const bool absolute = osPath.startsWith(QLatin1Char('/'));
    const bool trailingSlash = osPath.endsWith(QLatin1Char('/'));
    const QStringList components = osPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    // prefix is the resolved text so far; lookups happen relative to it.
    QString prefix = absolute ? QStringLiteral("/") : QString();
    bool resolving = true;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString& component = components.at(i);
        QString next = prefix + component;
        if (resolving && !entryExists(next)) {
            const QString dir = prefix.isEmpty() ? QStringLiteral(".") : prefix;
            const QString spelling = findCaseInsensitive(dir, component);
            if (spelling.isNull())
                resolving = false; // nothing below a missing entry can exist
            else
                next = prefix + spelling;
        }
        prefix = next;
        if (i + 1 < components.size())
            prefix += QLatin1Char('/');
    }
    if (trailingSlash && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return prefix;
}

QByteArray resolveLocal(const char* enginePath) {
    return QFile::encodeName(resolve(enginePath));
}

} // namespace gdrPathResolver
