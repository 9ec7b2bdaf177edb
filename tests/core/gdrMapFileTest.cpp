/*
 * Google Test cases for gdrMapFile, a file of tagged items and nested sections. Files are written
 * with create and reach disk through a temporary file on close or destruction. They are read back
 * either with open, which checks them, or with loadContent, which does not. Content builds golden
 * and damaged content byte by byte, and rawRecord wraps it in the 8-byte header of an unpacked
 * file, so tests can compare exact bytes and feed open broken input. The tests cover lookups,
 * typed reads, where failures leave the position, and the fingerprint identity key.
 */
#include "core/gdrMapFile.h"
#include "core/gdrCodec.h"
#include "core/gdrMemBlock.h"
#include "core/gdrString.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

// Hand-built section file content, little-endian, for golden and damaged files.
class Content {
public:
    // Every number is written little-endian; word keeps the low two bytes and raw32 keeps all
    // four.
    Content& word(uint16_t w) { return raw32Bytes(w, 2); }
    Content& raw32(int32_t v) { return raw32Bytes(uint32_t(v), 4); }
    // An int32 item is the type word 1 followed by the value.
    Content& int32Item(int32_t v) { return word(1).raw32(v); }
    // A text item is the type word 0, a 32-bit length, and the bytes with no terminator.
    Content& text(const char* s) {
        word(0).raw32(int32_t(std::strlen(s)));
        bytes.append(s);
        return *this;
    }
    // A named item starts with tag word 200 and its name as text; the value item follows as a
    // separate item.
    Content& named(const char* name) { return word(200).text(name); }
    // Section header with a placeholder end offset; returns where to patch it.
    int32_t open(uint16_t tag, const char* name, const int32_t* key, const int32_t* userValue) {
        // A header is the tag, the type word 1, the end offset (patched later by close), and the
        // name as text. The key and user value follow as int32 items when given; a key is written
        // for keyed sections.
        word(tag).word(1);
        const int32_t at = int32_t(bytes.size());
        raw32(-1).text(name);
        if (key)
            int32Item(*key);
        if (userValue)
            int32Item(*userValue);
        return at;
    }
    // The end offset points just past the end tag and counts from the start of bytes. A section
    // built apart from the content before it must therefore be shifted later.
    void close(uint16_t endTag, int32_t at) {
        word(endTag);
        const int32_t end = int32_t(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(uint32_t(end) >> (8 * i));
    }
    // "_fileinfo_" of a file with the given class name.
    Content& fileInfo(const char* className) {
        // The 85 bytes add up as follows: 8 + 16 for the header and its name, 16 + 6 for
        // "_Version" = 1, 18 + 19 for "_Classname" with a 13-letter class name, and 2 for the end
        // tag.
        const int32_t at = open(201, "_fileinfo_", nullptr, nullptr);
        named("_Version").int32Item(1);
        named("_Classname").text(className);
        close(202, at);
        return *this;
    }

    QByteArray bytes;

private:
    Content& raw32Bytes(uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.append(char(v >> (8 * i)));
        return *this;
    }
};

// Wraps content as an unpacked file: the content length as 4 little-endian bytes, then four 0xFF
// bytes (read back as -1), then the content itself.
QByteArray rawRecord(const QByteArray& content) {
    QByteArray out;
    const uint32_t n = uint32_t(content.size());
    for (int i = 0; i < 4; ++i)
        out.append(char(n >> (8 * i)));
    out.append(QByteArray::fromHex("ffffffff"));
    return out + content;
}

// Assembles the 4 bytes at offset at, lowest first, into a signed value.
int32_t int32At(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return int32_t(v);
}

// The 85 bytes of "_fileinfo_" of a new file of version 1.
QByteArray goldenFileInfo() {
    return QByteArray::fromHex("c900010055000000") + QByteArray::fromHex("00000a000000") +
           QByteArray("_fileinfo_") + QByteArray::fromHex("c8000000 08000000") +
           QByteArray("_Version") + QByteArray::fromHex("0100 01000000") +
           QByteArray::fromHex("c8000000 0a000000") + QByteArray("_Classname") +
           QByteArray::fromHex("0000 0d000000") + QByteArray("u_mapfile_002") +
           QByteArray::fromHex("ca00");
}

class gdrMapFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        gdrCodec::reset();
    }

    QString osPath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The engine's 8-bit path of a file in the temporary directory.
    const char* path(const char* name) {
        return m_paths.emplace_back(gdrCodec::fromUnicode(osPath(name))).constData();
    }
    QByteArray fileBytes(const char* name) const {
        QFile f(osPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void putFile(const char* name, const QByteArray& bytes) const {
        QFile f(osPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The content of a file, read back through the file itself.
    static QByteArray contentOf(gdrMapFile& f) {
        // Reads size() bytes from the current position, so it is used right after open or
        // loadContent while the position is still 0.
        QByteArray out(int(f.size()), '\0');
        EXPECT_EQ(f.readRaw(out.data(), int32_t(out.size())), int32_t(out.size()));
        return out;
    }

    QTemporaryDir m_dir;
    std::list<QByteArray> m_paths;
};

// --- the file form ---

TEST_F(gdrMapFileTest, NewFileHoldsFileInfoAndIdentitySection) {
    gdrMapFile f;
    ASSERT_TRUE(f.create(path("new.map"), 1, false));
    ASSERT_TRUE(f.close());

    const QByteArray file = fileBytes("new.map");
    // The file is an 8-byte header (the content length, then -1) followed by the content. The
    // content starts with the 85-byte "_fileinfo_" section.
    ASSERT_GE(file.size(), 8 + 85);
    const QByteArray content = file.mid(8);
    EXPECT_EQ(int32At(file, 0), content.size());
    EXPECT_EQ(int32At(file, 4), -1);
    EXPECT_EQ(content.left(85), goldenFileInfo());

    // The identity key is the fingerprint of those first 85 bytes only. The
    // "_identity_key_section_" that follows stores it as the text "_IdentityKey", with user value
    // 1.
    const gdrString key =
        gdrMapFile::fingerprint(reinterpret_cast<const uint8_t*>(content.constData()), 85);
    EXPECT_STREQ(f.identityKey().text(), key.text());

    Content identity;
    const int32_t one = 1;
    const int32_t at = identity.open(201, "_identity_key_section_", nullptr, &one);
    identity.named("_IdentityKey").text(key.text());
    identity.close(202, at);
    // End offsets are absolute: shift the one built from 0.
    QByteArray expected = identity.bytes;
    // Built alone, the section's end offset counts from 0; in the file it sits after the 85 bytes
    // of "_fileinfo_".
    const int32_t end = 85 + int32At(expected, at);
    for (int i = 0; i < 4; ++i)
        expected[at + i] = char(uint32_t(end) >> (8 * i));
    EXPECT_EQ(content.mid(85), expected);

    gdrMapFile back;
    ASSERT_TRUE(back.open(path("new.map")));
    EXPECT_STREQ(back.identityKey().text(), key.text());
    EXPECT_EQ(back.version(), 1);
    EXPECT_FALSE(back.isPacked());
}

TEST_F(gdrMapFileTest, FingerprintSumsAndXorsTheBytes) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // For "abc", h runs 97, then 97 x 33 + 98 = 3299, then 3299 x 33 + 99 = 108966. The xor 97 ^
    // 98 ^ 99 is 96, and the key prints both in decimal joined by "-". Zero bytes give "0-0".
    EXPECT_STREQ(gdrMapFile::fingerprint(abc, 3).text(), "108966-96");
    EXPECT_STREQ(gdrMapFile::fingerprint(abc, 0).text(), "0-0");
    // h wraps at 32 bits.
    const std::vector<uint8_t> ff(16, 0xFF);
    // Sixteen 0xFF bytes xor to 0, and uint32_t arithmetic reproduces the 32-bit wrap of h.
    uint32_t h = 0;
    for (uint8_t b : ff)
        h = h * 33u + b;
    const std::string expected = std::to_string(h) + "-0";
    EXPECT_STREQ(gdrMapFile::fingerprint(ff.data(), 16).text(), expected.c_str());
}

TEST_F(gdrMapFileTest, SectionsAfterFileInfoCarryTheirUserValue) {
    gdrMapFile f;
    // The version 7 given to create is read back by open.
    ASSERT_TRUE(f.create(path("s.map"), 7, false));
    ASSERT_TRUE(f.createSection("S", 9));
    ASSERT_TRUE(f.close());
    const QByteArray content = fileBytes("s.map").mid(8);
    EXPECT_EQ(content.mid(85, 23), QByteArray::fromHex("c9000100 6c000000 0000 01000000") +
                                       QByteArray("S") + QByteArray::fromHex("0100 09000000 ca00"))
        << "end offset 108, just past the end tag";

    gdrMapFile back;
    ASSERT_TRUE(back.open(path("s.map")));
    EXPECT_EQ(back.version(), 7);
    ASSERT_TRUE(back.findSection("S"));
    EXPECT_EQ(back.sectionUserValue(), 9);
    EXPECT_TRUE(back.closeSection());
    // Outside any section the user value is -1.
    EXPECT_EQ(back.sectionUserValue(), -1);
}

TEST_F(gdrMapFileTest, PackedAndRawFilesHoldTheSameContent) {
    for (bool packed : {false, true}) {
        gdrMapFile f;
        f.setGrowStep(16); // many small growths
        ASSERT_TRUE(f.create(path(packed ? "p.map" : "r.map"), 1, packed));
        ASSERT_TRUE(f.createSection("DATA"));
        for (int32_t i = 0; i < 1000; ++i)
            ASSERT_TRUE(f.writeInt32(i));
        ASSERT_TRUE(f.close());
    }
    const QByteArray packedFile = fileBytes("p.map");
    const QByteArray rawFile = fileBytes("r.map");
    // A packed file starts with the marker "comp", an unpacked one with its content length. With
    // 1000 ints written, the packed file comes out smaller.
    EXPECT_TRUE(packedFile.startsWith("comp"));
    EXPECT_EQ(int32At(rawFile, 0), rawFile.size() - 8);
    EXPECT_LT(packedFile.size(), rawFile.size());

    gdrMapFile p;
    gdrMapFile r;
    ASSERT_TRUE(p.open(path("p.map")));
    ASSERT_TRUE(r.open(path("r.map")));
    EXPECT_TRUE(p.isPacked());
    EXPECT_FALSE(r.isPacked());
    // Once opened, both files hold the very same content, so their identity keys, fingerprints of
    // that content's start, agree too.
    EXPECT_EQ(contentOf(p), rawFile.mid(8));
    EXPECT_EQ(contentOf(r), rawFile.mid(8));
    EXPECT_EQ(p.identityKey(), r.identityKey());
}

TEST_F(gdrMapFileTest, MarkerWithARawRecordStillOpens) {
    // Here the marker "comp" is followed by an unpacked record holding only "_fileinfo_". open
    // still accepts it, reports it as packed, and needs no identity section.
    putFile("m.map", QByteArray("comp") + rawRecord(Content().fileInfo("u_mapfile_002").bytes));
    gdrMapFile f;
    EXPECT_TRUE(f.open(path("m.map")));
    EXPECT_TRUE(f.isPacked());
    EXPECT_TRUE(f.findSection("_fileinfo_")) << "never has a user value, whatever the revision";
    int32_t version = 0;
    // As throughout these tests, a typed read returns the value's byte count (4 here) on success
    // and -1 on failure.
    EXPECT_EQ(f.readNamedInt32("_Version", &version), 4);
    EXPECT_EQ(version, 1);
}

// --- writing through a temporary file ---

TEST_F(gdrMapFileTest, CreateFailsAtOnceWhenTheTargetCannotBeWritten) {
    gdrMapFile f;
    // create checks the target at once. A missing directory, an empty name and the temporary
    // directory itself all fail, and a failed create leaves nothing open to write to.
    EXPECT_FALSE(f.create(path("missing/dir/x.map"), 1, false));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.writeInt32(1));
    EXPECT_FALSE(f.create("", 1, false));
    EXPECT_FALSE(f.create(path(""), 1, false)) << "a directory is no target";
}

TEST_F(gdrMapFileTest, TargetIsReplacedOnlyWhenClosed) {
    putFile("t.map", "old");
    gdrMapFile f;
    // Until close, the target keeps its old bytes.
    ASSERT_TRUE(f.create(path("t.map"), 1, true));
    EXPECT_EQ(fileBytes("t.map"), QByteArray("old"));
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(fileBytes("t.map").startsWith("comp"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "no temporary left";
}

TEST_F(gdrMapFileTest, CloseReportsAFileThatCouldNotBeWritten) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    gdrMapFile f;
    ASSERT_TRUE(f.create(path("sub/x.map"), 1, false));
    // Removing the directory after create makes the write at close fail. close still ends the
    // file, and a second close has nothing to do.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("sub"))).removeRecursively());
    EXPECT_FALSE(f.close());
    EXPECT_FALSE(f.isOpen());
    EXPECT_TRUE(f.close()) << "nothing left to write";
}

TEST_F(gdrMapFileTest, DestructorWritesACreatedFile) {
    {
        gdrMapFile f;
        ASSERT_TRUE(f.create(path("d.map"), 3, false));
        ASSERT_TRUE(f.writeNamedInt32("n", 42));
    }
    gdrMapFile back;
    ASSERT_TRUE(back.open(path("d.map")));
    int32_t n = 0;
    EXPECT_EQ(back.readNamedInt32("n", &n), 4);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(back.version(), 3);
}

// --- lookups ---

// root: "top"; section "A" { "inner", section "Nested" { "deep" } };
// keyed "K" (key 7, user value 2) { "k" }; section "B" (user value 5) { "b" }.
class gdrMapFileLookupTest : public gdrMapFileTest {
protected:
    void SetUp() override {
        gdrMapFileTest::SetUp();
        // The fixture file is written once per test, then opened in f at the root.
        gdrMapFile w;
        ASSERT_TRUE(w.create(path("l.map"), 1, false));
        w.writeNamedInt32("top", 1);
        w.createSection("A");
        w.writeNamedInt32("inner", 2);
        w.createSection("Nested");
        w.writeNamedInt32("deep", 3);
        w.closeSection();
        w.closeSection();
        w.createKeyedSection("K", 7, 2);
        w.writeNamedInt32("k", 4);
        w.closeSection();
        w.createSection("B", 5);
        w.writeNamedDouble("b", 0.5);
        ASSERT_TRUE(w.close()); // closes "B" on its way
        ASSERT_TRUE(f.open(path("l.map")));
    }
    gdrMapFile f;
};

TEST_F(gdrMapFileLookupTest, SectionsAreFoundInTheCurrentLevelOnly) {
    // At the root only root-level sections are seen, and "Nested" lies inside "A". Plain and keyed
    // sections are looked up separately.
    EXPECT_FALSE(f.findSection("Nested"));
    EXPECT_FALSE(f.findSection("K")) << "a keyed section is no plain section";
    EXPECT_EQ(f.findKeyedSection("A"), -1) << "a plain section is no keyed section";
    EXPECT_EQ(f.tell(), 0) << "failed lookups leave the position";
    EXPECT_EQ(f.depth(), 0);

    ASSERT_TRUE(f.findSection("A"));
    ASSERT_TRUE(f.findSection("Nested"));
    int32_t v = 0;
    EXPECT_EQ(f.readNamedInt32("deep", &v), 4);
    EXPECT_EQ(f.depth(), 2);
    EXPECT_TRUE(f.closeSection());
    EXPECT_TRUE(f.closeSection());
    // Closing at the root fails.
    EXPECT_FALSE(f.closeSection());
}

TEST_F(gdrMapFileLookupTest, SiblingIsFoundAfterClosingWhateverWasRead) {
    ASSERT_TRUE(f.findSection("A"));
    int32_t v = 0;
    EXPECT_EQ(f.readNamedInt32("inner", &v), 4);
    EXPECT_EQ(v, 2);
    // The next item in "A" is section "Nested", not an int32, so the read fails.
    EXPECT_EQ(f.readInt32(&v), -1);
    ASSERT_TRUE(f.closeSection());
    ASSERT_TRUE(f.findSection("B"));
    EXPECT_EQ(f.sectionUserValue(), 5);
    double b = 0;
    EXPECT_EQ(f.readNamedDouble("b", &b), 8);
    EXPECT_EQ(b, 0.5);
    ASSERT_TRUE(f.closeSection());
    // "K" lies before "B" in the file yet is found after "B" was closed. So a lookup searches the
    // whole current level, not just from the position onward.
    EXPECT_EQ(f.findKeyedSection("K"), 7);
    EXPECT_EQ(f.sectionUserValue(), 2);
    EXPECT_EQ(f.readNamedInt32("k", &v), 4);
    EXPECT_EQ(v, 4);
}

TEST_F(gdrMapFileLookupTest, NamedValuesAreFoundInTheCurrentLevelOnly) {
    int32_t v = -5;
    // Failed lookups leave the target untouched.
    EXPECT_EQ(f.readNamedInt32("inner", &v), -1);
    EXPECT_EQ(f.readNamedInt32("deep", &v), -1);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(f.readNamedInt32("top", &v), 4);
    EXPECT_EQ(v, 1);
}

TEST_F(gdrMapFileLookupTest, SectionWalkVisitsEverySectionInOrder) {
    std::vector<std::string> seen;
    // The recursion enters each section that nextSection finds, walks its children with a fresh
    // startSectionWalk, then closes it to resume the parent's walk.
    std::function<void()> walk = [&] {
        f.startSectionWalk();
        gdrString name;
        while (f.nextSection(name)) {
            seen.emplace_back(name.text());
            walk();
            ASSERT_TRUE(f.closeSection());
        }
    };
    walk();
    // The identity section written by close comes last, after "B".
    EXPECT_EQ(seen, (std::vector<std::string>{"_fileinfo_", "A", "Nested", "B",
                                              "_identity_key_section_"}))
        << "the keyed section \"K\" is skipped";
    EXPECT_EQ(f.depth(), 0);
    EXPECT_TRUE(f.findSection("B")) << "lookups work after a walk";
}

TEST_F(gdrMapFileLookupTest, NestedLookupFindsFourByteValuesInEverySection) {
    struct Case {
        const char* section; // entered first; null for the root
        const char* name;
        uint16_t type;
        int32_t expected; // -1: not found
    };
    // readNamedValueNested searches the current section and every section inside it, keyed ones
    // included, and needs the exact type, so "top" as TypeUInt32 fails. A null name takes the
    // first value of the given type. A search from "A" stops at the end of "A", and the position
    // is restored in every case.
    const Case cases[] = {
        {nullptr, "top", gdrMapFile::TypeInt32, 1},
        {nullptr, "deep", gdrMapFile::TypeInt32, 3},
        {nullptr, "k", gdrMapFile::TypeInt32, 4},
        {nullptr, nullptr, gdrMapFile::TypeInt32, 1}, // "_Version" comes first
        {nullptr, "top", gdrMapFile::TypeUInt32, -1},
        {nullptr, "b", gdrMapFile::TypeDouble, -1}, // not a 4-byte type
        {nullptr, "missing", gdrMapFile::TypeInt32, -1},
        {"A", "deep", gdrMapFile::TypeInt32, 3},
        {"A", "inner", gdrMapFile::TypeInt32, 2},
        {"A", "k", gdrMapFile::TypeInt32, -1}, // behind the end of "A"
        {"A", "top", gdrMapFile::TypeInt32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "root") + " " + (c.name ? c.name : "*"));
        ASSERT_TRUE(c.section == nullptr || f.findSection(c.section));
        const int64_t position = f.tell();
        uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const int32_t result = f.readNamedValueNested(c.name, c.type, bytes);
        EXPECT_EQ(f.tell(), position);
        if (c.expected < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(bytes[0], 0xEE) << "the target is left";
        } else {
            EXPECT_EQ(result, 4);
            EXPECT_EQ(int32At(QByteArray(reinterpret_cast<const char*>(bytes), 4), 0), c.expected);
        }
        if (c.section) {
            ASSERT_TRUE(f.closeSection());
        }
    }
}

TEST_F(gdrMapFileLookupTest, SkippingAWordStopsAtTheEndOfTheContent) {
    const auto length = int32_t(f.size());
    struct Case {
        int32_t from;
        int32_t to;
        bool beforeEnd;
    };
    // skipWord moves two bytes but never past the end, and returns true only while the new
    // position is still before the end. From length - 2 it lands exactly on the end and returns
    // false.
    const Case cases[] = {{0, 2, true},
                          {length - 3, length - 1, true},
                          {length - 2, length, false},
                          {length - 1, length, false},
                          {length, length, false}};
    std::vector<char> skipped(size_t(length) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Reopening resets the position to 0 for each case.
        ASSERT_TRUE(f.open(path("l.map")));
        ASSERT_EQ(f.readRaw(skipped.data(), c.from), c.from);
        EXPECT_EQ(f.skipWord(), c.beforeEnd);
        EXPECT_EQ(f.tell(), c.to);
    }
    gdrMapFile closed;
    // On a file that is not open, skipWord fails and the position stays 0.
    EXPECT_FALSE(closed.skipWord());
    EXPECT_EQ(closed.tell(), 0);
}

TEST_F(gdrMapFileTest, TheFirstItemIsTheFileInformationSection) {
    gdrMapFile writing;
    // One file is still being written; one packed and one raw are written by their destructors.
    // All three must describe the same first item.
    ASSERT_TRUE(writing.create(path("w.map"), 3, false));
    {
        gdrMapFile packed;
        ASSERT_TRUE(packed.create(path("p.map"), 1, true));
        packed.writeNamedInt32("n", 1);
    }
    {
        gdrMapFile raw;
        ASSERT_TRUE(raw.create(path("r.map"), 1, false));
    }
    gdrMapFile packed;
    ASSERT_TRUE(packed.open(path("p.map")));
    gdrMapFile raw;
    ASSERT_TRUE(raw.open(path("r.map")));
    const std::pair<const char*, gdrMapFile*> files[] = {
        {"while written", &writing}, {"packed", &packed}, {"raw", &raw}};
    for (const auto& [what, file] : files) {
        gdrMapFile::ItemInfo info;
        ASSERT_TRUE(file->describeFirstItem(info)) << what;
        EXPECT_EQ(info.tag, gdrMapFile::TagSection) << what;
        EXPECT_EQ(info.type, gdrMapFile::TypeInt32) << what;
        // The first item is the 85-byte "_fileinfo_" section, and its type word is TypeInt32.
        EXPECT_EQ(info.size, 85) << what;
        EXPECT_STREQ(info.name.text(), "_fileinfo_") << what;
    }
    gdrMapFile::ItemInfo info;
    info.size = -7;
    // With no content, describeFirstItem fails and leaves info as it was.
    EXPECT_FALSE(gdrMapFile().describeFirstItem(info)) << "no content";
    EXPECT_EQ(info.size, -7);
}

// --- typed items ---

TEST_F(gdrMapFileTest, NamedValuesOfEveryTypeReadBackAndCheckTheirType) {
    gdrMapFile w;
    ASSERT_TRUE(w.create(path("n.map"), 1, false));
    // Each write stores its item's type, and each typed read checks it and returns the value's
    // byte count.
    ASSERT_TRUE(w.writeNamedInt16("i16", -2));
    ASSERT_TRUE(w.writeNamedUInt16("u16", 65000));
    ASSERT_TRUE(w.writeNamedInt32("i32", -70000));
    ASSERT_TRUE(w.writeNamedUInt32("u32", 4000000000u));
    ASSERT_TRUE(w.writeNamedChar("c", 'x'));
    ASSERT_TRUE(w.writeNamedUChar("uc", 200));
    ASSERT_TRUE(w.writeNamedFloat("f", 1.25f));
    ASSERT_TRUE(w.writeNamedDouble("d", -2.5));
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(w.writeNamedValue("v6", 6, eight, 8));
    ASSERT_TRUE(w.writeNamedString("s", gdrString("text")));
    ASSERT_TRUE(w.writeNamedQString("q", QString::fromLatin1("\xe4\xf6")));
    ASSERT_TRUE(w.writeNamedBlob("blob", "\0\1\2", 3));
    ASSERT_TRUE(w.writeNamedString("empty", gdrString("")));
    ASSERT_TRUE(w.close());

    gdrMapFile f;
    ASSERT_TRUE(f.open(path("n.map")));
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    char c = 0;
    uint8_t uc = 0;
    float fl = 0;
    double d = 0;
    EXPECT_EQ(f.readNamedInt16("i16", &i16), 2);
    EXPECT_EQ(f.readNamedUInt16("u16", &u16), 2);
    EXPECT_EQ(f.readNamedInt32("i32", &i32), 4);
    // readNamedULong reads the value written by writeNamedUInt32.
    EXPECT_EQ(f.readNamedULong("u32", &u32), 4);
    EXPECT_EQ(f.readNamedChar("c", &c), 1);
    EXPECT_EQ(f.readNamedUChar("uc", &uc), 1);
    EXPECT_EQ(f.readNamedFloat("f", &fl), 4);
    EXPECT_EQ(f.readNamedDouble("d", &d), 8);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(i32, -70000);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(fl, 1.25f);
    EXPECT_EQ(d, -2.5);
    uint8_t back8[8] = {};
    EXPECT_EQ(f.readNamedValue("v6", 6, back8, 8), 8);
    EXPECT_EQ(std::memcmp(back8, eight, 8), 0);

    gdrString s;
    QString q;
    // String reads return the text length: 4 for "text", 0 for the empty text, and 2 for "q".
    EXPECT_EQ(f.readNamedString("s", s), 4);
    EXPECT_STREQ(s.text(), "text");
    EXPECT_EQ(f.readNamedText("q", q), 2);
    EXPECT_EQ(q, QString::fromLatin1("\xe4\xf6"));
    EXPECT_EQ(f.readNamedString("empty", s), 0);
    EXPECT_STREQ(s.text(), "");

    char blob[3] = {};
    EXPECT_EQ(f.readNamedBlob("blob", blob, 2), -1) << "longer than the buffer";
    EXPECT_EQ(f.readNamedBlob("blob", blob, 3), 3);
    EXPECT_EQ(std::memcmp(blob, "\0\1\2", 3), 0);

    // A value of another type is not read, and the target stays.
    i32 = 11;
    // Reading an item as a different type fails, even int32 against a uint32 of the same size.
    EXPECT_EQ(f.readNamedInt32("u32", &i32), -1);
    EXPECT_EQ(i32, 11);
    EXPECT_EQ(f.readNamedInt32("s", &i32), -1);
    EXPECT_EQ(f.readNamedString("i32", s), -1);
    EXPECT_EQ(f.readNamedInt32("missing", &i32), -1);
    EXPECT_EQ(i32, 11);
}

TEST_F(gdrMapFileTest, UnnamedItemsAreLittleEndianAndCheckTheirType) {
    gdrMapFile w;
    ASSERT_TRUE(w.create(path("u.map"), 1, false));
    ASSERT_TRUE(w.createSection("U"));
    // The items go in the order int32, double, uint16, text, blob, followed by the section end.
    ASSERT_TRUE(w.writeInt32(0x01020304));
    ASSERT_TRUE(w.writeDouble(1.5));
    ASSERT_TRUE(w.writeUInt16(0xBEEF));
    ASSERT_TRUE(w.writeString("abc"));
    ASSERT_TRUE(w.writeBytes("xyz", 3));
    ASSERT_TRUE(w.close());

    gdrMapFile f;
    ASSERT_TRUE(f.open(path("u.map")));
    ASSERT_TRUE(f.findSection("U"));
    const int64_t start = f.tell();
    uint8_t raw[6] = {};
    // The first six bytes are the type word and then the four value bytes, lowest first.
    ASSERT_EQ(f.readRaw(raw, 6), 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(raw), 6), QByteArray::fromHex("010004030201"));

    // Closing "U" and finding it again rewinds to its first item.
    ASSERT_TRUE(f.closeSection());
    ASSERT_TRUE(f.findSection("U"));
    ASSERT_EQ(f.tell(), start);
    int32_t i = 0;
    EXPECT_EQ(f.readInt32(&i), 4);
    EXPECT_EQ(i, 0x01020304);

    // A wrong fixed type moves past the type word only.
    const int64_t atDouble = f.tell();
    EXPECT_EQ(f.readInt32(&i), -1);
    EXPECT_EQ(f.tell(), atDouble + 2);
    EXPECT_EQ(i, 0x01020304);
    ASSERT_TRUE(f.closeSection());
    ASSERT_TRUE(f.findSection("U"));
    // skipItem passes the whole int32 item, type word and value.
    ASSERT_TRUE(f.skipItem());
    double d = 0;
    EXPECT_EQ(f.readDouble(&d), 8);
    EXPECT_EQ(d, 1.5);

    // Texts and blobs stay put on any failure.
    const int64_t atUInt16 = f.tell();
    gdrString s("keep");
    // A text read on the uint16 item fails without moving, unlike the fixed-size read above, and
    // keeps the target.
    EXPECT_EQ(f.readString(s), -1);
    EXPECT_STREQ(s.text(), "keep");
    EXPECT_EQ(f.tell(), atUInt16);
    uint16_t u = 0;
    EXPECT_EQ(f.readUInt16(&u), 2);
    EXPECT_EQ(u, 0xBEEF);

    const int64_t atText = f.tell();
    char small[2];
    // The blob read fails here and stays put, so the text can still be read.
    EXPECT_EQ(f.readBlob(small, 2), -1);
    EXPECT_EQ(f.tell(), atText);
    EXPECT_EQ(f.readString(s), 3);
    EXPECT_STREQ(s.text(), "abc");
    char three[3];
    EXPECT_EQ(f.readBlob(three, 3), 3);
    EXPECT_EQ(std::memcmp(three, "xyz", 3), 0);
    // After the last item of "U" comes its end tag.
    EXPECT_EQ(f.readTag(), gdrMapFile::TagSectionEnd);
}

