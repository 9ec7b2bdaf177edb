/*
 * Checks map layers, layer groups, drawing parameter sets, draw item ordering and icons. Most
 * cases read description text through the Desc helper and then inspect the objects it built.
 * LayerTest gives each case a database whose pyramid has three stages, plus one empty group;
 * readLayer creates a layer in that group and reads keys wrapped in an "L" block. Writers are
 * checked by writing into a fresh gdrDescFile, serialising its root to text and reading that text
 * back. The icon cases build a small palette bitmap in memory and load it from a file written by
 * MapFixture.
 */
#include "mapFixture.h"

#include "core/gdrDescFile.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawItem.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrIcon.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A description parsed from text, with the cursor on the named block.
struct Desc {
    // Parses the text into the root and then enters the named block, so that readers see its keys.
    // An empty name leaves the cursor on the root.
    explicit Desc(const QByteArray& text, const QString& block = {}) {
        file.root().parse(text);
        if (!block.isEmpty())
            file.enterBlock(block);
    }
    // Returns whatever readString leaves in a string that starts empty.
    QString value(const QString& key) const {
        QString v;
        file.readString(key, v);
        return v;
    }
    gdrDescFile file;
};

// A database with a three-stage pyramid and one group.
class LayerTest : public testing::Test {
protected:
    void SetUp() override {
        // The database is reset and read again for each case, so the group and stage state of one
        // case does not reach the next.
        database.reset();
        Desc pyramid("PYRAMID\n{\nNumStages=3\n1\n{\nMinScale=100\nMaxScale=200\n}\n}\n");
        database.pyramid().readDescription(pyramid.file);
        group = database.newGroup();
    }
    // Each call makes a new layer in the same group; the data type is polygons unless one is
    // given.
    gdrLayer* readLayer(const QByteArray& keys, int dataType = gdrLayer::kPolygons) {
        gdrLayer* layer = group->createLayer(dataType);
        Desc desc("L\n{\n" + keys + "}\n", u"L"_s);
        layer->readDescription(desc.file);
        return layer;
    }

    gdrDatabase database;
    gdrLayerGroup* group = nullptr;
};

} // namespace

// ---------------------------------------------------------------- layer keys

TEST_F(LayerTest, StageIndexConnectsAndTheDescriptionsRangeWins) {
    gdrLayer* layer = readLayer("ConnectedStageIndex=2\nIsCompiled=1\nMinScale=1000\n"
                                "MaxScale=500000\nBlockID=3\n");
    // Only stage 2 lists the layer, and the layer keeps the MinScale and MaxScale from its own
    // keys.
    EXPECT_EQ(layer->stage(), database.pyramid().stageAt(2));
    EXPECT_TRUE(layer->isCompiled());
    EXPECT_EQ(layer->minScale(), 1000);
    EXPECT_EQ(layer->maxScale(), 500000);
    EXPECT_EQ(layer->blockId(), 3);
    EXPECT_TRUE(database.pyramid().stageAt(2)->hasLayer(layer));
    EXPECT_FALSE(database.pyramid().rootStage().hasLayer(layer));

    // A new layer sits on the root stage, uncompiled; an index out of range
    // leaves that.
    gdrLayer* other = readLayer("ConnectedStageIndex=7\n");
    EXPECT_EQ(other->stage(), &database.pyramid().rootStage());
    EXPECT_FALSE(other->isCompiled());
}

TEST_F(LayerTest, MaxScaleTexts) {
    const struct {
        const char* text;
        double scale;
    } cases[] = {{"max", 1e308}, {"MAX", 1e308}, {"Max", 1e308}, {"abc", 0}, {"250000", 250000}};
    for (const auto& c : cases) {
        gdrLayer* layer = readLayer("MaxScale=" + QByteArray(c.text) + "\n");
        EXPECT_EQ(layer->maxScale(), c.scale) << c.text;
    }
}

