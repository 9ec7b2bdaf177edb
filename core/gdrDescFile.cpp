#include "core/gdrDescFile.h"

#include "core/gdrCodec.h"
#include "core/gdrColor.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"
#include "core/gdrSaveFile.h"

#include <QFile>
#include <QHashSeed>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace {

// Substituted for keys and names that are empty after sanitising, the same text a
// default-constructed gdrDescEntry uses as its key.
const QString kUnknown = QStringLiteral("Unknown");

// Below this many children a scan is cheaper than building the index.
constexpr size_t kIndexThreshold = 8;

// White space stripped from lines, keys, values and names. 0xA0 is the
// no-break space of ISO 8859-1; 0x85 is deliberately not in the set.
bool isBlank(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0xA0;
}

// Strips blanks from both ends without copying; "  A=1 \t" gives "A=1" and an all-blank view
// becomes empty.
QByteArrayView trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(uint8_t(text[begin])))
        ++begin;
    while (end > begin && isBlank(uint8_t(text[end - 1])))
        --end;
    return text.sliced(begin, end - begin);
}

// Same stripping on UTF-16 text for the sanitisers; only the listed code units, all at or below
// 0xA0, ever match.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

// Each byte maps to the code point of the same value, so no byte sequence can fail to decode.
QString fromLatin1(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// Splits Latin-1 text into lines ending at LF, CR LF or a lone CR.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : m_text(text) {}

    // Returns the next line without its terminator and moves past it. CR followed by LF is one
    // break, so "a\r\nb" gives "a", "b" while "a\r\rb" gives "a", "", "b". A last line without a
    // terminator is still returned, and a trailing break adds no empty line because the position
    // then equals the size.
    bool next(QByteArrayView& line) {
        const qsizetype size = m_text.size();
        if (m_pos >= size)
            return false;
        const char* data = m_text.data();
        qsizetype end = m_pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        line = m_text.sliced(m_pos, end - m_pos);
        m_pos = end;
        if (m_pos < size && data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < size && data[m_pos] == '\n')
            ++m_pos;
        return true;
    }

private:
    QByteArrayView m_text;
    // Offset of the first unread byte; next reports false once it reaches the size.
    qsizetype m_pos = 0;
};

// Optional sign and at least one digit, nothing else; false on overflow.
bool parseWholeInteger(const QString& text, int64_t& out) {
    qsizetype i = 0;
    bool negative = false;
    // One leading sign is accepted; blanks are not, so " 5" and "5 " both fail.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text or a bare sign has no digit and fails.
    if (i == text.size())
        return false;
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c - u'0';
        // Rejects a digit when value*10 - digit would pass INT64_MIN; truncating division makes
        // the bound exact. For "-9223372036854775808" the last step has value -922337203685477580
        // and digit 8, bound -922337203685477580, and is allowed; digit 9 would give bound
        // -922337203685477579 and fail.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return false;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The magnitude 9223372036854775808 fits only with a minus sign, so the same digits
        // without it fail.
        if (value == std::numeric_limits<int64_t>::min())
            return false;
        value = -value;
    }
    // out is written only on success; callers preset it to 0 so a failure reads as 0.
    out = value;
    return true;
}

void appendIndent(QByteArray& out, int32_t depth) {
    // Two blanks per level, so depth 3 gives six.
    out.append(qsizetype(2) * depth, ' ');
}

void appendLine(QByteArray& out, int32_t depth, const QString& text) {
    appendIndent(out, depth);
    out.append(text.toLatin1());
    out.append('\n');
}

// Returns the input unchanged when it holds no CR or LF; otherwise each CR and each LF becomes one
// blank, so "a\r\nb" becomes "a  b" with two blanks.
QString replaceLineBreaks(const QString& text) {
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString result = text;
    for (QChar& c : result) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return result;
}

QString nonEmpty(const QString& text) {
    return text.isEmpty() ? kUnknown : text;
}

} // namespace

// ---------------------------------------------------------------------------
// gdrDescEntry

void gdrDescEntry::set(const QString& key, const QString& value) {
    m_key = key;
    m_value = value;
}

// ---------------------------------------------------------------------------
// gdrDescNode

