#include "core/gdrFileSetCommit.h"

#include "core/gdrSaveFile.h"
#include "core/gdrSetDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

using Kind = gdrCommitStep::Kind;
using Finished = gdrFileSetCommit::Finished;
using Outcome = gdrFileSetCommit::Outcome;

constexpr QLatin1StringView kBackupSuffix("_bak");

// A journal's directory and its name there, as local paths.
struct JournalPlace {
    QByteArray directory;
    QByteArray name;
};

JournalPlace placeOf(const QString& journalPath) {
    const QFileInfo info(journalPath);
    return {QFile::encodeName(QDir::cleanPath(info.absolutePath())),
            QFile::encodeName(info.fileName())};
}

// The journal name of a path inside directory; empty for any other path.
QByteArray nameIn(const QByteArray& directory, const QString& path) {
    const QByteArray local = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
    if (!local.startsWith(prefix))
        return QByteArray();
    const QByteArray name = local.mid(prefix.size());
    return gdrCommitJournal::isName(name) ? name : QByteArray();
}

QString shown(const QByteArray& directory, const QByteArray& name) {
    return QFile::decodeName(directory + '/' + name);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

Finished refused(const QString& reason) {
    return {Outcome::Refused, reason};
}

Finished incomplete(const QString& reason) {
    return {Outcome::Incomplete, reason};
}

bool run(gdrSetDirectory& directory, const gdrCommitStep& step) {
    switch (step.kind) {
    case Kind::Backup:
        return directory.linkBackup(step.from, step.to, true);
    case Kind::Replace:
        return directory.rename(step.from, step.to);
    case Kind::Remove:
        return directory.remove(step.to);
    }
    return false;
}

// Reads and checks the journal; Whole with no steps when there is none.
Finished readJournal(gdrSetDirectory& directory, const JournalPlace& place,
                     std::vector<gdrCommitStep>& steps) {
    steps.clear();
    switch (directory.entry(place.name)) {
    case gdrSetDirectory::Entry::Missing:
        return {};
    case gdrSetDirectory::Entry::NoFile:
        return refused(QStringLiteral("it is no regular file"));
    case gdrSetDirectory::Entry::Unreadable:
        return incomplete(QStringLiteral("it cannot be looked at: %1").arg(systemError()));
    case gdrSetDirectory::Entry::File:
        break;
    }
    const gdrFileDescriptor file = directory.openFile(place.name);
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0)
        return incomplete(QStringLiteral("it cannot be read: %1").arg(systemError()));
    if (info.st_size > gdrCommitJournal::kMaxBytes)
        return refused(QStringLiteral("it is larger than any journal"));
    QByteArray text(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < text.size()) {
        const ssize_t got = file.readSome(text.data() + have, size_t(text.size() - have));
        if (got <= 0)
            return incomplete(QStringLiteral("it cannot be read: %1").arg(systemError()));
        have += got;
    }
    QString why;
    if (!gdrCommitJournal::parse(text, place.name, steps, why))
        return refused(why);
    for (const gdrCommitStep& step : steps) {
        for (const QByteArray* name : {&step.from, &step.to}) {
            if (name->isEmpty())
                continue;
            const gdrSetDirectory::Entry entry = directory.entry(*name);
            if (entry == gdrSetDirectory::Entry::NoFile)
                return refused(QStringLiteral("%1 is no regular file or lies in a linked directory")
                                   .arg(shown(place.directory, *name)));
            if (entry == gdrSetDirectory::Entry::Unreadable)
                return incomplete(QStringLiteral("%1 cannot be looked at: %2")
                                      .arg(shown(place.directory, *name), systemError()));
        }
    }
    return {};
}

bool isVersion(gdrSetDirectory& directory, const QByteArray& name, const gdrCommitStep& step) {
    int64_t size = 0;
    uint32_t crc = 0;
    return directory.measure(name, size, crc, false) && size == step.size && crc == step.crc;
}

// Which steps are still to be done. A staged file that is there must be
// the new version; one that is gone must have left it in its target.
Finished plan(gdrSetDirectory& directory, const JournalPlace& place,
              const std::vector<gdrCommitStep>& steps, std::vector<bool>& pending) {
    pending.assign(steps.size(), false);
    for (size_t i = steps.size(); i-- > 0;) {
        const gdrCommitStep& step = steps[i];
        switch (step.kind) {
        case Kind::Replace:
            pending[i] = directory.entry(step.from) == gdrSetDirectory::Entry::File;
            if (!isVersion(directory, pending[i] ? step.from : step.to, step))
                return incomplete(pending[i]
                                      ? QStringLiteral("%1 is not the file the journal names")
                                            .arg(shown(place.directory, step.from))
                                      : QStringLiteral("%1 is not the new version and %2 is gone")
                                            .arg(shown(place.directory, step.to),
                                                 shown(place.directory, step.from)));
            break;
        case Kind::Remove:
            pending[i] = directory.entry(step.to) == gdrSetDirectory::Entry::File;
            break;
        case Kind::Backup:
            // Only a file that is not replaced yet is the old one.
            for (size_t j = i + 1; j < steps.size(); ++j)
                if (steps[j].kind == Kind::Replace && steps[j].to == step.from)
                    pending[i] = pending[j];
            break;
        }
    }
    return {};
}

} // namespace

gdrFileSetCommit::gdrFileSetCommit(QString journalPath) : m_journalPath(std::move(journalPath)) {}

void gdrFileSetCommit::keepBackup(const QString& file) {
    m_steps.push_back({Kind::Backup, file, file + kBackupSuffix});
}

void gdrFileSetCommit::replace(const QString& staged, const QString& target) {
    m_steps.push_back({Kind::Replace, staged, target});
}

