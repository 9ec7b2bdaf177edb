// A commit journal from outside bytes: a journal that is accepted reads
// back as the same text, and completing it in a scratch directory changes
// nothing beside that directory.
#include "core/gdrCommitJournal.h"
#include "core/gdrFileSetCommit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<gdrCommitStep> steps;
    QString why;
    if (gdrCommitJournal::parse(text, "a.rns_commit", steps, why) &&
        gdrCommitJournal::text(steps) != text)
        std::abort();

    // Files a journal could name, and one outside that none may touch.
    static QTemporaryDir root;
    const QString set = root.filePath(QStringLiteral("set"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QDir(set).removeRecursively();
    if (!QDir().mkpath(set + QStringLiteral("/a_tiles")) || !QDir().mkpath(outside) ||
        !writeFile(outside + QStringLiteral("/victim"), "precious") ||
        !writeFile(set + QStringLiteral("/a.rti_new"), "new") ||
        !writeFile(set + QStringLiteral("/a.rns"), "old") ||
        !writeFile(set + QStringLiteral("/a_tiles/t.s1t0"), "tile") ||
        !writeFile(set + QStringLiteral("/a.rns_commit"), text))
        return 0;
    gdrFileSetCommit::finish(set + QStringLiteral("/a.rns_commit"));
    if (readFile(outside + QStringLiteral("/victim")) != "precious" ||
        QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System).size() != 1)
        std::abort();
    return 0;
}