TEST_F(gdrMapFileTest, ReadsThatDoNotFitTheContentFailInPlace) {
    gdrMapFile w;
    ASSERT_TRUE(w.create(path("e.map"), 1, false));
    ASSERT_TRUE(w.close());
    gdrMapFile f;
    ASSERT_TRUE(f.open(path("e.map")));
    // Reading all size() bytes puts the position at the end of the content.
    QByteArray all(int(f.size()), '\0');
    ASSERT_EQ(f.readRaw(all.data(), int32_t(all.size())), int32_t(all.size()));
    ASSERT_TRUE(f.atEnd());
    const int64_t end = f.tell();
    int32_t i = 0;
    double d = 0;
    gdrString s;
    char c = 0;
    EXPECT_EQ(f.readInt32(&i), -1);
    EXPECT_EQ(f.readDouble(&d), -1);
    EXPECT_EQ(f.readString(s), -1);
    EXPECT_EQ(f.readBlob(&c, 1), -1);
    EXPECT_EQ(f.readRaw(&c, 1), -1);
    // A zero-length raw read succeeds with 0 even at the end, and readTag reports 0xFFFF when no
    // tag is left.
    EXPECT_EQ(f.readRaw(&c, 0), 0);
    EXPECT_EQ(f.readTag(), 0xFFFF);
    EXPECT_FALSE(f.skipItem());
    EXPECT_FALSE(f.read(&c, 1));
    EXPECT_EQ(f.tell(), end);
}

