// The demo's map descriptions, written through the engine and compiled by
// atlas-compile, as the atlas then loads them.
#include "tools/demo/demoMapDescriptions.h"
#include "tools/compile/compileTool.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoTextFiles.h"

#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDbfFile.h"
#include "map/gdrField.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTableLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

int16_t sampleAt(int32_t level, int32_t x, int32_t y) {
    return int16_t(1000 * level + x - 10 * y);
}

class DemoMapDescriptionsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"work", "base/atlas/hcm", "base/search"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray enginePath(const QString& name) const { return gdrCodec::fromUnicode(path(name)); }

    // Level L: 16 x 8 samples in each of its 2^L x 2^L tiles.
    QString writeGrid(int32_t level) {
        const int32_t width = 16 << level;
        const int32_t height = 8 << level;
        QByteArray bytes(qsizetype(width) * height * 2, '\0');
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                qToLittleEndian<int16_t>(sampleAt(level, x, y), bytes.data() + 2 * (y * width + x));
        const QString raw = u"work/relief_l%1.raw"_s.arg(level);
        QFile file(path(raw));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(gdrHeightLayer::writeInfo(
            enginePath(u"work/relief_l%1.inf"_s.arg(level)).constData(), {width, height, false}));
        return path(raw);
    }

    int compile(const QString& description) {
        QString out;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return compileTool::run({path(description), u"--sources"_s, path(u"work"_s), u"--pool"_s,
                                 path(u"base/search/atlas.pool"_s)},
                                outStream, errStream);
    }

    QTemporaryDir dir;
    QString err;
};

} // namespace

TEST(DemoMapDescriptions, StagesShowTheirLevelOverAdjacentScaleRanges) {
    const struct {
        int level;
        int finest;
        double minScale;
        double maxScale;
    } cases[] = {
        {0, 3, 150e6, 1e308}, {1, 3, 75e6, 150e6}, {2, 3, 37.5e6, 75e6}, {3, 3, 0, 37.5e6},
        {0, 1, 150e6, 1e308}, {1, 1, 0, 150e6},    {0, 0, 0, 1e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " of " << c.finest);
        const demoMapDescriptions::ScaleRange range =
            demoMapDescriptions::stageRange(c.level, c.finest);
        EXPECT_DOUBLE_EQ(range.minScale, c.minScale);
        EXPECT_DOUBLE_EQ(range.maxScale, c.maxScale);
    }
}

TEST_F(DemoMapDescriptionsTest, TopographicViewCompilesEachLevelIntoItsStage) {
    const demoColorScheme physical = demoColorScheme::physical();
    const QString scheme = path(u"base/atlas/hcm/"_s + physical.fileName);
    ASSERT_TRUE(demoTextFiles::writeColorScheme(physical, scheme));
    const QStringList grids = {writeGrid(0), writeGrid(1)};
    QString error;
    ASSERT_TRUE(demoMapDescriptions::writeTopoView(path(u"base/atlas/ozvtopo.rns"_s), grids, scheme,
                                                   &error))
        << error.toStdString();
    ASSERT_EQ(compile(u"base/atlas/ozvtopo.rns"_s), compileTool::Ok) << err.toStdString();

    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/atlas/ozvtopo.rns"_s).constData(), nullptr));
    EXPECT_STREQ(db.hcmFileName().text(), "physisch.hcm");
    EXPECT_EQ(db.cardCount(), int32_t(physical.cards.size())) << "the scheme was read";
    EXPECT_DOUBLE_EQ(db.absMinScale(), demoMapDescriptions::kAbsMinScale);
    EXPECT_DOUBLE_EQ(db.interpolScale(), demoMapDescriptions::interpolScale(1));
    double direction = 0;
    double height = 0;
    db.lightAngles(direction, height);
    EXPECT_NEAR(direction, std::numbers::pi / 2, 1e-5);
    EXPECT_NEAR(height, std::numbers::pi / 3, 1e-5);
    EXPECT_DOUBLE_EQ(db.heightAmp(), demoMapDescriptions::kContrast);

    ASSERT_EQ(db.pyramid().stageCount(), 2);
    ASSERT_EQ(db.groupCount(), 1);
    const gdrLayerGroup* relief = db.groupAt(0);
    EXPECT_STREQ(relief->name().text(), "relief");
    ASSERT_EQ(relief->layerCount(), 2);
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        auto* layer = static_cast<gdrHeightLayer*>(relief->layerAt(level));
        gdrStage* stage = db.pyramid().stageAt(level);
        ASSERT_EQ(layer->stage(), stage);
        EXPECT_TRUE(layer->isCompiled());
        const demoMapDescriptions::ScaleRange range = demoMapDescriptions::stageRange(level, 1);
        EXPECT_DOUBLE_EQ(stage->minScale(), range.minScale);
        EXPECT_DOUBLE_EQ(stage->maxScale(), range.maxScale);
        // The last sample of the grid, in the last tile.
        ASSERT_TRUE(db.selectForScale(level == 0 ? 200e6 : 1e6));
        ASSERT_EQ(db.pyramid().currentStage(), stage);
        ASSERT_TRUE(stage->loadTile(stage->cellTile(stage->dim() * stage->dim() - 1)));
        const int32_t x = layer->width() - 1;
        const int32_t y = layer->height() - 1;
        int16_t metres = 0;
        ASSERT_TRUE(layer->valueAt(x, y, metres));
        EXPECT_EQ(metres, sampleAt(level, x, y));
    }
}