namespace {

// FNV-1a over the UTF-16 units, seeded per process. Block names are short
// (mostly decimal numbers), where this is many times faster than qHash.
uint32_t hashName(const QString& name) {
    // Read once per process, so every hash an index stores stays comparable with later lookups.
    static const uint32_t seed = uint32_t(QHashSeed::globalSeed());
    // The 32-bit FNV offset basis and prime; XORing the seed into the start makes hashes differ
    // between runs.
    uint32_t h = 2166136261u ^ seed;
    for (const QChar c : name) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// Keys repeat from block to block ("Flags", "DataFPOS", ...): while parsing,
// recently seen keys share one text instead of allocating each time.
class KeyCache {
public:
    // Picks one of 64 slots from the length and the first and last byte: "Flags" gives (5*31 +
    // 70*7 + 115) % 64 = 56. A hit returns the stored text, sharing its data by Qt's implicit
    // sharing; a miss overwrites the slot. The view must not be empty, which parse ensures because
    // a trimmed key before a '=' at position 1 or later starts with a non-blank byte.
    QString key(QByteArrayView latin1) {
        const size_t slot =
            (size_t(latin1.size()) * 31 + uint8_t(latin1.front()) * 7 + uint8_t(latin1.back())) %
            kSlots;
        QString& cached = m_slots[slot];
        if (cached != QLatin1String(latin1.data(), latin1.size()))
            cached = fromLatin1(latin1);
        return cached;
    }

private:
    static constexpr size_t kSlots = 64;
    QString m_slots[kSlots];
};

} // namespace

// Open addressing from a name to the index of the first child of that name.
// Slots hold the name's hash and the child index (-1: free); the capacity is
// a power of two at least twice the count.
class gdrDescNode::ChildIndex {
public:
    // Built by indexOfChild once a list reaches kIndexThreshold children. It references the
    // owner's child vector and stores positions in it, which stay valid because children are only
    // appended until clear drops the index.
    explicit ChildIndex(const std::vector<std::unique_ptr<gdrDescNode>>& children)
        : m_children(children) {
        for (size_t i = 0; i < children.size(); ++i)
            add(int32_t(i));
    }

    // Probes linearly from the hash's slot until a match or a free slot. add keeps the capacity at
    // least twice the count, so a free slot always exists and the loop ends; comparing stored
    // hashes first avoids most string comparisons.
    int32_t find(const QString& name) const {
        const uint32_t hash = hashName(name);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.index < 0)
                return -1;
            if (slot.hash == hash && m_children[size_t(slot.index)]->m_name == name)
                return slot.index;
        }
    }

    // Keeps an earlier child of the same name.
    void add(int32_t index) {
        // Grows before inserting when the new count would exceed half the capacity: the first add
        // grows 0 to 16 slots, and the ninth (count 8, (8+1)*2 = 18 > 16) grows to 32.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const QString& name = m_children[size_t(index)]->m_name;
        const uint32_t hash = hashName(name);
        size_t i = hash & m_mask;
        // A later child whose name is already present is not inserted, so find keeps returning the
        // first one in list order, as the short scan does.
        for (; m_slots[i].index >= 0; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.hash == hash && m_children[size_t(slot.index)]->m_name == name)
                return;
        }
        m_slots[i] = {hash, index};
        ++m_count;
    }

