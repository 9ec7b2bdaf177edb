#include "core/gdrFileSetCommit.h"
#include "tests/bytesRead.h"
#include "tests/failingDiskSync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

using Outcome = gdrFileSetCommit::Outcome;

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void link(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()),
              0);
}

// Everything under root as it is, links not followed: each entry with its
// bytes, the target of a link or its kind; the file named unread only with
// its size.
std::map<QString, QByteArray> snapshot(const QString& root, const QString& unread = QString()) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            entries[name] = "link to " + QFile::encodeName(info.symLinkTarget());
        else if (name == unread)
            entries[name] = "size " + QByteArray::number(info.size());
        else if (info.isFile())
            entries[name] = read(path);
        else
            entries[name] = "<no file>";
    }
    return entries;
}

// The line of a replacement with the size and CRC of the staged file as it is.
QByteArray replaceLine(const QString& directory, const QByteArray& staged,
                       const QByteArray& target) {
    const QByteArray bytes = read(directory + u'/' + QFile::decodeName(staged));
    const uLong crc =
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), size_t(bytes.size()));
    return "R\t" + staged + '\t' + target + '\t' + QByteArray::number(bytes.size()) + '\t' +
           QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0') + '\n';
}

// A set of files in <root>/db with a commit of its new versions, and files
// beside it in <root>/outside that no journal may touch.
class gdrFileSetCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        makeSet(root.path());
    }

    static void makeSet(const QString& at) {
        ASSERT_TRUE(QDir(at).mkpath(u"db/a_tiles"_s));
        ASSERT_TRUE(QDir(at).mkpath(u"outside"_s));
        const QString db = at + u"/db/"_s;
        write(db + u"a.rti"_s, "old data");
        write(db + u"a.rti_new"_s, "new data");
        write(db + u"a_tiles/t.s1t0"_s, "old tile");
        write(db + u"a_tiles/t.s1t0.new"_s, "new tile");
        write(db + u"a_tiles/gone.s1t1"_s, "stale tile");
        write(db + u"a.rns"_s, "old description");
        write(db + u"a.rns_new"_s, "new description");
        write(at + u"/outside/victim"_s, "precious");
        write(at + u"/outside/victim_new"_s, "attacker");
        write(at + u"/outside/other"_s, "keep");
    }

    QString db(const QString& name = QString()) const {
        return root.filePath(u"db"_s) + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString outside(const QString& name) const { return root.filePath(u"outside/"_s + name); }
    QString journal() const { return db(u"a.rns_commit"_s); }

    // The steps of a compile's commit, in its order.
    static void addSteps(gdrFileSetCommit& files, const QString& db) {
        files.replace(db + u"/a_tiles/t.s1t0.new"_s, db + u"/a_tiles/t.s1t0"_s);
        files.remove(db + u"/a_tiles/gone.s1t1"_s);
        files.replace(db + u"/a.rti_new"_s, db + u"/a.rti"_s);
        files.keepBackup(db + u"/a.rns"_s);
        files.replace(db + u"/a.rns_new"_s, db + u"/a.rns"_s);
    }

    // The new files of the set ("<version> data" and so on) made anew
    // through the commit.
    static void stageAnew(gdrFileSetCommit& files, const QString& db,
                          const QByteArray& version = "new") {
        const std::pair<QString, QByteArray> staged[] = {
            {u"a_tiles/t.s1t0.new"_s, version + " tile"},
            {u"a.rti_new"_s, version + " data"},
            {u"a.rns_new"_s, version + " description"}};
        for (const auto& [name, bytes] : staged) {
            const gdrFileDescriptor file = files.createStaged(db + u'/' + name);
            ASSERT_TRUE(file.isValid()) << files.error().toStdString();
            ASSERT_TRUE(file.writeAll(bytes.constData(), size_t(bytes.size())));
        }
    }

    // A commit stopped before the step of that index, as a kill would.
    // The set as SetUp made it, whatever an earlier case did to the folder.
    void remakeSet() const {
        QDir(root.path()).removeRecursively();
        makeSet(root.path());
    }

    void stopCommit(int stop) const {
        gdrFileSetCommit files(journal());
        addSteps(files, db());
        files.setStepGate([stop](int index, const QString&) { return index != stop; });
        ASSERT_FALSE(files.commit());
        ASSERT_TRUE(files.isUnderway());
    }

    static void expectNewSet(const QString& db) {
        EXPECT_EQ(read(db + u"/a.rti"_s), "new data");
        EXPECT_EQ(read(db + u"/a.rns"_s), "new description");
        EXPECT_EQ(read(db + u"/a.rns_bak"_s), "old description");
        EXPECT_EQ(read(db + u"/a_tiles/t.s1t0"_s), "new tile");
        EXPECT_EQ(QDir(db).entryList(QDir::Files),
                  QStringList({u"a.rns"_s, u"a.rns_bak"_s, u"a.rti"_s}));
        EXPECT_EQ(QDir(db + u"/a_tiles"_s).entryList(QDir::Files), QStringList({u"t.s1t0"_s}));
    }

    QTemporaryDir root;
};

