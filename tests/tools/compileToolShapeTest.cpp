// atlas-compile with shape layers: shapefiles named by a source description
// become objects of their stages' tiles, their texts going to the pool.
#include "tools/compile/compileTool.h"

#include "../map/shapeFixture.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"

#include <QDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <shapefil.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh fixture directory holding three shapefiles and a two-stage description
// that names them.
class CompileToolShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        // Two points, one with positive and one with negative coordinates, each with one NAME
        // text.
        ASSERT_TRUE(writeShapefile(
            fixture, u"orte"_s, SHPT_POINT, {"NAME"},
            {{{{{16.37, 48.21}}}, {"Wien"}}, {{{{-58.4, -34.6}}}, {"Buenos Aires"}}}));
        // One polyline from x -10 to 10 at y 5; it crosses x 0, so the test expects one piece in
        // each northern tile of stage 1.
        ASSERT_TRUE(writeShapefile(fixture, u"fluesse"_s, SHPT_ARC, {"NAME"},
                                   {{{{{-10, 5}, {10, 5}}}, {"Strom"}}}));
        // A square around the origin, placed in stage 0.
        ASSERT_TRUE(writeShapefile(fixture, u"laender"_s, SHPT_POLYGON, {"NAME"},
                                   {{{{{-5, 5}, {5, 5}, {5, -5}, {-5, -5}}}, {"Mitte"}}}));
        ASSERT_TRUE(QDir(fixture.dir()).mkpath(u"atlas"_s));
        // The last argument is the stage: orte and fluesse go to stage 1, laender to stage 0, as
        // the expected output lines say.
        const QByteArray layers = shapeLayerBlock("orte", gdrLayer::kPoints, 1) +
                                  shapeLayerBlock("fluesse", gdrLayer::kPolylines, 1) +
                                  shapeLayerBlock("laender", gdrLayer::kPolygons, 0);
        ASSERT_TRUE(fixture.writeFile(u"atlas/welt.rns"_s,
                                      "header\n{\nName=Welt\nDATAFilename=welt.rti\n}\n"
                                      "PYRAMID\n{\nNumStages=2\n}\nScaleZones\n{\n" +
                                          shapeGroupBlock(0, "welt", layers) + "}\n"));
    }

    // Runs the tool in this process with --sources at the fixture directory, where the shapefiles
    // lie; its output and errors collect in the fixture's strings, and extra arguments are
    // appended.
    int run(const QStringList& extra) {
        QTextStream out(&output);
        QTextStream err(&errors);
        return compileTool::run(
            QStringList{fixture.dir() + u"/atlas/welt.rns"_s, u"--sources"_s, fixture.dir()} +
                extra,
            out, err);
    }

    // The names of a layer's objects in its stage's tiles.
    QStringList namesOf(gdrDatabase& db, const char* name) {
        // Reads the first field of each object in each tile; duplicates stay, so a line split over
        // two tiles counts twice, and sorting makes the result independent of tile order.
        QStringList names;
        gdrLayer* layer = db.groupAt(0)->findLayer(name);
        gdrStage* stage = layer->stage();
        for (int32_t t = 0; t < stage->tileCount(); ++t) {
            gdrTile* tile = stage->tileAt(t);
            // loadTile is only called for a tile not loaded yet.
            EXPECT_TRUE(tile->isLoaded() || stage->loadTile(tile));
            for (const uint8_t* o = tile->firstObject(layer->blockId()); o; o = tile->nextObject())
                names.append(QString::fromLatin1(layer->fieldValue(layer->fieldAt(0), o)));
        }
        names.sort();
        return names;
    }

    MapFixture fixture;
    NotifierRecorder notifier;
    QString output;
    QString errors;
};

TEST_F(CompileToolShapeTest, ShapeLayersCompileIntoTheirStages) {
    const QString poolPath = fixture.dir() + u"/pool.str"_s;
    // Text fields need the pool, so the successful run passes --pool.
    ASSERT_EQ(run({u"--pool"_s, poolPath}), compileTool::Ok) << errors.toStdString();
    EXPECT_TRUE(output.contains(u"stage 1: compiling orte (points)"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"stage 1: compiling fluesse (polylines)"_s));
    EXPECT_TRUE(output.contains(u"stage 0: compiling laender (polygons)"_s));

    gdrStringPoolFile pool;
    // The pool is loaded first because the database load takes it.
    ASSERT_TRUE(pool.load(poolPath.toLatin1().constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load((fixture.dir() + u"/atlas/welt.rns"_s).toLatin1().constData(), &pool));
    for (const char* name : {"orte", "fluesse", "laender"})
        EXPECT_TRUE(db.groupAt(0)->findLayer(name)->isCompiled()) << name;
    EXPECT_EQ(namesOf(db, "orte"), (QStringList{u"Buenos Aires"_s, u"Wien"_s}));
    EXPECT_EQ(namesOf(db, "fluesse"), (QStringList{u"Strom"_s, u"Strom"_s}))
        << "one run in each northern tile";
    EXPECT_EQ(namesOf(db, "laender"), QStringList{u"Mitte"_s});
}

TEST_F(CompileToolShapeTest, TextFieldsNeedThePool) {
    // Without --pool the compile fails and writes no data file.
    EXPECT_EQ(run({}), compileTool::Failed);
    EXPECT_TRUE(errors.contains(u"string pool"_s)) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(fixture.dir() + u"/atlas/welt.rti"_s));
}

} // namespace
