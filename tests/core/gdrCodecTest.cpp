/*
 * Checks the engine's text conversion layer. gdrCodec converts between Unicode and the active code
 * page. That code page is ISO 8859-1 until one is set by name or by an application definition file
 * read through gdrCodePageSetting, and gdrString follows it too. The second fixture builds a
 * mixed-case data tree in a temporary directory. It checks that gdrPathResolver maps engine paths,
 * with backslashes and any letter case, onto the real entries, and that gdrUtil and gdrFile go
 * through it. The codec is process-wide state, so each fixture resets it before and after every
 * test.
 */
#include "core/gdrCodec.h"

#include "core/gdrCodePageSetting.h"
#include "core/gdrFile.h"
#include "core/gdrPathResolver.h"
#include "core/gdrString.h"
#include "core/gdrUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <string>

namespace {

// Every test starts and ends with the engine codec at ISO 8859-1.
class gdrCodecTest : public ::testing::Test {
protected:
    // The reset is done on both sides because the codec is global: a test that switches the code
    // page and then stops on a failed ASSERT would otherwise hand its code page to the next test.
    void SetUp() override { gdrCodec::reset(); }
    void TearDown() override { gdrCodec::reset(); }
};

TEST_F(gdrCodecTest, IsLatin1UntilACodePageIsSet) {
    EXPECT_EQ(gdrCodec::codec()->name(), QByteArray("ISO-8859-1"));
    EXPECT_EQ(gdrCodec::toUnicode("\xe4\xdf"), QStringLiteral("äß"));
    // 'ä' has a Latin-1 byte and 'é' has none, so the euro sign is replaced by '?' rather than
    // dropped.
    EXPECT_EQ(gdrCodec::fromUnicode(QStringLiteral("ä€")), QByteArray("\xe4?"));
    // A null pointer gives an empty string.
    EXPECT_TRUE(gdrCodec::toUnicode(nullptr).isEmpty());
    // The length argument limits decoding to the first 2 bytes of "abc", giving "ab".
    EXPECT_EQ(gdrCodec::toUnicode("abc", 2), QStringLiteral("ab"));
}

TEST_F(gdrCodecTest, NamedCodePageDrivesEveryConversion) {
    // ASSERT, so the checks below do not run against Latin-1 if this code page cannot be set.
    ASSERT_TRUE(gdrCodec::setCodePage("Windows-1252"));
    // In this code page the euro sign is the single byte 0x80, which Latin-1 could not encode.
    EXPECT_EQ(gdrCodec::fromUnicode(QStringLiteral("€")), QByteArray("\x80"));
    EXPECT_EQ(gdrCodec::toUnicode("\x80"), QStringLiteral("€"));

    // Engine strings convert through it too.
    const gdrString euro(QStringLiteral("5 €"));
    // data() holds the bytes in the active code page and toQString() decodes them back, so both
    // directions of gdrString follow setCodePage.
    EXPECT_STREQ(euro.data(), "5 \x80");
    EXPECT_EQ(euro.toQString(), QStringLiteral("5 €"));
}

TEST_F(gdrCodecTest, UnknownCodePageKeepsLatin1) {
    ASSERT_TRUE(gdrCodec::setCodePage("Windows-1252"));
    // A failed setCodePage does not keep the previous code page: after switching to Windows-1252,
    // an unknown name falls back to ISO 8859-1.
    EXPECT_FALSE(gdrCodec::setCodePage("no-such-code-page"));
    EXPECT_EQ(gdrCodec::codec()->name(), QByteArray("ISO-8859-1"));
    EXPECT_FALSE(gdrCodec::setCodePage(QByteArray()));
    // Under Latin-1, byte 0x80 decodes to the control character U+0080 and not to the euro sign,
    // which shows that the fallback took effect.
    EXPECT_EQ(gdrCodec::toUnicode("\x80"), QString(QChar(0x80)));
}

TEST_F(gdrCodecTest, Ibm850ReencodingIgnoresTheEngineCodePage) {
    // UTF-8 is active, so a conversion that went through the engine codec would not reproduce
    // these single bytes; the fixed code-page conversion must ignore it.
    ASSERT_TRUE(gdrCodec::setCodePage("UTF-8"));
    const QByteArray latin1("\xe4\xf6\xfc\xc4\xdf");
    const QByteArray ibm850("\x84\x94\x81\x8e\xe1");
    // Both directions use the same five characters, so the mapping must round-trip.
    EXPECT_EQ(gdrCodec::latin1ToIbm850(latin1), ibm850);
    EXPECT_EQ(gdrCodec::ibm850ToLatin1(ibm850), latin1);
}

// The code page of an application definition file: what its block "system"
// names, ISO 8859-1 when it names none or an unknown one; a file that cannot
// be read is the only failure.
TEST_F(gdrCodecTest, AppDefFilesSetTheCodePageTheyName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case writes its own file; an empty text skips writing, so that path does not exist.
    const struct {
        const char* what;
        QByteArray text; // empty: no file
        bool read;
        QByteArray codec;
    } cases[] = {
        {"named", "views\n{\n}\nsystem\n{\ncodepage=Windows-1252\n}\n", true, "windows-1252"},
        {"unknown", "system\n{\ncodepage=keine\n}\n", true, "ISO-8859-1"},
        {"no code page", "system\n{\nmap_bkcolor\n{\n}\n}\n", true, "ISO-8859-1"},
        {"no block system", "codepage=Windows-1252\n", true, "ISO-8859-1"},
        {"no file", {}, false, "ISO-8859-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset is repeated per case because the previous case may have switched the code
        // page, and a case expecting Latin-1 must get it from its own file.
        gdrCodec::reset();
        // The case label doubles as the file name, so every case gets a distinct path in the
        // shared directory.
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        if (!c.text.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.text), c.text.size());
        }
        // applyFromFile reports whether the file could be read, not whether a code page was found:
        // the unknown and no-setting cases still return true.
        EXPECT_EQ(gdrCodePageSetting::applyFromFile(path), c.read);
        // Names are compared case-insensitively, so the test does not depend on how the codec
        // spells its name.
        EXPECT_EQ(gdrCodec::codec()->name().toLower(), c.codec.toLower());
    }
}