TEST_F(DemoMapDescriptionsTest, SearchSetPoolsItsTextsAndStoresNumbers) {
    gdrDbfFile table;
    ASSERT_TRUE(table.create(enginePath(u"work/orte.dbf"_s).constData()));
    for (const char* text : {"SUCHNAME", "SUCHADMIN", "ME_LAYER", "DISP_NAME"})
        ASSERT_TRUE(table.addTextColumn(text, 20));
    for (const char* number : {"LON", "LAT", "ZOOM", "ID"})
        ASSERT_TRUE(table.addInt32Column(number, 11));
    ASSERT_TRUE(table.putRecord({gdrDbfValue::text("Wien"), gdrDbfValue::text("\xd6sterreich"),
                                 gdrDbfValue::text("stadt2"), gdrDbfValue::text("Wien"),
                                 gdrDbfValue::integer(163720000), gdrDbfValue::integer(482082000),
                                 gdrDbfValue::integer(1200000), gdrDbfValue::integer(2761369)}));
    ASSERT_TRUE(table.closeFile());
    QString error;
    ASSERT_TRUE(demoMapDescriptions::writeSearchSet(path(u"base/search/orte.rns"_s),
                                                    path(u"work/orte.dbf"_s), &error))
        << error.toStdString();
    ASSERT_EQ(compile(u"base/search/orte.rns"_s), compileTool::Ok) << err.toStdString();

    gdrStringPoolFile pool;
    ASSERT_TRUE(pool.load(enginePath(u"base/search/atlas.pool"_s).constData()));
    gdrDatabase db;
    ASSERT_TRUE(db.load(enginePath(u"base/search/orte.rns"_s).constData(), &pool));
    ASSERT_EQ(db.groupCount(), 1);
    auto* places = static_cast<gdrTableLayer*>(db.groupAt(0)->layerAt(0));
    ASSERT_TRUE(places->isRecordTable());
    ASSERT_EQ(places->recordCount(), 1);
    EXPECT_EQ(places->recordLength(), 8 * 4) << "four pooled texts and four numbers";
    uint8_t record[gdrTableLayer::kMaxRecordLength];
    ASSERT_TRUE(places->readRecord(0, record, sizeof record));
    const struct {
        const char* field;
        int32_t type;
        const char* text;
    } expected[] = {
        {"SUCHNAME", gdrField::kPoolText, "Wien"},
        {"SUCHADMIN", gdrField::kPoolText, "\xd6sterreich"},
        {"ME_LAYER", gdrField::kPoolText, "stadt2"},
        {"DISP_NAME", gdrField::kPoolText, "Wien"},
        {"LON", gdrField::kInt32, "163720000"},
        {"LAT", gdrField::kInt32, "482082000"},
        {"ZOOM", gdrField::kInt32, "1200000"},
        {"ID", gdrField::kPoolText, "2761369"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.field);
        const gdrField* field = places->findField(e.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->type, e.type);
        const gdrString value = places->fieldString(field, record);
        EXPECT_STREQ(value.text(), e.text);
        if (e.type == gdrField::kPoolText) {
            EXPECT_GE(pool.find(value.text()), 0) << "the text is in the application's pool";
        }
    }
}
