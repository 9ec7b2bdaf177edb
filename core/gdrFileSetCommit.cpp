/*
 * Replaces a set of files in one directory so that after a crash finish() can complete the change.
 * Callers create staged files through createStaged, which records each file's device and inode,
 * queue backup, replace and remove steps by path, and then call commit; discard drops everything
 * queued. commit turns the paths into names relative to the journal's directory, measures each
 * staged file, writes a journal of the steps, runs them through gdrSetDirectory and removes the
 * journal, syncing the directory between these stages. finish reads a journal left behind, decides
 * from the files on disk which steps remain and runs only those.
 */
#include "core/gdrFileSetCommit.h"

#include "core/gdrSaveFile.h"
#include "core/gdrSetDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace {

using Kind = gdrCommitStep::Kind;
using Finished = gdrFileSetCommit::Finished;
using Outcome = gdrFileSetCommit::Outcome;

// keepBackup backs up a file F under the name F_bak in the same directory.
constexpr QLatin1StringView kBackupSuffix("_bak");

// A journal's directory and its name there, as local paths.
struct JournalPlace {
    QByteArray directory;
    QByteArray name;
};

// Both parts come from cleaned absolute paths, so "/data/set/../set/j" gives the directory
// "/data/set" and the name "j".
JournalPlace placeOf(const QString& journalPath) {
    const QFileInfo info(journalPath);
    return {QFile::encodeName(QDir::cleanPath(info.absolutePath())),
            QFile::encodeName(info.fileName())};
}

// The journal name of a path inside directory; empty for any other path.
QByteArray nameIn(const QByteArray& directory, const QString& path) {
    const QByteArray local = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // The prefix ends in '/', so a sibling such as "/data/settings/x" does not pass for a file of
    // "/data/set".
    const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
    if (!local.startsWith(prefix))
        return QByteArray();
    const QByteArray name = local.mid(prefix.size());
    // Paths outside the directory come back empty, as do names the journal rejects.
    // "/data/set/tiles/a" gives "tiles/a" when the journal accepts that name.
    return gdrCommitJournal::isName(name) ? name : QByteArray();
}

QString shown(const QByteArray& directory, const QByteArray& name) {
    return QFile::decodeName(directory + '/' + name);
}

// This reads errno, so it must run before anything else can change it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

Finished refused(const QString& reason) {
    return {Outcome::Refused, reason};
}

Finished incomplete(const QString& reason) {
    return {Outcome::Incomplete, reason};
}

uint32_t crcOf(const QByteArray& bytes) {
    // zlib's CRC-32 of all the bytes, starting from the value crc32_z gives for no data.
    return uint32_t(crc32_z(crc32_z(0, nullptr, 0),
                            reinterpret_cast<const Bytef*>(bytes.constData()),
                            size_t(bytes.size())));
}