TEST_F(LayerTest, WritingGivesFileNamesAndScaleForms) {
    gdrLayer* layer = readLayer("ImportFname=data/rivers.v2.shp\nMaxScale=max\nMinScale=6375000\n"
                                "ConnectedStageIndex=1\n");
    // The layer's name is the file name up to its first dot: "rivers" from "rivers.v2.shp".
    EXPECT_STREQ(layer->name().text(), "rivers");
    gdrDescFile out;
    out.createBlock(u"L"_s);
    layer->writeDescription(out);
    QByteArray text;
    out.root().write(text, 0);
    Desc back(text, u"L"_s);
    // The written ImportFname drops the directory but keeps every suffix.
    EXPECT_EQ(back.value(u"ImportFname"_s), u"rivers.v2.shp"_s);
    EXPECT_EQ(back.value(u"MaxScale"_s), u"max"_s);
    // 1e308 is written back as "max", while 6375000 is written in exponent form.
    EXPECT_EQ(back.value(u"MinScale"_s), u"6.375e+06"_s);
    EXPECT_EQ(back.value(u"ConnectedStageIndex"_s), u"1"_s);
    EXPECT_EQ(back.value(u"DataSourceType"_s), u"7"_s);
}

TEST_F(LayerTest, FieldsAreReplacedAndSetsAppendedOnASecondRead) {
    const QByteArray keys = "Fields\n{\nNAME\n{\nType=14\nRowOffset=4\n}\nGEOM\n{\nType=7\n}\n}\n"
                            "ConditionFieldName=NAME\nLabelFieldName=MISSING\n"
                            "DrawParas\n{\n0\n{\nCondValue=1\n}\n1\n{\n}\n}\n";
    gdrLayer* layer = group->createLayer(gdrLayer::kPolygons);
    // A second read replaces the field list, so the count stays 2, but appends the draw sets,
    // which go from 2 to 4.
    for (int round = 1; round <= 2; ++round) {
        Desc desc("L\n{\n" + keys + "}\n", u"L"_s);
        layer->readDescription(desc.file);
        ASSERT_EQ(layer->fieldCount(), 2);
        EXPECT_STREQ(layer->fieldAt(0)->name.text(), "NAME");
        EXPECT_EQ(layer->fieldAt(0)->type, 14);
        EXPECT_EQ(layer->fieldAt(0)->rowOffset, 4);
        EXPECT_EQ(layer->conditionField(), layer->fieldAt(0));
        // No field is called MISSING, so the label field pointer is null while its name is kept.
        EXPECT_EQ(layer->labelField(), nullptr);
        EXPECT_STREQ(layer->labelFieldName().text(), "MISSING"); // the name stays
        EXPECT_EQ(layer->drawParaCount(), 2 * round);
    }
}

TEST_F(LayerTest, DrawParaChoice) {
    const struct {
        std::vector<const char*> sets;
        const char* value;
        int chosen; // -1: none
    } cases[] = {
        {{"1", ""}, "1", 0},     {{"1", ""}, "2", 1},   {{"", "3", ""}, "9", 2},
        {{"", "3", ""}, "3", 1}, {{"a", "b"}, "c", -1}, {{}, "1", -1},
        {{"1", ""}, nullptr, 1},
    };
    for (const auto& c : cases) {
        gdrLayer* layer = group->createLayer(gdrLayer::kPoints);
        for (const char* value : c.sets)
            layer->newDrawPara()->setCondValue(value);
        const gdrDrawPara* expected = c.chosen < 0 ? nullptr : layer->drawParaAt(c.chosen);
        // A null value is printed as "null" so the failure message stays readable.
        EXPECT_EQ(layer->drawParaFor(c.value), expected) << (c.value ? c.value : "null");
    }
}

TEST_F(LayerTest, RemovingDrawParasKeepsTheLastOne) {
    gdrLayer* layer = group->createLayer(gdrLayer::kPoints);
    gdrDrawPara* a = layer->newDrawPara();
    gdrDrawPara* b = layer->newDrawPara();
    gdrDrawPara stranger;
    // A set that the layer does not own is refused.
    EXPECT_FALSE(layer->removeDrawPara(&stranger));
    EXPECT_TRUE(layer->removeDrawPara(a));
    EXPECT_EQ(layer->drawParaCount(), 1);
    // Removing the only remaining set reports true, yet the set stays in place.
    EXPECT_TRUE(layer->removeDrawPara(b)); // the last set stays
    EXPECT_EQ(layer->drawParaAt(0), b);
}

