// atlas-compile from a source description to a database the engine reloads.
#include "tools/compile/compileTool.h"

#include "core/gdrCodec.h"
#include "core/gdrFileSetCommit.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"
#include "map/gdrTile.h"
#include "tests/bytesRead.h"
#include "tests/failingDiskSync.h"
#include "tests/fifoStandIn.h"
#include "tests/fullDiskVolume.h"
#include "tests/map/mapFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int16_t sampleAt(int32_t x, int32_t y) {
    return int16_t(x * 11 - y * 7);
}

std::map<QString, QByteArray> filesUnder(const QString& root);

class CompileToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"sources"_s));
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"atlas"_s));
        writeGrid(u"relief"_s, 16, 8);
        writeTable();
        writeDescription(1);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray enginePath(const QString& name) const { return gdrCodec::fromUnicode(path(name)); }

    void writeGrid(const QString& name, int32_t width, int32_t height) {
        QByteArray bytes(qsizetype(width) * height * 2, '\0');
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                qToLittleEndian<int16_t>(sampleAt(x, y), bytes.data() + 2 * (y * width + x));
        QFile raw(path(u"sources/"_s + name + u".raw"_s));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        ASSERT_EQ(raw.write(bytes), bytes.size());
        ASSERT_TRUE(gdrHeightLayer::writeInfo(
            enginePath(u"sources/"_s + name + u".inf"_s).constData(), {width, height, false}));
    }

    void writeTable(std::initializer_list<const char*> names = {"Graz", "Linz"}) {
        gdrDbfFile table;
        ASSERT_TRUE(table.create(enginePath(u"sources/orte.dbf"_s).constData()));
        ASSERT_TRUE(table.addTextColumn("NAME", 10));
        for (const char* name : names)
            ASSERT_TRUE(table.putRecord({gdrDbfValue::text(name)}));
        ASSERT_TRUE(table.closeFile());
    }

    // Three stages, the relief in one of them, the table in its own group.
    // The sources are named without a directory.
    void writeDescription(int32_t reliefStage) {
        const QByteArray text =
            "header\n{\nName=Test\nDATAFilename=test.rti\n}\n"
            "PYRAMID\n{\nNumStages=3\n}\n"
            "ScaleZones\n{\n"
            "0\n{\nName=relief\nDrawObjects\n{\nrelief\n{\nDataType=8\nConnectedStageIndex=" +
            QByteArray::number(reliefStage) +
            "\nImportFname=relief.raw\n}\n}\n}\n"
            "1\n{\nName=orte\nDrawObjects\n{\norte\n{\nDataType=2\nImportFname=orte.dbf\n}\n}\n}\n"
            "}\n";
        QFile file(path(u"atlas/test.rns"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    int run(const QStringList& arguments, const gdrFileSetCommit::StepGate& gate = {}) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return compileTool::run(arguments, outStream, errStream, gate);
    }

    QStringList standard() const {
        return {path(u"atlas/test.rns"_s), u"--sources"_s, path(u"sources"_s)};
    }
    // The standard compile of the description in a folder, with the pool and
    // a name index beside it.
    QStringList withPoolAndIndex(const QString& folder) const {
        return {folder + u"/test.rns"_s,
                u"--sources"_s,
                path(u"sources"_s),
                u"--pool"_s,
                folder + u"/atlas.pool"_s,
                u"--index"_s,
                folder + u"/orte_name.idx=NAME"_s};
    }

    // A compile of new names into the folder, cut short after its index
    // went in place, before the data file: the files it leaves, its journal
    // among them.
    std::map<QString, QByteArray> compileCutShortAfterTheIndex(const QString& folder) {
        const QStringList arguments = withPoolAndIndex(folder);
        EXPECT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
        writeTable({"Wien", "Bern", "Chur"});
        EXPECT_EQ(run(arguments,
                      [](int, const QString& target) {
                          return QFileInfo(target).fileName() != u"test.rti"_s;
                      }),
                  compileTool::Failed);
        std::map<QString, QByteArray> cut = filesUnder(folder);
        EXPECT_TRUE(cut.count(u"test.rns_commit"_s));
        return cut;
    }

    QTemporaryDir dir;
    QString out;
    QString err;
};

} // namespace