TEST_F(gdrMapFileTest, MemoryBlocksTravelAsTypeZeroItems) {
    gdrCountedBlock<uint8_t> block;
    ASSERT_TRUE(block.alloc(100));
    for (int32_t i = 0; i < 100; ++i)
        block.bytes()[i] = uint8_t(i * 7);
    gdrMapFile w;
    ASSERT_TRUE(w.create(path("b.map"), 1, false));
    ASSERT_TRUE(w.createSection("BLOCK"));
    // The block goes out twice, through writePacked with 3 and through write, and read takes each
    // back.
    ASSERT_TRUE(block.writePacked(w, 3));
    ASSERT_TRUE(block.write(w));
    ASSERT_TRUE(w.close());

    gdrMapFile f;
    ASSERT_TRUE(f.open(path("b.map")));
    ASSERT_TRUE(f.findSection("BLOCK"));
    for (int pass = 0; pass < 2; ++pass) {
        gdrCountedBlock<uint8_t> back;
        ASSERT_TRUE(back.read(f)) << pass;
        ASSERT_EQ(back.byteSize(), 100);
        EXPECT_EQ(std::memcmp(back.bytes(), block.bytes(), 100), 0);
    }
    // A stream read of another length fails and moves past the item.
    ASSERT_TRUE(f.closeSection());
    ASSERT_TRUE(f.findSection("BLOCK"));
    const int64_t at = f.tell();
    int32_t word = 0;
    EXPECT_FALSE(f.read(&word, 2));
    EXPECT_EQ(f.tell(), at + 6 + 4);
}

