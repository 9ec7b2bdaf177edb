#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// One step of putting a set of files in place. Files are named relative to
// the journal's directory: a plain name, or a plain name inside one of the
// set's tile directories ("<name>_tiles/<name>").
struct gdrCommitStep {
    enum class Kind : char { Backup = 'B', Replace = 'R', Remove = 'D' };
    Kind kind = Kind::Replace;
    QByteArray from; // the file backed up, the staged file; empty for a removal
    QByteArray to;   // the backup, the target
    // Of the staged file of a replacement: its size and CRC-32, which tell
    // whether a file is the new version.
    int64_t size = 0;
    uint32_t crc = 0;
    bool operator==(const gdrCommitStep&) const = default;
};

// The text of a commit journal and the rules every journal keeps. A journal
// is "atlas file set 2" and a line per step: "B\t<file>\t<file>_bak",
// "R\t<target>_new\t<target>\t<size>\t<crc, 8 hex digits>" (or ".new"),
// "D\t\t<tile directory>/<file>", each ending in LF. No file is named twice,
// a backup is of a file a later step replaces, only tile files are removed,
// no staged file is larger than kMaxFileBytes and no name is the journal's
// own. The first format ("atlas file set 1", absolute paths) is no journal
// any more.
class gdrCommitJournal {
public:
    static constexpr char kHeader[] = "atlas file set 2";
    // Far more than the steps of any real set; a larger journal is no journal.
    static constexpr int64_t kMaxBytes = int64_t(64) << 20;
    // The largest file of a set, the engine's limit of a binary file (its
    // descriptions are far smaller). No commit puts a larger one in place,
    // so a journal that names a larger staged file is refused without
    // reading it.
    static constexpr int64_t kMaxFileBytes = INT32_MAX;

    static QByteArray text(const std::vector<gdrCommitStep>& steps);
    // The steps of a journal; false, with why, when the text or a step
    // breaks a rule.
    static bool parse(const QByteArray& text, const QByteArray& journalName,
                      std::vector<gdrCommitStep>& steps, QString& why);
    // Whether the steps keep the rules; why not.
    static bool check(const std::vector<gdrCommitStep>& steps, const QByteArray& journalName,
                      QString& why);
    // A plain name or "<name>_tiles/<name>": no other separator, no "." or
    // "..", no control character.
    static bool isName(const QByteArray& name);
    // The tile directory of a name; empty for a plain name.
    static QByteArray directoryOf(const QByteArray& name);
    // The name inside its directory.
    static QByteArray leafOf(const QByteArray& name);
};