TEST_F(LayerTest, ConditionFieldRules) {
    gdrLayer* layer = readLayer("Fields\n{\nKIND\n{\n}\nNAME\n{\n}\n}\nConditionFieldName=KIND\n");
    ASSERT_EQ(layer->conditionField(), layer->fieldAt(0));
    // The changed flag is cleared so the next calls show whether they mark the database.
    database.setChanged(false);
    // Setting the name that is already stored returns false and marks nothing.
    EXPECT_FALSE(layer->setConditionField("KIND")); // the stored name: nothing happens
    EXPECT_FALSE(database.isChanged());
    EXPECT_TRUE(layer->setConditionField("NAME"));
    EXPECT_EQ(layer->conditionField(), layer->fieldAt(1));
    EXPECT_TRUE(database.isChanged());
    // An unknown name clears both the field and its stored name. Compare the unmatched
    // LabelFieldName read earlier, whose name was kept.
    EXPECT_TRUE(layer->setConditionField("NONE"));
    EXPECT_EQ(layer->conditionField(), nullptr);
    EXPECT_TRUE(layer->conditionFieldName().isEmpty());
    EXPECT_TRUE(layer->setLabelField("NAME"));
    EXPECT_EQ(layer->labelField(), layer->fieldAt(1));
}

TEST_F(LayerTest, FieldValuesReadThePoolOrTheBytes) {
    gdrStringPoolFile pool;
    const int32_t offset = pool.intern("Wien");
    gdrLayer* layer = readLayer("Fields\n{\nNAME\n{\nType=0\nRowOffset=0\n}\n"
                                "POP\n{\nType=4\nRowOffset=4\n}\n}\n");
    // Bytes 0 .. 3 hold the pool offset and bytes 4 .. 7 the population, both as little-endian
    // int32.
    uint8_t record[8];
    qToLittleEndian<int32_t>(offset, record);
    qToLittleEndian<int32_t>(1800000, record + 4);
    // NAME's value is looked up in a string pool, and this layer's database has none, so it yields
    // null. POP yields a pointer to its bytes at RowOffset 4.
    EXPECT_EQ(layer->fieldValue(layer->fieldAt(0), record), nullptr); // no pool
    EXPECT_EQ(layer->fieldValue(layer->fieldAt(1), record),
              reinterpret_cast<const char*>(record + 4));

    MapFixture fixture;
    // Writes a map file holding one layer block, so a database can load it together with the pool.
    ASSERT_TRUE(fixture.writeFile(u"m.rns"_s, "ScaleZones\n{\n0\n{\nDrawObjects\n{\n" +
                                                  MapFixture::layerBlock("x", 5, 0, 0) +
                                                  "}\n}\n}\n"));
    NotifierRecorder quiet;
    gdrDatabase withPool;
    withPool.load(fixture.path(u"m.rns"_s).constData(), &pool);
    gdrLayer* pooled = withPool.groupAt(0)->layerAt(0);
    gdrField* name = pooled->newField();
    name->type = gdrField::kText;
    // The pooled layer resolves the offset stored in the record through the pool.
    EXPECT_STREQ(pooled->fieldValue(name, record), "Wien");
    // Interning a string already in the pool returns its existing offset; asking for a string that
    // is not there gives -1.
    EXPECT_EQ(pooled->internText("Wien"), offset);
    EXPECT_EQ(pooled->textId("Graz"), -1);
}

