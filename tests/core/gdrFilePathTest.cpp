/*
 * Tests gdrFilePath in three groups: splitting a path into its parts, file-system queries on a
 * temporary directory, and paths remembered in QSettings and chosen through dialogs. The part
 * tests are table-driven and call each getter through a member-function pointer. The file tests
 * build every path under a QTemporaryDir whose entries are in mixed letter case. The remembered
 * tests point XDG_CONFIG_HOME at a temporary directory once per suite. Each of those tests clears
 * the settings before and after it runs, and uninstalls any dialog provider when it ends.
 */
#include "core/gdrFilePath.h"

#include "core/gdrCodec.h"
#include "core/gdrDialogProvider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using PartFn = void (gdrFilePath::*)(gdrString&) const;

// One row of the parts table: the getter to call, the input path and the text it must yield, so a
// single loop covers fileName, baseName and extension.
struct PartCase {
    const char* name;
    PartFn part;
    const char* path;
    const char* expected;
};

TEST(gdrFilePathParts, NameBaseNameAndExtension) {
    // A trailing separator names the directory itself ("C:\data\maps\" gives "maps"). baseName
    // drops only the last dot part ("x.tar.gz" gives "x.tar"). A leading-dot name has an empty
    // baseName.
    const PartCase cases[] = {
        {"fileName of a directory", &gdrFilePath::fileName, "C:\\data\\maps\\", "maps"},
        {"fileName after a drive", &gdrFilePath::fileName, "C:file.rns", "file.rns"},
        {"fileName of a dotted dir", &gdrFilePath::fileName, "a/b.c/d", "d"},
        {"fileName of a bare name", &gdrFilePath::fileName, "x.rns", "x.rns"},
        {"fileName of a root", &gdrFilePath::fileName, "/", ""},
        {"baseName", &gdrFilePath::baseName, "dir/x.tar.gz", "x.tar"},
        {"baseName of a dot file", &gdrFilePath::baseName, "dir/.rc", ""},
        {"baseName without dot", &gdrFilePath::baseName, "a.d\\file", "file"},
        {"extension", &gdrFilePath::extension, "dir/x.tar.gz", "gz"},
        {"extension of a trailing dot", &gdrFilePath::extension, "file.", ""},
        // Only the last component can hold the extension.
        {"extension after a dotted dir", &gdrFilePath::extension, "dir.d/file", ""},
        {"extension after a dotted dir (\\)", &gdrFilePath::extension, "dir.d\\file", ""},
        {"extension of a dotted directory path", &gdrFilePath::extension, "a/dir.d/", ""},
        {"extension of a null path", &gdrFilePath::extension, nullptr, ""},
    };
    for (const PartCase& c : cases) {
        const gdrFilePath path(c.path);
        // The output starts as "stale", so each case proves the getter overwrites it. An empty
        // result must still be a non-null string, which the check below confirms.
        gdrString out("stale");
        (path.*c.part)(out);
        EXPECT_STREQ(out.text(), c.expected) << c.name;
        EXPECT_FALSE(out.isNull()) << c.name;
    }
}

TEST(gdrFilePathParts, DirPathNormalisesTheObject) {
    // dirPath also rewrites the object's own backslashes to forward slashes, as the next checks
    // show.
    gdrFilePath path("a\\b\\c.txt");
    const gdrFilePath dir = path.dirPath();
    EXPECT_STREQ(dir.text(), "a/b/");
    EXPECT_STREQ(path.text(), "a/b/c.txt");
    // With a trailing separator, the last component is dropped ("a/b/" gives "a/"). A bare name
    // comes back unchanged, and the root stays "/".
    EXPECT_STREQ(gdrFilePath("a/b/").dirPath().text(), "a/");
    EXPECT_STREQ(gdrFilePath("c.txt").dirPath().text(), "c.txt");
    EXPECT_STREQ(gdrFilePath("/").dirPath().text(), "/");
}

