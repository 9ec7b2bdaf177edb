#include "core/gdrFileSetCommit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

class gdrFileSetCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(outside.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    QString journal() const { return path(u"set.rns_commit"_s); }

    QTemporaryDir dir;
    QTemporaryDir outside;
};

// Stopped before each step, the journal completes the set on finish.
TEST_F(gdrFileSetCommitTest, FinishCompletesACommitStoppedBeforeAnyStep) {
    for (int stop = 0; stop < 4; ++stop) {
        SCOPED_TRACE(stop);
        write(path(u"a.rti"_s), "old data");
        write(path(u"a.rti_new"_s), "new data");
        write(path(u"gone.s1t0"_s), "stale tile");
        write(path(u"a.rns"_s), "old description");
        write(path(u"a.rns_new"_s), "new description");
        gdrFileSetCommit files(journal());
        files.replace(path(u"a.rti_new"_s), path(u"a.rti"_s));
        files.remove(path(u"gone.s1t0"_s));
        files.keepBackup(path(u"a.rns"_s));
        files.replace(path(u"a.rns_new"_s), path(u"a.rns"_s));
        files.setStepGate([stop](int index, const QString&) { return index != stop; });
        EXPECT_FALSE(files.commit());
        EXPECT_TRUE(files.isUnderway());

        EXPECT_TRUE(gdrFileSetCommit::finish(journal(), dir.path()));
        EXPECT_EQ(read(path(u"a.rti"_s)), "new data");
        EXPECT_EQ(read(path(u"a.rns"_s)), "new description");
        EXPECT_EQ(read(path(u"a.rns_bak"_s)), "old description");
        EXPECT_FALSE(QFile::exists(path(u"gone.s1t0"_s)));
        EXPECT_FALSE(QFile::exists(journal()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList({u"a.rns"_s, u"a.rns_bak"_s, u"a.rti"_s}));
        QFile::remove(path(u"a.rns_bak"_s));
    }
}

// A journal from elsewhere renames nothing but a staged file over its own
// target and removes nothing outside the set's directory.
TEST_F(gdrFileSetCommitTest, HostileJournalsChangeNothing) {
    const QString victim = outside.filePath(u"victim"_s);
    const QString stranger = path(u"other"_s);
    const QByteArray header = "atlas file set 1\n";
    const QByteArray journals[] = {
        header + "D\t\t" + victim.toUtf8() + "\n",
        header + "R\t" + stranger.toUtf8() + "\t" + victim.toUtf8() + "\n",
        header + "R\t" + victim.toUtf8() + "_bak\t" + victim.toUtf8() + "\n",
        header + "B\t" + victim.toUtf8() + "\t" + stranger.toUtf8() + "\n",
        header + "D\t\t" + path(u"../x"_s).toUtf8() + "\n",
        header + "X\t\t" + victim.toUtf8() + "\n",
        header + "D\t" + victim.toUtf8() + "\n",
        header + "D\t\trelative\n",
        "atlas file set 2\nD\t\t" + path(u"a"_s).toUtf8() + "\n",
        header + "D\t\t" + path(u"a"_s).toUtf8(), // cut short
        QByteArray(),
        QByteArray(100, '\0'),
    };
    for (const QByteArray& text : journals) {
        SCOPED_TRACE(text.toStdString());
        write(victim, "precious");
        write(victim + u"_bak"_s, "staged by a stranger");
        write(stranger, "stranger");
        write(path(u"a"_s), "a");
        write(journal(), text);
        EXPECT_FALSE(gdrFileSetCommit::finish(journal(), dir.path()));
        EXPECT_EQ(read(victim), "precious");
        EXPECT_EQ(read(stranger), "stranger");
        EXPECT_EQ(read(path(u"a"_s)), "a");
    }
}

TEST_F(gdrFileSetCommitTest, ABackupIsKeptOnceUnlessReplacing) {
    write(path(u"m.mrk"_s), "first");
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(path(u"m.mrk"_s), path(u"m.mrk.bak"_s), false));
    // Files are replaced by renames, so the link keeps what it had.
    write(path(u"m.mrk_new"_s), "second");
    ASSERT_EQ(std::rename(QFile::encodeName(path(u"m.mrk_new"_s)).constData(),
                          QFile::encodeName(path(u"m.mrk"_s)).constData()),
              0);
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(path(u"m.mrk"_s), path(u"m.mrk.bak"_s), false));
    EXPECT_EQ(read(path(u"m.mrk.bak"_s)), "first");
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(path(u"m.mrk"_s), path(u"m.mrk.bak"_s), true));
    EXPECT_EQ(read(path(u"m.mrk.bak"_s)), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"m.mrk"_s, u"m.mrk.bak"_s}));
}

} // namespace