TEST(DrawItem, AreaComparisonUses64Bits) {
    // A negative width builds an item with no geometry.
    const auto item = [](int32_t w, int32_t h) {
        auto it = std::make_unique<gdrDrawItem>();
        if (w >= 0) {
            it->geometry = std::make_unique<gdrGeometry>();
            gdrRect r;
            r.setRect(0, 0, w, h);
            it->geometry->setBounds(r);
        }
        return it;
    };
    const auto big = item(70000, 70000); // 4.9e9: negative in 32 bits
    const auto small = item(2, 2);
    const auto same = item(4, 1);
    const auto none = item(-1, -1);
    // The larger area sorts first. 2 x 2 and 4 x 1 have equal areas and give 0, and an item
    // without geometry sorts after one with geometry.
    EXPECT_EQ(compareDrawItemsByArea(big.get(), small.get()), -1);
    EXPECT_EQ(compareDrawItemsByArea(small.get(), big.get()), 1);
    EXPECT_EQ(compareDrawItemsByArea(small.get(), same.get()), 0);
    EXPECT_EQ(compareDrawItemsByArea(none.get(), small.get()), 1);
}

// ---------------------------------------------------------------- groups

TEST_F(LayerTest, GroupCreatesKnownTypesAndSkipsOthers) {
    // Blocks with DataType 9, or with no DataType at all, create no layer. That leaves a (points)
    // and c (table).
    Desc desc("G\n{\nName=Places\nVisible=0\nDrawObjects\n{\n"
              "a\n{\nDataType=5\n}\nb\n{\nDataType=9\n}\nc\n{\nDataType=2\n}\nd\n{\n}\n}\n}\n",
              u"G"_s);
    gdrLayerGroup* g = database.newGroup();
    ASSERT_TRUE(g->readDescription(desc.file));
    EXPECT_STREQ(g->name().text(), "Places");
    EXPECT_FALSE(g->isVisible());
    ASSERT_EQ(g->layerCount(), 2);
    EXPECT_EQ(g->layerAt(0)->dataType(), gdrLayer::kPoints);
    EXPECT_EQ(g->layerAt(0)->stage(), &database.pyramid().rootStage());
    EXPECT_FALSE(g->layerAt(0)->isCompiled());
    EXPECT_EQ(g->layerAt(1)->dataType(), gdrLayer::kTable);
    // The table layer is attached to no stage.
    EXPECT_EQ(g->layerAt(1)->stage(), nullptr);

    Desc noLayers("G\n{\nName=Bare\n}\n", u"G"_s);
    // A group with no DrawObjects block reports false, but it still takes the name and drops its
    // earlier layers.
    EXPECT_FALSE(g->readDescription(noLayers.file));
    EXPECT_STREQ(g->name().text(), "Bare");
    EXPECT_EQ(g->layerCount(), 0);
}

TEST_F(LayerTest, WritersNeverMakeTwoBlocksOfOneName) {
    // Three layers share the name rivers, and each has two fields both named ID.
    for (int i = 0; i < 3; ++i) {
        gdrLayer* layer = group->createLayer(gdrLayer::kPolylines);
        layer->setName("rivers");
        layer->newField()->name.assign("ID");
        layer->newField()->name.assign("ID");
    }
    gdrDescFile out;
    out.createBlock(u"G"_s);
    ASSERT_TRUE(group->writeDescription(out));
    QByteArray text;
    out.root().write(text, 0);

    Desc desc(text, u"G"_s);
    ASSERT_TRUE(desc.file.enterBlock(u"DrawObjects"_s));
    QStringList names;
    QString name;
    // Each block found is left again, so the cursor is back on DrawObjects before nextBlock.
    for (bool more = desc.file.firstBlock(name); more; more = desc.file.nextBlock(name)) {
        names << name;
        desc.file.leaveBlock();
    }
    // Repeated layer names get " #2", " #3" in writing order.
    EXPECT_EQ(names, (QStringList{u"rivers"_s, u"rivers #2"_s, u"rivers #3"_s}));
    // Leaving DrawObjects puts the cursor back on G, where the group reader expects it.
    desc.file.leaveBlock();

    gdrLayerGroup* copy = database.newGroup();
    ASSERT_TRUE(copy->readDescription(desc.file));
    ASSERT_EQ(copy->layerCount(), 3);
    // Reading back keeps both fields of each layer, and the second field still reads back as ID.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(copy->layerAt(i)->fieldCount(), 2);
        EXPECT_STREQ(copy->layerAt(i)->fieldAt(1)->name.text(), "ID");
    }
}