TEST(gdrFilePathParts, SetAndStripExtension) {
    struct Case {
        const char* path;
        const char* ext; // null: strip
        const char* expected;
    };
    // Leading dots in the given extension collapse to one ("..rns" gives ".rns"). Stripping keeps
    // the dot ("x.dat" gives "x."). A dot in a directory never counts as the extension.
    const Case cases[] = {
        {"x.dat", "..rns", "x.rns"},
        {"x", "..rns", "x.rns"},
        {"a.b/x.tar.gz", "rti", "a.b/x.tar.rti"},
        {"dir.d/file", "rns", "dir.d/file.rns"},
        {"dir.d\\file", ".rns", "dir.d\\file.rns"},
        {"x.dat", nullptr, "x."},
        {"dir.d/file", nullptr, "dir.d/file"},
    };
    for (const Case& c : cases) {
        gdrFilePath path(c.path);
        // Both calls must return true for every row, including a strip that finds no extension and
        // changes nothing.
        EXPECT_TRUE(c.ext ? path.setExtension(c.ext) : path.stripExtension());
        EXPECT_STREQ(path.text(), c.expected) << c.path << " " << (c.ext ? c.ext : "strip");
    }

    // Replacing an extension takes the path with set, which marks it assigned.
    gdrFilePath replaced("x.dat");
    ASSERT_FALSE(replaced.isAssigned());
    replaced.setExtension("rns");
    EXPECT_TRUE(replaced.isAssigned());
}

TEST(gdrFilePathParts, DirectoryAndDrive) {
    EXPECT_TRUE(gdrFilePath("a/").isDirectory());
    EXPECT_TRUE(gdrFilePath("a\\").isDirectory());
    EXPECT_TRUE(gdrFilePath("a").isFile());
    // A default-constructed path counts as a file, because only a trailing separator makes a
    // directory.
    EXPECT_TRUE(gdrFilePath().isFile());

    gdrString drive;
    // The drive is the text before the colon. ":x" has an empty drive and "atlas" has no colon, so
    // both report false.
    EXPECT_TRUE(gdrFilePath("D:/atlas").drive(drive));
    EXPECT_STREQ(drive.text(), "D");
    EXPECT_FALSE(gdrFilePath(":x").drive(drive));
    EXPECT_FALSE(gdrFilePath("atlas").drive(drive));
}

TEST(gdrFilePathParts, ConstructionAndKey) {
    // fromSettingsKey only records the key: the path stays null until something reads it. The copy
    // and the assignment below must both carry the key along.
    const gdrFilePath keyed = gdrFilePath::fromSettingsKey("LastMap");
    EXPECT_TRUE(keyed.isNull());
    EXPECT_STREQ(keyed.settingsKey().text(), "LastMap");

    gdrFilePath copy(keyed);
    EXPECT_STREQ(copy.settingsKey().text(), "LastMap");
    gdrFilePath other("x");
    other = keyed;
    EXPECT_STREQ(other.settingsKey().text(), "LastMap");

    gdrFilePath path;
    // setPath replaces the text without marking the path assigned, unlike setExtension.
    path.setPath(gdrString("a/b"));
    EXPECT_STREQ(path.text(), "a/b");
    EXPECT_FALSE(path.isAssigned());
}