private:
    struct Slot {
        uint32_t hash;
        int32_t index;
    };

    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        // Doubling keeps the capacity a power of two, so masking with size - 1 replaces a modulo.
        m_slots.assign(std::max<size_t>(16, old.size() * 2), Slot{0, -1});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index < 0)
                continue;
            // Rehashing reuses the stored hash; no name is hashed again.
            size_t i = slot.hash & m_mask;
            while (m_slots[i].index >= 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    const std::vector<std::unique_ptr<gdrDescNode>>& m_children;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The root has depth 0 and each child one more; addChild compares this with kMaxDepth.
gdrDescNode::gdrDescNode(const QString& name, gdrDescNode* parent)
    : m_name(name), m_parent(parent), m_depth(parent ? parent->m_depth + 1 : 0) {}

gdrDescNode::~gdrDescNode() {
    clear();
}

void gdrDescNode::clear() {
    m_entries.clear();
    // Detach whole subtrees into a work list so that no destructor recurses.
    std::vector<std::unique_ptr<gdrDescNode>> doomed = std::move(m_children);
    m_children.clear();
    while (!doomed.empty()) {
        std::unique_ptr<gdrDescNode> node = std::move(doomed.back());
        doomed.pop_back();
        for (auto& child : node->m_children)
            doomed.push_back(std::move(child));
        node->m_children.clear();
    }
    // The index holds positions in the list just emptied, so it is dropped; the next long list
    // builds a fresh one.
    m_childIndex.reset();
    m_walk = 0;
}

bool gdrDescNode::parse(QByteArrayView latin1) {
    // One level per open block. A level without a node is a block beyond the
    // maximum depth, whose content is skipped. Each level keeps the pending
    // name of its own parse.
    struct Level {
        gdrDescNode* node;
        QByteArrayView pending;
    };
    // The root level is never popped, which is why a '}' at root level ends the parse instead.
    std::vector<Level> levels{{this, {}}};
    KeyCache keys;
    LineReader reader(latin1);
    QByteArrayView line;
    while (reader.next(line)) {
        // A line of only blanks becomes empty and is skipped, and a key's first byte is never
        // blank.
        line = trimmed(line);
        if (line.isEmpty())
            continue;
        Level& level = levels.back();
        const qsizetype equals = line.indexOf('=');
        // equals >= 1 excludes a '=' in first place, which falls to the brace and name cases; a
        // line holding both '=' and a brace is an entry.
        if (equals >= 1) {
            if (level.node)
                level.node->addEntry(keys.key(trimmed(line.first(equals))),
                                     fromLatin1(trimmed(line.sliced(equals + 1))));
        } else if (line.contains('}')) {
            // A '}' with no open block stops parsing; the rest of the text is ignored and parse
            // still returns true.
            if (levels.size() == 1)
                break;
            levels.pop_back();
        } else if (!line.contains('{')) {
            // Only the latest name line counts: lines "A", "B", "{" open a block named B.
            level.pending = line;
        } else if (!level.pending.isEmpty()) {
            // Past kMaxDepth addChild returns null; the null level is still pushed so its matching
            // '}' pops it, and blocks inside it get null levels too, so the whole subtree is
            // skipped. Text "A\n{\nx=1\n}" gives the root one child A with entry x = "1".
            gdrDescNode* child =
                level.node ? level.node->addChild(fromLatin1(level.pending)) : nullptr;
            levels.push_back({child, {}});
        }
    }
    return true;
}

void gdrDescNode::writeEntries(QByteArray& out, int32_t depth) const {
    // Keys and values pass through the sanitisers only here, so saving never changes the stored
    // texts.
    for (const gdrDescEntry& entry : m_entries) {
        appendIndent(out, depth);
        out.append(sanitisedKey(entry.key()).toLatin1());
        out.append('=');
        out.append(sanitisedValue(entry.value()).toLatin1());
        out.append('\n');
    }
}

bool gdrDescNode::write(QByteArray& out, int32_t depth) const {
    // Iterative depth-first walk: each frame is a block and the index of its
    // next child; a block's entries are written when its frame is pushed.
    struct Frame {
        const gdrDescNode* node;
        size_t nextChild;
    };
    // The root frame's entries are written first; its own name and braces never are, so writing
    // the root yields just its content.
    std::vector<Frame> frames{{this, 0}};
    writeEntries(out, depth);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        // One level deeper per stacked frame: at depth 0 a root child A with entry x=1 is written
        // as "A", "{", "  x=1", "}".
        const int32_t frameDepth = depth + int32_t(frames.size()) - 1;
        if (frame.nextChild < frame.node->m_children.size()) {
            const gdrDescNode* child = frame.node->m_children[frame.nextChild++].get();
            appendLine(out, frameDepth, sanitisedName(child->m_name));
            appendLine(out, frameDepth, QStringLiteral("{"));
            child->writeEntries(out, frameDepth + 1);
            frames.push_back({child, 0});
        } else {
            frames.pop_back();
            // The popped child's name and "{" were written at its parent's depth, one less than
            // its own; the root's frame pops without a brace.
            if (!frames.empty())
                appendLine(out, frameDepth - 1, QStringLiteral("}"));
        }
    }
    return true;
}

int32_t gdrDescNode::indexOfChild(const QString& name) const {
    // Short lists scan; longer ones build the index on first use, which is why m_childIndex is
    // mutable in this const method.
    if (m_children.size() < kIndexThreshold) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->m_name == name)
                return int32_t(i);
        }
        return -1;
    }
    if (!m_childIndex)
        m_childIndex = std::make_unique<ChildIndex>(m_children);
    return m_childIndex->find(name);
}