// ---------------------------------------------------------------- drawing parameters

namespace {

gdrBgra rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    gdrBgra c;
    c.setRgb(r, g, b);
    c.alpha = a;
    return c;
}

// Writes the set into a block named "0" and returns the serialised text, which lets two sets be
// compared as text.
QByteArray writtenText(const gdrDrawPara& para) {
    gdrDescFile out;
    out.createBlock(u"0"_s);
    para.writeDescription(out);
    QByteArray text;
    out.root().write(text, 0);
    return text;
}

} // namespace

TEST(DrawPara, BlockWithOnlyCondValueKeepsDefaults) {
    Desc desc("0\n{\nCondValue=7\n}\n", u"0"_s);
    gdrDrawPara para;
    ASSERT_TRUE(para.readDescription(desc.file));
    gdrDrawPara fresh;
    EXPECT_STREQ(para.condValue().text(), "7");
    // A block holding only CondValue leaves every other value at the defaults of a fresh set.
    EXPECT_EQ(para.labelPolyRatio(), 0.75);
    EXPECT_FALSE(para.isIconActive());
    EXPECT_EQ(para.penColor().value(), fresh.penColor().value());
    EXPECT_EQ(para.penColor().value(), 0xFF0000FFu);
    EXPECT_EQ(para.brushColor().value(), 0xFFFF0000u);
    EXPECT_EQ(para.embossColor().value(), 0xFFC8C8C8u);
    EXPECT_STREQ(para.faceName().text(), "Arial");
    EXPECT_EQ(para.pointSize(), 9);
    EXPECT_TRUE(para.isActive());
}

TEST(DrawPara, FontColourFollowsLabelColour) {
    Desc desc("0\n{\nLabelColor\n{\nR=255\nG=255\nB=255\n}\n"
              "LabelFont\n{\nColor\n{\nR=0\nG=0\nB=0\n}\n}\n}\n",
              u"0"_s);
    gdrDrawPara para;
    para.readDescription(desc.file);
    // The LabelFont colour is read after LabelColor and sets both values, so the two stay equal.
    EXPECT_EQ(para.labelColorValue().value(), 0xFF000000u);
    EXPECT_EQ(para.fontColor().value(), 0xFF000000u);
    QColor color;
    para.labelColor(color);
    EXPECT_EQ(color, QColor(0, 0, 0));
}

TEST(DrawPara, FontNumbers) {
    const struct {
        const char* weight;
        int32_t stored;
        QFont::Weight toolkit;
    } weights[] = {
        {"700", 70, QFont::Bold},    {"400", 40, QFont::Normal}, {"100", 100, QFont::Black},
        {"101", 10, QFont::Light},   {"25", 25, QFont::Light},   {"50", 50, QFont::Normal},
        {"63", 63, QFont::DemiBold}, {"75", 75, QFont::Bold},    {"87", 87, QFont::Black},
        {"4", 4, QFont::Light},      {"x", 0, QFont::Light},
    };
    for (const auto& w : weights) {
        Desc desc("0\n{\nLabelFont\n{\nWeight=" + QByteArray(w.weight) + "\nPointSize=-12\n}\n}\n",
                  u"0"_s);
        gdrDrawPara para;
        para.readDescription(desc.file);
        EXPECT_EQ(para.weight(), w.stored) << w.weight;
        EXPECT_EQ(gdrDrawPara::toolkitWeight(para.weight()), w.toolkit) << w.weight;
        // A negative point size is stored as its absolute value.
        EXPECT_EQ(para.pointSize(), 12);
    }
}

TEST(DrawPara, AppliesTheLabelFont) {
    // StrikeOut=2 counts as true, like any value other than 0 in these cases.
    Desc desc("0\n{\nLabelFont\n{\nWeight=700\nPointSize=11\nItalic=1\nUnderline=0\n"
              "StrikeOut=2\nFaceName=Arial\nRotation=30\n}\n}\n",
              u"0"_s);
    gdrDrawPara para;
    para.readDescription(desc.file);
    QFont font;
    para.applyLabelFont(font);
    EXPECT_EQ(font.family(), u"Arial"_s);
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(font.weight(), QFont::Bold);
    // The rotation is not part of QFont, so it stays on the set.
    EXPECT_EQ(para.rotation(), 30);
}