// Stopped before each step, the journal completes the set on finish.
TEST_F(gdrFileSetCommitTest, FinishCompletesACommitStoppedBeforeAnyStep) {
    for (int stop = 0; stop < 5; ++stop) {
        SCOPED_TRACE(stop);
        QDir(db()).removeRecursively();
        makeSet(root.path());
        stopCommit(stop);
        const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal());
        EXPECT_EQ(finished.outcome, Outcome::Whole) << finished.reason.toStdString();
        expectNewSet(db());
    }
}

// The journal names its files relative to its directory: a copied or moved
// folder completes in its new place and leaves the old one alone.
TEST_F(gdrFileSetCommitTest, ACopiedOrMovedFolderCompletesWhereItIs) {
    stopCommit(2);
    const std::map<QString, QByteArray> stopped = snapshot(db());
    const QString copy = root.filePath(u"copy"_s);
    ASSERT_TRUE(QDir().mkpath(copy + u"/a_tiles"_s));
    for (const auto& [name, bytes] : stopped)
        if (!bytes.startsWith("<no file>"))
            write(copy + u'/' + name, bytes);
    EXPECT_EQ(gdrFileSetCommit::finish(copy + u"/a.rns_commit"_s).outcome, Outcome::Whole);
    expectNewSet(copy);
    EXPECT_EQ(snapshot(db()), stopped);

    const QString moved = root.filePath(u"moved"_s);
    ASSERT_TRUE(QDir().rename(db(), moved));
    EXPECT_EQ(gdrFileSetCommit::finish(moved + u"/a.rns_commit"_s).outcome, Outcome::Whole);
    expectNewSet(moved);
}

