// A commit journal from outside bytes: a journal that is accepted reads
// back as the same text and names no staged file larger than any file of a
// set, and completing it in a scratch directory changes nothing beside that
// directory and deletes no directory in it. A staged file the journal names
// takes the size it gives (up to a small bound), so that the CRCs are
// compared too.
#include "core/gdrCommitJournal.h"
#include "core/gdrFileSetCommit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

constexpr int64_t kMostStagedBytes = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<gdrCommitStep> steps;
    QString why;
    if (gdrCommitJournal::parse(text, "a.rns_commit", steps, why) &&
        gdrCommitJournal::text(steps) != text)
        std::abort();
    for (const gdrCommitStep& step : steps)
        if (step.size > gdrCommitJournal::kMaxFileBytes)
            std::abort();

    // Files a journal could name, a user's directory at a tile name, and a
    // file outside that none may touch.
    static QTemporaryDir root;
    const QString set = root.filePath(QStringLiteral("set"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    const QString mine = set + QStringLiteral("/a_tiles/d.s1t0/mine");
    QDir(set).removeRecursively();
    if (!QDir().mkpath(set + QStringLiteral("/a_tiles/d.s1t0")) || !QDir().mkpath(outside) ||
        !writeFile(outside + QStringLiteral("/victim"), "precious") ||
        !writeFile(set + QStringLiteral("/a.rti_new"), "new") ||
        !writeFile(set + QStringLiteral("/a.rns"), "old") ||
        !writeFile(set + QStringLiteral("/a_tiles/t.s1t0"), "tile") || !writeFile(mine, "mine") ||
        !writeFile(set + QStringLiteral("/a.rns_commit"), text))
        return 0;
    for (const gdrCommitStep& step : steps) {
        const QString staged = set + u'/' + QFile::decodeName(step.from);
        if (step.kind == gdrCommitStep::Kind::Replace && step.size <= kMostStagedBytes &&
            QFileInfo(staged).isFile())
            QFile::resize(staged, step.size);
    }
    gdrFileSetCommit::finish(set + QStringLiteral("/a.rns_commit"));
    if (readFile(outside + QStringLiteral("/victim")) != "precious" ||
        QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System).size() != 1 ||
        readFile(mine) != "mine")
        std::abort();
    return 0;
}