TEST(DrawPara, WriterMirrorsTheReader) {
    gdrDrawPara para;
    para.setDrawPen(rgba(1, 2, 3), 6, 4);
    // Brush style 1 reads back as an empty brush, while its colour is still kept.
    para.setFillBrush(rgba(4, 5, 6, 7), 1);
    para.setLabelFont(rgba(9, 9, 9), 14, 12.5, 75, true, true, false, "Liberation Serif");
    para.setLabelColor(rgba(10, 20, 30));
    para.setCondValue("Hauptstadt");
    para.setLabelPolyRatio(0.5);
    para.setEmbossColor(rgba(40, 50, 60, 70));
    para.setEmbossDepth(-2);
    const QByteArray first = writtenText(para);

    Desc desc(first, u"0"_s);
    gdrDrawPara copy;
    copy.readDescription(desc.file);
    // The second write equals the first, so every value the writer emits is read back by the
    // reader.
    EXPECT_EQ(writtenText(copy), first);
    EXPECT_EQ(copy.penStyle(), 6);
    EXPECT_EQ(copy.penWidth(), 4);
    EXPECT_TRUE(copy.isBrushEmpty());
    EXPECT_TRUE(copy.isPenStyle6());
    EXPECT_EQ(copy.brushColor().value(), rgba(4, 5, 6, 7).value());
    EXPECT_EQ(copy.pointSize(), 14);
    EXPECT_EQ(copy.rotation(), 12.5);
    EXPECT_EQ(copy.weight(), 75);
    EXPECT_TRUE(copy.isItalic() && copy.isUnderline() && !copy.isStrikeOut());
    EXPECT_STREQ(copy.faceName().text(), "Liberation Serif");
    EXPECT_EQ(copy.labelColorValue().value(), rgba(10, 20, 30).value());
    EXPECT_STREQ(copy.condValue().text(), "Hauptstadt");
    EXPECT_EQ(copy.labelPolyRatio(), 0.5);
    EXPECT_EQ(copy.embossDepth(), -2);
    EXPECT_EQ(copy.embossColor().value(), rgba(40, 50, 60, 70).value());
}

TEST(DrawPara, FileWithOrWithoutBlock) {
    MapFixture fixture;
    gdrDrawPara para;
    para.setCondValue("5");
    para.setDrawPen(rgba(1, 2, 3), 2, 3);
    // The set is written to a file and loaded back, and both give the same text.
    ASSERT_TRUE(para.saveFile(fixture.path(u"set.txt"_s).constData()));
    gdrDrawPara back;
    ASSERT_TRUE(back.loadFile(fixture.path(u"set.txt"_s).constData()));
    EXPECT_EQ(writtenText(back), writtenText(para));

    // A file whose keys stand at the top level, with no block around them, also loads; Embossed is
    // read into the emboss depth.
    ASSERT_TRUE(fixture.writeFile(u"top.txt"_s, "CondValue=9\nEmbossed=3\n"));
    ASSERT_TRUE(back.loadFile(fixture.path(u"top.txt"_s).constData()));
    EXPECT_STREQ(back.condValue().text(), "9");
    EXPECT_EQ(back.embossDepth(), 3);
    EXPECT_FALSE(back.loadFile(fixture.path(u"missing.txt"_s).constData()));
}

// ---------------------------------------------------------------- icons