TEST_F(CompileToolTest, BuildsADatabaseTheEngineReloads) {
    ASSERT_EQ(run(standard()), compileTool::Ok) << err.toStdString();
    EXPECT_TRUE(err.isEmpty());
    EXPECT_TRUE(out.contains(u"stage 1: compiling relief (elevation)"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"records: compiling orte (record table)"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"wrote "_s + path(u"atlas/test.rti"_s))) << out.toStdString();
    EXPECT_TRUE(out.contains(u"compiled: relief, orte"_s)) << out.toStdString();

    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"atlas/test.rns"_s).constData(), nullptr));
    auto* relief = static_cast<gdrHeightLayer*>(db.groupAt(0)->layerAt(0));
    ASSERT_TRUE(relief->isCompiled());
    gdrStage* stage = relief->stage();
    for (int32_t i = 0; i < stage->tileCount(); ++i)
        ASSERT_TRUE(stage->loadTile(stage->tileAt(i)));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            int16_t value = 0;
            ASSERT_TRUE(relief->valueAt(x, y, value));
            ASSERT_EQ(value, sampleAt(x, y)) << x << "," << y;
        }
    }
    auto* table = static_cast<gdrTableLayer*>(db.groupAt(1)->layerAt(0));
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    ASSERT_TRUE(table->readRecord(1, record, sizeof record));
    EXPECT_STREQ(table->fieldString(table->findField("NAME"), record).text(), "Linz");

    // A second run compiles only the table again (its records live in the
    // data file); --all compiles everything.
    ASSERT_EQ(run(standard()), compileTool::Ok) << err.toStdString();
    EXPECT_TRUE(out.contains(u"compiled: orte"_s)) << out.toStdString();
    ASSERT_EQ(run(standard() << u"--all"_s), compileTool::Ok) << err.toStdString();
    EXPECT_TRUE(out.contains(u"compiled: relief, orte"_s)) << out.toStdString();
}