// A directory with a file and a subdirectory in mixed letter case.
class gdrFilePathFiles : public ::testing::Test {
protected:
    // The names are created as "Sub" and "Map.RNS". The tests then spell them in other cases and
    // with backslashes to show that lookups still find the entries.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Sub")));
        QFile file(m_dir.filePath(QStringLiteral("Sub/Map.RNS")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    gdrFilePath path(const char* relative) const {
        // The temporary directory is taken in its encoded form, and the relative part is appended
        // with whatever separators the test gives.
        gdrFilePath result(QFile::encodeName(m_dir.path()).constData());
        result.append(relative);
        return result;
    }

    QTemporaryDir m_dir;
};

TEST_F(gdrFilePathFiles, ExistsTellsFilesFromDirectories) {
    EXPECT_TRUE(path("\\sub\\map.rns").exists());
    EXPECT_TRUE(path("/SUB/").exists());
    // A trailing separator after a file name makes the path miss. A path without one that names a
    // directory still counts as existing.
    EXPECT_FALSE(path("/sub/map.rns/").exists());
    EXPECT_TRUE(path("/sub").exists()); // a file path naming a directory
    EXPECT_FALSE(path("/sub/other.rns").exists());
    EXPECT_FALSE(gdrFilePath().exists());
}

TEST_F(gdrFilePathFiles, ReadOnly) {
    EXPECT_FALSE(gdrFilePath().isReadOnly());
    EXPECT_FALSE(path("/sub/MAP.rns").isReadOnly());
    // A missing file reports read-only. A null path and a writable existing file do not.
    EXPECT_TRUE(path("/sub/missing.rns").isReadOnly());
}

TEST_F(gdrFilePathFiles, RenameAndRemove) {
    const gdrFilePath target = path("/Sub/Renamed.rns");
    // The source is found despite its different case, and the target lands under exactly the
    // spelling given.
    ASSERT_TRUE(path("/SUB/map.rns").rename(target.text()));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("Sub/Renamed.rns"))));
    EXPECT_FALSE(path("/sub/map.rns").exists());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Empty")));
    EXPECT_TRUE(path("/empty").rename(path("/Moved").text()));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("Moved"))).isDir());

    // A non-empty directory cannot be removed. After its file is gone it can, and removing the
    // file a second time fails.
    EXPECT_FALSE(path("/sub/").remove()); // not empty
    EXPECT_TRUE(path("/sub/renamed.RNS").remove());
    EXPECT_TRUE(path("/SUB/").remove());
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("Sub"))).exists());
    EXPECT_FALSE(path("/sub/renamed.RNS").remove());
}

TEST_F(gdrFilePathFiles, SetCurrentDir) {
    const QString previous = QDir::currentPath();
    const gdrFilePath sub = path("/SUB/");
    // The returned value must equal the path's text as given, while the process directory becomes
    // the real "Sub". The old current directory is restored afterwards so later relative paths are
    // unaffected.
    EXPECT_EQ(sub.setCurrentDir(), sub.text());
    EXPECT_EQ(QDir::currentPath(), m_dir.filePath(QStringLiteral("Sub")));
    QDir::setCurrent(previous);
}

// Dialogs answer from a script; the settings store lives in Qt's test area.
class ScriptedDialogs : public gdrDialogProvider {
public:
    // Every dialog returns this same answer, and an empty optional acts as a cancel. Each call is
    // logged in calls.
    std::optional<QString> answer;
    std::vector<QString> calls; // "kind|caption|start|filter"

    std::optional<QString> openFileName(const QString& caption, const QString& start,
                                        const QString& filter) override {
        calls.push_back(QStringLiteral("open|%1|%2|%3").arg(caption, start, filter));
        return answer;
    }
    std::optional<QString> saveFileName(const QString& caption, const QString& start,
                                        const QString& filter) override {
        calls.push_back(QStringLiteral("save|%1|%2|%3").arg(caption, start, filter));
        return answer;
    }
    std::optional<QString> existingDirectory(const QString& caption,
                                             const QString& start) override {
        calls.push_back(QStringLiteral("dir|%1|%2").arg(caption, start));
        return answer;
    }
    // The colour dialog always cancels.
    std::optional<uint32_t> color(uint32_t) override { return std::nullopt; }
};

class gdrFilePathRemembered : public ::testing::Test {
protected:
    // Every test process gets its own settings directory: CTest runs the
    // tests of this suite in parallel processes.
    static void SetUpTestSuite() {
        // The variable is set before any QSettings object is built, so the store lands in this
        // temporary directory.
        s_configHome = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", s_configHome->path().toUtf8());
    }
    static void TearDownTestSuite() {
        delete s_configHome;
        s_configHome = nullptr;
    }
    void SetUp() override {
        // Stops the test before clearing, if the settings file lies outside the temporary
        // configuration directory.
        ASSERT_TRUE(settings().fileName().startsWith(s_configHome->path()))
            << "the user's own settings must stay untouched";
        settings().clear();
        gdrCodec::reset();
    }
    void TearDown() override {
        // The scripted provider lives on the finished test's stack, so it is uninstalled before it
        // is destroyed.
        gdrDialogProvider::install(nullptr);
        settings().clear();
    }
    static QSettings settings() {
        return QSettings(QSettings::UserScope, QStringLiteral("tarv"), QStringLiteral("u_mod"));
    }

    static inline QTemporaryDir* s_configHome = nullptr;
};