TEST_F(gdrMapFileTest, LookupsWhileWritingKeepTheAppendPoint) {
    gdrMapFile w;
    ASSERT_TRUE(w.create(path("a.map"), 4, false));
    ASSERT_TRUE(w.createSection("S"));
    ASSERT_TRUE(w.writeNamedInt32("n", 1));
    ASSERT_TRUE(w.closeSection());
    // While writing, tell is the append point. Lookups may move the position, but closing the
    // section puts it back.
    const int64_t end = w.tell();
    ASSERT_TRUE(w.findSection("S"));
    int32_t n = 0;
    EXPECT_EQ(w.readNamedInt32("n", &n), 4);
    ASSERT_TRUE(w.closeSection());
    EXPECT_EQ(w.tell(), end);
    ASSERT_TRUE(w.createSection("T"));
    EXPECT_FALSE(w.findSection("_fileinfo_")) << "lookups stay in the current level";
    ASSERT_TRUE(w.close());

    gdrMapFile f;
    ASSERT_TRUE(f.open(path("a.map")));
    ASSERT_TRUE(f.findSection("S"));
    EXPECT_EQ(f.readNamedInt32("n", &n), 4);
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(f.closeSection());
    EXPECT_TRUE(f.findSection("T"));
}

TEST_F(gdrMapFileTest, WritesNeedACreatedFile) {
    gdrMapFile f;
    // A default object has no content, so writes, section steps and reads all fail.
    EXPECT_FALSE(f.writeInt32(1));
    EXPECT_FALSE(f.writeNamedInt32("n", 1));
    EXPECT_FALSE(f.createSection("S"));
    EXPECT_FALSE(f.closeSection());
    EXPECT_FALSE(f.findSection("S"));
    int32_t v = 0;
    EXPECT_EQ(f.readInt32(&v), -1);

    gdrMapFile w;
    ASSERT_TRUE(w.create(path("w.map"), 1, false));
    ASSERT_TRUE(w.close());
    ASSERT_TRUE(f.open(path("w.map")));
    EXPECT_FALSE(f.createSection("S")) << "opened for reading";
}