// A journal this class does not write is refused whole: nothing in the
// directory or outside it changes, and the files are read as they are.
TEST_F(gdrFileSetCommitTest, HostileJournalsAreRefusedWhole) {
    const QByteArray header = "atlas file set 2\n";
    const QByteArray victim = QFile::encodeName(outside(u"victim"_s));
    const auto set = [this](const QString& name) { return db(name); };
    const auto journalText = [this](const QByteArray& text) { write(journal(), text); };
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"absolute paths",
         [&] { journalText(header + "R\t" + victim + "_new\t" + victim + "\t8\t00000000\n"); }},
        {"the first format with a linked subdirectory",
         [&] {
             link(root.filePath(u"outside"_s), set(u"sub"_s));
             journalText("atlas file set 1\nR\t" + victim + "_new\t" + victim + "\nD\t\t" +
                         QFile::encodeName(set(u"sub/other"_s)) + "\n");
         }},
        {"../", [&] { journalText(header + "D\t\ta_tiles/../../outside/other\n"); }},
        {"./", [&] { journalText(header + replaceLine(db(), "./a.rti_new", "./a.rti")); }},
        {"a subdirectory that is no tile directory",
         [&] {
             ASSERT_TRUE(QDir(db()).mkdir(u"sub"_s));
             write(set(u"sub/x_new"_s), "x");
             journalText(header + replaceLine(db(), "sub/x_new", "sub/x"));
         }},
        {"a linked tile directory",
         [&] {
             link(root.filePath(u"outside"_s), set(u"b_tiles"_s));
             journalText(header + replaceLine(db(), "b_tiles/victim_new", "b_tiles/victim") +
                         "D\t\tb_tiles/other\n");
         }},
        {"a link as staged file",
         [&] {
             QFile::remove(set(u"a.rti_new"_s));
             link(outside(u"victim_new"_s), set(u"a.rti_new"_s));
             journalText(header + replaceLine(db(), "a.rti_new", "a.rti"));
         }},
        {"a link as target",
         [&] {
             QFile::remove(set(u"a.rti"_s));
             link(outside(u"victim"_s), set(u"a.rti"_s));
             journalText(header + replaceLine(db(), "a.rti_new", "a.rti"));
         }},
        {"a link as backup",
         [&] {
             link(outside(u"victim"_s), set(u"a.rns_bak"_s));
             journalText(header + "B\ta.rns\ta.rns_bak\n" +
                         replaceLine(db(), "a.rns_new", "a.rns"));
         }},
        {"a link as removed tile",
         [&] {
             link(outside(u"other"_s), set(u"a_tiles/o.s1t2"_s));
             journalText(header + "D\t\ta_tiles/o.s1t2\n");
         }},
        {"CR in a name",
         [&] {
             write(set(u"a.rti\r_new"_s), "x");
             journalText(header + replaceLine(db(), "a.rti\r_new", "a.rti\r"));
         }},
        {"LF in a name", [&] { journalText(header + "R\ta.rti\n_new\ta.rti\n\t1\t00000000\n"); }},
        {"NUL in a name",
         [&] {
             static const char line[] = "R\ta.rti\0_new\ta.rti\0\t1\t00000000\n";
             journalText(header + QByteArray(line, sizeof line - 1));
         }},
        {"a duplicated line",
         [&] {
             const QByteArray line = replaceLine(db(), "a.rti_new", "a.rti");
             journalText(header + line + line);
         }},
        {"a staged file that is another step's target",
         [&] {
             write(set(u"a.rti_new_new"_s), "x");
             journalText(header + replaceLine(db(), "a.rti_new_new", "a.rti_new") +
                         replaceLine(db(), "a.rti_new", "a.rti"));
         }},
        {"the description as removal", [&] { journalText(header + "D\t\ta.rns\n"); }},
        {"the journal as target",
         [&] {
             write(set(u"a.rns_commit_new"_s), "x");
             journalText(header + replaceLine(db(), "a.rns_commit_new", "a.rns_commit"));
         }},
        {"a backup of a file no step replaces",
         [&] { journalText(header + "B\ta.rti\ta.rti_bak\n"); }},
        {"a staged name of no target",
         [&] { journalText(header + replaceLine(db(), "a.rti_new", "a.rns")); }},
        {"an unknown step", [&] { journalText(header + "X\t\ta_tiles/t.s1t0\n"); }},
        {"a size with a sign",
         [&] { journalText(header + "R\ta.rti_new\ta.rti\t+8\t00000000\n"); }},
        {"a line cut short",
         [&] { journalText(header + replaceLine(db(), "a.rti_new", "a.rti").chopped(1)); }},
        {"another header", [&] { journalText("atlas file set 3\n"); }},
        {"no text", [&] { journalText(QByteArray()); }},
        {"many megabytes",
         [&] {
             journalText(header + replaceLine(db(), "a.rti_new", "a.rti"));
             ASSERT_TRUE(QFile::resize(journal(), gdrCommitJournal::kMaxBytes + 1));
         }},
        {"a FIFO as journal",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journal()).constData(), 0600), 0); }},
        {"a directory as journal", [&] { ASSERT_TRUE(QDir(db()).mkdir(u"a.rns_commit"_s)); }},
        {"a link as journal",
         [&] {
             write(outside(u"journal"_s), header + replaceLine(db(), "a.rti_new", "a.rti"));
             link(outside(u"journal"_s), journal());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeSet();
        c.plant();
        const std::map<QString, QByteArray> before = snapshot(root.path());
        const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal());
        EXPECT_EQ(finished.outcome, Outcome::Refused) << finished.reason.toStdString();
        EXPECT_FALSE(finished.reason.isEmpty());
        EXPECT_EQ(snapshot(root.path()), before);
    }
}