TEST_F(CompileToolTest, FailuresSayWhyAndWriteNothing) {
    EXPECT_EQ(run({}), compileTool::Usage);
    EXPECT_TRUE(err.startsWith(u"usage: atlas-compile"_s));
    EXPECT_EQ(run(standard() << u"--bogus"_s), compileTool::Usage);

    // Without the source directory, the relief's source is nowhere.
    EXPECT_EQ(run({path(u"atlas/test.rns"_s)}), compileTool::Failed);
    EXPECT_TRUE(
        err.contains(u"no source file for the layers relief (relief.raw), orte (orte.dbf)"_s))
        << err.toStdString();

    EXPECT_EQ(run({path(u"atlas/absent.rns"_s)}), compileTool::Failed);
    EXPECT_TRUE(err.contains(u"cannot read the description"_s)) << err.toStdString();

    // A grid of 16 x 6 samples does not divide into stage 2's 4 x 4 tiles.
    writeGrid(u"relief"_s, 16, 6);
    writeDescription(2);
    const QByteArray description = [&] {
        QFile file(path(u"atlas/test.rns"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_EQ(run(standard()), compileTool::Failed);
    EXPECT_TRUE(err.contains(u"layer relief (stage 2): the grid of 16 x 6 samples does not divide "
                             "into 4 x 4 tiles"_s))
        << err.toStdString();
    const QStringList written = QDir(path(u"atlas"_s)).entryList(QDir::Files);
    EXPECT_EQ(written, QStringList{u"test.rns"_s});
    QFile file(path(u"atlas/test.rns"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), description);
}

// A FIFO in place of any file the tool reads would make it wait for a
// writer; the tool fails with its message and writes nothing.
TEST_F(CompileToolTest, TheToolRefusesAFifoInPlaceOfAFile) {
    gdrStringPoolFile pool;
    pool.intern("Graz");
    ASSERT_TRUE(pool.save(enginePath(u"atlas/atlas.pool"_s).constData(), false, false));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"atlas/test.rns", "cannot read the description"},
        {"atlas/atlas.pool", "cannot read the string pool"},
        {"sources/relief.raw", "layer relief (stage 1): cannot open"},
        {"sources/relief.inf", "layer relief (stage 1): cannot read"},
        {"sources/orte.dbf", "orte.dbf is no readable dBase table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QLatin1String(c.file);
        QFile original(path(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        {
            FifoStandIn fifo(path(name));
            ASSERT_TRUE(fifo.isValid());
            QProcess tool;
            tool.start(QStringLiteral(ATLAS_COMPILE_TOOL),
                       standard() << u"--pool"_s << path(u"atlas/atlas.pool"_s));
            ASSERT_TRUE(tool.waitForFinished(120000));
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tool.exitCode(), compileTool::Failed);
            const QByteArray errors = tool.readAllStandardError();
            EXPECT_TRUE(errors.startsWith("atlas-compile: ")) << errors.toStdString();
            EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
            EXPECT_EQ(fifo.released(), 0) << "the tool waited on the FIFO";
        }
        QFile restored(path(name));
        ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
        ASSERT_EQ(restored.write(bytes), bytes.size());
        restored.close();
        const QStringList written = QDir(path(u"atlas"_s)).entryList(QDir::Files);
        EXPECT_EQ(written, QStringList({u"atlas.pool"_s, u"test.rns"_s}));
    }
}

TEST_F(CompileToolTest, BuildsSearchIndexesOverTheFirstRecordTable) {
    const QString index = path(u"atlas/orte_name.idx"_s);
    const QStringList withPool = standard() << u"--pool"_s << path(u"atlas/atlas.pool"_s);
    ASSERT_EQ(run(QStringList(withPool) << u"--index"_s << index + u"=NAME"_s), compileTool::Ok)
        << err.toStdString();
    EXPECT_TRUE(out.contains(u"wrote index %1 (2 records of orte by NAME)"_s.arg(index)))
        << out.toStdString();

    // The index's texts are in the saved pool.
    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"atlas/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"atlas/test.rns"_s).constData(), &pool));
    auto* table = static_cast<gdrTableLayer*>(db.groupAt(1)->layerAt(0));
    std::unique_ptr<gdrSearchIndex> search = table->createSearchIndex();
    ASSERT_TRUE(search->open(gdrCodec::fromUnicode(index).constData()));
    ASSERT_EQ(search->findPrefix("li"), 1);
    EXPECT_STREQ(table->fieldString(table->findField("NAME"), search->resultRecord(0)).text(),
                 "Linz");

    EXPECT_EQ(run(standard() << u"--index"_s << index + u"=NAME"_s), compileTool::Failed);
    EXPECT_TRUE(err.contains(u"--index needs --pool"_s)) << err.toStdString();
    EXPECT_EQ(run(QStringList(withPool) << u"--index"_s << index + u"=NOSUCH"_s),
              compileTool::Failed);
    EXPECT_TRUE(err.contains(u"the record table orte has no field NOSUCH"_s)) << err.toStdString();
    // The set's journal names its files beside the description.
    EXPECT_EQ(run(QStringList(withPool) << u"--index"_s << path(u"sources/orte.idx=NAME"_s)),
              compileTool::Failed);
    EXPECT_TRUE(err.contains(u"must lie beside the description"_s)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(path(u"sources/orte.idx"_s)));
    for (const QString& bad : {index, u"=NAME"_s, index + u"="_s, index + u"=NAME,"_s})
        EXPECT_EQ(run(QStringList(withPool) << u"--index"_s << bad), compileTool::Usage)
            << bad.toStdString();
}

namespace {

// Every file under a directory with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

void restoreFiles(const QString& root, const std::map<QString, QByteArray>& files) {
    QDir(root).removeRecursively();
    for (const auto& [name, bytes] : files) {
        const QString path = QDir(root).filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

// The names of the compiled table, read the way the atlas reads them: the
// pool first, then the database (which completes a commit cut short), then
// the index found by prefix.
struct LoadedSet {
    QStringList records;
    QStringList foundByIndex;
};

LoadedSet loadSet(const QString& atlasDir) {
    LoadedSet set;
    gdrStringPoolFile pool;
    gdrDatabase db;
    if (!pool.load(gdrCodec::fromUnicode(atlasDir + u"/atlas.pool"_s).constData()) ||
        !db.load(gdrCodec::fromUnicode(atlasDir + u"/test.rns"_s).constData(), &pool))
        return set;
    auto* table = static_cast<gdrTableLayer*>(db.groupAt(1)->layerAt(0));
    const gdrField* name = table->findField("NAME");
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    for (int32_t i = 0; i < table->recordCount(); ++i)
        if (table->readRecord(i, record, sizeof record))
            set.records.append(table->fieldString(name, record).toQString());
    std::unique_ptr<gdrSearchIndex> index = table->createSearchIndex();
    if (index->open(gdrCodec::fromUnicode(atlasDir + u"/orte_name.idx"_s).constData())) {
        for (const QString& record : set.records) {
            const int32_t found = index->findPrefix(gdrCodec::fromUnicode(record).constData());
            for (int32_t i = 0; i < found; ++i)
                set.foundByIndex.append(
                    table->fieldString(name, index->resultRecord(i)).toQString());
        }
    }
    return set;
}

} // namespace

// A kill at any step of putting the new files in place leaves a set that
// loads whole: the old one or the new one, never a mix; the next compile
// goes through.
TEST_F(CompileToolTest, ACompileStoppedBeforeAnyRenameLeavesALoadableSet) {
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas);
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    const std::map<QString, QByteArray> before = filesUnder(atlas);
    const QStringList oldNames{u"Graz"_s, u"Linz"_s};
    ASSERT_EQ(loadSet(atlas).records, oldNames);
    ASSERT_EQ(loadSet(atlas).foundByIndex, oldNames);

    writeTable({"Wien", "Bern", "Chur"});
    const QStringList newNames{u"Wien"_s, u"Bern"_s, u"Chur"_s};
    QStringList steps;
    ASSERT_EQ(run(arguments,
                  [&](int, const QString& target) {
                      steps.append(QFileInfo(target).fileName());
                      return true;
                  }),
              compileTool::Ok)
        << err.toStdString();
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps.back(), u"test.rns"_s) << "the description makes the new set visible";
    EXPECT_TRUE(steps.contains(u"test.rti"_s));
    EXPECT_TRUE(steps.contains(u"orte_name.idx"_s));

    for (int stop = 0; stop < int(steps.size()); ++stop) {
        SCOPED_TRACE(steps[stop].toStdString());
        restoreFiles(atlas, before);
        EXPECT_EQ(run(arguments, [stop](int index, const QString&) { return index != stop; }),
                  compileTool::Failed);
        const LoadedSet left = loadSet(atlas);
        EXPECT_EQ(left.records, newNames);
        EXPECT_EQ(left.foundByIndex, left.records);
        EXPECT_EQ(filesUnder(atlas)[u"test.rns_bak"_s], before.at(u"test.rns"_s));
        ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
        EXPECT_EQ(loadSet(atlas).records, newNames);
        EXPECT_FALSE(QFile::exists(atlas + u"/test.rns_commit"_s));
    }
}

// On a disk that fills up while the compile writes, the compile fails and
// the old files stay byte for byte, the backup of the old description
// included; once it fits, the new set is there whole.
TEST_F(CompileToolTest, ANearlyFullDiskFailsTheCompileAndKeepsTheOldFiles) {
    fullDiskVolume volume("size=2m");
    SKIP_WITHOUT_FULL_DISK(volume);
    const QString atlas = volume.path(u"atlas"_s);
    ASSERT_TRUE(QDir().mkpath(atlas));
    ASSERT_TRUE(QFile::copy(path(u"atlas/test.rns"_s), atlas + u"/test.rns"_s));
    const QStringList arguments{atlas + u"/test.rns"_s, u"--sources"_s, path(u"sources"_s)};
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    const std::map<QString, QByteArray> before = filesUnder(atlas);
    ASSERT_TRUE(before.count(u"test.rns_bak"_s));

    writeTable({"Wien", "Bern", "Chur"});
    const QString ballast = volume.path(u"ballast"_s);
    bool fitted = false;
    // Free one more page each time, until the compile fits.
    for (int freePages = 0; freePages < 64 && !fitted; ++freePages) {
        SCOPED_TRACE(freePages);
        QFile::remove(ballast);
        ASSERT_TRUE(volume.fill());
        ASSERT_TRUE(QFile::resize(
            ballast, std::max<qint64>(0, QFileInfo(ballast).size() - qint64(freePages) * 4096)));
        const int code = run(arguments);
        if (code == compileTool::Ok) {
            fitted = true;
            QFile::remove(ballast);
            gdrDatabase db;
            ASSERT_TRUE(
                db.load(gdrCodec::fromUnicode(atlas + u"/test.rns"_s).constData(), nullptr));
            auto* table = static_cast<gdrTableLayer*>(db.groupAt(1)->layerAt(0));
            EXPECT_EQ(table->recordCount(), 3);
            EXPECT_EQ(filesUnder(atlas)[u"test.rns_bak"_s], before.at(u"test.rns"_s));
        } else {
            EXPECT_EQ(code, compileTool::Failed);
            EXPECT_EQ(filesUnder(atlas), before) << err.toStdString();
        }
    }
    EXPECT_TRUE(fitted);
}

namespace {

const QStringList kOldNames{u"Graz"_s, u"Linz"_s};
const QStringList kNewNames{u"Wien"_s, u"Bern"_s, u"Chur"_s};

bool isStaged(const QString& name) {
    return name.endsWith(u"_new"_s) || name.endsWith(u".new"_s);
}

void copyFiles(const std::map<QString, QByteArray>& files, const QString& to, bool withStaged) {
    std::map<QString, QByteArray> copied;
    for (const auto& [name, bytes] : files)
        if (withStaged || !isStaged(name))
            copied[name] = bytes;
    restoreFiles(to, copied);
}

} // namespace

// A sync that fails means the bytes may never reach the disk: whichever
// sync of a compile fails, the compile fails, and the set loads whole (the
// old one or the new one). With every sync failing, no file changes.
TEST_F(CompileToolTest, ACompileFailsWhenAnySyncFails) {
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas);
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    const std::map<QString, QByteArray> before = filesUnder(atlas);
    writeTable({"Wien", "Bern", "Chur"});
    int syncs = 0;
    {
        failingDiskSync sync;
        ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
        syncs = sync.syncs();
    }
    for (int failing = 0; failing < syncs; ++failing) {
        SCOPED_TRACE(failing);
        restoreFiles(atlas, before);
        {
            failingDiskSync sync(failingDiskSync::onlyNumber(failing));
            EXPECT_EQ(run(arguments), compileTool::Failed);
        }
        // Staged files stay only while a journal names them.
        if (!QFile::exists(atlas + u"/test.rns_commit"_s)) {
            for (const auto& [name, bytes] : filesUnder(atlas))
                EXPECT_FALSE(isStaged(name)) << name.toStdString();
        }
        const LoadedSet left = loadSet(atlas);
        EXPECT_TRUE(left.records == kOldNames || left.records == kNewNames)
            << left.records.join(u',').toStdString();
        EXPECT_EQ(left.foundByIndex, left.records);
    }
    restoreFiles(atlas, before);
    failingDiskSync sync(
        failingDiskSync::every(failingDiskSync::Data | failingDiskSync::Directory));
    EXPECT_EQ(run(arguments), compileTool::Failed);
    EXPECT_EQ(filesUnder(atlas), before);
}

// A tile file whose bytes do not reach the disk in a first compile fails it,
// and nothing of it stays.
TEST_F(CompileToolTest, AFirstCompileFailsWhenATileFileDoesNotReachTheDisk) {
    const QString atlas = path(u"atlas"_s);
    const std::map<QString, QByteArray> before = filesUnder(atlas);
    failingDiskSync sync([](failingDiskSync::Kind kind, int fd, int) {
        return kind == failingDiskSync::Data &&
               failingDiskSync::fileOf(fd).contains(u"_tiles/relief."_s);
    });
    EXPECT_EQ(run(standard()), compileTool::Failed);
    EXPECT_GT(sync.failed(), 0);
    EXPECT_EQ(filesUnder(atlas), before);
}

// A copied folder holds a journal that names its own files: the copy is
// completed where it is and the original stays as it was. A copy without
// the staged files cannot be completed: it does not load, and says why,
// until a compile writes it whole.
TEST_F(CompileToolTest, ACopiedFolderOfACompileCutShortLoadsWholeOrNotAtAll) {
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas);
    const std::map<QString, QByteArray> cut = compileCutShortAfterTheIndex(atlas);
    ASSERT_TRUE(cut.count(u"test.rns_commit"_s));

    const QString copy = path(u"copy"_s);
    copyFiles(cut, copy, true);
    EXPECT_EQ(loadSet(copy).records, kNewNames);
    EXPECT_EQ(loadSet(copy).foundByIndex, kNewNames);
    EXPECT_EQ(filesUnder(atlas), cut);

    const QString bare = path(u"bare"_s);
    copyFiles(cut, bare, false);
    // A compile that fails leaves the journal, and the set still does not load.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        NotifierRecorder notes;
        EXPECT_TRUE(loadSet(bare).records.isEmpty());
        ASSERT_EQ(notes.texts.size(), 1);
        EXPECT_TRUE(notes.texts[0].startsWith(u"Map files incomplete"_s))
            << notes.texts[0].toStdString();
        EXPECT_EQ(run({bare + u"/test.rns"_s, u"--all"_s}), compileTool::Failed);
    }
    const QStringList inBare = withPoolAndIndex(bare);
    ASSERT_EQ(run(inBare), compileTool::Ok) << err.toStdString();
    EXPECT_EQ(loadSet(bare).records, kNewNames);
    EXPECT_EQ(loadSet(bare).foundByIndex, kNewNames);
}