// --- damaged files ---

TEST_F(gdrMapFileTest, RevisionOneFilesHaveNoUserValues) {
    Content c;
    // With the class name "u_mapfile_001" the section is built without a user value. It then
    // reports user value 1, and its item still reads correctly.
    c.fileInfo("u_mapfile_001");
    const int32_t at = c.open(201, "S", nullptr, nullptr);
    c.named("n").int32Item(5);
    c.close(202, at);
    putFile("r1.map", rawRecord(c.bytes));
    gdrMapFile f;
    ASSERT_TRUE(f.open(path("r1.map")));
    ASSERT_TRUE(f.findSection("S"));
    EXPECT_EQ(f.sectionUserValue(), 1);
    int32_t n = 0;
    EXPECT_EQ(f.readNamedInt32("n", &n), 4);
    EXPECT_EQ(n, 5);
}

// Lookups check lengths and end offsets themselves, also in content that was
// never through open's check (here: bare words written into a new file).
TEST_F(gdrMapFileTest, ScansRejectBadLengthsAndEndOffsets) {
    struct BadItem {
        const char* what;
        std::function<void(gdrMapFile&)> write;
    };
    // The cases are an end offset of 1 << 30 beyond the content, an end offset of 2 pointing back
    // before its own header, a negative name or value length, and a value length larger than what
    // follows.
    const std::vector<BadItem> cases = {
        {"end offset past the content",
         [](gdrMapFile& f) {
             f.writeTag(201);
             f.writeInt32(1 << 30);
             f.writeString("X");
         }},
        {"end offset leading backward",
         [](gdrMapFile& f) {
             f.writeTag(201);
             f.writeInt32(2);
             f.writeString("X");
         }},
        {"negative name length",
         [](gdrMapFile& f) {
             f.writeTag(201);
             f.writeInt32(400);
             f.writeTag(0);
             f.appendRaw("\xff\xff\xff\xff", 4);
         }},
        {"negative value length",
         [](gdrMapFile& f) {
             f.writeTag(200);
             f.writeString("X");
             f.writeTag(0);
             f.appendRaw("\xfb\xff\xff\xff", 4);
         }},
        {"value running past the content",
         [](gdrMapFile& f) {
             f.writeTag(200);
             f.writeString("X");
             f.writeTag(0);
             f.appendRaw("\x00\x01\x00\x00", 4);
         }},
    };
    for (const BadItem& c : cases) {
        gdrMapFile f;
        ASSERT_TRUE(f.create(path("bad.map"), 1, false));
        // The damaged item sits after "_fileinfo_", at the root of a file still being written.
        c.write(f);
        const int64_t end = f.tell();
        gdrString s("keep");
        char blob[8];
        // Every lookup must give up at the damaged item without reading past the content, keep
        // "keep" in s, and leave the append point where it was.
        EXPECT_FALSE(f.findSection("X")) << c.what;
        EXPECT_EQ(f.findKeyedSection("X"), -1) << c.what;
        EXPECT_EQ(f.readNamedString("X", s), -1) << c.what;
        EXPECT_EQ(f.readNamedBlob("X", blob, 8), -1) << c.what;
        EXPECT_STREQ(s.text(), "keep") << c.what;
        f.startSectionWalk();
        gdrString name;
        int sections = 0;
        // The walk stops at the damaged item, after "_fileinfo_".
        while (f.nextSection(name) && f.closeSection())
            ++sections;
        EXPECT_EQ(sections, 1) << c.what << ": only \"_fileinfo_\"";
        EXPECT_EQ(f.tell(), end) << c.what;
        ASSERT_TRUE(f.close());
        // close writes the content as it is, and open's own check then refuses it.
        EXPECT_FALSE(f.open(path("bad.map"))) << c.what;
    }
}

