/*
 * Turns a list of commit steps into journal text and back, and checks that the steps keep the
 * journal's rules. parse splits the text into lines and tab-separated fields, builds each step,
 * and then hands the whole list to check. On any failure it empties steps and fills why. check
 * walks the steps in order and tracks every name already used, starting with the journal's own, so
 * that none appears twice.
 */
#include "core/gdrCommitJournal.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

constexpr QByteArrayView kTileDirectorySuffix("_tiles");
constexpr QByteArrayView kBackupSuffix("_bak");
constexpr QByteArrayView kStagedSuffixes[] = {QByteArrayView("_new"), QByteArrayView(".new")};
// A CRC is always written as exactly eight lowercase hex digits, padded on the left with zeros.
constexpr int kCrcDigits = 8;
// Eighteen digits stay below the int64_t limit, so the size loop in parseSize cannot overflow.
constexpr int kMostSizeDigits = 18;

// Refuses a part that is empty, "." or "..", and any part holding a control byte, DEL or a slash.
bool isComponent(QByteArrayView part) {
    if (part.isEmpty() || part == "." || part == "..")
        return false;
    return std::none_of(part.begin(), part.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '/';
    });
}

bool hasSuffixAfter(const QByteArray& name, const QByteArray& stem, QByteArrayView suffix) {
    // The length check means the name is the stem plus the suffix with nothing between: "a_new"
    // matches stem "a" with "_new", but "ab_new" does not.
    return name.size() == stem.size() + suffix.size() && name.startsWith(stem) &&
           name.endsWith(suffix);
}

bool isStagedNameOf(const QByteArray& staged, const QByteArray& target) {
    return std::any_of(
        std::begin(kStagedSuffixes), std::end(kStagedSuffixes),
        [&](QByteArrayView suffix) { return hasSuffixAfter(staged, target, suffix); });
}

// Decimal digits only, no sign, no leading zero but "0".
bool parseSize(const QByteArray& field, int64_t& size) {
    // A leading zero is refused so that each size has one spelling: "0" passes and "007" does not.
    if (field.isEmpty() || field.size() > kMostSizeDigits || (field.size() > 1 && field[0] == '0'))
        return false;
    size = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + (c - '0');
    }
    return true;
}

bool parseCrc(const QByteArray& field, uint32_t& crc) {
    if (field.size() != kCrcDigits)
        return false;
    crc = 0;
    for (const char c : field) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && (c < 'a' || c > 'f'))
            return false;
        // Uppercase hex is refused, matching the lowercase that text() writes; "0000001f" gives
        // 31.
        crc = crc << 4 | uint32_t(digit ? c - '0' : c - 'a' + 10);
    }
    return true;
}

} // namespace

bool gdrCommitJournal::isName(const QByteArray& name) {
    // Only the first slash splits the name. A second slash lands in the leaf, which isComponent
    // refuses, so "a_tiles/b/c" is no name.
    const qsizetype slash = name.indexOf('/');
    if (slash < 0)
        return isComponent(name);
    const QByteArrayView directory = QByteArrayView(name).first(slash);
    return directory.endsWith(kTileDirectorySuffix) && isComponent(directory) &&
           isComponent(QByteArrayView(name).sliced(slash + 1));
}

QByteArray gdrCommitJournal::directoryOf(const QByteArray& name) {
    const qsizetype slash = name.indexOf('/');
    return slash < 0 ? QByteArray() : name.left(slash);
}

QByteArray gdrCommitJournal::leafOf(const QByteArray& name) {
    // With no slash, indexOf gives -1, so mid(0) returns the whole name.
    return name.mid(name.indexOf('/') + 1);
}

