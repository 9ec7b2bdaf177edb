#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct gdrBgra;

// One entry of a description block: a key and its value text.
class gdrDescEntry {
public:
    gdrDescEntry() = default;
    gdrDescEntry(const QString& key, const QString& value) : m_value(value), m_key(key) {}
    gdrDescEntry(const gdrDescEntry&) = default;
    gdrDescEntry(gdrDescEntry&&) noexcept = default;
    gdrDescEntry& operator=(const gdrDescEntry&) = default;
    gdrDescEntry& operator=(gdrDescEntry&&) noexcept = default;
    virtual ~gdrDescEntry() = default;

    void set(const QString& key, const QString& value);
    void setValue(const QString& value) { m_value = value; }
    const QString& key() const { return m_key; }
    const QString& value() const { return m_value; }

private:
    QString m_value;
    QString m_key = QStringLiteral("Unknown");
};

// One block of a description: a name, ordered entries and ordered child
// blocks with one walk position over the children. Every lookup takes the
// first match in list order; long child lists get a name index so that
// readers looking up thousands of blocks by name stay linear.
//
// Text form: bytes of ISO 8859-1, lines ending in LF, CR LF or a lone CR,
// each stripped of white space; blank lines are skipped. In this order:
//   key=value   a line whose first '=' is not its first character: an entry
//   .. } ..     any other line holding '}' ends the block (the whole parse
//               at the root)
//   Name        any other line without '{' becomes the pending name
//   .. { ..     opens a child named by the pending name (ignored without
//               one); the pending name stays for further blocks
// Written: entries first, then each child as its name, "{", its content
// indented by two blanks, "}".
//
// Blocks nested deeper than kMaxDepth below the root are never created: the
// parser skips such a block with everything inside it, and adding one fails.
// This bounds the work and the size of the written text for hostile input.
class gdrDescNode {
public:
    static constexpr int32_t kMaxDepth = 64;

    explicit gdrDescNode(const QString& name, gdrDescNode* parent = nullptr);
    gdrDescNode(const gdrDescNode&) = delete;
    gdrDescNode& operator=(const gdrDescNode&) = delete;
    // Deletes the subtree without recursion, however deep it is.
    virtual ~gdrDescNode();

    // Parses Latin-1 text into this block (iteratively); true.
    bool parse(QByteArrayView latin1);
    // Appends this block's entries and child blocks as Latin-1 text, indented
    // by 2 x depth blanks; true. Texts that would break the layout are
    // written sanitised (see sanitisedKey, sanitisedName, sanitisedValue).
    bool write(QByteArray& out, int32_t depth) const;
    // Deletes all entries and child blocks; name and parent stay.
    void clear();

    const QString& name() const { return m_name; }
    gdrDescNode* parent() const { return m_parent; }
    int32_t depth() const { return m_depth; }

    int32_t childCount() const { return int32_t(m_children.size()); }
    gdrDescNode* childAt(int32_t index) const { return m_children[size_t(index)].get(); }
    // Entries are held in place: an entry's address stays valid until the
    // next entry is added to its block.
    int32_t entryCount() const { return int32_t(m_entries.size()); }
    const gdrDescEntry* entryAt(int32_t index) const { return &m_entries[size_t(index)]; }

    // First child of that name, or none. Leaves the walk position on the
    // found child, or past the end.
    gdrDescNode* findChild(const QString& name);
    // As findChild; when there is none, appends a new empty child (none only
    // when it would lie deeper than kMaxDepth).
    gdrDescNode* findOrAddChild(const QString& name);
    // Appends a new empty child and leaves the walk position on it; none
    // when it would lie deeper than kMaxDepth.
    gdrDescNode* addChild(const QString& name);

    // The walk over the child list: first, then next until none comes back.
    gdrDescNode* firstChild();
    gdrDescNode* nextChild();

    const gdrDescEntry* findEntry(const QString& key) const;
    gdrDescEntry* findEntry(const QString& key);
    gdrDescEntry* findOrAddEntry(const QString& key);
    gdrDescEntry* addEntry(const QString& key, const QString& value);