gdrDescNode* gdrDescNode::findChild(const QString& name) {
    const int32_t index = indexOfChild(name);
    if (index < 0) {
        // A miss moves the walk past the end, so a following nextChild returns null.
        m_walk = m_children.size();
        return nullptr;
    }
    m_walk = size_t(index);
    return m_children[m_walk].get();
}

gdrDescNode* gdrDescNode::findOrAddChild(const QString& name) {
    gdrDescNode* child = findChild(name);
    return child ? child : addChild(name);
}

gdrDescNode* gdrDescNode::addChild(const QString& name) {
    // The root has depth 0, so the deepest block has depth kMaxDepth; a child of such a block is
    // refused.
    if (m_depth >= kMaxDepth)
        return nullptr;
    m_children.push_back(std::make_unique<gdrDescNode>(name, this));
    m_walk = m_children.size() - 1;
    // Once built, the index is updated on every append and never rebuilt.
    if (m_childIndex)
        m_childIndex->add(int32_t(m_walk));
    return m_children.back().get();
}

gdrDescNode* gdrDescNode::firstChild() {
    if (m_children.empty())
        return nullptr;
    m_walk = 0;
    return m_children.front().get();
}

gdrDescNode* gdrDescNode::nextChild() {
    // Stops incrementing at the size, so calls after the end keep returning null.
    if (m_walk < m_children.size())
        ++m_walk;
    return m_walk < m_children.size() ? m_children[m_walk].get() : nullptr;
}

const gdrDescEntry* gdrDescNode::findEntry(const QString& key) const {
    for (const gdrDescEntry& entry : m_entries) {
        if (entry.key() == key)
            return &entry;
    }
    return nullptr;
}

gdrDescEntry* gdrDescNode::findEntry(const QString& key) {
    // Reuses the const search; the entry belongs to this non-const node, so the returned pointer
    // may be written through.
    return const_cast<gdrDescEntry*>(std::as_const(*this).findEntry(key));
}

gdrDescEntry* gdrDescNode::findOrAddEntry(const QString& key) {
    gdrDescEntry* entry = findEntry(key);
    // A new entry starts with an empty value for the caller to set.
    return entry ? entry : addEntry(key, QString());
}

gdrDescEntry* gdrDescNode::addEntry(const QString& key, const QString& value) {
    // Most blocks hold a few entries: one allocation for the first two.
    if (m_entries.empty())
        m_entries.reserve(2);
    return &m_entries.emplace_back(key, value);
}

QString gdrDescNode::sanitisedKey(const QString& key) {
    // Line breaks become blanks before trimming, so "\nX" becomes " X" and then "X"; an all-blank
    // key becomes "Unknown".
    return nonEmpty(trimmed(replaceLineBreaks(key)));
}

QString gdrDescNode::sanitisedName(const QString& name) {
    QString result = replaceLineBreaks(name);
    for (QChar& c : result) {
        // Braces or '=' would make the name line read as a brace line or an entry; "a=b}" is
        // written as "a b".
        if (c == u'{' || c == u'}' || c == u'=')
            c = u' ';
    }
    return nonEmpty(trimmed(result));
}

QString gdrDescNode::sanitisedValue(const QString& value) {
    // Values keep blanks, braces and '=' because parse splits an entry only at its first '='; only
    // line breaks are replaced.
    return replaceLineBreaks(value);
}

// ---------------------------------------------------------------------------
// gdrDescFile

gdrDescFile::gdrDescFile() : m_root(QStringLiteral("ROOT")), m_cursor(&m_root) {}

gdrDescFile::~gdrDescFile() {
    clear();
}

// The root keeps its name and the cursor returns to it; always true.
bool gdrDescFile::clear() {
    m_root.clear();
    m_cursor = &m_root;
    m_fileName.clear();
    return true;
}

bool gdrDescFile::load(const QString& path) {
    return loadResolved(gdrPathResolver::resolve(path), path);
}

bool gdrDescFile::load(const char* enginePath) {
    // A null engine path gives an empty stored file name; the resolver still receives the pointer
    // as passed.
    return loadResolved(gdrPathResolver::resolve(enginePath),
                        gdrCodec::toUnicode(enginePath ? enginePath : ""));
}