void gdrFileSetCommit::remove(const QString& target) {
    m_steps.push_back({Kind::Remove, QString(), target});
}

bool gdrFileSetCommit::fail(const QString& reason) {
    m_error = reason;
    return false;
}

bool gdrFileSetCommit::nameSteps(gdrSetDirectory& directory, const QByteArray& journalName,
                                 std::vector<gdrCommitStep>& steps) {
    const QByteArray place = placeOf(m_journalPath).directory;
    for (const PathStep& added : m_steps) {
        gdrCommitStep step{added.kind, nameIn(place, added.from), nameIn(place, added.to)};
        if (step.to.isEmpty() || step.from.isEmpty() != added.from.isEmpty())
            return fail(QStringLiteral("%1 is not a file of the directory of %2")
                            .arg(step.to.isEmpty() ? added.to : added.from, m_journalPath));
        if (step.kind == Kind::Replace && !directory.measure(step.from, step.size, step.crc, true))
            return fail(QStringLiteral("cannot read or sync %1").arg(added.from));
        steps.push_back(step);
    }
    QString why;
    if (!gdrCommitJournal::check(steps, journalName, why))
        return fail(QStringLiteral("cannot put the files in place: %1").arg(why));
    return true;
}

bool gdrFileSetCommit::commit() {
    m_error.clear();
    m_underway = false;
    const JournalPlace place = placeOf(m_journalPath);
    gdrSetDirectory directory;
    if (!directory.open(place.directory))
        return fail(QStringLiteral("cannot open %1").arg(QFile::decodeName(place.directory)));
    std::vector<gdrCommitStep> steps;
    if (!nameSteps(directory, place.name, steps))
        return false;
    // The staged files are synced; so must be their names before the
    // journal names them.
    if (!directory.sync())
        return fail(QStringLiteral("cannot sync %1").arg(QFile::decodeName(place.directory)));
    // Until the journal is written, the old set is untouched. A journal
    // whose directory sync failed is in place already: it goes again, as
    // the staged files it names will.
    if (!gdrSaveFile::save(m_journalPath, gdrCommitJournal::text(steps))) {
        directory.remove(place.name);
        return fail(QStringLiteral("cannot write %1").arg(m_journalPath));
    }
    m_underway = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        const QString changed = shown(place.directory, steps[i].to);
        if (m_gate && !m_gate(int(i), changed))
            return fail(QStringLiteral("stopped before %1").arg(changed));
        if (!run(directory, steps[i]))
            return fail(QStringLiteral("cannot put %1 in place").arg(changed));
    }
    // The journal goes only once the renames are durable.
    if (!directory.sync())
        return fail(QStringLiteral("cannot sync %1").arg(QFile::decodeName(place.directory)));
    m_steps.clear();
    if (!directory.remove(place.name) || !directory.sync())
        return fail(QStringLiteral("cannot remove %1").arg(m_journalPath));
    return true;
}

void gdrFileSetCommit::discard() {
    for (const PathStep& step : m_steps)
        if (step.kind == Kind::Replace)
            QFile::remove(step.from);
    m_steps.clear();
}

gdrFileSetCommit::Finished gdrFileSetCommit::finish(const QString& journalPath) {
    const JournalPlace place = placeOf(journalPath);
    gdrSetDirectory directory;
    if (!directory.open(place.directory)) {
        struct stat info;
        if (::lstat(QFile::encodeName(journalPath).constData(), &info) != 0 && errno == ENOENT)
            return {};
        return incomplete(QStringLiteral("%1 cannot be opened: %2")
                              .arg(QFile::decodeName(place.directory), systemError()));
    }
    if (directory.entry(place.name) == gdrSetDirectory::Entry::Missing)
        return {};
    std::vector<gdrCommitStep> steps;
    if (const Finished read = readJournal(directory, place, steps); read.outcome != Outcome::Whole)
        return read;
    std::vector<bool> pending;
    if (const Finished planned = plan(directory, place, steps, pending);
        planned.outcome != Outcome::Whole)
        return planned;
    bool changed = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!pending[i])
            continue;
        if (!run(directory, steps[i]))
            return incomplete(QStringLiteral("cannot put %1 in place: %2")
                                  .arg(shown(place.directory, steps[i].to), systemError()));
        changed = true;
    }
    if (changed && !directory.sync())
        return incomplete(QStringLiteral("cannot sync %1: %2")
                              .arg(QFile::decodeName(place.directory), systemError()));
    // The set is whole now. A journal that stays, or comes back after a
    // power cut, finds every step done.
    if (directory.remove(place.name))
        directory.sync();
    return {};
}

bool gdrFileSetCommit::abandon(const QString& journalPath) {
    const JournalPlace place = placeOf(journalPath);
    gdrSetDirectory directory;
    std::vector<gdrCommitStep> steps;
    if (!directory.open(place.directory) ||
        readJournal(directory, place, steps).outcome != Outcome::Whole)
        return false;
    bool removed = true;
    for (const gdrCommitStep& step : steps)
        if (step.kind == Kind::Replace)
            removed = directory.remove(step.from) && removed;
    return removed && directory.remove(place.name) && directory.sync();
}

bool gdrFileSetCommit::linkBackup(const QString& file, const QString& backup, bool replaceOld) {
    const QFileInfo fileInfo(file);
    const QFileInfo backupInfo(backup);
    if (fileInfo.absolutePath() != backupInfo.absolutePath())
        return false;
    gdrSetDirectory directory;
    return directory.open(QFile::encodeName(fileInfo.absolutePath())) &&
           directory.linkBackup(QFile::encodeName(fileInfo.fileName()),
                                QFile::encodeName(backupInfo.fileName()), replaceOld);
}