bool run(gdrSetDirectory& directory, const gdrCommitStep& step) {
    switch (step.kind) {
    case Kind::Backup:
        // replaceOld is passed as true for every backup step.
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
    // Only a regular file goes on to be read; a missing journal means there is nothing to finish.
    switch (directory.entry(place.name)) {
    case gdrSetDirectory::Entry::Missing:
        return {};
    case gdrSetDirectory::Entry::Directory:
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
    // The size is checked before the buffer is allocated.
    if (info.st_size > gdrCommitJournal::kMaxBytes)
        return refused(QStringLiteral("it is larger than any journal"));
    QByteArray text(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < text.size()) {
        const ssize_t got = file.readSome(text.data() + have, size_t(text.size() - have));
        // A read that returns 0 before the fstat size is reached counts as a failure, as an error
        // does.
        if (got <= 0)
            return incomplete(QStringLiteral("it cannot be read: %1").arg(systemError()));
        have += got;
    }
    QString why;
    if (!gdrCommitJournal::parse(text, place.name, steps, why))
        return refused(why);
    // Each name a step uses must be missing or a regular file. The empty from of a remove step is
    // skipped.
    for (const gdrCommitStep& step : steps) {
        for (const QByteArray* name : {&step.from, &step.to}) {
            if (name->isEmpty())
                continue;
            const gdrSetDirectory::Entry entry = directory.entry(*name);
            if (entry == gdrSetDirectory::Entry::NoFile ||
                entry == gdrSetDirectory::Entry::Directory)
                return refused(QStringLiteral("%1 is no regular file or lies in a linked directory")
                                   .arg(shown(place.directory, *name)));
            if (entry == gdrSetDirectory::Entry::Unreadable)
                return incomplete(QStringLiteral("%1 cannot be looked at: %2")
                                      .arg(shown(place.directory, *name), systemError()));
        }
    }
    return {};
}

// Which steps are still to be done. A staged file that is there must be
// the new version; one that is gone must have left it in its target.
Finished plan(gdrSetDirectory& directory, const JournalPlace& place,
              const std::vector<gdrCommitStep>& steps, std::vector<bool>& pending) {
    pending.assign(steps.size(), false);
    // The walk runs from the last step back, so each backup step sees the pending flags of the
    // replace steps after it.
    for (size_t i = steps.size(); i-- > 0;) {
        const gdrCommitStep& step = steps[i];
        switch (step.kind) {
        case Kind::Replace:
            // While the staged file is still there, the rename is pending and that file must hold
            // the journal's size and CRC. Once it is gone, the target must hold them instead.
            pending[i] = directory.entry(step.from) == gdrSetDirectory::Entry::File;
            if (!directory.holds(pending[i] ? step.from : step.to, step.size, step.crc))
                return incomplete(pending[i]
                                      ? QStringLiteral("%1 is not the file the journal names")
                                            .arg(shown(place.directory, step.from))
                                      : QStringLiteral("%1 is not the new version and %2 is gone")
                                            .arg(shown(place.directory, step.to),
                                                 shown(place.directory, step.from)));
            break;
        case Kind::Remove:
            // A remove is pending while its target is still a regular file.
            pending[i] = directory.entry(step.to) == gdrSetDirectory::Entry::File;
            break;
        // Example: for [backup a to a_bak, replace a.new to a], once a.new is gone the replace is
        // done, a is the new version, and the backup stays undone.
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

gdrFileSetCommit::gdrFileSetCommit(QString journalPath) : m_journalPath(std::move(journalPath)) {
    const JournalPlace place = placeOf(m_journalPath);
    m_place = place.directory;
    m_journalName = place.name;
}

void gdrFileSetCommit::keepBackup(const QString& file) {
    // Only paths are recorded here; commit turns them into names and checks them.
    m_steps.push_back({Kind::Backup, file, file + kBackupSuffix});
}

void gdrFileSetCommit::replace(const QString& staged, const QString& target) {
    m_steps.push_back({Kind::Replace, staged, target});
}

void gdrFileSetCommit::remove(const QString& target) {
    // A remove step has an empty from, and nameSteps relies on that.
    m_steps.push_back({Kind::Remove, QString(), target});
}

bool gdrFileSetCommit::fail(const QString& reason) {
    // Returns false so that callers can write return fail(...).
    m_error = reason;
    return false;
}

bool gdrFileSetCommit::openDirectory() {
    // The directory is opened once and reused by every later call.
    return m_directory.isOpen() || m_directory.open(m_place);
}

QByteArray gdrFileSetCommit::nameOf(const QString& path) {
    const QByteArray name = nameIn(m_place, path);
    // The journal's own name may never be staged or changed.
    if (name.isEmpty() || name == m_journalName)
        fail(QStringLiteral("%1 is not a file of the directory of %2").arg(path, m_journalPath));
    return name == m_journalName ? QByteArray() : name;
}

bool gdrFileSetCommit::canHoldTiles(const QString& tileDirectory) {
    const QByteArray name = nameOf(tileDirectory);
    return !name.isEmpty() && checkTileDirectory(name);
}

bool gdrFileSetCommit::checkTileDirectory(const QByteArray& tiles) {
    if (!openDirectory())
        return fail(
            QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(m_place), systemError()));
    // A tile directory must be a top-level name (with no directory part of its own) that the
    // directory can hold files in.
    if (gdrCommitJournal::directoryOf(tiles).isEmpty() && m_directory.canHoldFiles(tiles))
        return true;
    return fail(QStringLiteral("the tile directory %1 is a link or no directory")
                    .arg(shown(m_place, tiles)));
}

gdrFileDescriptor gdrFileSetCommit::createStaged(const QString& path) {
    const QByteArray name = nameOf(path);
    if (name.isEmpty())
        return {};
    // A name with a directory part lies in a tile directory, which must pass the same checks.
    const QByteArray tiles = gdrCommitJournal::directoryOf(name);
    if (!tiles.isEmpty() && !checkTileDirectory(tiles))
        return {};
    gdrFileDescriptor file;
    if (openDirectory())
        file = m_directory.createFile(name);
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0) {
        fail(QStringLiteral("cannot create %1: %2").arg(path, systemError()));
        return {};
    }
    // Device and inode identify the file, so reopenStaged can tell when the name now leads to
    // another file.
    m_staged[name] = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
    return file;
}

gdrFileDescriptor gdrFileSetCommit::reopenStaged(const QString& path, int access) {
    const auto staged = m_staged.find(nameOf(path));
    gdrFileDescriptor file;
    // An unknown path leaves file invalid, and the first test below then fails before staged is
    // used.
    if (staged != m_staged.end())
        file = m_directory.openFile(staged->first, access);
    struct stat info;
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 ||
        uint64_t(info.st_dev) != staged->second.device ||
        uint64_t(info.st_ino) != staged->second.inode) {
        fail(QStringLiteral("%1 is not the file staged").arg(path));
        return {};
    }
    return file;
}

bool gdrFileSetCommit::hasStaged(const QString& path) const {
    // This uses nameIn rather than nameOf, so asking records no error.
    return m_staged.count(nameIn(m_place, path)) > 0;
}

gdrFileDescriptor gdrFileSetCommit::openInSet(const QString& path) {
    const QByteArray name = nameOf(path);
    if (name.isEmpty() || !openDirectory())
        return {};
    return m_directory.openFile(name);
}

bool gdrFileSetCommit::removeStaged(const QString& path) {
    const QByteArray name = nameIn(m_place, path);
    if (name.isEmpty() || name == m_journalName || !openDirectory())
        return false;
    // The record is dropped before the file is removed, and the result of the removal is returned.
    m_staged.erase(name);
    return m_directory.remove(name);
}

bool gdrFileSetCommit::nameSteps(std::vector<gdrCommitStep>& steps) {
    for (const PathStep& added : m_steps) {
        gdrCommitStep step{added.kind, nameIn(m_place, added.from), nameIn(m_place, added.to)};
        // The to path must lie in the directory, and the from path must resolve exactly when the
        // step has one.
        if (step.to.isEmpty() || step.from.isEmpty() != added.from.isEmpty())
            return fail(QStringLiteral("%1 is not a file of the directory of %2")
                            .arg(step.to.isEmpty() ? added.to : added.from, m_journalPath));
        // Each staged file's size and CRC are measured now, with a sync, for the journal and for
        // finish's later checks.
        if (step.kind == Kind::Replace &&
            !m_directory.measure(step.from, step.size, step.crc, true))
            return fail(QStringLiteral("cannot read or sync %1").arg(added.from));
        steps.push_back(step);
    }
    QString why;
    if (!gdrCommitJournal::check(steps, m_journalName, why))
        return fail(QStringLiteral("cannot put the files in place: %1").arg(why));
    return true;
}

bool gdrFileSetCommit::checkChangedNames(const std::vector<gdrCommitStep>& steps) {
    for (const gdrCommitStep& step : steps) {
        std::vector<QByteArray> changed{step.to};
        // A backup also uses a fresh backup name, which must likewise not be a directory.
        if (step.kind == Kind::Backup)
            changed.push_back(gdrSetDirectory::freshBackupName(step.to));
        for (const QByteArray& name : changed) {
            const QByteArray tiles = gdrCommitJournal::directoryOf(name);
            if (!tiles.isEmpty() && !checkTileDirectory(tiles))
                return false;
            switch (m_directory.entry(name)) {
            case gdrSetDirectory::Entry::Directory:
                return fail(QStringLiteral("cannot put the files in place: %1 is a directory")
                                .arg(shown(m_place, name)));
            case gdrSetDirectory::Entry::Unreadable:
                return fail(QStringLiteral("cannot look at %1: %2")
                                .arg(shown(m_place, name), systemError()));
            case gdrSetDirectory::Entry::Missing:
            case gdrSetDirectory::Entry::File:
            case gdrSetDirectory::Entry::NoFile: // a link or a FIFO goes as a file does
                break;
            }
        }
    }
    return true;
}

bool gdrFileSetCommit::commit() {
    m_error.clear();
    // After a failure, m_underway tells whether the journal may be on disk and the old set may
    // already be changed.
    m_underway = false;
    const QString directoryName = QFile::decodeName(m_place);
    if (!openDirectory())
        return fail(QStringLiteral("cannot open %1").arg(directoryName));
    std::vector<gdrCommitStep> steps;
    if (!nameSteps(steps) || !checkChangedNames(steps))
        return false;
    // The staged files are synced; so must be their names before the
    // journal names them.
    if (!m_directory.sync())
        return fail(QStringLiteral("cannot sync %1").arg(directoryName));
    // Until the journal is written, the old set is untouched. A journal
    // whose directory sync failed is in place already: the commit is under
    // way, as after any later failure. A journal of an earlier commit that
    // was not replaced stays: the set it names may be mixed.
    const QByteArray journal = gdrCommitJournal::text(steps);
    if (!gdrSaveFile::save(m_journalPath, journal)) {
        // A failed save may still have left the whole journal in place, so comparing its size and
        // CRC decides whether the commit counts as under way.
        m_underway = m_directory.holds(m_journalName, journal.size(), crcOf(journal));
        return fail(QStringLiteral("cannot write %1").arg(m_journalPath));
    }
    m_underway = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        const QString changed = shown(m_place, steps[i].to);
        // The gate, when set, sees each step's index and shown name before the step runs, and can
        // stop the commit.
        if (m_gate && !m_gate(int(i), changed))
            return fail(QStringLiteral("stopped before %1").arg(changed));
        if (!run(m_directory, steps[i]))
            return fail(QStringLiteral("cannot put %1 in place").arg(changed));
    }
    // The journal goes only once the renames are durable.
    if (!m_directory.sync())
        return fail(
            QStringLiteral("cannot sync %1 after putting the files in place").arg(directoryName));
    // The files are in place, so clearing the queues keeps a later discard from deleting them.
    m_steps.clear();
    m_staged.clear();
    if (!m_directory.remove(m_journalName))
        return fail(QStringLiteral("cannot remove %1").arg(m_journalPath));
    // The set is whole; only the journal's removal may not last a power
    // cut, and a journal that comes back finds every step done.
    if (!m_directory.sync())
        return fail(
            QStringLiteral("cannot sync %1 after removing %2").arg(directoryName, m_journalPath));
    return true;
}

void gdrFileSetCommit::discard() {
    // The staged files of replace steps are removed first, then any staged file that no step
    // names.
    for (const PathStep& step : m_steps)
        if (step.kind == Kind::Replace)
            removeStaged(step.from);
    for (const auto& [name, file] : m_staged)
        m_directory.remove(name);
    m_staged.clear();
    m_steps.clear();
}

gdrFileSetCommit::Finished gdrFileSetCommit::finish(const QString& journalPath) {
    const JournalPlace place = placeOf(journalPath);
    gdrSetDirectory directory;
    if (!directory.open(place.directory)) {
        struct stat info;
        // A directory that cannot be opened is accepted only when the journal itself does not
        // exist.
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
        // Steps that plan found done are skipped.
        if (!pending[i])
            continue;
        if (!run(directory, steps[i]))
            return incomplete(QStringLiteral("cannot put %1 in place: %2")
                                  .arg(shown(place.directory, steps[i].to), systemError()));
        changed = true;
    }
    // The sync is needed only when some step ran.
    if (changed && !directory.sync())
        return incomplete(QStringLiteral("cannot sync %1: %2")
                              .arg(QFile::decodeName(place.directory), systemError()));
    // The set is whole now. A journal that stays, or comes back after a
    // power cut, finds every step done.
    if (directory.remove(place.name))
        directory.sync();
    return {};
}

bool gdrFileSetCommit::linkBackup(const QString& file, const QString& backup, bool replaceOld) {
    const QFileInfo fileInfo(file);
    const QFileInfo backupInfo(backup);
    // The backup must lie in the same directory as the file; otherwise nothing is done and false
    // is returned.
    if (fileInfo.absolutePath() != backupInfo.absolutePath())
        return false;
    gdrSetDirectory directory;
    return directory.open(QFile::encodeName(fileInfo.absolutePath())) &&
           directory.linkBackup(QFile::encodeName(fileInfo.fileName()),
                                QFile::encodeName(backupInfo.fileName()), replaceOld);
}
