#include "core/gdrFileSetCommit.h"

#include "core/gdrSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr char kJournalHeader[] = "atlas file set 1";
// Far more than the steps of any real set; a larger journal is no journal.
constexpr qint64 kMaxJournalBytes = 64 << 20;
constexpr QLatin1StringView kBackupSuffix("_bak");
constexpr QLatin1StringView kStagedSuffixes[] = {QLatin1StringView("_new"),
                                                 QLatin1StringView(".new")};

QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isCleanAbsolute(const QString& path) {
    const bool separated = path.contains(u'\t') || path.contains(u'\n') || path.contains(u'\r');
    return !separated && QFileInfo(path).isAbsolute() && QDir::cleanPath(path) == path;
}

bool liesIn(const QString& path, const QString& directory) {
    return path.startsWith(QDir::cleanPath(QDir(directory).absolutePath()) + u'/');
}

bool hasSuffixAfter(const QString& name, const QString& stem, QLatin1StringView suffix) {
    return name.size() == stem.size() + suffix.size() && name.startsWith(stem) &&
           name.endsWith(suffix);
}

bool isStagedNameOf(const QString& staged, const QString& target) {
    for (const QLatin1StringView suffix : kStagedSuffixes)
        if (hasSuffixAfter(staged, target, suffix))
            return true;
    return false;
}

bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

gdrFileSetCommit::gdrFileSetCommit(QString journalPath) : m_journalPath(std::move(journalPath)) {}

void gdrFileSetCommit::keepBackup(const QString& file) {
    m_steps.push_back({Kind::Backup, absolute(file), absolute(file) + kBackupSuffix});
}

void gdrFileSetCommit::replace(const QString& staged, const QString& target) {
    m_steps.push_back({Kind::Replace, absolute(staged), absolute(target)});
}

void gdrFileSetCommit::remove(const QString& target) {
    m_steps.push_back({Kind::Remove, QString(), absolute(target)});
}

bool gdrFileSetCommit::fail(const QString& reason) {
    m_error = reason;
    return false;
}

bool gdrFileSetCommit::isSound(const Step& step) {
    if (!isCleanAbsolute(step.to))
        return false;
    switch (step.kind) {
    case Kind::Backup:
        return isCleanAbsolute(step.from) && hasSuffixAfter(step.to, step.from, kBackupSuffix);
    case Kind::Replace:
        return isCleanAbsolute(step.from) && isStagedNameOf(step.from, step.to);
    case Kind::Remove:
        return step.from.isEmpty();
    }
    return false;
}

bool gdrFileSetCommit::commit() {
    m_error.clear();
    for (const Step& step : m_steps)
        if (!isSound(step))
            return fail(QStringLiteral("cannot put %1 in place of %2").arg(step.from, step.to));
    // Until the journal is written, the old set is untouched.
    if (!gdrSaveFile::save(m_journalPath, journalText(m_steps)))
        return fail(QStringLiteral("cannot write %1").arg(m_journalPath));
    m_underway = true;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Step& step = m_steps[i];
        if (m_gate && !m_gate(int(i), step.to))
            return fail(QStringLiteral("stopped before %1").arg(step.to));
        if (!run(step))
            return fail(QStringLiteral("cannot put %1 in place").arg(step.to));
    }
    m_steps.clear();
    QFile::remove(m_journalPath);
    return true;
}

void gdrFileSetCommit::discard() {
    for (const Step& step : m_steps)
        if (step.kind == Kind::Replace)
            QFile::remove(step.from);
    m_steps.clear();
}

bool gdrFileSetCommit::run(const Step& step) {
    switch (step.kind) {
    case Kind::Backup:
        return !QFileInfo::exists(step.from) || linkBackup(step.from, step.to, true);
    case Kind::Replace:
        return renameOver(step.from, step.to);
    case Kind::Remove:
        return QFile::remove(step.to) || !QFileInfo::exists(step.to);
    }
    return false;
}

QByteArray gdrFileSetCommit::journalText(const std::vector<Step>& steps) {
    QByteArray text(kJournalHeader);
    text += '\n';
    for (const Step& step : steps)
        text += char(step.kind) + ('\t' + step.from.toUtf8()) + '\t' + step.to.toUtf8() + '\n';
    return text;
}

bool gdrFileSetCommit::parseJournal(const QByteArray& text, const QString& directory,
                                    std::vector<Step>& steps) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.front() != kJournalHeader || !lines.back().isEmpty())
        return false;
    lines.removeLast();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() != 3 || fields[0].size() != 1)
            return false;
        const Step step{Kind(fields[0][0]), QString::fromUtf8(fields[1]),
                        QString::fromUtf8(fields[2])};
        const bool known =
            step.kind == Kind::Backup || step.kind == Kind::Replace || step.kind == Kind::Remove;
        // Only files of the set's directory are removed.
        if (!known || !isSound(step) || (step.kind == Kind::Remove && !liesIn(step.to, directory)))
            return false;
        steps.push_back(step);
    }
    return true;
}

bool gdrFileSetCommit::finish(const QString& journalPath, const QString& directory) {
    QFile journal(journalPath);
    if (!journal.exists())
        return true;
    if (!journal.open(QIODevice::ReadOnly) || journal.size() > kMaxJournalBytes)
        return false;
    std::vector<Step> steps;
    if (!parseJournal(journal.read(kMaxJournalBytes), directory, steps))
        return false;
    journal.close();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        bool pending = true;
        if (step.kind == Kind::Replace) {
            // A staged file that is gone was renamed before the kill.
            pending = QFileInfo::exists(step.from);
        } else if (step.kind == Kind::Backup) {
            // Only a file that is not replaced yet is the old one.
            pending = false;
            for (size_t j = i + 1; j < steps.size(); ++j)
                if (steps[j].kind == Kind::Replace && steps[j].to == step.from)
                    pending = QFileInfo::exists(steps[j].from);
        }
        if (pending && !run(step))
            return false;
    }
    return QFile::remove(journalPath);
}

bool gdrFileSetCommit::linkBackup(const QString& file, const QString& backup, bool replaceOld) {
    if (!replaceOld && QFileInfo::exists(backup))
        return true;
    // Linked or copied under a name of its own first, the backup appears
    // whole or not at all.
    const QString fresh = backup + QStringLiteral(".lnk");
    QFile::remove(fresh);
    const bool made =
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(fresh).constData()) == 0 ||
        QFile::copy(file, fresh);
    if (!made)
        return false;
    const bool placed = replaceOld ? renameOver(fresh, backup)
                                   : ::link(QFile::encodeName(fresh).constData(),
                                            QFile::encodeName(backup).constData()) == 0 ||
                                         errno == EEXIST;
    // A rename onto a link of the same file leaves both names.
    QFile::remove(fresh);
    return placed;
}