// A journal as a commit writes it whose steps cannot all be done leaves the
// set mixed: finish says so, changes nothing, and the journal stays.
TEST_F(gdrFileSetCommitTest, AJournalThatCannotBeCompletedLeavesTheSetIncomplete) {
    struct Case {
        const char* what;
        int stop;
        std::function<void(const QString& db)> change;
    };
    const Case cases[] = {
        {"a staged file deleted", 2,
         [](const QString& db) { QFile::remove(db + u"/a.rti_new"_s); }},
        {"a staged file damaged", 2,
         [](const QString& db) { write(db + u"/a.rti_new"_s, "new dat"); }},
        {"a renamed target replaced again", 3,
         [](const QString& db) { write(db + u"/a.rti"_s, "old data"); }},
        {"all staged files deleted", 2,
         [](const QString& db) {
             QFile::remove(db + u"/a.rti_new"_s);
             QFile::remove(db + u"/a.rns_new"_s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeSet();
        stopCommit(c.stop);
        c.change(db());
        const std::map<QString, QByteArray> before = snapshot(root.path());
        const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal());
        EXPECT_EQ(finished.outcome, Outcome::Incomplete);
        EXPECT_FALSE(finished.reason.isEmpty());
        EXPECT_EQ(snapshot(root.path()), before);
        // A commit of the set written anew takes the journal's place.
        gdrFileSetCommit files(journal());
        stageAnew(files, db());
        addSteps(files, db());
        ASSERT_TRUE(files.commit()) << files.error().toStdString();
        expectNewSet(db());
    }
}

// A commit whose journal cannot be written leaves the journal of an earlier
// commit where it is: the set that one names may be mixed.
TEST_F(gdrFileSetCommitTest, AnEarlierJournalStaysWhenTheNextCannotBeWritten) {
    stopCommit(2);
    ASSERT_TRUE(QFile::remove(db(u"a.rti_new"_s)));
    const QByteArray earlier = read(journal());
    gdrFileSetCommit files(journal());
    stageAnew(files, db(), "newer");
    addSteps(files, db());
    {
        failingDiskSync sync([](failingDiskSync::Kind kind, int fd, int) {
            return kind == failingDiskSync::Data &&
                   failingDiskSync::fileOf(fd).contains(u"a.rns_commit"_s);
        });
        EXPECT_FALSE(files.commit());
        EXPECT_EQ(sync.failed(), 1);
    }
    EXPECT_FALSE(files.isUnderway());
    EXPECT_EQ(read(journal()), earlier);
    EXPECT_EQ(gdrFileSetCommit::finish(journal()).outcome, Outcome::Incomplete);
}

// Every staged file and the directories are synced before the journal is
// written, the directories again after the renames; a failed sync fails
// the commit, before the journal with the old set untouched.
TEST_F(gdrFileSetCommitTest, ACommitSyncsBeforeAndAfterItsJournalAndFailsWithAnySync) {
    const auto fileOf = failingDiskSync::fileOf;
    QStringList dataSyncedBeforeJournal;
    QStringList directoriesSyncedBeforeJournal;
    bool directorySyncedAfterRenames = false;
    int syncs = 0;
    {
        failingDiskSync sync;
        sync.watch([&](failingDiskSync::Kind kind, int fd) {
            const bool journalThere = QFile::exists(journal());
            if (kind == failingDiskSync::Data && !journalThere)
                dataSyncedBeforeJournal.append(QFileInfo(fileOf(fd)).fileName());
            if (kind == failingDiskSync::Directory && !journalThere)
                directoriesSyncedBeforeJournal.append(QFileInfo(fileOf(fd)).fileName());
            if (kind == failingDiskSync::Directory && journalThere &&
                !QFile::exists(db(u"a.rns_new"_s)))
                directorySyncedAfterRenames = true;
        });
        gdrFileSetCommit files(journal());
        addSteps(files, db());
        ASSERT_TRUE(files.commit());
        syncs = sync.syncs();
    }
    for (const QString& staged : {u"t.s1t0.new"_s, u"a.rti_new"_s, u"a.rns_new"_s})
        EXPECT_TRUE(dataSyncedBeforeJournal.contains(staged)) << staged.toStdString();
    EXPECT_TRUE(directoriesSyncedBeforeJournal.contains(u"db"_s));
    EXPECT_TRUE(directoriesSyncedBeforeJournal.contains(u"a_tiles"_s));
    EXPECT_TRUE(directorySyncedAfterRenames);

    for (int failing = 0; failing < syncs; ++failing) {
        SCOPED_TRACE(failing);
        remakeSet();
        const std::map<QString, QByteArray> before = snapshot(db());
        gdrFileSetCommit files(journal());
        addSteps(files, db());
        {
            failingDiskSync sync(failingDiskSync::onlyNumber(failing));
            EXPECT_FALSE(files.commit());
            EXPECT_EQ(sync.failed(), 1);
        }
        if (files.isUnderway()) {
            EXPECT_EQ(gdrFileSetCommit::finish(journal()).outcome, Outcome::Whole);
            expectNewSet(db());
        } else {
            EXPECT_EQ(snapshot(db()), before);
        }
    }
}

// A journal names each staged file with its size: a file of another size
// is not the new version, and it is not read to find that out (a sparse
// file of 20 GB would take every load minutes).
TEST_F(gdrFileSetCommitTest, AFileOfAnotherSizeThanTheJournalSaysIsNotRead) {
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "no byte counts in /proc/self/io";
    const struct {
        const char* what;
        int stop;
        const char* sparse;
    } cases[] = {
        {"the staged file", 2, "a.rti_new"},
        {"the target of a staged file gone", 3, "a.rti"},
    };
    constexpr off_t kSparseSize = off_t(20) << 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remakeSet();
        stopCommit(c.stop);
        ASSERT_EQ(
            ::truncate(QFile::encodeName(db(QLatin1String(c.sparse))).constData(), kSparseSize), 0);
        const qint64 before = bytesReadSoFar();
        const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal());
        const qint64 read = bytesReadSoFar() - before;
        EXPECT_EQ(finished.outcome, Outcome::Incomplete) << finished.reason.toStdString();
        EXPECT_LT(read, qint64(1) << 20);
    }
}