// A set cut short on a medium the loader cannot write does not load mixed:
// it fails with a message until the journal is completed.
TEST_F(CompileToolTest, ACompileCutShortOnAReadOnlyMediumDoesNotLoadMixed) {
    fullDiskVolume volume("size=4m");
    SKIP_WITHOUT_FULL_DISK(volume);
    const QString atlas = volume.path(u"atlas"_s);
    ASSERT_TRUE(QDir().mkpath(atlas));
    ASSERT_TRUE(QFile::copy(path(u"atlas/test.rns"_s), atlas + u"/test.rns"_s));
    compileCutShortAfterTheIndex(atlas);
    ASSERT_TRUE(volume.setReadOnly(true));
    {
        NotifierRecorder notes;
        EXPECT_TRUE(loadSet(atlas).records.isEmpty());
        ASSERT_EQ(notes.texts.size(), 1);
        EXPECT_TRUE(notes.texts[0].startsWith(u"Map files incomplete"_s))
            << notes.texts[0].toStdString();
    }
    ASSERT_TRUE(volume.setReadOnly(false));
    EXPECT_EQ(loadSet(atlas).records, kNewNames);
    EXPECT_EQ(loadSet(atlas).foundByIndex, kNewNames);
}

namespace {

void plantLink(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()),
              0)
        << at.toStdString();
}

