/*
 * Checks that the engine's file writers (byte sink, section file, description file and
 * gdrSaveFile) replace a file as a whole. On a full disk or a failed sync they report failure and
 * leave the directory holding only the target, and a failure before the rename also keeps the old
 * contents. The four writers are listed once in kWriters, and each parametrized suite runs once
 * per writer. fullDiskVolume and failingDiskSync supply the faults, and the full-disk tests are
 * skipped where such a volume cannot be set up.
 */
#include "core/gdrSaveFile.h"
#include "core/gdrByteSink.h"
#include "core/gdrDescFile.h"
#include "core/gdrMapFile.h"
#include "tests/failingDiskSync.h"
#include "tests/fullDiskVolume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as an empty array.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One writer of the engine that replaces a file with a small payload.
struct Writer {
    const char* name;
    std::function<bool(const QString& path)> save;
};

// Each writer gets a target path and returns whether the whole save, including its close or
// commit, succeeded.
const Writer kWriters[] = {
    {"byte sink",
     [](const QString& path) {
         return gdrByteSink::saveBytes(QFile::encodeName(path).constData(), QByteArray(200, 'n'));
     }},
    {"section file",
     [](const QString& path) {
         gdrMapFile file;
         return file.create(QFile::encodeName(path).constData(), 1, false) &&
                file.writeNamedString("Label", gdrString("Bergen")) && file.close();
     }},
    {"description",
     [](const QString& path) {
         gdrDescFile desc;
         return desc.createBlock(u"header"_s) && desc.writeInt(u"Version"_s, 1) && desc.save(path);
     }},
    {"save file",
     [](const QString& path) { return gdrSaveFile::save(path, QByteArray(100, 'n')); }},
};

// Lets gtest show a writer by its name in failure messages.
void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

class gdrSaveFileFullDiskTest : public ::testing::TestWithParam<Writer> {};

// Small payloads stay in the write buffer until the commit; the file that
// is there must survive the failed flush byte for byte.
TEST_P(gdrSaveFileFullDiskTest, FailsAndKeepsTheOldFileWhenTheDiskIsFull) {
    fullDiskVolume volume;
    SKIP_WITHOUT_FULL_DISK(volume);
    const QString target = volume.path(u"usermarker_orte.mrk"_s);
    // 372 bytes of 'o', so that any partial or shortened overwrite shows in the comparison.
    const QByteArray old(372, 'o');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    // The volume is filled only after the old file exists, so only the new write runs out of room.
    ASSERT_TRUE(volume.fill());

    EXPECT_FALSE(GetParam().save(target));
    EXPECT_EQ(contentOf(target), old);
    // Exactly the ballast and the target remain, so no temporary file was left behind.
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::Files),
              QStringList({u"ballast"_s, u"usermarker_orte.mrk"_s}));
}

TEST_P(gdrSaveFileFullDiskTest, WritesTheFileWhenThereIsRoom) {
    fullDiskVolume volume;
    SKIP_WITHOUT_FULL_DISK(volume);
    const QString target = volume.path(u"written"_s);
    EXPECT_TRUE(GetParam().save(target));
    EXPECT_FALSE(contentOf(target).isEmpty());
}

// Test names may not contain spaces, so "byte sink" becomes byte_sink.
std::string writerName(const ::testing::TestParamInfo<Writer>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Writers, gdrSaveFileFullDiskTest, ::testing::ValuesIn(kWriters),
                         writerName);

class gdrSaveFileSyncTest : public ::testing::TestWithParam<Writer> {};

// A sync that fails means the bytes may never reach the disk: the write
// fails. Before the rename the old file stays and the temporary one goes;
// a failed sync of the directory after the rename is told as well.
TEST_P(gdrSaveFileSyncTest, FailsWhenASyncFails) {
    struct Case {
        const char* what;
        failingDiskSync::Kind fails;
        bool replaced;
    };
    const Case cases[] = {
        {"data sync", failingDiskSync::Data, false},
        {"directory sync", failingDiskSync::Directory, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(u"usermarker_orte.mrk"_s);
        const QByteArray old(372, 'o');
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        // Sets the case's kind of sync to fail; failed() then confirms that at least one such sync
        // was hit.
        failingDiskSync sync(failingDiskSync::every(c.fails));
        EXPECT_FALSE(GetParam().save(target));
        EXPECT_GT(sync.failed(), 0);
        // A failed directory sync comes after the rename, so the new contents are already in place
        // even though the save returns false.
        EXPECT_EQ(contentOf(target) == old, !c.replaced);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"usermarker_orte.mrk"_s}));
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, gdrSaveFileSyncTest, ::testing::ValuesIn(kWriters), writerName);

// With nothing set to fail, failingDiskSync only counts: one save syncs the data once and the
// directory once. The mask 0x7077 keeps the owner, group and other bits and drops the 0x0700 user
// bits, which describe the current user rather than the file's mode.
TEST(gdrSaveFileTest, SyncsTheFileAndItsDirectoryAndKeepsThePermissions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(u"orte.idx"_s);
    ASSERT_TRUE(gdrSaveFile::save(target, "old"));
    ASSERT_TRUE(
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    failingDiskSync sync;
    EXPECT_TRUE(gdrSaveFile::save(target, "new"));
    EXPECT_EQ(sync.dataSyncs(), 1);
    EXPECT_EQ(sync.directorySyncs(), 1);
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_EQ(QFile::permissions(target) & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
}

} // namespace