// A data tree made on a case-insensitive file system.
class gdrPathResolverTest : public gdrCodecTest {
protected:
    // Creates Data/Maps/X.RNS with mixed-case names, so lookups spelled differently must be
    // matched against the real entries.
    void SetUp() override {
        gdrCodecTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Data/Maps")));
        writeFile(QStringLiteral("Data/Maps/X.RNS"), "rns");
    }
    // ASSERT here only leaves this helper, but gtest still marks the test as failed.
    void writeFile(const QString& relative, const QByteArray& bytes) {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The root is given as local 8-bit bytes and the relative part is appended unchanged, so
    // backslashes and letter case reach the resolver exactly as written.
    std::string enginePath(const char* relative) const {
        return QFile::encodeName(m_dir.path()).toStdString() + relative;
    }
    QString real(const char* relative) const { return m_dir.path() + QLatin1String(relative); }

    QTemporaryDir m_dir;
};

TEST_F(gdrPathResolverTest, ResolvesEachComponentWithoutRegardToCase) {
    struct Case {
        const char* engine;
        const char* resolved;
    };
    // Backslashes become slashes and repeated separators collapse, while a trailing separator is
    // kept; once a component is missing, it and the ones after it keep their spelling.
    const Case cases[] = {
        {"\\data\\maps\\x.rns", "/Data/Maps/X.RNS"},
        {"/Data/Maps/X.RNS", "/Data/Maps/X.RNS"},
        {"/DATA/maps/", "/Data/Maps/"},
        // Missing entries keep their spelling, so files can be created there.
        {"/data/maps/new.rns", "/Data/Maps/new.rns"},
        {"/data/nothere/maps", "/Data/nothere/maps"},
        {"//data//maps\\x.rns", "/Data/Maps/X.RNS"},
    };
    // The temporary root is prepended to both sides, so only the case of the components below it
    // is under test.
    for (const Case& c : cases)
        EXPECT_EQ(gdrPathResolver::resolve(enginePath(c.engine).c_str()), real(c.resolved))
            << c.engine;
    EXPECT_TRUE(gdrPathResolver::resolve(static_cast<const char*>(nullptr)).isEmpty());
}

TEST_F(gdrPathResolverTest, ExactSpellingWinsOverAnother) {
    // A second file that differs only in case makes the lookup ambiguous; each request must get
    // the entry spelled exactly as asked.
    writeFile(QStringLiteral("Data/Maps/x.rns"), "lower");
    EXPECT_EQ(gdrPathResolver::resolve(enginePath("/data/maps/x.rns").c_str()),
              real("/Data/Maps/x.rns"));
    EXPECT_EQ(gdrPathResolver::resolve(enginePath("/data/maps/X.RNS").c_str()),
              real("/Data/Maps/X.RNS"));
}

TEST_F(gdrPathResolverTest, RelativePathsResolveFromTheCurrentDirectory) {
    // The current directory is process-wide, so it is saved here and restored at the end.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // A relative input stays relative: no leading separator is added to the result.
    EXPECT_EQ(gdrPathResolver::resolve("data\\maps\\x.rns"), QStringLiteral("Data/Maps/X.RNS"));
    // "./" is kept as written, and "x", missing under Data, keeps its spelling.
    EXPECT_EQ(gdrPathResolver::resolve("./DATA/x"), QStringLiteral("./Data/x"));
    QDir::setCurrent(previous);
}

TEST_F(gdrPathResolverTest, EngineTextIsDecodedWithTheEngineCodec) {
    // The name on disk is Qt's local encoding of "Bäche.txt", while the engine asks in Latin-1
    // bytes and in a different case.
    writeFile(QStringLiteral("Data/Bäche.txt"), "x");
    // Latin-1 bytes of the engine name, whatever the locale's encoding.
    EXPECT_TRUE(gdrUtil::fileExists(enginePath("/data/B\xe4"
                                               "che.TXT")
                                        .c_str()));
    // resolveLocal returns the resolved path as local 8-bit bytes, so it is compared with
    // QFile::encodeName of the real path.
    EXPECT_EQ(gdrPathResolver::resolveLocal(enginePath("/data/B\xe4"
                                                       "che.txt")
                                                .c_str()),
              QFile::encodeName(m_dir.path() + QStringLiteral("/Data/Bäche.txt")));
}

TEST_F(gdrPathResolverTest, EngineFilesOpenThroughTheResolver) {
    gdrFile file;
    // On a case-sensitive file system this backslashed, lower-case path only opens if gdrFile
    // resolves it first.
    ASSERT_TRUE(file.openRead(enginePath("\\data\\maps\\x.rns").c_str()));
    char bytes[3];
    // Reads exactly the three bytes written in SetUp.
    ASSERT_TRUE(file.read(bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "rns");
}

} // namespace