TEST_F(gdrFilePathRemembered, WriteThenReadAndDefaultToCurrentDirectory) {
    // The byte \xe4 in the path text comes back as "ä" in the settings, so text is converted on
    // writing and converted back on reading.
    const gdrFilePath written("/data/B\xe4"
                              "che/");
    EXPECT_TRUE(written.writeRemembered("LastDir"));
    EXPECT_EQ(settings().value(QStringLiteral("LastDir")).toString(),
              QStringLiteral("/data/Bäche/"));

    gdrFilePath read;
    EXPECT_TRUE(read.readRemembered("LastDir"));
    EXPECT_STREQ(read.text(), written.text());
    // A key never written still succeeds, and leaves the path set to the process's current
    // directory.
    EXPECT_TRUE(read.readRemembered("NeverWritten"));
    EXPECT_EQ(read.toQString(), QDir::currentPath());
}

TEST_F(gdrFilePathRemembered, DialogsWithoutProviderReportCancel) {
    gdrFilePath path("keep.rns");
    // With no provider installed, every dialog reports a cancel and leaves the text alone.
    EXPECT_FALSE(path.getOpenFileName());
    EXPECT_FALSE(path.getSaveFileName());
    EXPECT_FALSE(path.getExistingDirectory());
    EXPECT_STREQ(path.text(), "keep.rns");
}

TEST_F(gdrFilePathRemembered, ChosenFileIsTakenAndRemembered) {
    ScriptedDialogs dialogs;
    gdrDialogProvider::install(&dialogs);
    settings().setValue(QStringLiteral("MapFile"), QStringLiteral("/old/x.rns"));

    gdrFilePath path = gdrFilePath::fromSettingsKey("MapFile");
    dialogs.answer = QStringLiteral("/new/ä.rns");
    // The arguments here are filter, start and caption. With no start given, the dialog opens at
    // the path read from the key, and the default filter "Alle Dateien (*.*)" is used. The chosen
    // file is both taken and written back under the key.
    ASSERT_TRUE(path.getOpenFileName(nullptr, nullptr, "Karte"));
    EXPECT_STREQ(path.text(), "/new/\xe4.rns");
    EXPECT_EQ(settings().value(QStringLiteral("MapFile")).toString(), QStringLiteral("/new/ä.rns"));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], QStringLiteral("open|Karte|/old/x.rns|Alle Dateien (*.*)"));

    // A given start and filter are passed on; cancelling keeps the path.
    dialogs.answer.reset();
    // Here the filter and start are given and the caption is left empty.
    EXPECT_FALSE(path.getSaveFileName("*.rns", "/start"));
    EXPECT_EQ(dialogs.calls[1], QStringLiteral("save||/start|*.rns"));
    EXPECT_STREQ(path.text(), "/new/\xe4.rns");
}

TEST_F(gdrFilePathRemembered, CancelLeavesTheRememberedPath) {
    ScriptedDialogs dialogs;
    gdrDialogProvider::install(&dialogs);
    settings().setValue(QStringLiteral("MapFile"), QStringLiteral("/old/x.rns"));
    gdrFilePath path = gdrFilePath::fromSettingsKey("MapFile");
    // Even on a cancel the path now holds the remembered value, so the key is read before the
    // dialog opens.
    EXPECT_FALSE(path.getOpenFileName());
    EXPECT_STREQ(path.text(), "/old/x.rns");
}

TEST_F(gdrFilePathRemembered, ChosenDirectoryEndsWithSlash) {
    ScriptedDialogs dialogs;
    gdrDialogProvider::install(&dialogs);
    gdrFilePath path("unkeyed/");
    // The answer's backslashes become forward slashes and a trailing slash is added. A path with
    // no key stores nothing.
    dialogs.answer = QStringLiteral("C:\\atlas\\data");
    ASSERT_TRUE(path.getExistingDirectory("Ordner"));
    EXPECT_STREQ(path.text(), "C:/atlas/data/");
    EXPECT_EQ(dialogs.calls[0], QStringLiteral("dir|Ordner|unkeyed/"));
    EXPECT_TRUE(settings().allKeys().isEmpty()); // no key, nothing remembered
}

} // namespace
