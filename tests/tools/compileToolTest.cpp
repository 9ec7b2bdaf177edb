// atlas-compile from a source description to a database the engine reloads.
#include "tools/compile/compileTool.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrSearchIndex.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"
#include "map/gdrTile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

int16_t sampleAt(int32_t x, int32_t y) {
    return int16_t(x * 11 - y * 7);
}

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

    void writeTable() {
        gdrDbfFile table;
        ASSERT_TRUE(table.create(enginePath(u"sources/orte.dbf"_s).constData()));
        ASSERT_TRUE(table.addTextColumn("NAME", 10));
        ASSERT_TRUE(table.putRecord({gdrDbfValue::text("Graz")}));
        ASSERT_TRUE(table.putRecord({gdrDbfValue::text("Linz")}));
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

    int run(const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return compileTool::run(arguments, outStream, errStream);
    }

    QStringList standard() const {
        return {path(u"atlas/test.rns"_s), u"--sources"_s, path(u"sources"_s)};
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
    for (const QString& bad : {index, u"=NAME"_s, index + u"="_s, index + u"=NAME,"_s})
        EXPECT_EQ(run(QStringList(withPool) << u"--index"_s << bad), compileTool::Usage)
            << bad.toStdString();
}