bool gdrDescFile::loadResolved(const QString& resolvedPath, const QString& path) {
    // Clearing first means a failed open or read leaves an empty tree and no file name.
    clear();
    QFile file;
    if (!gdrRegularFile::openRead(file, resolvedPath))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error after opening fails too, so a partly read file is never parsed.
    if (file.error() != QFileDevice::NoError)
        return false;
    m_root.parse(bytes);
    // The stored name is the caller's path, not the resolved one.
    m_fileName = path;
    return true;
}

bool gdrDescFile::save(const QString& path) {
    return saveResolved(gdrPathResolver::resolve(path), path);
}

bool gdrDescFile::save(const char* enginePath) {
    return saveResolved(gdrPathResolver::resolve(enginePath),
                        gdrCodec::toUnicode(enginePath ? enginePath : ""));
}

bool gdrDescFile::saveResolved(const QString& resolvedPath, const QString& path) {
    QByteArray text;
    // The whole text is built in memory before anything touches the disk.
    m_root.write(text, 0);
    if (!gdrSaveFile::save(resolvedPath, text))
        return false;
    m_fileName = path;
    return true;
}

bool gdrDescFile::createBlock(const QString& name) {
    // An existing block of that name makes this fail with the cursor unmoved.
    if (m_cursor->findChild(name))
        return false;
    gdrDescNode* child = m_cursor->addChild(name);
    if (!child)
        return false;
    m_cursor = child;
    return true;
}

bool gdrDescFile::enterBlock(const QString& name) {
    gdrDescNode* child = m_cursor->findChild(name);
    if (!child)
        return false;
    m_cursor = child;
    return true;
}

bool gdrDescFile::leaveBlock() {
    // At the root there is no parent; the cursor stays and the call still succeeds.
    if (m_cursor->parent())
        m_cursor = m_cursor->parent();
    return true;
}

bool gdrDescFile::firstBlock(QString& name) {
    // Enters the first child; since nextBlock walks the cursor's own children, a caller iterating
    // siblings must leaveBlock back to the parent before each nextBlock.
    gdrDescNode* child = m_cursor->firstChild();
    if (!child)
        return false;
    m_cursor = child;
    name = child->name();
    return true;
}

bool gdrDescFile::nextBlock(QString& name) {
    // Advances the walk of the current block, which is the parent after leaveBlock, and enters the
    // next child.
    gdrDescNode* child = m_cursor->nextChild();
    if (!child)
        return false;
    m_cursor = child;
    name = child->name();
    return true;
}

// --- conversions -----------------------------------------------------------

int64_t gdrDescFile::textToInt64(const QString& text) {
    int64_t value = 0;
    // Text with a blank, a decimal point or an overflow gives 0, e.g. "12 " or "1.5".
    return parseWholeInteger(text, value) ? value : 0;
}