void plantHardLink(const QString& target, const QString& at) {
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

} // namespace

// A link planted at a name the compile writes leads no write outside the
// folder: each staged file is made anew in place of whatever has its name,
// and the set comes out whole. A tile folder that is a link or no directory
// fails the compile before anything is written.
TEST_F(CompileToolTest, LinksPlantedInTheFolderLeadNoWriteOutsideIt) {
    const QString atlas = path(u"atlas"_s);
    const QString outside = path(u"outside"_s);
    const QStringList arguments = withPoolAndIndex(atlas) << u"--all"_s;
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    const std::map<QString, QByteArray> set = filesUnder(atlas);
    ASSERT_TRUE(set.count(u"test_tiles/relief.s1t0"_s));
    const std::map<QString, QByteArray> outsideBefore{{u"victim"_s, "precious"},
                                                      {u"tiles/relief.s1t0.new"_s, "keep staged"},
                                                      {u"tiles/relief.s1t0"_s, "keep"}};
    const QString victim = outside + u"/victim"_s;
    const QStringList staged{u"test.rti_new"_s, u"test_tiles/relief.s1t0.new"_s, u"test.rns_new"_s,
                             u"orte_name.idx_new"_s};
    struct Case {
        QString what;
        std::function<void()> plant;
        QString failure; // empty: the compile goes through
    };
    std::vector<Case> cases;
    for (const QString& name : staged) {
        const QString at = atlas + u'/' + name;
        cases.push_back({u"a link at "_s + name, [=] { plantLink(victim, at); }, {}});
        cases.push_back({u"a hard link at "_s + name, [=] { plantHardLink(victim, at); }, {}});
        cases.push_back(
            {u"a dangling link at "_s + name, [=] { plantLink(outside + u"/made"_s, at); }, {}});
    }
    const QString tiles = atlas + u"/test_tiles"_s;
    const QString refusedTiles = u"the tile directory %1 is a link or no directory"_s.arg(tiles);
    cases.push_back({u"the tile folder a link"_s,
                     [=] {
                         QDir(tiles).removeRecursively();
                         plantLink(outside + u"/tiles"_s, tiles);
                     },
                     refusedTiles});
    cases.push_back({u"the tile folder a file"_s,
                     [=] {
                         QDir(tiles).removeRecursively();
                         QFile file(tiles);
                         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                         ASSERT_EQ(file.write("no directory"), 12);
                     },
                     refusedTiles});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QFile::remove(tiles); // a planted link or file
        restoreFiles(atlas, set);
        restoreFiles(outside, outsideBefore);
        c.plant();
        const int code = run(arguments);
        EXPECT_EQ(filesUnder(outside), outsideBefore);
        EXPECT_FALSE(QFileInfo::exists(outside + u"/made"_s));
        if (c.failure.isEmpty()) {
            EXPECT_EQ(code, compileTool::Ok) << err.toStdString();
            EXPECT_EQ(loadSet(atlas).records, kOldNames);
            EXPECT_EQ(loadSet(atlas).foundByIndex, kOldNames);
        } else {
            EXPECT_EQ(code, compileTool::Failed);
            EXPECT_TRUE(err.contains(c.failure)) << err.toStdString();
            EXPECT_TRUE(QFileInfo(tiles).isSymLink() || QFileInfo(tiles).isFile());
            std::map<QString, QByteArray> left = filesUnder(atlas);
            left.erase(u"test_tiles"_s);
            std::map<QString, QByteArray> expected = set;
            std::erase_if(expected, [](const auto& entry) {
                return entry.first.startsWith(u"test_tiles/"_s);
            });
            EXPECT_EQ(left, expected);
        }
    }
}