// No commit puts a file larger than any file of a set in place, so a
// journal that names a staged file of such a size is refused whole, and
// neither that file nor its target is read: a sparse file of 40 GB of the
// journal's size would take every load minutes. The largest size a set may
// hold keeps the rules.
TEST_F(gdrFileSetCommitTest, AJournalNamingAStagedFileLargerThanAnyOfASetIsRefusedUnread) {
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "no byte counts in /proc/self/io";
    const auto journalOf = [](int64_t size) {
        return "atlas file set 2\nR\ta.rti_new\ta.rti\t" + QByteArray::number(size) +
               "\t00000000\n";
    };
    std::vector<gdrCommitStep> steps;
    QString why;
    EXPECT_TRUE(gdrCommitJournal::parse(journalOf(gdrCommitJournal::kMaxFileBytes), "a.rns_commit",
                                        steps, why))
        << why.toStdString();

    constexpr int64_t kHuge = int64_t(40) << 30;
    const struct {
        const char* what;
        const char* sparse;
        int64_t size;
        bool stagedGone;
    } cases[] = {
        {"the staged file one byte too large", "a.rti_new", gdrCommitJournal::kMaxFileBytes + 1,
         false},
        {"the staged file of 40 GB", "a.rti_new", kHuge, false},
        {"the target of a staged file gone", "a.rti", kHuge, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remakeSet();
        if (c.stagedGone) {
            ASSERT_TRUE(QFile::remove(db(u"a.rti_new"_s)));
        }
        ASSERT_EQ(::truncate(QFile::encodeName(db(QLatin1String(c.sparse))).constData(), c.size),
                  0);
        write(journal(), journalOf(c.size));
        const QString unread = u"db/"_s + QLatin1String(c.sparse);
        const std::map<QString, QByteArray> before = snapshot(root.path(), unread);
        const qint64 readBefore = bytesReadSoFar();
        const gdrFileSetCommit::Finished finished = gdrFileSetCommit::finish(journal());
        const qint64 read = bytesReadSoFar() - readBefore;
        EXPECT_EQ(finished.outcome, Outcome::Refused) << finished.reason.toStdString();
        EXPECT_EQ(finished.reason,
                  u"step 1: a.rti_new of %1 bytes is larger than any file of a set"_s.arg(c.size));
        EXPECT_LT(read, qint64(1) << 20);
        EXPECT_EQ(snapshot(root.path(), unread), before);
    }
}

// Nor does a commit write a journal that names such a file: it fails
// before its journal, naming the file, without reading it.
TEST_F(gdrFileSetCommitTest, ACommitOfAStagedFileLargerThanAnyOfASetFailsBeforeItsJournal) {
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "no byte counts in /proc/self/io";
    const int64_t size = gdrCommitJournal::kMaxFileBytes + 1;
    ASSERT_EQ(::truncate(QFile::encodeName(db(u"a.rti_new"_s)).constData(), size), 0);
    const std::map<QString, QByteArray> before = snapshot(root.path(), u"db/a.rti_new"_s);
    const qint64 readBefore = bytesReadSoFar();
    gdrFileSetCommit files(journal());
    addSteps(files, db());
    EXPECT_FALSE(files.commit());
    const qint64 read = bytesReadSoFar() - readBefore;
    EXPECT_FALSE(files.isUnderway());
    EXPECT_EQ(files.error(), u"cannot put the files in place: step 3: a.rti_new of %1 bytes is "
                             "larger than any file of a set"_s.arg(size));
    EXPECT_LT(read, qint64(1) << 20);
    EXPECT_EQ(snapshot(root.path(), u"db/a.rti_new"_s), before);
}

// A directory at a name a step renames a file over or removes (the backup,
// the name the backup is made under first, a target, a removed tile) would
// stop the steps half way, and a user's directory is not deleted: the
// commit fails before its journal, naming it, and nothing changes.
TEST_F(gdrFileSetCommitTest, ADirectoryAtANameACommitChangesFailsItBeforeItsJournal) {
    for (const QString& name : {u"a.rns_bak.lnk"_s, u"a.rns_bak"_s, u"a.rti"_s, u"a_tiles/t.s1t0"_s,
                                u"a_tiles/gone.s1t1"_s}) {
        SCOPED_TRACE(name.toStdString());
        remakeSet();
        QFile::remove(db(name));
        ASSERT_TRUE(QDir().mkpath(db(name)));
        write(db(name + u"/mine"_s), "a user's file");
        const std::map<QString, QByteArray> before = snapshot(root.path());
        gdrFileSetCommit files(journal());
        addSteps(files, db());
        EXPECT_FALSE(files.commit());
        EXPECT_FALSE(files.isUnderway());
        EXPECT_EQ(files.error(),
                  u"cannot put the files in place: %1 is a directory"_s.arg(db(name)));
        EXPECT_EQ(snapshot(root.path()), before);
    }
}

// The directory is synced once more after the journal went: a failure
// there is told as such, with the new set in place and no journal left.
TEST_F(gdrFileSetCommitTest, ASyncFailingAfterTheJournalWentIsToldAsSuch) {
    gdrFileSetCommit files(journal());
    addSteps(files, db());
    {
        failingDiskSync sync([this](failingDiskSync::Kind kind, int, int) {
            return kind == failingDiskSync::Directory && !QFile::exists(journal()) &&
                   !QFile::exists(db(u"a.rns_new"_s));
        });
        EXPECT_FALSE(files.commit());
        EXPECT_GT(sync.failed(), 0);
    }
    EXPECT_EQ(files.error(), u"cannot sync %1 after removing %2"_s.arg(db(), journal()));
    EXPECT_FALSE(QFile::exists(journal()));
    expectNewSet(db());
}

// A commit given up removes its staged files inside its directory only:
// never through a linked tile directory, never beside it.
TEST_F(gdrFileSetCommitTest, ADiscardRemovesNothingOutsideTheDirectory) {
    link(root.filePath(u"outside"_s), db(u"b_tiles"_s));
    const std::map<QString, QByteArray> outsideBefore = snapshot(root.filePath(u"outside"_s));
    gdrFileSetCommit files(journal());
    addSteps(files, db());
    files.replace(db(u"b_tiles/victim_new"_s), db(u"b_tiles/victim"_s));
    files.replace(outside(u"victim_new"_s), outside(u"victim"_s));
    files.discard();
    EXPECT_EQ(snapshot(root.filePath(u"outside"_s)), outsideBefore);
    for (const QString& staged : {u"a.rti_new"_s, u"a.rns_new"_s, u"a_tiles/t.s1t0.new"_s})
        EXPECT_FALSE(QFile::exists(db(staged))) << staged.toStdString();
    EXPECT_EQ(read(db(u"a.rti"_s)), "old data");
}

// Staged files are made anew through the directory: whatever lies at their
// name goes (a link as a link, a hard link keeps its other name's bytes),
// a missing tile directory is made, and nothing is written outside.
TEST_F(gdrFileSetCommitTest, StagedFilesAreMadeAnewInsideTheDirectory) {
    ASSERT_TRUE(QFile::remove(db(u"a.rti_new"_s)));
    link(outside(u"victim"_s), db(u"a.rti_new"_s));
    ASSERT_TRUE(QFile::remove(db(u"a_tiles/t.s1t0.new"_s)));
    ASSERT_EQ(::link(QFile::encodeName(outside(u"other"_s)).constData(),
                     QFile::encodeName(db(u"a_tiles/t.s1t0.new"_s)).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(db(u"a.rns_new"_s + u"x"_s)).constData(), 0600), 0);
    link(root.filePath(u"outside"_s), db(u"l_tiles"_s));
    write(db(u"f_tiles"_s), "no directory");
    const std::map<QString, QByteArray> outsideBefore = snapshot(root.filePath(u"outside"_s));

    gdrFileSetCommit files(journal());
    for (const QString& name :
         {u"a.rti_new"_s, u"a_tiles/t.s1t0.new"_s, u"a.rns_newx"_s, u"c_tiles/n.s2t0.new"_s}) {
        SCOPED_TRACE(name.toStdString());
        const gdrFileDescriptor file = files.createStaged(db(name));
        ASSERT_TRUE(file.isValid()) << files.error().toStdString();
        ASSERT_TRUE(file.writeAll("staged", 6));
        EXPECT_FALSE(QFileInfo(db(name)).isSymLink());
        EXPECT_EQ(read(db(name)), "staged");
        EXPECT_TRUE(files.hasStaged(db(name)));
        EXPECT_TRUE(files.reopenStaged(db(name), O_RDWR).isValid());
    }
    EXPECT_EQ(snapshot(root.filePath(u"outside"_s)), outsideBefore);

    EXPECT_TRUE(files.canHoldTiles(db(u"a_tiles"_s)));
    EXPECT_TRUE(files.canHoldTiles(db(u"d_tiles"_s))); // made with its first file
    for (const QString& tiles : {u"l_tiles"_s, u"f_tiles"_s}) {
        SCOPED_TRACE(tiles.toStdString());
        EXPECT_FALSE(files.canHoldTiles(db(tiles)));
        EXPECT_FALSE(files.createStaged(db(tiles + u"/victim_new"_s)).isValid());
        EXPECT_EQ(files.error(),
                  u"the tile directory %1 is a link or no directory"_s.arg(db(tiles)));
    }
    EXPECT_FALSE(files.createStaged(outside(u"victim_new"_s)).isValid());
    EXPECT_FALSE(files.createStaged(journal()).isValid());

    // A staged file whose name leads elsewhere now is not opened again.
    ASSERT_TRUE(QFile::remove(db(u"a.rti_new"_s)));
    link(outside(u"victim"_s), db(u"a.rti_new"_s));
    EXPECT_FALSE(files.reopenStaged(db(u"a.rti_new"_s), O_RDWR).isValid());
    ASSERT_TRUE(QFile::remove(db(u"a.rti_new"_s)));
    ASSERT_EQ(::link(QFile::encodeName(outside(u"victim"_s)).constData(),
                     QFile::encodeName(db(u"a.rti_new"_s)).constData()),
              0);
    EXPECT_FALSE(files.reopenStaged(db(u"a.rti_new"_s), O_RDWR).isValid());
    EXPECT_FALSE(files.reopenStaged(db(u"a.rti"_s), O_RDONLY).isValid());

    files.discard();
    for (const QString& name :
         {u"a.rti_new"_s, u"a_tiles/t.s1t0.new"_s, u"a.rns_newx"_s, u"c_tiles/n.s2t0.new"_s})
        EXPECT_FALSE(QFileInfo::exists(db(name))) << name.toStdString();
    EXPECT_EQ(snapshot(root.filePath(u"outside"_s)), outsideBefore);
}

TEST_F(gdrFileSetCommitTest, ABackupIsKeptOnceUnlessReplacing) {
    const QString marker = db(u"m.mrk"_s);
    write(marker, "first");
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(marker, marker + u".bak"_s, false));
    // Files are replaced by renames, so the link keeps what it had.
    write(marker + u"_new"_s, "second");
    ASSERT_EQ(std::rename(QFile::encodeName(marker + u"_new"_s).constData(),
                          QFile::encodeName(marker).constData()),
              0);
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(marker, marker + u".bak"_s, false));
    EXPECT_EQ(read(marker + u".bak"_s), "first");
    EXPECT_TRUE(gdrFileSetCommit::linkBackup(marker, marker + u".bak"_s, true));
    EXPECT_EQ(read(marker + u".bak"_s), "second");
    EXPECT_FALSE(QFile::exists(marker + u".bak.lnk"_s));
}

} // namespace