int32_t gdrDescFile::textToInt(const QString& text) {
    int64_t value = 0;
    // "2147483648" parses as 64-bit but lies outside int32 and gives 0.
    if (!parseWholeInteger(text, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(value);
}

uint32_t gdrDescFile::textToUInt(const QString& text) {
    int64_t value = 0;
    // A leading '-' fails even for "-0"; "+7" reads as 7 and "4294967296" gives 0.
    if (text.startsWith(u'-') || !parseWholeInteger(text, value) ||
        value > std::numeric_limits<uint32_t>::max())
        return 0;
    return uint32_t(value);
}

double gdrDescFile::textToDouble(const QString& text) {
    // Values are Latin-1, so a character beyond it cannot be part of a number.
    QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // std::from_chars accepts no leading '+', so one is skipped; "+-1" keeps it and fails, as does
    // a lone "+".
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text must be consumed: "1.5x" and " 1.5" give 0, and empty text fails through
    // begin == end.
    if (error != std::errc() || stop != end || begin == end)
        return 0;
    return value;
}

QString gdrDescFile::doubleToText(double value) {
    char buffer[32];
    // Six significant digits in general format, as printf's %g: 0.1 gives "0.1" and 1234567 gives
    // "1.23457e+06"; 32 bytes hold the longest such form.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// --- typed entries ---------------------------------------------------------

bool gdrDescFile::readString(const QString& key, QString& value) const {
    const gdrDescEntry* entry = m_cursor->findEntry(key);
    if (!entry)
        return false;
    value = entry->value();
    return true;
}

bool gdrDescFile::writeString(const QString& key, const QString& value) {
    // Always true; only the first entry of the key is updated, later duplicates stay as they are.
    m_cursor->findOrAddEntry(key)->setValue(value);
    return true;
}

bool gdrDescFile::readBool(const QString& key, bool& value) const {
    int32_t number = 0;
    if (!readInt(key, number))
        return false;
    // Any non-zero integer is true; text that is not an integer reads as 0 and so false, while the
    // call still returns true.
    value = number != 0;
    return true;
}

bool gdrDescFile::writeBool(const QString& key, bool value) {
    return writeString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool gdrDescFile::readDouble(const QString& key, double& value) const {
    QString text;
    if (!readString(key, text))
        return false;
    value = textToDouble(text);
    return true;
}

bool gdrDescFile::writeDouble(const QString& key, double value) {
    return writeString(key, doubleToText(value));
}

bool gdrDescFile::readByte(const QString& key, uint8_t& value) const {
    int32_t number = 0;
    if (!readInt(key, number))
        return false;
    // Keeps the low 8 bits: 300 reads as 44 and -1 as 255.
    value = uint8_t(number & 0xFF);
    return true;
}

bool gdrDescFile::writeByte(const QString& key, uint8_t value) {
    return writeString(key, QString::number(value));
}

bool gdrDescFile::readInt(const QString& key, int32_t& value) const {
    QString text;
    if (!readString(key, text))
        return false;
    value = textToInt(text);
    return true;
}

bool gdrDescFile::writeInt(const QString& key, int32_t value) {
    return writeString(key, QString::number(value));
}

bool gdrDescFile::readUInt(const QString& key, uint32_t& value) const {
    QString text;
    if (!readString(key, text))
        return false;
    value = textToUInt(text);
    return true;
}

bool gdrDescFile::writeUInt(const QString& key, uint32_t value) {
    return writeString(key, QString::number(value));
}

bool gdrDescFile::readInt64(const QString& key, int64_t& value) const {
    QString text;
    if (!readString(key, text))
        return false;
    value = textToInt64(text);
    return true;
}

bool gdrDescFile::writeInt64(const QString& key, int64_t value) {
    return writeString(key, QString::number(value));
}

// --- colours ---------------------------------------------------------------

bool gdrDescFile::readChannels(const QString& name, uint8_t channels[4]) {
    // Looks only among the cursor's children and moves the cursor block's walk position.
    gdrDescNode* block = m_cursor->findChild(name);
    if (!block)
        return false;
    // R, G, B default to 0 and A to 255.
    static const QString keys[4] = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"),
                                    QStringLiteral("A")};
    for (int i = 0; i < 4; ++i) {
        const gdrDescEntry* entry = block->findEntry(keys[i]);
        // Each value is truncated to 8 bits, so 256 reads as 0; text that is not an integer reads
        // as 0.
        channels[i] = entry ? uint8_t(textToInt(entry->value()) & 0xFF) : (i == 3 ? 255 : 0);
    }
    return true;
}

bool gdrDescFile::readColor(const QString& name, uint32_t& argb) {
    uint8_t rgba[4];
    if (!readChannels(name, rgba))
        return false;
    // Packs A, R, G, B from high to low byte: R 255, G 128, B 0, A 255 give 0xFFFF8000.
    argb = uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    return true;
}

bool gdrDescFile::readRgba(const QString& name, gdrBgra& bgra) {
    uint8_t rgba[4];
    if (!readChannels(name, rgba))
        return false;
    // Fields are assigned by name, so the struct's memory order does not matter here.
    bgra.red = rgba[0];
    bgra.green = rgba[1];
    bgra.blue = rgba[2];
    bgra.alpha = rgba[3];
    return true;
}

void gdrDescFile::writeColor(const QString& name, uint32_t argb) {
    // An existing block is reused, and any other entries in it are kept.
    gdrDescNode* block = m_cursor->findOrAddChild(name);
    if (!block)
        return;
    // Unpacks the layout readColor builds: 0x80FF0000 writes R=255, G=0, B=0, A=128.
    block->findOrAddEntry(QStringLiteral("R"))->setValue(QString::number((argb >> 16) & 0xFF));
    block->findOrAddEntry(QStringLiteral("G"))->setValue(QString::number((argb >> 8) & 0xFF));
    block->findOrAddEntry(QStringLiteral("B"))->setValue(QString::number(argb & 0xFF));
    block->findOrAddEntry(QStringLiteral("A"))->setValue(QString::number((argb >> 24) & 0xFF));
}