// A search compile killed after its index went in place, its folder then
// copied as a tree of links (as a link farm makes): the journal there is a
// link and refused. The copy does not load, and says why, until a compile
// of it writes it whole; the original stays as it was.
TEST_F(CompileToolTest, ARefusedJournalFailsTheLoadUntilACompileMendsTheSet) {
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas);
    const std::map<QString, QByteArray> cut = compileCutShortAfterTheIndex(atlas);
    ASSERT_TRUE(cut.count(u"test.rns_commit"_s));

    const QString farm = path(u"farm"_s);
    for (const auto& [name, bytes] : cut) {
        const QString at = farm + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
        plantLink(atlas + u'/' + name, at);
    }
    // A compile that fails leaves the journal, and the set still does not load.
    const QStringList withoutSources{farm + u"/test.rns"_s, u"--all"_s};
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        NotifierRecorder notes;
        EXPECT_TRUE(loadSet(farm).records.isEmpty());
        ASSERT_EQ(notes.texts.size(), 1);
        EXPECT_EQ(notes.texts[0], u"Map files incomplete: the commit journal %1 is refused (it is "
                                  "no regular file). The map loads once a compile has written it "
                                  "whole."_s.arg(farm + u"/test.rns_commit"_s));
        EXPECT_EQ(run(withoutSources), compileTool::Failed);
    }
    ASSERT_EQ(run(withPoolAndIndex(farm)), compileTool::Ok) << err.toStdString();
    EXPECT_EQ(loadSet(farm).records, kNewNames);
    EXPECT_EQ(loadSet(farm).foundByIndex, kNewNames);
    EXPECT_FALSE(QFileInfo::exists(farm + u"/test.rns_commit"_s));
    EXPECT_EQ(filesUnder(atlas), cut);
}