struct DamagedFile {
    const char* what;
    std::function<QByteArray()> bytes;
};

// Valid content: "_fileinfo_", then keyed section "K" with key 3, user value 1 and the int "n" =
// 5, ended by tag 204.
QByteArray validContent() {
    Content c;
    c.fileInfo("u_mapfile_002");
    const int32_t one = 1;
    const int32_t key = 3;
    const int32_t at = c.open(203, "K", &key, &one);
    c.named("n").int32Item(5);
    c.close(204, at);
    return c.bytes;
}

// Offsets into validContent(): the keyed section's header starts at 85.
constexpr int kKeyedEndOffset = 85 + 4;
// The keyed header's tag and type word take bytes 85 to 88, so the end offset starts at 89. Its
// four bytes and the name's type word follow, which puts the name length at 95.
constexpr int kKeyedNameLength = 85 + 10;

QByteArray withInt32(QByteArray b, int at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(uint32_t(v) >> (8 * i));
    return b;
}

TEST_F(gdrMapFileTest, DamagedFilesFailToOpen) {
    const QByteArray good = validContent();
    const int32_t end = int32_t(good.size());
    // Each case changes one thing in content that otherwise opens. Cutting 3 bytes takes the end
    // tag and the last byte of n's value, while cutting 2 takes just the end tag.
    const std::vector<DamagedFile> cases = {
        {"empty file", [] { return QByteArray(); }},
        {"short header", [] { return QByteArray::fromHex("0500"); }},
        {"stored length past the file", [&] { return withInt32(rawRecord(good), 0, end + 1); }},
        {"negative stored length", [&] { return withInt32(rawRecord(good), 0, -8); }},
        {"empty record", [] { return QByteArray::fromHex("00000000ffffffff"); }},
        {"packed record that does not inflate",
         [] { return QByteArray("comp") + QByteArray::fromHex("04000000 40000000 deadbeef"); }},
        {"no file information first",
         [] {
             Content c;
             const int32_t at = c.open(201, "other", nullptr, nullptr);
             c.close(202, at);
             return rawRecord(c.bytes);
         }},
        {"file information as keyed section",
         [] {
             Content c;
             const int32_t key = 1;
             const int32_t at = c.open(203, "_fileinfo_", &key, nullptr);
             c.close(204, at);
             return rawRecord(c.bytes);
         }},
        {"end offset past the content",
         [&] { return rawRecord(withInt32(good, kKeyedEndOffset, end + 2)); }},
        {"end offset leading backward",
         [&] { return rawRecord(withInt32(good, kKeyedEndOffset, 10)); }},
        {"end offset not at the end tag",
         [&] { return rawRecord(withInt32(good, kKeyedEndOffset, end - 1)); }},
        {"negative name length", [&] { return rawRecord(withInt32(good, kKeyedNameLength, -1)); }},
        {"name running past the content",
         [&] { return rawRecord(withInt32(good, kKeyedNameLength, 1 << 30)); }},
        {"content cut inside an item", [&] { return rawRecord(good.left(end - 3)); }},
        {"missing end tag", [&] { return rawRecord(good.left(end - 2)); }},
        {"wrong end tag",
         [&] {
             QByteArray b = good;
             // The keyed section now ends with 202, the plain section's end tag, instead of its
             // own 204.
             b[end - 2] = char(202);
             return rawRecord(b);
         }},
        {"stray end tag at the root",
         [&] { return rawRecord(good + QByteArray::fromHex("ca00")); }},
        {"invalid item type", [&] { return rawRecord(good + QByteArray::fromHex("0500")); }},
        {"negative text length",
         [&] { return rawRecord(good + QByteArray::fromHex("0000 ffffffff")); }},
        {"named value without a value",
         [&] { return rawRecord(good + Content().named("x").bytes); }},
    };
    for (const DamagedFile& c : cases) {
        putFile("bad.map", c.bytes());
        gdrMapFile f;
        EXPECT_FALSE(f.open(path("bad.map"))) << c.what;
        EXPECT_FALSE(f.isOpen()) << c.what;
        EXPECT_FALSE(f.findSection("_fileinfo_")) << c.what;
    }
    // The same content unharmed opens, which shows that each case fails on its one change.
    putFile("good.map", rawRecord(good));
    gdrMapFile f;
    ASSERT_TRUE(f.open(path("good.map"))) << "the unharmed content opens";
    EXPECT_EQ(f.findKeyedSection("K"), 3);
    // A failed open of a missing file also closes the file opened before it.
    EXPECT_FALSE(f.open(path("nothing.map")));
    EXPECT_FALSE(f.isOpen());
}