QByteArray gdrCommitJournal::text(const std::vector<gdrCommitStep>& steps) {
    QByteArray text(kHeader);
    text += '\n';
    for (const gdrCommitStep& step : steps) {
        // char(step.kind) is the letter B, R or D. The parentheses make the first + join
        // QByteArrays rather than add a char to a char.
        text += char(step.kind) + ('\t' + step.from) + '\t' + step.to;
        if (step.kind == gdrCommitStep::Kind::Replace)
            text += '\t' + QByteArray::number(step.size) + '\t' +
                    QByteArray::number(step.crc, 16).rightJustified(kCrcDigits, '0');
        text += '\n';
    }
    return text;
}

bool gdrCommitJournal::parse(const QByteArray& text, const QByteArray& journalName,
                             std::vector<gdrCommitStep>& steps, QString& why) {
    steps.clear();
    if (!text.endsWith('\n')) {
        why = QStringLiteral("it does not end with a whole line");
        return false;
    }
    // The final LF is dropped before splitting, so a text with N steps yields the header plus N
    // lines and no trailing empty one.
    const QList<QByteArray> lines = text.first(text.size() - 1).split('\n');
    if (lines.front() != kHeader) {
        why = QStringLiteral("it does not start with \"%1\"").arg(QLatin1StringView(kHeader));
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        gdrCommitStep step;
        // Each line needs a one-byte kind and at least two names; the kind letter then decides how
        // many more fields must follow.
        bool ok = fields.size() >= 3 && fields[0].size() == 1;
        if (ok) {
            step.kind = gdrCommitStep::Kind(fields[0][0]);
            step.from = fields[1];
            step.to = fields[2];
            if (step.kind == gdrCommitStep::Kind::Replace)
                ok = fields.size() == 5 && parseSize(fields[3], step.size) &&
                     parseCrc(fields[4], step.crc);
            else
                ok = fields.size() == 3 && (step.kind == gdrCommitStep::Kind::Backup ||
                                            step.kind == gdrCommitStep::Kind::Remove);
        }
        if (!ok) {
            why = QStringLiteral("line %1 is no step").arg(i + 1);
            steps.clear();
            return false;
        }
        steps.push_back(step);
    }
    if (!check(steps, journalName, why)) {
        steps.clear();
        return false;
    }
    return true;
}

bool gdrCommitJournal::check(const std::vector<gdrCommitStep>& steps, const QByteArray& journalName,
                             QString& why) {
    // Seeding the set with the journal's own name makes any step that names it fail.
    QSet<QByteArray> named{journalName};
    const auto nameOnce = [&named](const QByteArray& name) {
        if (!isName(name) || named.contains(name))
            return false;
        named.insert(name);
        return true;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const gdrCommitStep& step = steps[i];
        bool sound = false;
        switch (step.kind) {
        case gdrCommitStep::Kind::Backup:
            // The file itself is named again by the step that replaces it.
            sound =
                isName(step.from) && hasSuffixAfter(step.to, step.from, kBackupSuffix) &&
                nameOnce(step.to) &&
                std::any_of(steps.begin() + qsizetype(i) + 1, steps.end(), [&](const auto& later) {
                    // Only a replacement later in the list counts; one before the backup does not.
                    return later.kind == gdrCommitStep::Kind::Replace && later.to == step.from;
                });
            break;
        case gdrCommitStep::Kind::Replace:
            // This is checked before the name rules so that an oversized file gets its own
            // message.
            if (step.size > kMaxFileBytes) {
                why = QStringLiteral("step %1: %2 of %3 bytes is larger than any file of a set")
                          .arg(i + 1)
                          .arg(QFile::decodeName(step.from))
                          .arg(step.size);
                return false;
            }
            sound = isStagedNameOf(step.from, step.to) && step.size >= 0 && nameOnce(step.from) &&
                    nameOnce(step.to);
            break;
        case gdrCommitStep::Kind::Remove:
            // A removal has no source and names only a file inside a tile directory, such as
            // "x_tiles/3"; a plain file is never removed.
            sound = step.from.isEmpty() && !directoryOf(step.to).isEmpty() && nameOnce(step.to);
            break;
        }
        if (!sound) {
            why = QStringLiteral("step %1 breaks the rules").arg(i + 1);
            return false;
        }
    }
    return true;
}
