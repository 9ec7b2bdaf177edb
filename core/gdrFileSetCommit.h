#pragma once

#include "core/gdrCommitJournal.h"
#include "core/gdrSetDirectory.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// Replaces a set of files that belong together so that a kill or a power
// cut at any moment leaves the old set or the new one. Each new file is
// first written beside its target under a staged name (the target's name
// followed by "_new" or ".new"), in the journal's directory or one of its
// tile directories. The directory and its tile directories are held open
// from the first file made through them (createStaged) to the commit, so
// that whatever lies at a name, or is swapped in for a tile directory,
// never leads a write or a removal outside them. commit() syncs the staged files and the
// directories, writes a journal that lists every step with the size and CRC of each staged file,
// then takes the steps in the order they were added: a backup is a hard link to the file as it is,
// a replacement renames the staged file over its target in one step, a removal deletes a tile file
// that has no new version. The directories are synced again and the journal goes. A journal that is
// still there names a commit that was cut short; finish() completes it, so the new set is whole
// again.
class gdrFileSetCommit {
public:
    // Called before each step with its index and the file it changes;
    // false stops the commit there as a kill would (tests).
    using StepGate = std::function<bool(int index, const QString& changed)>;

    explicit gdrFileSetCommit(QString journalPath);
    gdrFileSetCommit(const gdrFileSetCommit&) = delete;
    gdrFileSetCommit& operator=(const gdrFileSetCommit&) = delete;

    // --- the staged files, made and read through the journal's directory ---
    // Makes a staged file anew for writing: whatever has its name goes
    // first, then it is created exclusively, never through a link; a
    // missing tile directory is made. Invalid, with error() telling why,
    // for a path outside the directory or in a tile directory that is a
    // link or no directory.
    gdrFileDescriptor createStaged(const QString& path);
    // A file createStaged made, opened again (access O_RDONLY or O_RDWR);
    // invalid when its name no longer leads to that very file.
    gdrFileDescriptor reopenStaged(const QString& path, int access);
    bool hasStaged(const QString& path) const;
    // A file of the set opened for reading, never through a link; invalid
    // when it is no regular file.
    gdrFileDescriptor openInSet(const QString& path);
    // Whether a tile directory of the set can take files: missing or a
    // directory that is no link; error() tells why not.
    bool canHoldTiles(const QString& tileDirectory);
    // Removes a file of the set, a link as a link; true when it is gone.
    bool removeStaged(const QString& path);

    // Keeps the file as it is as backup (its name followed by "_bak"),
    // replacing an older backup; a missing file keeps none.
    void keepBackup(const QString& file);
    void replace(const QString& staged, const QString& target);
    void remove(const QString& target);
    void setStepGate(StepGate gate) { m_gate = std::move(gate); }

    // False, with error() telling why, when a staged file, a sync, the
    // journal or a step failed, or a name a step changes is a directory
    // (before the journal: the old set stays); after the journal the set is
    // completed by finish().
    bool commit();
    // Whether the journal was written: from then on the set is replaced,
    // if not by this commit then by finish().
    bool isUnderway() const { return m_underway; }
    // Removes the staged files of a commit that is not going to happen:
    // those of its replacements and those createStaged made, each only
    // inside the directory and never through a link.
    void discard();
    const QString& error() const { return m_error; }

    // What finish() found.
    enum class Outcome {
        Whole,      // no journal, or its steps are all done now
        Refused,    // no journal this class writes: nothing was changed
        Incomplete, // a journal whose steps cannot all be done: the set is mixed
    };
    struct Finished {
        Outcome outcome = Outcome::Whole;
        QString reason; // why it was refused or could not be completed
    };
    // Completes the commit of a journal left behind. The journal must be a
    // regular file of at most gdrCommitJournal::kMaxBytes that keeps every
    // rule, and every file it names must be a regular file or missing, else
    // it is refused whole. A staged file counts as renamed when it is gone
    // and its target has its size and CRC; a staged file or target that
    // matches neither, or a step that fails, leaves the set incomplete.
    static Finished finish(const QString& journalPath);
    // Makes backup, a file of the same directory, a hard link to file (a
    // copy where links are not to be had); an existing backup is replaced
    // only with replaceOld.
    static bool linkBackup(const QString& file, const QString& backup, bool replaceOld);

private:
    // The steps as added: local paths.
    struct PathStep {
        gdrCommitStep::Kind kind;
        QString from;
        QString to;
    };
    // A file createStaged made: its device and inode numbers.
    struct StagedFile {
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    bool fail(const QString& reason);
    // The directory, opened on first use; false when it does not open.
    bool openDirectory();
    bool checkTileDirectory(const QByteArray& tiles);
    // The name of a path relative to the journal's directory; empty, with
    // error() set, for a path that is none of its files.
    QByteArray nameOf(const QString& path);
    // The steps named relative to the journal's directory, with the size
    // and CRC of each staged file (synced on the way).
    bool nameSteps(std::vector<gdrCommitStep>& steps);
    // Whether every name a step renames a file over or removes can go: a
    // directory there would stop the steps half way, and a user's directory
    // is not deleted, so the commit fails before its journal.
    bool checkChangedNames(const std::vector<gdrCommitStep>& steps);

    QString m_journalPath;
    QByteArray m_place;       // the journal's directory, a local path
    QByteArray m_journalName; // the journal's name in it
    gdrSetDirectory m_directory;
    std::map<QByteArray, StagedFile> m_staged;
    std::vector<PathStep> m_steps;
    StepGate m_gate;
    QString m_error;
    bool m_underway = false;
};