// --- the disk steps on their own ---

TEST_F(gdrMapFileTest, SavingStepWritesTheContentAsItStands) {
    for (bool packed : {false, true}) {
        const char* name = packed ? "p.map" : "r.map";
        gdrMapFile f;
        ASSERT_TRUE(f.create(path(name), 1, packed));
        ASSERT_TRUE(f.createSection("S"));
        ASSERT_TRUE(f.writeInt32(5));
        const int64_t length = f.tell();
        // saveContent writes the content as it stands, with section "S" still open, and finishes
        // the disk file. A second call therefore fails, and close adds nothing.
        ASSERT_TRUE(f.saveContent());
        const QByteArray file = fileBytes(name);
        EXPECT_FALSE(f.saveContent()) << "the disk file is finished";
        EXPECT_TRUE(f.close());
        EXPECT_EQ(fileBytes(name), file) << "close writes nothing more";

        gdrMapFile back;
        // loadContent reads the file without any check, so this unfinished content loads even
        // though open refuses it.
        ASSERT_TRUE(back.loadContent(path(name)));
        EXPECT_EQ(back.isPacked(), packed);
        EXPECT_EQ(file.startsWith("comp"), packed);
        EXPECT_EQ(back.size(), length);
        const QByteArray content = contentOf(back);
        EXPECT_TRUE(content.startsWith(goldenFileInfo()));
        EXPECT_TRUE(content.endsWith(QByteArray::fromHex("0100 05000000")))
            << "no end tag, no identity section";
        if (!packed) {
            // Unpacked, the file is exactly the rawRecord header plus the content.
            EXPECT_EQ(file, rawRecord(content));
        }
        EXPECT_FALSE(back.open(path(name))) << "section \"S\" was never closed";
    }
    gdrMapFile notCreated;
    EXPECT_FALSE(notCreated.saveContent());
}

