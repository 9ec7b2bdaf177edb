#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// Replaces a set of files that belong together so that a kill at any moment
// leaves the old set or the new one. Each new file is first written beside
// its target under a staged name (the target's name followed by "_new" or
// ".new"). commit() writes a journal that lists every step, then takes the
// steps in the order they were added: a backup is a hard link to the file
// as it is, a replacement renames the staged file over its target in one
// step, a removal deletes a target that has no new version. Then the
// journal goes. A journal that is still there names a commit that a kill
// cut short; finish() completes it, so the new set is whole again.
class gdrFileSetCommit {
public:
    // Called before each step with its index and the file it changes;
    // false stops the commit there as a kill would (tests).
    using StepGate = std::function<bool(int index, const QString& changed)>;

    explicit gdrFileSetCommit(QString journalPath);
    gdrFileSetCommit(const gdrFileSetCommit&) = delete;
    gdrFileSetCommit& operator=(const gdrFileSetCommit&) = delete;

    // Keeps the file as it is as backup (its name followed by "_bak"),
    // replacing an older backup; a missing file keeps none.
    void keepBackup(const QString& file);
    void replace(const QString& staged, const QString& target);
    void remove(const QString& target);
    void setStepGate(StepGate gate) { m_gate = std::move(gate); }

    // False, with error() telling why, when the journal or a step failed;
    // after the journal the set is completed by finish().
    bool commit();
    // Whether the journal was written: from then on the set is replaced,
    // if not by this commit then by finish().
    bool isUnderway() const { return m_underway; }
    // Removes the staged files of a commit that is not going to happen.
    void discard();
    const QString& error() const { return m_error; }

    // Completes the commit of a journal left behind; the files it removes
    // must lie in directory. False when the journal is no such journal or a
    // step fails; true without a journal.
    static bool finish(const QString& journalPath, const QString& directory);
    // Makes backup a hard link to file (a copy where links are not to be
    // had); an existing backup is replaced only with replaceOld.
    static bool linkBackup(const QString& file, const QString& backup, bool replaceOld);

private:
    enum class Kind : char { Backup = 'B', Replace = 'R', Remove = 'D' };
    struct Step {
        Kind kind;
        QString from; // the file backed up, the staged file; empty for a removal
        QString to;   // the backup, the target
    };
    static bool run(const Step& step);
    static bool isSound(const Step& step);
    static QByteArray journalText(const std::vector<Step>& steps);
    static bool parseJournal(const QByteArray& text, const QString& directory,
                             std::vector<Step>& steps);

    bool fail(const QString& reason);

    QString m_journalPath;
    std::vector<Step> m_steps;
    StepGate m_gate;
    QString m_error;
    bool m_underway = false;
};