// A journal that names a staged file larger than any file of a set, beside
// a sparse file of that size, is no journal a compile wrote: the load
// refuses it with the message of a refused journal without reading the
// file, and a compile, which does not read it either, mends the set.
TEST_F(CompileToolTest, AJournalNamingAHugeStagedFileIsRefusedUnread) {
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "no byte counts in /proc/self/io";
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas);
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    constexpr qint64 kHuge = qint64(40) << 30;
    {
        QFile staged(atlas + u"/test.rti_new"_s);
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        ASSERT_TRUE(staged.resize(kHuge));
    }
    const QString journal = atlas + u"/test.rns_commit"_s;
    {
        QFile planted(journal);
        const QByteArray text = "atlas file set 2\nR\ttest.rti_new\ttest.rti\t" +
                                QByteArray::number(kHuge) + "\t0badf00d\n";
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        ASSERT_EQ(planted.write(text), text.size());
    }

    const qint64 readBefore = bytesReadSoFar();
    {
        NotifierRecorder notes;
        EXPECT_TRUE(loadSet(atlas).records.isEmpty());
        ASSERT_EQ(notes.texts.size(), 1);
        EXPECT_EQ(notes.texts[0],
                  u"Map files incomplete: the commit journal %1 is refused (step 1: test.rti_new "
                  "of %2 bytes is larger than any file of a set). The map loads once a compile "
                  "has written it whole."_s.arg(journal)
                      .arg(kHuge));
    }
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    EXPECT_LT(bytesReadSoFar() - readBefore, qint64(64) << 20);
    EXPECT_EQ(loadSet(atlas).records, kOldNames);
    EXPECT_EQ(loadSet(atlas).foundByIndex, kOldNames);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(atlas + u"/test.rti_new"_s));
}

// A directory at a name the commit of a search compile renames a file over
// (the backup of the description, the name the backup is made under first,
// a tile of a layer compiled again) is the user's: the compile fails before
// its journal, naming it, the directory stays and the old set still loads.
// Once the directory is gone, the compile goes through.
TEST_F(CompileToolTest, ADirectoryAtANameTheCompileReplacesFailsItAndTheOldSetLoads) {
    const QString atlas = path(u"atlas"_s);
    const QStringList arguments = withPoolAndIndex(atlas) << u"--all"_s;
    ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
    const std::map<QString, QByteArray> set = filesUnder(atlas);
    ASSERT_TRUE(set.count(u"test.rns_bak"_s));
    ASSERT_TRUE(set.count(u"test_tiles/relief.s1t0"_s));
    for (const QString& name :
         {u"test.rns_bak.lnk"_s, u"test.rns_bak"_s, u"test_tiles/relief.s1t0"_s}) {
        SCOPED_TRACE(name.toStdString());
        writeTable();
        std::map<QString, QByteArray> planted = set;
        planted.erase(name);
        planted[name + u"/mine"_s] = "a user's file";
        restoreFiles(atlas, planted);
        writeTable({"Wien", "Bern", "Chur"});
        // The pool only grows and goes in place before the set.
        const auto withoutPool = [](std::map<QString, QByteArray> files) {
            files.erase(u"atlas.pool"_s);
            return files;
        };
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            EXPECT_EQ(run(arguments), compileTool::Failed);
            EXPECT_TRUE(err.contains(
                u"cannot put the files in place: %1 is a directory"_s.arg(atlas + u'/' + name)))
                << err.toStdString();
            EXPECT_EQ(withoutPool(filesUnder(atlas)), withoutPool(planted));
            EXPECT_EQ(loadSet(atlas).records, kOldNames);
            EXPECT_EQ(loadSet(atlas).foundByIndex, kOldNames);
        }
        ASSERT_TRUE(QDir(atlas + u'/' + name).removeRecursively());
        ASSERT_EQ(run(arguments), compileTool::Ok) << err.toStdString();
        EXPECT_EQ(loadSet(atlas).records, kNewNames);
        EXPECT_EQ(loadSet(atlas).foundByIndex, kNewNames);
    }
}