TEST_F(gdrMapFileTest, LoadingStepReadsTheContentWithoutLookingIntoIt) {
    {
        gdrMapFile w;
        ASSERT_TRUE(w.create(path("v.map"), 7, true));
        ASSERT_TRUE(w.writeNamedInt32("n", 3));
        ASSERT_TRUE(w.close());
    }
    gdrMapFile opened;
    ASSERT_TRUE(opened.open(path("v.map")));
    gdrMapFile loaded;
    ASSERT_TRUE(loaded.loadContent(path("v.map")));
    EXPECT_TRUE(loaded.isOpen());
    // A loaded file is open for reading only, at position 0.
    EXPECT_FALSE(loaded.isWritable());
    EXPECT_EQ(loaded.tell(), 0);
    EXPECT_EQ(contentOf(loaded), contentOf(opened));
    EXPECT_EQ(loaded.version(), 1) << "\"_Version\" is not read";
    // Nor is the identity key set.
    EXPECT_TRUE(loaded.identityKey().isEmpty());
    int32_t n = 0;
    EXPECT_EQ(loaded.readNamedInt32("n", &n), 4);
    EXPECT_EQ(n, 3);

    // Content that open refuses still loads, and lookups in it stay inside it.
    QByteArray wrongEnd = validContent();
    wrongEnd[wrongEnd.size() - 2] = char(202);
    putFile("wrong.map", rawRecord(wrongEnd));
    ASSERT_TRUE(loaded.loadContent(path("wrong.map")));
    EXPECT_EQ(contentOf(loaded), wrongEnd);
    EXPECT_EQ(loaded.findKeyedSection("K"), 3);
    EXPECT_EQ(loaded.readNamedInt32("n", &n), 4);
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(opened.open(path("wrong.map")));

    // A failed load leaves the object closed, even when it held a file before; an empty path fails
    // too.
    EXPECT_FALSE(loaded.loadContent(path("nothing.map")));
    EXPECT_FALSE(loaded.isOpen());
    EXPECT_FALSE(loaded.loadContent(""));
}

} // namespace