namespace {

const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kGreen = qRgb(0, 128, 0);

// A 16 x 16 palette picture: magenta with a green square in its middle.
QByteArray palettePicture(int size = 16) {
    // Palette index 0 is magenta and index 1 is green. For size 16 the square covers pixels 4 ..
    // 11 on both axes.
    QImage image(size, size, QImage::Format_Indexed8);
    image.setColorTable({kMagenta, kGreen});
    image.fill(0);
    for (int y = size / 4; y < 3 * size / 4; ++y)
        for (int x = size / 4; x < 3 * size / 4; ++x)
            image.setPixel(x, y, 1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

TEST(Icon, KeyColourBecomesTransparentOnlyWithAlphaZero) {
    MapFixture fixture;
    ASSERT_TRUE(fixture.writeFile(u"pin.bmp"_s, palettePicture()));
    // The cache is cleared so that pictures loaded earlier are not reused for this file.
    gdrIcon::clearImageCache();
    for (uint8_t alpha : {uint8_t(0), uint8_t(255)}) {
        gdrIcon icon;
        // The key colour becomes transparent only when its alpha is 0; with alpha 255 the magenta
        // stays opaque.
        icon.setAlphaColor(rgba(255, 0, 255, alpha));
        ASSERT_TRUE(icon.loadImage(fixture.path(u"pin.bmp"_s).constData()));
        EXPECT_EQ(icon.width(), 16);
        EXPECT_EQ(icon.image().format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(icon.pixel(0, 0)->alpha, alpha == 0 ? 0 : 255);
        // The green pixel keeps full alpha, so its packed value equals the QRgb constant.
        EXPECT_EQ(icon.pixel(8, 8)->value(), uint32_t(kGreen));
        // A pixel outside the 16 x 16 picture yields an empty optional.
        EXPECT_FALSE(icon.pixel(16, 0).has_value());
    }
}

TEST(Icon, PicturesAreSharedPerFileAndKey) {
    MapFixture fixture;
    ASSERT_TRUE(fixture.writeFile(u"pin.bmp"_s, palettePicture()));
    const QByteArray path = fixture.path(u"pin.bmp"_s);
    gdrIcon a;
    gdrIcon b;
    gdrIcon opaque;
    a.setAlphaColor(rgba(255, 0, 255, 0));
    b.setAlphaColor(rgba(255, 0, 255, 0));
    ASSERT_TRUE(a.loadImage(path.constData()));
    ASSERT_TRUE(b.loadImage(path.constData()));
    ASSERT_TRUE(opaque.loadImage(path.constData()));
    // The same file with the same key shares one picture, while the icon with no key colour gets
    // another.
    EXPECT_EQ(a.image().cacheKey(), b.image().cacheKey());
    EXPECT_NE(a.image().cacheKey(), opaque.image().cacheKey());

    gdrIcon missing;
    EXPECT_FALSE(missing.loadImage(fixture.path(u"none.bmp"_s).constData()));
    ASSERT_TRUE(fixture.writeFile(u"junk.bmp"_s, "BM not really"));
    // A file that only starts like a bitmap fails to load, just as a missing file does.
    EXPECT_FALSE(missing.loadImage(fixture.path(u"junk.bmp"_s).constData()));
    QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // An icon with no picture draws nothing and reports false.
    EXPECT_FALSE(missing.draw(painter, 0, 0, 0, 0));
}

TEST(Icon, DrawsUnscaledOrScaledToTheGivenBox) {
    MapFixture fixture;
    ASSERT_TRUE(fixture.writeFile(u"pin.bmp"_s, palettePicture()));
    gdrIcon icon;
    icon.setAlphaColor(rgba(255, 0, 255, 0));
    ASSERT_TRUE(icon.loadImage(fixture.path(u"pin.bmp"_s).constData()));
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // A zero box draws the picture at its own size, and the 32 x 32 box scales it by two.
        ASSERT_TRUE(icon.draw(painter, 0, 0, 0, 0));
        ASSERT_TRUE(icon.draw(painter, 20, 20, 32, 32));
    }
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 255, 255)); // the key shows the canvas
    EXPECT_EQ(canvas.pixel(8, 8), kGreen);
    EXPECT_EQ(canvas.pixel(13, 13), qRgb(255, 255, 255)); // unscaled: green ends at 12
    EXPECT_EQ(canvas.pixel(20 + 22, 20 + 22), kGreen);    // scaled twice: ends at 24
    EXPECT_EQ(canvas.pixel(20 + 26, 20 + 26), qRgb(255, 255, 255));
}