// A set that writes no tile file (a search set of record tables) makes no
// tile folder, with or without a data-file name in its description.
TEST_F(CompileToolTest, ASetWithoutTileFilesMakesNoTileFolder) {
    const QByteArray table = "ScaleZones\n{\n0\n{\nName=orte\nDrawObjects\n{\norte\n{\n"
                             "DataType=2\nImportFname=orte.dbf\n}\n}\n}\n}\n";
    const struct {
        const char* name;
        QByteArray header;
    } cases[] = {
        {"orte", "header\n{\nName=orte\nDATAFilename=orte.rti\n}\n"},
        {"search", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        restoreFiles(path(u"search"_s), {{name + u".rns"_s, c.header + table}});
        ASSERT_EQ(run({path(u"search/"_s + name + u".rns"_s), u"--sources"_s, path(u"sources"_s)}),
                  compileTool::Ok)
            << err.toStdString();
        EXPECT_EQ(QDir(path(u"search"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({name + u".rns"_s, name + u".rns_bak"_s, name + u".rti"_s}));
    }
}

// An icon bitmap the description names that cannot be read fails the
// compile like any source it cannot read: the message names the bitmap and
// the old set stays, its icon active.
TEST_F(CompileToolTest, AnUnreadableIconBitmapFailsTheCompile) {
    QFile file(path(u"atlas/test.rns"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("DataType=2\n", "DataType=2\nDrawParas\n{\n0\n{\nIsIconActive=1\nIcon\n{\n"
                                 "W=16\nH=16\nFile=stadt1.bmp\n}\n}\n}\n");
    restoreFiles(path(u"atlas"_s), {{u"test.rns"_s, text}});
    const QString bitmap = path(u"atlas/icons/stadt1.bmp"_s);
    const auto writeBitmap = [&] {
        QImage image(16, 16, QImage::Format_Indexed8);
        image.setColorTable({qRgb(255, 0, 0)});
        image.fill(0);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(bitmap).path()));
        ASSERT_TRUE(image.save(bitmap, "BMP"));
    };
    const auto iconActive = [&] {
        gdrDatabase db;
        return db.load(enginePath(u"atlas/test.rns"_s).constData(), nullptr) &&
               db.groupAt(1)->layerAt(0)->drawParaCount() == 1 &&
               db.groupAt(1)->layerAt(0)->drawParaAt(0)->isIconActive();
    };
    writeBitmap();
    ASSERT_EQ(run(standard()), compileTool::Ok) << err.toStdString();
    ASSERT_TRUE(iconActive());
    const std::map<QString, QByteArray> before = filesUnder(path(u"atlas"_s));

    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    std::unique_ptr<FifoStandIn> fifo;
    const Case cases[] = {
        {"missing", [&] { ASSERT_TRUE(QFile::remove(bitmap)); }},
        {"empty", [&] { ASSERT_TRUE(QFile::resize(bitmap, 0)); }},
        {"a directory",
         [&] {
             ASSERT_TRUE(QFile::remove(bitmap));
             ASSERT_TRUE(QDir().mkpath(bitmap));
         }},
        {"a FIFO",
         [&] {
             fifo = std::make_unique<FifoStandIn>(bitmap);
             ASSERT_TRUE(fifo->isValid());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        EXPECT_EQ(run(standard()), compileTool::Failed);
        EXPECT_TRUE(err.contains(u"cannot read the icon bitmap %1"_s.arg(bitmap)))
            << err.toStdString();
        if (fifo) {
            EXPECT_EQ(fifo->released(), 0) << "the compile waited on the FIFO";
        }
        fifo.reset();
        QDir(bitmap).removeRecursively();
        QFile::remove(bitmap);
        std::map<QString, QByteArray> left = filesUnder(path(u"atlas"_s));
        left.erase(u"icons/stadt1.bmp"_s);
        std::map<QString, QByteArray> expected = before;
        expected.erase(u"icons/stadt1.bmp"_s);
        EXPECT_EQ(left, expected);
        writeBitmap();
        EXPECT_TRUE(iconActive());
    }
    ASSERT_EQ(run(standard()), compileTool::Ok) << err.toStdString();
    EXPECT_TRUE(iconActive());
}