    // The forms written to a file. Line breaks become blanks everywhere. A
    // key or name is stripped of outer white space and an empty one becomes
    // "Unknown"; in names '{', '}' and '=' also become blanks. So every
    // entry and block reads back as one entry and one block, in place.
    static QString sanitisedKey(const QString& key);
    static QString sanitisedName(const QString& name);
    static QString sanitisedValue(const QString& value);

private:
    int32_t indexOfChild(const QString& name) const;
    void writeEntries(QByteArray& out, int32_t depth) const;

    QString m_name;
    gdrDescNode* m_parent = nullptr;
    int32_t m_depth = 0;
    std::vector<std::unique_ptr<gdrDescNode>> m_children;
    size_t m_walk = 0; // past the end when >= the child count
    std::vector<gdrDescEntry> m_entries;
    // First child index per name; built once the list is long, then kept.
    class ChildIndex;
    mutable std::unique_ptr<ChildIndex> m_childIndex;
};

// A whole description file: the tree under a root block "ROOT", the cursor
// that readers and writers move through it and the typed accessors. Every
// accessor works on the cursor's block. Files are bytes of ISO 8859-1;
// numbers are read and written in the C locale form.
class gdrDescFile {
public:
    gdrDescFile();
    gdrDescFile(const gdrDescFile&) = delete;
    gdrDescFile& operator=(const gdrDescFile&) = delete;
    virtual ~gdrDescFile();

    // Empties the tree, then reads the file; false (tree and file name empty)
    // when it cannot be opened or read. Malformed text never fails.
    bool load(const QString& path);
    bool load(const char* enginePath);
    // Writes the tree through a temporary file that replaces the target only
    // when everything was written; false (tree and file name kept) otherwise.
    bool save(const QString& path);
    bool save(const char* enginePath);
    bool clear();
    const QString& fileName() const { return m_fileName; }

    gdrDescNode& root() { return m_root; }
    const gdrDescNode& root() const { return m_root; }
    gdrDescNode* cursor() const { return m_cursor; }

    // --- moving the cursor ---
    // False also when the block would lie deeper than gdrDescNode::kMaxDepth.
    bool createBlock(const QString& name);
    bool enterBlock(const QString& name);
    bool leaveBlock();
    bool firstBlock(QString& name);
    bool nextBlock(QString& name);

    // --- entries of the current block ---
    // Reads give false and leave the target when the key is missing; a value
    // that does not convert reads as 0. Writes replace the first entry of the
    // key or append one.
    bool readString(const QString& key, QString& value) const;
    bool writeString(const QString& key, const QString& value);
    bool readBool(const QString& key, bool& value) const;
    bool writeBool(const QString& key, bool value);
    bool readDouble(const QString& key, double& value) const;
    bool writeDouble(const QString& key, double value);
    bool readByte(const QString& key, uint8_t& value) const;
    bool writeByte(const QString& key, uint8_t value);
    bool readInt(const QString& key, int32_t& value) const;
    bool writeInt(const QString& key, int32_t value);
    bool readUInt(const QString& key, uint32_t& value) const;
    bool writeUInt(const QString& key, uint32_t value);
    bool readInt64(const QString& key, int64_t& value) const;
    bool writeInt64(const QString& key, int64_t value);

    // --- colours: a child block with the entries R, G, B and A ---
    // The cursor stays; the lookup moves the walk position of the current
    // block as every lookup by name does. Reading defaults a missing R, G or
    // B to 0 and A to 255. Writing does nothing where no block can be added
    // (beyond gdrDescNode::kMaxDepth).
    bool readColor(const QString& name, uint32_t& argb);
    bool readRgba(const QString& name, gdrBgra& bgra);
    void writeColor(const QString& name, uint32_t argb);

    // --- the conversions of the accessors ---
    static int64_t textToInt64(const QString& text); // 0 when no integer
    static int32_t textToInt(const QString& text);   // 0 outside int32
    static uint32_t textToUInt(const QString& text); // 0 outside uint32
    static double textToDouble(const QString& text); // 0 when no number
    static QString doubleToText(double value);       // as "%g"

private:
    bool readChannels(const QString& name, uint8_t channels[4]);
    bool saveResolved(const QString& resolvedPath, const QString& path);
    bool loadResolved(const QString& resolvedPath, const QString& path);

    QString m_fileName;
    gdrDescNode m_root;
    gdrDescNode* m_cursor;
};
