// Vector layers in the full frame: draw lists, label placement, the pass
// lists and their pixels, hit tests and the peak search, on maps compiled
// from shapefiles written by shapelib.
#include "../map/shapeFixture.h"
#include "paintedLabels.h"
#include "viewGeometry.h"

#include "core/gdrCodec.h"
#include "map/gdrClipPolygon.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawItem.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrShapeLayer.h"
#include "map/gdrShapeObject.h"
#include "render/gdrLabelGlyphs.h"
#include "render/gdrLabelLayout.h"
#include "render/gdrLabelMask.h"
#include "render/gdrLabelMetrics.h"
#include "render/gdrMarker.h"
#include "render/gdrRenderer.h"
#include "render/gdrVectorPasses.h"
#include "render/ozvView.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Converts degrees to radians. Markers take latitude and longitude + 180 in these units, so 20.5 E
// becomes 200.5 * kDegree.
constexpr double kDegree = std::numbers::pi / 180;
// Opaque ARGB values. Pixels are compared with these exactly, so an area, a pen or a symbol counts
// only where it paints the pure colour, not an anti-aliased edge.
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kYellow = 0xFFFFFF00u;

// Builds a colour block with a fixed alpha of 255. For example, colour("Color", kRed) yields
// "Color\n{\nR=255\nG=0\nB=0\nA=255\n}\n".
QByteArray colour(const QByteArray& key, QRgb rgb) {
    return key + "\n{\nR=" + QByteArray::number(qRed(rgb)) +
           "\nG=" + QByteArray::number(qGreen(rgb)) + "\nB=" + QByteArray::number(qBlue(rgb)) +
           "\nA=255\n}\n";
}

// The label font of most sets. Tests that measure a label select a set holding this block through
// setLabelFont, so their measures match the renderer's.
const QByteArray kFont = "LabelFont\n{\nFaceName=Liberation Sans\nPointSize=12\nWeight=50\n}\n";

// A set drawing areas and lines with pen and brush and labels in yellow.
QByteArray penAndBrush(int penStyle, int penWidth, QRgb pen, int brushStyle, QRgb brush,
                       const QByteArray& more = {}) {
    // The pen and brush codes go through gdrVectorPasses::penStyle and brushStyle, whose tables
    // PenAndBrushTables pins down. Pen 6 is NoPen, brush 0 is SolidPattern and brush 1 is NoBrush.
    // So penAndBrush(6, 1, kBlue, 0, kRed) gives a plain red area with no outline. `more` is
    // appended last, which lets callers add keys such as CondValue to the same set.
    return "DrawPen\n{\nStyle=" + QByteArray::number(penStyle) +
           "\nWidth=" + QByteArray::number(penWidth) + "\n" + colour("Color", pen) +
           "}\nFillBrush\n{\nStyle=" + QByteArray::number(brushStyle) + "\n" +
           colour("Color", brush) + "}\n" + colour("LabelColor", kYellow) + kFont + more;
}

// A set with a symbol of the fixture's icon "sym.png".
QByteArray symbolSet(const QByteArray& more = {}) {
    // A 16 x 16 icon. The point-label offsets in PointLabelsTryEightPositionsInOrder and the box
    // heights of max(h, 16) rest on that size. SetUp writes the icon in pure blue.
    return "IsIconActive=1\nIcon\n{\nW=16\nH=16\nFile=sym.png\n}\n" +
           colour("LabelColor", kYellow) + kFont + more;
}

// Numbers the sets from 0 in the order given. Index i becomes the key of the i-th nested block, so
// drawParaAt(i) later returns sets[i].
QByteArray drawParas(const std::vector<QByteArray>& sets) {
    QByteArray out = "DrawParas\n{\n";
    for (size_t i = 0; i < sets.size(); ++i)
        out += QByteArray::number(qulonglong(i)) + "\n{\n" + sets[i] + "}\n";
    return out + "}\n";
}

// Puts LabelFieldName before `more` (for example ConditionFieldName) and before the sets, so each
// labelled layer takes its text from the NAME column.
QByteArray labelled(const std::vector<QByteArray>& sets, const QByteArray& more = {}) {
    return "LabelFieldName=NAME\n" + more + drawParas(sets);
}

// One shape of one ring holding one vertex. `more` fills a second attribute column such as
// ELEVATION and stays empty for layers that have only NAME.
ShapeSource point(double lon, double lat, const QByteArray& name, const QByteArray& more = {}) {
    return {{{{lon, lat}}}, {name, more}};
}

// A compiled map of one stage in front of a renderer of 400 x 400 pixels
// looking at longitude 0, latitude 0 from zoom 1: the globe's radius is 200
// pixels, the view's centre (200, 200).
class VectorFrameTest : public ::testing::Test {
protected:
    // Every map's "sym.png" is written in pure blue first. That is why symbol pixels are checked
    // against kBlue.
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        ASSERT_TRUE(writeSymbolIcon(fixture, kBlue));
    }

    // Compiles the group text into the fixture's map, loads it into db, attaches db and sets a 400
    // x 400 view. The canvas is filled with 0xFF123456, a colour no set uses, so any white or
    // coloured pixel must have been painted by the renderer.
    void open(const QByteArray& groups) {
        QString error;
        ASSERT_TRUE(map.compile(groups, &error)) << error.toStdString();
        ASSERT_TRUE(map.load(db));
        renderer.setDatabase(&db);
        renderer.setGeometry(viewGeometry(400, 400, 40));
        canvas = QImage(400, 400, QImage::Format_RGB32);
        canvas.fill(0xFF123456u);
    }

    // The painter lives only for this call. It has finished with the canvas before any pixel is
    // read. The renderer's result is returned so that callers can require 0.
    int32_t frame() {
        QPainter painter(&canvas);
        return renderer.render(painter, canvas.rect());
    }

    // Goes from longitude and latitude to the world grid, then to view pixels. EXPECT_TRUE reports
    // a failed conversion but still returns the point of the zero grid coordinates.
    gdrScreenPoint screen(double lon, double lat) const {
        uint32_t x = 0;
        uint32_t y = 0;
        EXPECT_TRUE(gdrShapeLayer::toWorld(lon, lat, x, y));
        return renderer.toScreen(x, y);
    }
    // The canvas pixel under a geographic point, read after the last frame().
    QRgb pixel(double lon, double lat) const {
        const gdrScreenPoint p = screen(lon, lat);
        return canvas.pixel(p.x, p.y);
    }

    // Searches the groups in order and returns the first layer of that name. It returns nullptr
    // when no group holds one.
    gdrLayer* layer(const char* name) const {
        for (int32_t g = 0; g < db.groupCount(); ++g)
            if (gdrLayer* found = db.groupAt(g)->findLayer(name))
                return found;
        return nullptr;
    }
    // Walks the layer's own draw-item cursor through firstDrawItem/nextDrawItem. A missing layer
    // gives an empty list instead of a dereference.
    std::vector<gdrDrawItem*> items(const char* name) const {
        std::vector<gdrDrawItem*> out;
        gdrLayer* l = layer(name);
        for (gdrDrawItem* item = l ? l->firstDrawItem() : nullptr; item; item = l->nextDrawItem())
            out.push_back(item);
        return out;
    }
    // The text of the layer's label field for the item's object. The layer must exist, because it
    // is dereferenced unchecked.
    QByteArray labelOf(const char* name, const gdrDrawItem* item) const {
        gdrLayer* l = layer(name);
        return gdrShapeObject::text(*l, l->labelField(), item->object);
    }

    // Members are built in declaration order. The fixture exists before `map` takes it, and db
    // outlives `renderer`, which keeps a pointer to it.
    MapFixture fixture;
    NotifierRecorder notifier;
    // A shape map of the fixture. Its second argument is passed as 1.
    ShapeMap map{fixture, 1};
    gdrDatabase db;
    gdrRenderer renderer;
    QImage canvas;
};

// ---------------------------------------------------------------- the passes

TEST_F(VectorFrameTest, LabelsLieOverSymbolsOverLinesOverAreas) {
    ASSERT_TRUE(writeShapefile(fixture, u"flaeche"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-30, 30}, {30, 30}, {30, -30}, {-30, -30}}}, {"F"}}}));
    ASSERT_TRUE(
        writeShapefile(fixture, u"linie"_s, SHPT_ARC, {"NAME"}, {{{{{-40, 0}, {40, 0}}}, {"L"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"punkt"_s, SHPT_POINT, {"NAME"}, {point(0, 0, "Mitte")}));
    // The first group's first layer is drawn last; the passes order them anyway.
    open(shapeGroupBlock(
        0, "alles",
        shapeLayerBlock("flaeche", 7, 0, drawParas({penAndBrush(6, 1, kBlue, 0, kRed)})) +
            shapeLayerBlock("linie", 6, 0, drawParas({penAndBrush(1, 5, kGreen, 1, kRed)})) +
            shapeLayerBlock("punkt", 5, 0, labelled({symbolSet()}))));
    // Layer types 7, 6 and 5 hold areas, lines and points. The renderer sorts their items into the
    // four passes whatever order the layers come in.
    ASSERT_EQ(frame(), 0);

    const gdrVectorPasses& passes = renderer.passLists();
    // Each pass holds exactly the one item of its kind, so no layer is queued twice or in the
    // wrong pass.
    EXPECT_EQ(passes.items(gdrPass::Areas).size(), 1u);
    EXPECT_EQ(passes.items(gdrPass::Lines).size(), 1u);
    EXPECT_EQ(passes.items(gdrPass::Symbols).size(), 1u);
    EXPECT_EQ(passes.items(gdrPass::Labels).size(), 1u);
    // The single point label found room, so nothing counts as unplaced.
    EXPECT_EQ(renderer.unplacedLabelCount(), 0);
    // Rendering itself does not mark the database as changed.
    EXPECT_FALSE(db.isChanged());

    // The canvas was filled with 0xFF123456, so white here shows the renderer painted the
    // background itself.
    EXPECT_EQ(canvas.pixel(2, 2), kWhite) << "the background off the globe";
    // Pen code 6 is NoPen and brush 0 is SolidPattern: the inside is plain red with no outline.
    EXPECT_EQ(pixel(20, 20), kRed) << "inside the area";
    EXPECT_EQ(pixel(-45, 20), kWhite) << "outside the area, no relief";
    // A green pen of width 5 with brush 1 (NoBrush). The line is painted after the area, so it
    // covers the red.
    EXPECT_EQ(pixel(25, 0), kGreen) << "the line over the area";
    EXPECT_EQ(pixel(0, 0), kBlue) << "the symbol over the line";
    // The label's box: some of its pixels are yellow, over area and line.
    const gdrDrawItem* item = items("punkt").at(0);
    ASSERT_TRUE(item->hasFlag(gdrDrawItem::LabelPlaced));
    int yellow = 0;
    // labelY is the baseline. The box spans the rows labelY - labelHeight up to labelY - 1 and the
    // columns labelX up to labelX + labelWidth - 1.
    for (int y = item->labelY - item->labelHeight; y < item->labelY; ++y)
        for (int x = item->labelX; x < item->labelX + item->labelWidth; ++x)
            yellow += canvas.pixel(x, y) == kYellow;
    // More than ten yellow pixels show the text was painted in the set's LabelColor and lies on
    // top of area and line.
    EXPECT_GT(yellow, 10);

    // A second frame without a change repaints the kept relief only.
    ASSERT_FALSE(renderer.needsRedraw());
    // The canvas is refilled, so every pixel checked next comes from the second frame alone.
    canvas.fill(0xFF123456u);
    ASSERT_EQ(frame(), 0);
    // White inside the area shows the red fill was not painted again in this frame.
    EXPECT_EQ(pixel(20, 20), kWhite);
    EXPECT_EQ(items("punkt").size(), 1u) << "the draw lists are rebuilt all the same";
}

// A printed page raises the device's resolution by dpiRatio. Pen widths of lines and icon sizes
// grow with it, while area outlines keep their pen width.
TEST_F(VectorFrameTest, PrintedFramesScaleLinesAndSymbolsButNotOutlines) {
    ASSERT_TRUE(writeShapefile(fixture, u"flaeche"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-30, 20}, {30, 20}, {30, -20}, {-30, -20}}}, {"F"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"linie"_s, SHPT_ARC, {"NAME"},
                               {{{{{-40, -40}, {40, -40}}}, {"L"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"punkt"_s, SHPT_POINT, {"NAME"}, {point(0, 35, "P")}));
    open(shapeGroupBlock(
        0, "alles",
        shapeLayerBlock("flaeche", 7, 0, drawParas({penAndBrush(1, 2, kGreen, 1, kRed)})) +
            shapeLayerBlock("linie", 6, 0, drawParas({penAndBrush(1, 2, kGreen, 1, kRed)})) +
            shapeLayerBlock("punkt", 5, 0, labelled({symbolSet()}))));
    ASSERT_EQ(frame(), 0);
    // A page of 800 x 800 at 6.25 times the screen's resolution; the zoom stays.
    gdrViewGeometry page = renderer.geometry();
    page.width = page.height = 800;
    page.centreX = page.centreY = 400;
    page.widthCm = page.heightCm = 80;
    // Widths in pixels are multiplied by this ratio. A line of width 2 becomes 2 * 6.25 = 12.5,
    // which is measured as 12, and a 16-pixel icon becomes 100.
    page.dpiRatio = 6.25;
    // pushGeometry keeps the screen geometry, and popGeometry below restores it.
    ASSERT_TRUE(renderer.pushGeometry(page));
    QImage printed(800, 800, QImage::Format_RGB32);
    printed.fill(0xFF123456u);
    {
        QPainter painter(&printed);
        ASSERT_TRUE(renderer.renderOffscreen(painter, 0, 0, 799, 799));
    }
    // The run of one colour through a point (within two pixels of it), along
    // its column or its row.
    const auto run = [&](const gdrScreenPoint& p, bool vertical, QRgb colour) {
        const auto at = [&](int i) {
            return vertical ? printed.pixel(p.x, i) : printed.pixel(i, p.y);
        };
        const int centre = vertical ? p.y : p.x;
        int start = centre - 2;
        while (start <= centre + 2 && at(start) != colour)
            ++start;
        int first = start;
        // The check first > 0 stops the scan at index 0. Index -1 is never read.
        while (first > 0 && at(first - 1) == colour)
            --first;
        int end = start;
        // end stops at 800, the page's size, so the scan never reads past the image.
        while (end < 800 && at(end) == colour)
            ++end;
        return end - first;
    };
    EXPECT_EQ(run(screen(0, -40), true, kGreen), 12) << "a line of width 2 at 6.25";
    EXPECT_EQ(run(screen(0, 20), true, kGreen), 2) << "an outline of width 2 stays 2";
    // Measured along the row, because the label of "P" lies to one side of the symbol and could
    // add yellow, not blue, pixels only.
    EXPECT_EQ(run(screen(0, 35), false, kBlue), 100) << "the 16-pixel symbol at 6.25";
    ASSERT_TRUE(renderer.popGeometry());
}

// The printing path translates the painter to the printed rectangle of a
// larger page: areas, outlines, lines, symbols, labels and markers that reach
// past the rectangle are cut at its edges and leave the page around it as it
// was.
TEST_F(VectorFrameTest, APrintedMapStaysInsideItsRectangleOnThePage) {
    // The large area covers the whole printed rectangle, so its fill must show in every corner.
    // The thin one and the line cross the rectangle's middle.
    ASSERT_TRUE(writeShapefile(fixture, u"flaeche"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-70, 60}, {70, 60}, {70, -60}, {-70, -60}}}, {"F"}},
                                {{{{-40, 12}, {40, 12}, {40, 8}, {-40, 8}}}, {"G"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"linie"_s, SHPT_ARC, {"NAME"},
                               {{{{{-70, -5}, {70, -5}}}, {"L"}}}));
    // Symbols half over each edge; the printed globe's radius is 400 pixels.
    ASSERT_TRUE(writeShapefile(fixture, u"punkt"_s, SHPT_POINT, {"NAME"},
                               {point(21.5, 0, "Ost"), point(-21.5, 0, "West"), point(0, 14.2, "N"),
                                point(0, -14.2, "S")}));
    open(shapeGroupBlock(
        0, "alles",
        shapeLayerBlock("flaeche", 7, 0, drawParas({penAndBrush(1, 9, kGreen, 0, kRed)})) +
            shapeLayerBlock("linie", 6, 0, drawParas({penAndBrush(1, 3, kGreen, 1, kRed)})) +
            shapeLayerBlock(
                "punkt", 5, 0,
                labelled({symbolSet("Embossed=3\n" + colour("EmbossColor", kGreen))}))));
    // Registers the blue fixture icon under the name "user", which the markers below ask for.
    ASSERT_NE(db.addIcon("user", (fixture.dir() + u"/icons/sym.png"_s).toUtf8().constData()),
              nullptr);
    // A name long enough that the markers' texts reach past the rectangle's edges.
    const char* const longName = "Eine Marke mit einem langen Namen";
    for (const auto& [longitude, latitude] : {std::pair{20.5, 10.0}, {-20.5, -10.0}, {0.0, 14.0}})
        ASSERT_NE(renderer.markers().add(latitude * kDegree, (longitude + 180) * kDegree, longName,
                                         "user"),
                  nullptr);
    // The screen frame at zoom 4 has to succeed before the printer geometry is pushed.
    ASSERT_TRUE(renderer.setZoom(4));
    ASSERT_EQ(frame(), 0);

    gdrViewGeometry printer = renderer.geometry();
    // A 300 x 200 device of the same 10 pixels per centimetre as the 400 x 400, 40-centimetre
    // screen, centred on its middle.
    printer.width = 300;
    printer.height = 200;
    printer.centreX = 150;
    printer.centreY = 100;
    printer.widthCm = 30;
    printer.heightCm = 20;
    ASSERT_TRUE(renderer.pushGeometry(printer));
    constexpr QRgb kPage = 0xFF123456u;
    // The page is larger than the print on every side, so any pixel leaking past the rectangle
    // lands on the untouched page colour.
    QImage page(500, 400, QImage::Format_RGB32);
    page.fill(kPage);
    const QRect printed(100, 50, 300, 200);
    {
        QPainter painter(&page);
        // The painter is shifted so the map's pixel (0, 0) lands at the rectangle's top-left. The
        // renderer is still told the rectangle's page coordinates.
        painter.translate(printed.topLeft());
        ASSERT_TRUE(renderer.renderOffscreen(painter, printed.left(), printed.top(),
                                             printed.right(), printed.bottom()));
    }
    ASSERT_TRUE(renderer.popGeometry());

    // Counts page pixels outside the rectangle that no longer hold the page colour. Any such pixel
    // is map drawing that escaped the cut.
    int outside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            outside += !printed.contains(x, y) && page.pixel(x, y) != kPage;
    EXPECT_EQ(outside, 0) << "pixels of the map on the page around it";
    // The map itself reaches every edge of the rectangle: the area's fill in
    // its corners, the symbols' inner halves at the middles of its sides.
    for (const QPoint& corner :
         {printed.topLeft(), printed.topRight(), printed.bottomLeft(), printed.bottomRight()})
        EXPECT_EQ(page.pixel(corner), kRed) << corner.x() << ", " << corner.y();
    // QRect::center of (100, 50, 300, 200) rounds down to (249, 149). Adding 1 gives (250, 150),
    // the page pixel of the view's centre at (150, 100).
    const int middleX = printed.center().x() + 1;
    const int middleY = printed.center().y() + 1;
    EXPECT_EQ(page.pixel(printed.right(), middleY), kBlue);
    EXPECT_EQ(page.pixel(printed.left(), middleY), kBlue);
    EXPECT_EQ(page.pixel(middleX, printed.top()), kBlue);
    EXPECT_EQ(page.pixel(middleX, printed.bottom()), kBlue);
}

TEST_F(VectorFrameTest, HolesStayOpenAndEmptySetsPaintNothing) {
    // The outer ring runs clockwise and the inner ring the other way. The inner ring must stay a
    // hole, not a second filled area.
    const ShapeSource ring{{{{-60, 30}, {60, 30}, {60, -30}, {-60, -30}},
                            {{-20, 10}, {-20, -10}, {20, -10}, {20, 10}}},
                           {"Ring"}};
    ASSERT_TRUE(writeShapefile(fixture, u"ring"_s, SHPT_POLYGON, {"NAME"}, {ring}));
    ASSERT_TRUE(writeShapefile(fixture, u"leer"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-80, -40}, {80, -40}, {80, -50}, {-80, -50}}}, {"L"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"umriss"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-80, 40}, {80, 40}, {80, 50}, {-80, 50}}}, {"U"}}}));
    open(shapeGroupBlock(
        0, "g",
        shapeLayerBlock("ring", 7, 0, drawParas({penAndBrush(6, 1, kBlue, 0, kRed)})) +
            shapeLayerBlock("leer", 7, 0, drawParas({penAndBrush(6, 1, kBlue, 1, kRed)})) +
            // Pen style 0 lies outside the table: a solid outline.
            shapeLayerBlock("umriss", 7, 0, drawParas({penAndBrush(0, 1, kGreen, 1, kRed)}))));
    ASSERT_EQ(frame(), 0);
    // 40 E lies between the outer edge at 60 and the hole's edge at 20, so it is in the filled
    // band.
    EXPECT_EQ(pixel(40, 0), kRed) << "the ring";
    EXPECT_EQ(pixel(0, 0), kWhite) << "the hole";
    // Pen 6 (NoPen) with brush 1 (NoBrush) paints nothing at all.
    EXPECT_EQ(pixel(0, -45), kWhite) << "no pen, no brush";
    // Only the ring and the outline are queued. A set that can paint nothing adds no item to the
    // area pass.
    EXPECT_EQ(renderer.passLists().items(gdrPass::Areas).size(), 2u);
    // Each contour is drawn open: at least one of the long edges shows.
    EXPECT_TRUE(pixel(0, 40) == kGreen || pixel(0, 50) == kGreen) << "the outline";
    // Brush 1 is NoBrush, so between the outline's edges the background stays white.
    EXPECT_EQ(pixel(0, 45), kWhite) << "not filled";
}

// A line that passes behind the globe and comes back near the east limb
// (the view looks at longitude 0, the limb lies at 90 E).
TEST_F(VectorFrameTest, LinesEndAtTheLimbAndAreasFollowIt) {
    // Points at 100 E lie behind the globe. The line leaves the visible side between 89 and 100 E
    // at latitude 40 and comes back between 100 and 89 E at latitude -40.
    const ShapeSource::Ring loop{{80, 40}, {89, 40}, {100, 40}, {100, -40}, {89, -40}, {80, -40}};
    ASSERT_TRUE(writeShapefile(fixture, u"grenze"_s, SHPT_ARC, {"NAME"}, {{{loop}, {"G"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"land"_s, SHPT_POLYGON, {"NAME"}, {{{loop}, {"L"}}}));
    open(shapeGroupBlock(
        0, "g",
        shapeLayerBlock("grenze", 6, 0, drawParas({penAndBrush(1, 3, kGreen, 1, kRed)})) +
            shapeLayerBlock("land", 7, 0, drawParas({penAndBrush(6, 1, kBlue, 1, kRed)}))));
    ASSERT_EQ(frame(), 0);

    // Returns the clipped geometry of the layer's only item. It returns nullptr when the layer has
    // more or fewer items, or when the geometry is not a gdrClipPolygon.
    const auto polygonOf = [&](const char* name) {
        const std::vector<gdrDrawItem*> list = items(name);
        return list.size() == 1 ? dynamic_cast<const gdrClipPolygon*>(list[0]->geometry.get())
                                : nullptr;
    };
    const gdrClipPolygon* line = polygonOf("grenze");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->contourCount(), 2) << "one run before the limb, one after";
    // Each run has one end on the limb (the globe's radius is 200 pixels).
    const auto radiusAt = [](const gdrVertex* v) { return std::hypot(v->x - 200, v->y - 200); };
    // The last vertex of the first run and the first vertex of the second run are the two points
    // cut at the limb.
    EXPECT_NEAR(radiusAt(line->vertices(0, line->vertexCount(0) - 1)), 200, 2);
    EXPECT_NEAR(radiusAt(line->vertices(1, 0)), 200, 2);

    // No stroke joins the runs along the rim: the equator between the two
    // points at 89 E and the limb stays unpainted.
    const gdrScreenPoint inner = screen(85, 0);
    int green = 0;
    for (int x = inner.x; x < 400; ++x)
        green += canvas.pixel(x, inner.y) == kGreen;
    EXPECT_EQ(green, 0);
    // 85 E lies between 80 and 89, on the visible parts of both latitude lines.
    EXPECT_EQ(pixel(85, 40), kGreen) << "the runs themselves are drawn";
    EXPECT_EQ(pixel(85, -40), kGreen);

    const gdrClipPolygon* area = polygonOf("land");
    ASSERT_NE(area, nullptr);
    // The area's cut follows the limb inside its outline, so the visible part stays one closed
    // contour instead of two runs.
    EXPECT_EQ(area->contourCount(), 1) << "an area keeps its outline in one contour";
}

TEST(VectorPassStyles, PenAndBrushTables) {
    // The pen table by code. Code 6 is NoPen, and codes 0 and 7 both give SolidLine.
    const Qt::PenStyle pens[] = {Qt::SolidLine,   Qt::SolidLine,      Qt::DashLine, Qt::DotLine,
                                 Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(gdrVectorPasses::penStyle(code), pens[code]) << code;
    // A code below the table falls back to SolidLine.
    EXPECT_EQ(gdrVectorPasses::penStyle(-1), Qt::SolidLine);
    // The brush table by code. Code 1 and code 15 are NoBrush, and code 0 is SolidPattern.
    const Qt::BrushStyle brushes[] = {
        Qt::SolidPattern,     Qt::NoBrush,       Qt::BDiagPattern,  Qt::CrossPattern,
        Qt::DiagCrossPattern, Qt::FDiagPattern,  Qt::HorPattern,    Qt::VerPattern,
        Qt::Dense1Pattern,    Qt::Dense2Pattern, Qt::Dense3Pattern, Qt::Dense4Pattern,
        Qt::Dense5Pattern,    Qt::Dense6Pattern, Qt::Dense7Pattern, Qt::NoBrush};
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(gdrVectorPasses::brushStyle(code), brushes[code]) << code;
    // A negative brush code gives NoBrush, unlike the pen table's SolidLine fallback.
    EXPECT_EQ(gdrVectorPasses::brushStyle(-3), Qt::NoBrush);
}

// Outlines reach the painter without the points a one-pixel line draws
// nothing for (repeated points, points beyond one side of the device between
// neighbours beyond it): the pixels must be those of every point, for open
// and closed outlines that stay near the view or wander far around it, in
// every dash style, over a transparent and an opaque background.
TEST(VectorPassOutlines, LeftOutPointsPaintWhatEveryPointPaints) {
    // The device's size, shared by the pass and by the reference painter's clip.
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    // A fixed seed, so every run draws the same 160 outlines.
    std::mt19937 random(7);
    // Starts lie up to 20 pixels beyond the device. Taking y as start % kHeight keeps negative
    // values, so y runs from -20 to 119.
    std::uniform_int_distribution<int> start(-20, kWidth + 20);
    std::vector<std::vector<QPointF>> outlines;
    for (int k = 0; k < 160; ++k) {
        // The first 80 outlines take steps of at most 3 pixels and stay near their start. The
        // others take steps of up to 40 and wander far beyond the device.
        std::uniform_int_distribution<int> step(k < 80 ? -3 : -40, k < 80 ? 3 : 40);
        std::vector<QPointF> points{{double(start(random)), double(start(random) % kHeight)}};
        for (int i = 0; i < 40; ++i) {
            // Values 0 or 1 out of 0 to 4, so about two steps in five repeat the previous point.
            const bool repeat = random() % 5 < 2;
            points.push_back(points.back() +
                             (repeat ? QPointF() : QPointF(step(random), step(random))));
        }
        if (k % 2 == 0) // closed, every other one closed by a repeated point
            points.insert(points.end(), k % 4 == 0 ? 2 : 1, points.front());
        outlines.push_back(points);
    }
    // One layer object serves every pass item. The pass items only need its address.
    gdrPolylineLayer layer;
    // Pen codes 1, 2, 3 and 5: solid, dashed, dotted and dash-dot-dot by the table above.
    for (const int32_t style : {1, 2, 3, 5}) {
        for (const Qt::BGMode mode : {Qt::TransparentMode, Qt::OpaqueMode}) {
            gdrDrawPara para;
            gdrBgra pen;
            pen.setRgb(18, 52, 104);
            // A pen of width 1. The reference painter below draws with the same colour, width and
            // style.
            para.setDrawPen(pen, style, 1);
            // The vector is sized once and never grows, so the addresses of its items handed to
            // passes.add stay valid.
            std::vector<gdrDrawItem> items(outlines.size());
            gdrVectorPasses passes;
            for (size_t k = 0; k < outlines.size(); ++k) {
                auto polygon = std::make_unique<gdrClipPolygon>();
                for (const QPointF& point : outlines[k])
                    polygon->addVertex(point.x(), point.y());
                // Every outline is ended as a contour. The reference still draws each as an open
                // polyline, so the pass must not join last point to first.
                ASSERT_TRUE(polygon->closeContour());
                items[k].geometry = std::move(polygon);
                passes.add(gdrPass::Lines, {&para, &items[k], &layer});
            }
            // A scaled painter draws with another stroker, which gets every point.
            for (const double scale : {1.0, 1.5}) {
                QImage viaPasses(kWidth, kHeight, QImage::Format_RGB32);
                viaPasses.fill(Qt::white);
                QImage direct = viaPasses;
                {
                    QPainter painter(&viaPasses);
                    painter.scale(scale, scale);
                    painter.setBackgroundMode(mode);
                    passes.drawLines(painter, 1.0, kWidth, kHeight);
                }
                {
                    QPainter painter(&direct);
                    painter.scale(scale, scale);
                    painter.setBackgroundMode(mode);
                    // In opaque mode the gaps of a dash are filled with the background colour. The
                    // reference takes it from the set's bkColor, as the pass does.
                    painter.setBackground(
                        QColor(para.bkColor().red, para.bkColor().green, para.bkColor().blue));
                    QPen linePen(QColor(18, 52, 104), 1, gdrVectorPasses::penStyle(style));
                    // Flat caps and mitre joins. The reference must use the same cap and join as
                    // the pass, or the pixels at ends and corners would differ.
                    linePen.setCapStyle(Qt::FlatCap);
                    linePen.setJoinStyle(Qt::MiterJoin);
                    painter.setPen(linePen);
                    // The clip is the device's rectangle in logical coordinates, the same width
                    // and height handed to drawLines.
                    painter.setClipRect(0, 0, kWidth, kHeight);
                    for (const std::vector<QPointF>& points : outlines)
                        painter.drawPolyline(points.data(), int(points.size()));
                }
                // Images compare pixel for pixel. Any point the pass leaves out must change
                // nothing that a one-pixel line would paint.
                EXPECT_EQ(viaPasses, direct)
                    << "style " << style << ", background mode " << mode << ", scale " << scale;
            }
        }
    }
}

// ---------------------------------------------------------------- point labels

TEST_F(VectorFrameTest, PointLabelsTryEightPositionsInOrder) {
    // One labelled point at the view's centre, with a 16-pixel icon.
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, {point(0, 0, "Wien")}));
    open(shapeGroupBlock(0, "orte", shapeLayerBlock("orte", 5, 0, labelled({symbolSet()}))));
    ASSERT_EQ(frame(), 0);
    gdrLayer* orte = layer("orte");
    gdrDrawItem* item = items("orte").at(0);
    const gdrDrawPara& para = *orte->drawParaAt(0);
    // Selects the set's font, so measureLabel returns the same w and h the layer used.
    renderer.setLabelFont(para);
    int32_t w = 0;
    int32_t h = 0;
    renderer.measureLabel("Wien", w, h);
    const gdrScreenPoint p = screen(0, 0);
    // An icon of 16 x 16: d = 10, e = 2, the box as high as the icon at least.
    const int32_t d = 10;
    const int32_t e = 2;
    const int32_t boxH = std::max(h, 16);
    const int32_t expected[8][2] = {
        {p.x + d, p.y - boxH / 2},         {p.x + d, p.y - boxH - e},     {p.x + d, p.y + e},
        {p.x - w - d, p.y - boxH / 2},     {p.x - w - d, p.y - boxH - e}, {p.x - w - d, p.y + e},
        {p.x - w / 2 - d, p.y - boxH - e}, {p.x - w / 2 - d, p.y + e},
    };
    // Each position reserves its box grown to the pixels the label paints.
    const gdrLabelBox reserved = gdrLabelBox::aboveBaseline(w, boxH).united(
        renderer.paintedLabelBox("Wien", nullptr, h, para.embossDepth()));
    // Whether pixel (x, y) lies in the reserved box of position i, placed at that position's
    // expected baseline.
    const auto inBox = [&](int i, int x, int y) {
        return x >= expected[i][0] + reserved.left && x < expected[i][0] + reserved.right &&
               y >= expected[i][1] + reserved.top && y < expected[i][1] + reserved.bottom;
    };
    QPainter painter(&canvas);
    gdrDrawContext context{&painter, 0, nullptr, &renderer};
    // For blocked = k, positions 0 to k - 1 are each taken by one marked pixel, so position k must
    // win. With k = 8, every position is blocked.
    for (int blocked = 0; blocked <= 8; ++blocked) {
        // A clear mask, then one pixel of each earlier box that the box
        // expected to win does not hold.
        orte->setLabelField("");
        renderer.labelLayers(context);
        orte->setLabelField("NAME");
        orte->clearPlacedLabels();
        // Only one pixel of each earlier box is marked. That pixel is chosen outside the box
        // expected to win, so blocking position i never blocks the winner as well.
        for (int i = 0; i < blocked; ++i) {
            bool marked = false;
            for (int y = expected[i][1] + reserved.top;
                 y < expected[i][1] + reserved.bottom && !marked; ++y)
                for (int x = expected[i][0] + reserved.left;
                     x < expected[i][0] + reserved.right && !marked; ++x) {
                    if (blocked == 8 || !inBox(blocked, x, y))
                        marked = renderer.markLabelArea(x, y + 1, 1, 1);
                }
            // If an earlier box lay wholly inside the winner's box, no pixel could be marked and
            // the case would prove nothing.
            ASSERT_TRUE(marked) << "box " << i;
        }
        // Places the label again against the marked mask, with the same measures as in the frame.
        orte->drawLabels(&renderer);
        if (blocked < 8) {
            // Exactly these two flags. A placed point label also shows its symbol and nothing
            // else.
            EXPECT_EQ(item->flags, gdrDrawItem::SymbolDrawn | gdrDrawItem::LabelPlaced);
            EXPECT_EQ(item->labelX, expected[blocked][0]) << blocked;
            EXPECT_EQ(item->labelY, expected[blocked][1]) << blocked;
            EXPECT_EQ(item->labelWidth, w);
            EXPECT_EQ(item->labelHeight, h);
            EXPECT_STREQ(item->labelLine1.text(), "Wien");
            EXPECT_EQ(renderer.unplacedLabelCount(), 0);
        } else {
            // When no position is free, neither the symbol nor the label is drawn, and the point
            // counts once as unplaced.
            EXPECT_EQ(item->flags, 0) << "neither symbol nor label";
            EXPECT_EQ(renderer.unplacedLabelCount(), 1);
        }
    }
}

TEST_F(VectorFrameTest, ParenthesesMakeTwoLinesAndTextsArePlacedOncePerGroup) {
    // Two "Graz" in one group and a third in another group check that duplicate texts are
    // suppressed per group only.
    ASSERT_TRUE(writeShapefile(
        fixture, u"staedte"_s, SHPT_POINT, {"NAME"},
        {point(0, 0, "Wien (Stadt)"), point(-40, 20, "Graz"), point(40, 20, "Graz")}));
    ASSERT_TRUE(
        writeShapefile(fixture, u"doerfer"_s, SHPT_POINT, {"NAME"}, {point(0, -30, "Graz")}));
    open(shapeGroupBlock(0, "staedte", shapeLayerBlock("staedte", 5, 0, labelled({kFont}))) +
         shapeGroupBlock(1, "doerfer", shapeLayerBlock("doerfer", 5, 0, labelled({kFont}))));
    ASSERT_EQ(frame(), 0);

    const std::vector<gdrDrawItem*> cities = items("staedte");
    ASSERT_EQ(cities.size(), 3u);
    renderer.setLabelFont(*layer("staedte")->drawParaAt(0));
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // The first line keeps the space before the parenthesis, so it is measured as "Wien " with
    // that space.
    renderer.measureLabel("Wien ", w1, h1);
    renderer.measureLabel("(Stadt)", w2, h2);
    const gdrDrawItem* wien = cities[0];
    ASSERT_TRUE(wien->hasFlag(gdrDrawItem::LabelPlaced));
    EXPECT_STREQ(wien->labelLine1.text(), "Wien ");
    EXPECT_STREQ(wien->labelLine2.text(), "(Stadt)");
    // The box is as wide as the wider line. labelHeight holds one line's height, not both.
    EXPECT_EQ(wien->labelWidth, std::max(w1, w2));
    EXPECT_EQ(wien->labelHeight, h1);
    const gdrScreenPoint p = screen(0, 0);
    EXPECT_EQ(wien->labelX, p.x) << "no icon: d = 0";
    // The two lines together are centred on the point. With h1 = h2 = 18, the baseline lies 18
    // pixels above it.
    EXPECT_EQ(wien->labelY, p.y - (h1 + h2) / 2);

    // One "Graz" per group: the second in the group is skipped, not counted
    // as unplaced; the other group places its own.
    EXPECT_NE(cities[1]->hasFlag(gdrDrawItem::LabelPlaced),
              cities[2]->hasFlag(gdrDrawItem::LabelPlaced));
    EXPECT_TRUE(items("doerfer").at(0)->hasFlag(gdrDrawItem::LabelPlaced));
    EXPECT_EQ(renderer.unplacedLabelCount(), 0);
    // Wien, one Graz of the towns, and the village's Graz.
    EXPECT_EQ(renderer.passLists().items(gdrPass::Labels).size(), 3u);
    EXPECT_EQ(renderer.passLists().items(gdrPass::Symbols).size(), 0u) << "no icon in the sets";
}

// ---------------------------------------------------------------- line and area labels

TEST_F(VectorFrameTest, LineLabelsFollowTheirSegment) {
    // "West" is written east to west, and "Nord" from south to north.
    ASSERT_TRUE(writeShapefile(fixture, u"wege"_s, SHPT_ARC, {"NAME"},
                               {{{{{-20, -10}, {20, -10}}}, {"Ost"}},
                                {{{{20, 10}, {-20, 10}}}, {"West"}},
                                {{{{0, -20}, {0, 20}}}, {"Nord"}}}));
    open(shapeGroupBlock(
        0, "wege", shapeLayerBlock("wege", 6, 0, labelled({penAndBrush(1, 1, kGreen, 1, kRed)}))));
    ASSERT_EQ(frame(), 0);
    const struct {
        const char* name;
        double lon, lat; // the anchor
        float angle;
    } expected[] = {{"Ost", -20, -10, 0}, {"West", -20, 10, 0}, {"Nord", 0, -20, 270}};
    const std::vector<gdrDrawItem*> lines = items("wege");
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const gdrDrawItem* item = lines[i];
        EXPECT_EQ(labelOf("wege", item), expected[i].name);
        // Line labels are flagged as rotated even at angle 0, next to SymbolDrawn and LabelPlaced.
        EXPECT_EQ(item->flags,
                  gdrDrawItem::SymbolDrawn | gdrDrawItem::LabelRotated | gdrDrawItem::LabelPlaced)
            << expected[i].name;
        const gdrScreenPoint anchor = screen(expected[i].lon, expected[i].lat);
        EXPECT_EQ(item->labelX, anchor.x) << expected[i].name;
        EXPECT_EQ(item->labelY, anchor.y) << expected[i].name;
        EXPECT_EQ(item->labelAngle, expected[i].angle) << expected[i].name;
    }
    // The upright label's box reaches up the screen from its anchor.
    const gdrScreenPoint north = screen(0, -20);
    EXPECT_TRUE(renderer.labelMask().isUsed(north.x - 1, north.y - 5));
    EXPECT_EQ(renderer.passLists().items(gdrPass::Labels).size(), 3u);
}

TEST_F(VectorFrameTest, AreaLabelsNeedRoomInside) {
    ASSERT_TRUE(writeShapefile(fixture, u"laender"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-30, 30}, {30, 30}, {30, -30}, {-30, -30}}}, {"Grossland"}},
                                {{{{50, 1}, {51, 1}, {51, 0}, {50, 0}}}, {"Zwerg"}}}));
    open(shapeGroupBlock(
        0, "laender",
        shapeLayerBlock("laender", 7, 0, labelled({penAndBrush(6, 1, kBlue, 0, kRed)}))));
    ASSERT_EQ(frame(), 0);
    const std::vector<gdrDrawItem*> areas = items("laender");
    ASSERT_EQ(areas.size(), 2u);
    // The draw list is ordered by area, so the large country comes before the small one although
    // it is also first in the file.
    EXPECT_EQ(labelOf("laender", areas[0]), "Grossland") << "larger areas first";
    const gdrDrawItem* big = areas[0];
    ASSERT_TRUE(big->hasFlag(gdrDrawItem::LabelPlaced));
    EXPECT_FALSE(big->hasFlag(gdrDrawItem::LabelRotated));
    EXPECT_STREQ(big->labelLine1.text(), "Grossland");
    // The label's baseline, from its start to its end, must lie inside the area's screen bounds.
    const auto* polygon = dynamic_cast<const gdrClipPolygon*>(big->geometry.get());
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->bounds().contains(big->labelX, big->labelY));
    EXPECT_TRUE(polygon->bounds().contains(big->labelX + big->labelWidth, big->labelY));
    EXPECT_FALSE(areas[1]->hasFlag(gdrDrawItem::LabelPlaced)) << "too small for its name";
}

TEST_F(VectorFrameTest, ConditionSetsQueueEveryMatchAndAnInactiveFirstSetDrawsNothing) {
    ASSERT_TRUE(writeShapefile(fixture, u"strassen"_s, SHPT_ARC, {"NAME", "TYP"},
                               {{{{{-40, 10}, {40, 10}}}, {"A1", "autobahn"}},
                                {{{{-40, -10}, {40, -10}}}, {"B2", "Bundesstrasse"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"seen"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-20, 40}, {20, 40}, {20, 30}, {-20, 30}}}, {"See"}}}));
    // A green line with no fill. Every road set below shares it and differs only in CondValue.
    const QByteArray line = penAndBrush(1, 1, kGreen, 1, kRed);
    open(shapeGroupBlock(
        0, "g",
        shapeLayerBlock("strassen", 6, 0,
                        labelled({line + "CondValue=autobahn\n", line + "CondValue=autobahn\n",
                                  line + "CondValue=Autobahn\n", line + "CondValue=\n"},
                                 "ConditionFieldName=TYP\n")) +
            shapeLayerBlock("seen", 7, 0,
                            drawParas({penAndBrush(6, 1, kBlue, 0, kRed),
                                       penAndBrush(6, 1, kBlue, 0, kGreen)}))));
    ASSERT_EQ(frame(), 0);
    // Exact, case-sensitive values: both "autobahn" sets queue the first
    // line; an empty value matches no drawing, only label choice.
    const auto queued = [&](gdrPass pass, const char* name) {
        int n = 0;
        for (const gdrPassItem& item : renderer.passLists().items(pass))
            n += item.layer == layer(name);
        return n;
    };
    // Both "autobahn" sets match A1. "Autobahn" differs in case, and "Bundesstrasse" matches none.
    EXPECT_EQ(queued(gdrPass::Lines, "strassen"), 2);
    EXPECT_EQ(queued(gdrPass::Labels, "strassen"), 2) << "one label, queued with each set";
    for (const gdrPassItem& item : renderer.passLists().items(gdrPass::Lines))
        EXPECT_EQ(labelOf("strassen", item.item), "A1");
    const std::vector<gdrDrawItem*> roads = items("strassen");
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_TRUE(roads[1]->hasFlag(gdrDrawItem::LabelPlaced)) << "placed by the set without value";
    EXPECT_EQ(queued(gdrPass::Areas, "seen"), 1) << "without condition only the first set";
    // The lake is filled by its first set's red, not by the second set's green.
    EXPECT_EQ(pixel(0, 35), kRed);

    // The first set of each layer is switched off, and setChanged makes the next frame rebuild its
    // draw lists.
    layer("seen")->drawParaAt(0)->setActive(false);
    layer("strassen")->drawParaAt(0)->setActive(false);
    db.setChanged(true);
    ASSERT_EQ(frame(), 0);
    EXPECT_EQ(queued(gdrPass::Areas, "seen"), 0) << "the second set is not used instead";
    // The road's second "autobahn" set still matches A1 on its own.
    EXPECT_EQ(queued(gdrPass::Lines, "strassen"), 1);
}

// Crowded places with long names, a line and an area with labels: every
// placed box is free of every other, whichever layer placed it.
TEST_F(VectorFrameTest, LabelsOfAFullFrameNeverOverlap) {
    std::vector<ShapeSource> places;
    // A 6 x 6 grid of places 6 degrees apart, about 200 * 6 * π / 180 ≈ 21 pixels on screen. That
    // is narrower than "Ortschaft 35", so some labels must give way.
    for (int i = 0; i < 36; ++i)
        places.push_back(
            point(-15 + 6 * (i % 6), -15 + 6 * (i / 6), "Ortschaft " + QByteArray::number(i)));
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, places));
    ASSERT_TRUE(writeShapefile(fixture, u"fluss"_s, SHPT_ARC, {"NAME"},
                               {{{{{-50, -25}, {50, -25}}}, {"Langer Fluss"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"land"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-50, 50}, {50, 50}, {50, -50}, {-50, -50}}}, {"Land"}}}));
    open(shapeGroupBlock(
        0, "g",
        shapeLayerBlock("orte", 5, 0, labelled({symbolSet()})) +
            shapeLayerBlock("fluss", 6, 0, labelled({penAndBrush(1, 1, kGreen, 1, kRed)})) +
            shapeLayerBlock("land", 7, 0, labelled({penAndBrush(1, 1, kGreen, 0, kRed)}))));
    ASSERT_EQ(frame(), 0);

    // x and w span the columns. The box covers the h rows above the baseline.
    struct Box {
        int32_t x, baseline, w, h;
    };
    std::vector<Box> boxes;
    int32_t placedPoints = 0;
    for (const gdrDrawItem* item : items("orte")) {
        if (!item->hasFlag(gdrDrawItem::LabelPlaced))
            continue;
        ++placedPoints;
        // One line and a 16-pixel icon: the box is max(h, 16) high.
        boxes.push_back(
            {item->labelX, item->labelY, item->labelWidth, std::max(item->labelHeight, 16)});
    }
    EXPECT_GT(placedPoints, 3);
    // Each place is either placed or counted as unplaced, never both and never neither.
    EXPECT_EQ(placedPoints + renderer.unplacedLabelCount(), 36) << "crowding leaves some out";
    EXPECT_GT(renderer.unplacedLabelCount(), 0);
    EXPECT_EQ(renderer.passLists().items(gdrPass::Symbols).size(), size_t(placedPoints))
        << "a place without label shows no symbol";
    const gdrDrawItem* area = items("land").at(0);
    ASSERT_TRUE(area->hasFlag(gdrDrawItem::LabelPlaced));
    // An area's box is w + trunc(w / ratio) wide; the ratio is 1 here.
    boxes.push_back({area->labelX, area->labelY, 2 * area->labelWidth, area->labelHeight});
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            // Boxes that only touch count as apart, because each side is half-open.
            const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x ||
                               a.baseline <= b.baseline - b.h || b.baseline <= a.baseline - a.h;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    // The river's rotated box is kept free of all of them as well.
    const gdrDrawItem* river = items("fluss").at(0);
    ASSERT_TRUE(river->hasFlag(gdrDrawItem::LabelPlaced));
    // A separate mask holding every upright box. The river's turned box is checked against it with
    // the same negated angle the mask receives.
    gdrLabelMask others;
    ASSERT_TRUE(others.create(400, 400));
    for (const Box& box : boxes)
        ASSERT_TRUE(others.mark(box.x, box.baseline, box.w, box.h));
    renderer.setLabelFont(*layer("fluss")->drawParaAt(0));
    int32_t w = 0;
    int32_t h = 0;
    renderer.measureLabel("Langer Fluss", w, h);
    EXPECT_TRUE(
        others.isRotatedFree(river->labelX, river->labelY, w, h, -double(river->labelAngle)));
}

// Crowded places as the demo atlas shows them: two-line names, shadows, the
// bold font of the large towns beside the smaller one of the others, the
// italic names of the countries around them and of rivers, turned along
// their course.
// No two labels paint over each other, and the mask holds every painted
// pixel, so that no later label can be placed over it.
TEST_F(VectorFrameTest, PaintedLabelsOfCrowdedPlacesNeverOverlap) {
    // Pairs of towns and villages a few kilometres apart. At the scales below their labels compete
    // for the same pixels.
    const std::vector<ShapeSource> towns = {
        point(13.405, 52.52, "Berlin"),           point(14.5506, 52.3471, "Frankfurt (Oder)"),
        point(11.9697, 51.4828, "Halle (Saale)"), point(14.2837, 53.0637, "Schwedt (Oder)"),
        point(34.7818, 32.0853, "Tel Aviv"),      point(34.8107, 32.0823, "Ramat Gan"),
    };
    const std::vector<ShapeSource> villages = {
        point(14.5606, 52.3503, "Slubice"),
        point(11.9167, 51.4790, "Halle-Neustadt"),
        point(13.9977, 53.0155, "Angerm\xfcnde"),
        point(13.0657, 52.3989, "Potsdam"),
        point(14.6728, 52.1450, "Eisenh\xfcttenstadt"),
        point(12.3731, 51.3397, "Leipzig"),
        point(11.9928, 51.3547, "Merseburg"),
        point(13.8667, 53.3167, "Prenzlau"),
        point(13.8167, 52.8333, "Eberswalde"),
        point(34.8125, 32.0722, "Givatayim"),
        point(34.8833, 32.0333, "Yehud"),
        point(34.8338, 32.0807, "Bnei Brak"),
        point(34.8875, 32.0871, "Petah Tikva"),
        point(34.7747, 32.0117, "Holon"),
    };
    ASSERT_TRUE(writeShapefile(fixture, u"staedte"_s, SHPT_POINT, {"NAME"}, towns));
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, villages));
    // Polska shares the edge at 14.6 E with Deutschland. The Israel outline has four corners of
    // which none is a right angle.
    ASSERT_TRUE(writeShapefile(fixture, u"laender"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{5, 55}, {14.6, 55}, {14.6, 47}, {5, 47}}}, {"Deutschland"}},
                                {{{{14.6, 55}, {24, 55}, {24, 49}, {14.6, 49}}}, {"Polska"}},
                                {{{{34, 33.3}, {36, 33.3}, {35, 29.5}, {34, 31.3}}}, {"Israel"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"fluesse"_s, SHPT_ARC, {"NAME"},
                               {{{{{13.9, 52.28}, {15.3, 52.26}}}, {"Warthe"}},
                                {{{{34.35, 31.65}, {34.55, 31.80}, {34.75, 31.95}}}, {"Yarkon"}},
                                {{{{35.1, 31.65}, {35.2, 31.95}, {35.3, 32.25}}}, {"Ayalon"}}}));
    // Small symbols, as the demo's places have.
    const auto style = [](int pointSize, int weight, const QByteArray& more, bool italic) {
        return more + colour("LabelColor", kYellow) + colour("EmbossColor", kRed) +
               "Embossed=1\nLabelFont\n{\nFaceName=Liberation Sans\nPointSize=" +
               QByteArray::number(pointSize) + "\nWeight=" + QByteArray::number(weight) +
               "\nItalic=" + QByteArray::number(italic ? 1 : 0) + "\n}\n";
    };
    // An 8 x 8 icon, half the size of symbolSet's.
    const QByteArray symbol = "IsIconActive=1\nIcon\n{\nW=8\nH=8\nFile=sym.png\n}\n";
    // Countries unpainted, only named.
    const QByteArray area =
        "LabelPolyRatio=2.5\nDrawPen\n{\nStyle=6\n}\nFillBrush\n{\nStyle=1\n}\n";
    // Drawn in reverse description order: the towns are placed first.
    open(shapeGroupBlock(
        0, "orte",
        shapeLayerBlock("laender", 7, 0, labelled({style(9, 63, area, true)})) +
            shapeLayerBlock("fluesse", 6, 0, labelled({style(8, 50, {}, true)})) +
            shapeLayerBlock("orte", 5, 0, labelled({style(8, 50, symbol, false)})) +
            shapeLayerBlock("staedte", 5, 0, labelled({style(9, 75, symbol, false)}))));

    // Screen pixels of 96 dots per inch.
    renderer.setGeometry(viewGeometry(400, 400, 400 / 96.0 * 2.54));
    const struct {
        double latitude, longitude, scale;
    } views[] = {
        {52.35, 14.55, 1e6}, // Frankfurt (Oder) and Slubice
        {51.48, 11.95, 1e6}, // Halle (Saale) and Halle-Neustadt
        {53.04, 14.14, 3e6}, // Schwedt (Oder) and Angermuende
        {32.06, 34.84, 1e6}, // Givatayim and Yehud
    };
    constexpr double kRadiansPerDegree = 3.141592653589793 / 180;
    for (const auto& view : views) {
        // The centre is given as latitude and longitude + 180 in radians, as the markers take it.
        ASSERT_TRUE(renderer.setCentre(view.latitude * kRadiansPerDegree,
                                       (view.longitude + 180) * kRadiansPerDegree));
        ASSERT_TRUE(renderer.setScale(view.scale));
        ASSERT_EQ(frame(), 0);
        // The helper checks the painted labels of this frame. The value it returns must reach 2 in
        // every view.
        EXPECT_GE(paintedLabels::expectApart(renderer, canvas.size()), 2u) << view.latitude;
    }
}

TEST_F(VectorFrameTest, EmbossedLabelsCastShadowsOfBothLinesAlongTheDiagonal) {
    const QByteArray bigFont =
        "LabelFont\n{\nFaceName=Liberation Sans\nPointSize=28\nWeight=75\n}\n";
    // dx is how far the pure shadow pixels reach past the pure label pixels: to the right and down
    // for a positive depth, to the left and up for a negative one.
    const struct {
        int depth;
        int dx; // where the shadow's pure pixels reach beyond the label's
    } cases[] = {{2, 2}, {-2, -2}, {0, 0}};
    for (const auto& c : cases) {
        // Each case compiles its own map in its own fixture, so the font and depth of one case
        // cannot reach the next.
        MapFixture own;
        // This fixture gets no SetUp, so its icons directory is made here.
        ASSERT_TRUE(QDir(own.dir()).mkpath(u"icons"_s));
        ShapeMap ownMap(own, 1);
        ASSERT_TRUE(
            writeShapefile(own, u"orte"_s, SHPT_POINT, {"NAME"}, {point(0, 0, "HIH (III)")}));
        QString error;
        ASSERT_TRUE(ownMap.compile(
            shapeGroupBlock(
                0, "g",
                shapeLayerBlock(
                    "orte", 5, 0,
                    labelled({colour("LabelColor", kYellow) + colour("EmbossColor", kRed) +
                              bigFont + "Embossed=" + QByteArray::number(c.depth) + "\n"}))),
            &error))
            << error.toStdString();
        gdrDatabase ownDb;
        ASSERT_TRUE(ownMap.load(ownDb));
        gdrRenderer ownRenderer;
        ownRenderer.setDatabase(&ownDb);
        ownRenderer.setGeometry(viewGeometry(400, 400, 40));
        QImage image(400, 400, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            ASSERT_EQ(ownRenderer.render(painter, image.rect()), 0);
        }
        const gdrDrawItem* item = ownDb.groupAt(0)->findLayer("orte")->firstDrawItem();
        ASSERT_TRUE(item && item->hasFlag(gdrDrawItem::LabelPlaced));
        // "HIH (III)" splits at the parenthesis into "HIH " and "(III)", which gives two lines to
        // check.
        ASSERT_STREQ(item->labelLine2.text(), "(III)");
        // The pure pixels of each colour in each line's band.
        const auto extent = [&](QRgb colour, int top, int bottom) {
            QRect box;
            for (int y = std::max(top, 0); y < std::min(bottom, 400); ++y)
                for (int x = 0; x < 400; ++x)
                    if (image.pixel(x, y) == colour)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        const int lineHeight = item->labelHeight;
        const int firstTop = item->labelY - lineHeight;
        // The second line's baseline, one line height minus 2 below the first baseline.
        const int secondBaseline = item->labelY + lineHeight - 2;
        // Bands that hold each line with its shadow, and nothing of the other.
        for (const auto& [top, bottom] :
             {std::pair{firstTop - 4, item->labelY + 2},
              std::pair{item->labelY + 3, secondBaseline + lineHeight / 2}}) {
            const QRect label = extent(kYellow, top, bottom);
            const QRect shadow = extent(kRed, top, bottom);
            ASSERT_FALSE(label.isEmpty()) << c.depth;
            if (c.depth == 0) {
                EXPECT_TRUE(shadow.isEmpty());
                continue;
            }
            ASSERT_FALSE(shadow.isEmpty()) << c.depth;
            // With depth 2 the shadow is offset 2 pixels right and down. Its right and bottom
            // edges lie 2 beyond the label's.
            if (c.dx > 0) {
                EXPECT_EQ(shadow.right() - label.right(), c.dx);
                EXPECT_EQ(shadow.bottom() - label.bottom(), c.dx);
            } else {
                // With depth -2 the shadow lies up and to the left. Its left and top edges move by
                // -2.
                EXPECT_EQ(shadow.left() - label.left(), c.dx);
                EXPECT_EQ(shadow.top() - label.top(), c.dx);
            }
        }
    }
}

// ---------------------------------------------------------------- hit tests and peaks

TEST_F(VectorFrameTest, HitTestsReportEachLabelOncePerLayer) {
    // Two points named "A" in one layer. A box over all three points must list "A" once.
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"},
                               {point(0, 0, "A"), point(5, 0, "B"), point(10, 0, "A")}));
    ASSERT_TRUE(writeShapefile(fixture, u"fluss"_s, SHPT_ARC, {"NAME"},
                               {{{{{-40, -30}, {40, -30}}}, {"Fluss"}}}));
    ASSERT_TRUE(writeShapefile(fixture, u"land"_s, SHPT_POLYGON, {"NAME"},
                               {{{{{-60, 60}, {-40, 60}, {-40, 40}, {-60, 40}}}, {"Land"}}}));
    open(shapeGroupBlock(
        0, "g",
        shapeLayerBlock("orte", 5, 0, labelled({kFont})) +
            shapeLayerBlock("fluss", 6, 0, labelled({penAndBrush(1, 1, kGreen, 1, kRed)})) +
            shapeLayerBlock("land", 7, 0, labelled({penAndBrush(1, 1, kGreen, 0, kRed)}))));
    // A renderer with no database returns -1 for a hit list.
    gdrRenderer idle;
    EXPECT_EQ(idle.hitList(0, 0, 10, 10), -1) << "no database";
    ASSERT_EQ(frame(), 0);

    const gdrScreenPoint a = screen(0, 0);
    const gdrScreenPoint c = screen(10, 0);
    // The box spans from 2 pixels before A to 2 pixels past the second A. Three objects are found,
    // and two entries remain because the duplicate "A" is dropped.
    ASSERT_EQ(renderer.hitList(a.x - 2, a.y - 2, c.x + 2, c.y + 2), 2);
    gdrHitEntry entry;
    ASSERT_TRUE(renderer.firstHit(entry));
    EXPECT_STREQ(ozvView::hitFieldText(entry), "B") << "the later found first";
    EXPECT_EQ(ozvView::hitLayer(entry), layer("orte"));
    EXPECT_STREQ(ozvView::hitGroup(entry)->name().text(), "g");
    ASSERT_TRUE(renderer.nextHit(entry));
    EXPECT_STREQ(ozvView::hitFieldText(entry, "NAME"), "A");
    // A field that exists but holds no text, and a field that does not exist, both give nullptr.
    EXPECT_EQ(ozvView::hitFieldText(entry, "GEOM"), nullptr) << "no text";
    EXPECT_EQ(ozvView::hitFieldText(entry, "NONE"), nullptr);
    EXPECT_FALSE(renderer.nextHit(entry));

    const struct {
        double lon, lat;
        const char* hit;
    } probes[] = {{20, -30, "Fluss"}, {-50, 50, "Land"}, {70, 10, nullptr}};
    // Each probe is a 3 x 3 box: on the river, inside the country, and on open globe with no
    // object.
    for (const auto& probe : probes) {
        const gdrScreenPoint p = screen(probe.lon, probe.lat);
        EXPECT_EQ(renderer.hitList(p.x - 1, p.y - 1, p.x + 1, p.y + 1), probe.hit ? 1 : 0)
            << probe.lon;
        if (probe.hit && renderer.firstHit(entry)) {
            EXPECT_STREQ(ozvView::hitFieldText(entry), probe.hit);
        }
    }
    // The next frame releases the tiles the hits' objects lie in.
    ASSERT_EQ(renderer.hitList(a.x - 2, a.y - 2, c.x + 2, c.y + 2), 2);
    ASSERT_EQ(frame(), 0);
    EXPECT_FALSE(renderer.firstHit(entry));

    // So does a fast frame at another scale (which reads no tile of a map
    // without rasters): no hit and no pass item is left to point into them.
    db.setChanged(true);
    ASSERT_EQ(frame(), 0);
    ASSERT_FALSE(renderer.passLists().items(gdrPass::Labels).empty());
    ASSERT_EQ(renderer.hitList(a.x - 2, a.y - 2, c.x + 2, c.y + 2), 2);
    ASSERT_TRUE(renderer.setZoom(2));
    {
        QPainter painter(&canvas);
        // A frame at another zoom that paints relief only.
        EXPECT_EQ(renderer.renderRelief(painter), 0);
    }
    // After it, the draw lists, the hits and every pass list are empty, so nothing points into
    // released tiles.
    EXPECT_EQ(items("orte").size(), 0u);
    EXPECT_FALSE(renderer.firstHit(entry));
    for (int32_t pass = 0; pass < gdrVectorPasses::kPassCount; ++pass)
        EXPECT_TRUE(renderer.passLists().items(gdrPass(pass)).empty()) << pass;
}

TEST_F(VectorFrameTest, HeightAtFindsPeaksOfThePeakGroup) {
    ASSERT_TRUE(writeShapefile(fixture, u"gipfel"_s, SHPT_POINT, {"NAME", "ELEVATION"},
                               {point(0, 0, "Grossglockner", "3798"),
                                point(30, 0, "Komma", "2962,5"), point(-30, 0, "Kaputt", "hoch")}));
    ASSERT_TRUE(writeShapefile(fixture, u"huegel"_s, SHPT_POINT, {"NAME", "ELEVATION"},
                               {point(0, 30, "Huegel", "500")}));
    open(shapeGroupBlock(0, "peak", shapeLayerBlock("gipfel", 5, 0, labelled({kFont}))) +
         shapeGroupBlock(1, "andere", shapeLayerBlock("huegel", 5, 0, labelled({kFont}))));
    ASSERT_EQ(frame(), 0);
    const struct {
        double lon, lat;
        int dx, dy;
        int32_t height;
    } probes[] = {
        {0, 0, 3, -4, 3798},
        {0, 0, 4, 4, 3798},
        {0, 0, 5, 0, gdrRenderer::kNoHeight},
        {30, 0, 0, 0, 2962},
        {-30, 0, 0, 0, gdrRenderer::kNoHeight},
        {0, 30, 0, 0, gdrRenderer::kNoHeight}, // not of the group "peak"
    };
    for (const auto& probe : probes) {
        const gdrScreenPoint p = screen(probe.lon, probe.lat);
        // With no relief in the map, heightAt leaves raw as it was, so the 77 must survive.
        int16_t raw = 77;
        EXPECT_EQ(renderer.heightAt(p.x + probe.dx, p.y + probe.dy, raw), probe.height)
            << probe.lon << "," << probe.lat << " +" << probe.dx << "," << probe.dy;
        EXPECT_EQ(raw, 77);
    }
    const struct {
        const char* text;
        int32_t value;
    } texts[] = {{"3798", 3798},
                 {"- 12", -12},
                 {"2962.7", 2962},
                 {"", gdrHitList::kNoElevation},
                 {"12a", gdrHitList::kNoElevation},
                 {"99999999999", gdrHitList::kNoElevation},
                 {"-2147483648", INT32_MIN}};
    for (const auto& t : texts)
        EXPECT_EQ(gdrHitList::elevationOf(t.text), t.value) << t.text;
    EXPECT_EQ(gdrHitList::elevationOf(nullptr), gdrHitList::kNoElevation);
}

// ---------------------------------------------------------------- hostile tiles

// Objects of a data file whose counts and offsets lie: only those that keep
// every field inside the layer's objects are drawn.
TEST(VectorHostileTiles, ObjectsThatLeaveTheirRegionAreNotDrawn) {
    MapFixture fixture;
    NotifierRecorder notifier;
    // NAME sits at row offset 0 and GEOM at 4. GEOM's type is filled in per layer through %1.
    const QByteArray fields = "Fields\n{\nNAME\n{\nName=NAME\nDBType=2\nType=0\nRowOffset=0\n}\n"
                              "GEOM\n{\nName=GEOM\nDBType=3\nType=%1\nRowOffset=4\n}\n}\n";
    const auto layer = [&](const QByteArray& name, int type, int blockId) {
        return MapFixture::layerBlock(name, type, 0, blockId,
                                      QByteArray(fields).replace("%1", QByteArray::number(type)) +
                                          "LabelFieldName=NAME\nDrawParas\n{\n0\n{\n}\n}\n");
    };
    const int32_t c = 8388607; // the view's centre in the world grid
    // Two complete points and one cut short. Only the two complete points are drawn.
    fixture.putObjects(0, 0, 0,
                       {MapFixture::int32s({0, c, c}), MapFixture::int32s({0, c + 9000, c}),
                        MapFixture::int32s({0, c}) /* the last, cut short */});
    const std::vector<QByteArray> parts{
        MapFixture::int32s({0, 1, 3, c, c + 90000, c, c + 90000, c, c, c + 90000, c, c + 90000,
                            c + 90000}),                        // one good part
        MapFixture::int32s({0, 0x7FFFFFFF, 2, 0, 0, 0, 0}),     // parts beyond the region
        MapFixture::int32s({0, 1, 0x40000000, 0, 0, 0, 0}),     // vertices beyond it
        MapFixture::int32s({0, 1, -3, 0, 0, 0, 0}),             // a negative count
        MapFixture::int32s({0, 2, 1, c, c, c, c, c, c, 1, 0})}; // the second part cut short
    // The same five objects serve as lines and as areas. Only the first passes the checks in
    // either layer.
    fixture.putObjects(0, 0, 1, parts);
    fixture.putObjects(0, 0, 2, parts);
    const QByteArray description = fixture.writeDatabase(
        u"boese"_s, MapFixture::headerBlock("boese.rti") +
                        "ScaleZones\n{\n0\n{\nName=g\nDrawObjects\n{\n" + layer("punkte", 5, 0) +
                        layer("linien", 6, 1) + layer("flaechen", 7, 2) + "}\n}\n}\n");
    gdrStringPoolFile pool;
    gdrDatabase db;
    ASSERT_TRUE(db.load(description.constData(), &pool));
    gdrRenderer renderer;
    renderer.setDatabase(&db);
    renderer.setGeometry(viewGeometry(400, 400, 40));
    QImage canvas(400, 400, QImage::Format_RGB32);
    QPainter painter(&canvas);
    ASSERT_EQ(renderer.render(painter, canvas.rect()), 0);
    // The draw-item counts show which objects passed the checks: two points, one line and one
    // area.
    EXPECT_EQ(db.groupAt(0)->findLayer("punkte")->drawItemCount(), 2);
    EXPECT_EQ(db.groupAt(0)->findLayer("linien")->drawItemCount(), 1);
    EXPECT_EQ(db.groupAt(0)->findLayer("flaechen")->drawItemCount(), 1);
    EXPECT_EQ(renderer.passLists().items(gdrPass::Lines).size(), 1u);
    EXPECT_EQ(renderer.passLists().items(gdrPass::Areas).size(), 1u);
    // Hit tests and the peak search walk only the checked objects; the
    // texts are all empty, so each layer reports one.
    EXPECT_EQ(renderer.hitList(0, 0, 399, 399), 3);
    int16_t raw = 0;
    // There is no relief and no layer in a group called "peak", so no height is found at the
    // centre.
    EXPECT_EQ(renderer.heightAt(200, 200, raw), gdrRenderer::kNoHeight) << "no relief, no peak";
}

// ---------------------------------------------------------------- the label mask

TEST(LabelMask, BoxesAboveTheirBaseline) {
    gdrLabelMask mask;
    // Creates a mask of 20 columns and 12 rows.
    ASSERT_TRUE(mask.create(20, 12));
    EXPECT_TRUE(mask.isFree(0, 10, 5, 3));
    // mark takes a baseline and a height. Baseline 10 with height 3 covers rows 7 to 9 and columns
    // 0 to 4.
    EXPECT_TRUE(mask.mark(0, 10, 5, 3));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(mask.isUsed(x, y), x < 5 && y >= 7 && y <= 9) << x << "," << y;
    EXPECT_FALSE(mask.isFree(0, 10, 5, 3));
    // Columns 4 to 6 of row 7. Column 4 is used.
    EXPECT_FALSE(mask.isFree(4, 8, 3, 1)) << "one used pixel is enough";
    EXPECT_TRUE(mask.isFree(5, 10, 3, 3));
    // Columns 18 to 20 pass the mask's last column, 19.
    EXPECT_FALSE(mask.isFree(18, 5, 3, 2)) << "leaves the mask";
    EXPECT_FALSE(mask.isFree(-1, 5, 3, 2));
    // Baseline 13 with height 1 is row 12, one past the last row.
    EXPECT_FALSE(mask.isFree(0, 13, 1, 1));

    // Marking stops at the first pixel outside and keeps what it marked.
    EXPECT_FALSE(mask.mark(18, 2, 4, 1));
    EXPECT_TRUE(mask.isUsed(18, 1) && mask.isUsed(19, 1));
    mask.clear();
    // Baseline 12 with height 12 covers the whole mask, rows 0 to 11.
    EXPECT_TRUE(mask.isFree(0, 12, 20, 12));

    // A box turned by the angle argument -90 runs down the screen from its
    // anchor, its rows from the anchor column to the right, where text
    // turned so paints them.
    EXPECT_TRUE(mask.markRotated(5, 6, 4, 2, -90));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(mask.isUsed(x, y), (x == 5 || x == 6) && y >= 6 && y <= 9) << x << "," << y;
    EXPECT_FALSE(mask.isRotatedFree(5, 6, 4, 2, -90));
    EXPECT_TRUE(mask.isRotatedFree(10, 6, 4, 2, -90));
    // Rows 10 to 13 pass the last row, 11.
    EXPECT_FALSE(mask.isRotatedFree(1, 10, 4, 2, -90)) << "leaves the mask";

    gdrLabelMask none;
    // A zero width gives no usable mask, and such a mask reports no box as free.
    EXPECT_FALSE(none.create(0, 5));
    EXPECT_FALSE(none.isFree(0, 1, 1, 1));
}

// ---------------------------------------------------------------- label glyphs

// Shaped glyphs are remembered per font, resolution and text: whatever was
// painted before, each text paints exactly what QPainter::drawText paints
// in that font on that device, upright and turned, decorated or not.
TEST(LabelGlyphs, EachFontResolutionAndTextPaintsWhatDrawTextPaints) {
    QFont plain(u"Liberation Sans"_s);
    plain.setPointSize(12);
    QFont large = plain;
    large.setPointSize(20);
    QFont boldItalic = plain;
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    QFont underlined = plain;
    underlined.setUnderline(true);
    QFont struckOut = plain;
    struckOut.setStrikeOut(true);
    QFont serif(u"Liberation Serif"_s);
    serif.setPointSize(12);
    const auto image = [](int dotsPerMeter) {
        QImage out(240, 120, QImage::Format_RGB32);
        out.setDotsPerMeterX(dotsPerMeter);
        out.setDotsPerMeterY(dotsPerMeter);
        return out;
    };
    // 3780 dots per metre are about 96 per inch, and 11811 are about 300.
    const QImage screen = image(3780);   // 96 dpi
    const QImage printer = image(11811); // 300 dpi
    // The last selection repeats the first after all the others. Glyphs kept from the first pass
    // must still paint exactly as drawText does.
    const struct {
        const QFont& font;
        const QImage& device;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    } selections[] = {{plain, screen},      {large, screen},       {boldItalic, screen},
                      {underlined, screen}, {struckOut, screen},   {serif, screen},
                      {plain, printer},     {boldItalic, printer}, {plain, screen, Qt::RightToLeft},
                      {plain, screen}};
    // The texts are byte strings that gdrCodec::toUnicode decodes for the reference. They include
    // a tab, a newline, an empty text and characters beyond ASCII.
    const char* texts[] = {"Berlin",          "Bern",      "Frankfurt (Oder)", "K\xf6ln",
                           "Sankt P\xf6lten", "Tab\there", "two\nlines",       "",
                           "(1) 2 -"};
    const double angles[] = {0, 30, 270};
    // Both images get the same fill, font, direction, pen, shift and turn. Only the drawing call
    // differs.
    const auto painted = [](const auto& selection, double angle, const auto& paint) {
        QImage out = selection.device;
        out.fill(0xFF123456u);
        QPainter painter(&out);
        painter.setFont(selection.font);
        painter.setLayoutDirection(selection.direction);
        painter.setPen(QColor(255, 255, 0));
        painter.translate(40, 70);
        painter.rotate(angle);
        paint(painter);
        return out;
    };
    gdrLabelGlyphs glyphs;
    for (const auto& selection : selections)
        for (const double angle : angles)
            for (const char* text : texts) {
                const QImage cached = painted(selection, angle, [&](QPainter& painter) {
                    // select takes the painter's font and device before drawing, so the kept
                    // glyphs match the current selection.
                    glyphs.select(painter);
                    glyphs.draw(painter, 3, 5, text);
                });
                const QImage drawn = painted(selection, angle, [&](QPainter& painter) {
                    painter.drawText(3, 5, gdrCodec::toUnicode(text));
                });
                EXPECT_EQ(cached, drawn)
                    << text << " in " << selection.font.key().toStdString() << " at "
                    << selection.device.logicalDpiY() << " dpi, direction " << selection.direction
                    << ", turned " << angle;
            }
}

// The label pass paints each label as drawText paints its lines: two-line
// labels with their emboss shadows, turned line labels, in every set's font,
// on a screen and on a printer, from the first frame on and from the
// glyphs it keeps afterwards.
TEST_F(VectorFrameTest, LabelPassPaintsWhatDrawTextPaints) {
    // "Deutschland" appears in two groups. The duplicate check is per group, so both are placed.
    ASSERT_TRUE(
        writeShapefile(fixture, u"laender"_s, SHPT_POINT, {"NAME"},
                       {point(-45, 35, "Deutschland"), point(40, 35, "\xd6sterreich (Alpen)")}));
    ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"},
                               {point(-40, -10, "Wien (Stadt)"), point(40, -10, "Graz"),
                                point(0, -40, "Linz (Donau)"), point(-60, -40, "Deutschland")}));
    ASSERT_TRUE(writeShapefile(
        fixture, u"fluesse"_s, SHPT_ARC, {"NAME"},
        {{{{{-60, 10}, {-20, 10}}}, {"Donau"}}, {{{{-10, -30}, {25, 0}}}, {"Inn"}}}));
    const QByteArray italicBold = "LabelFont\n{\nFaceName=Liberation Sans\nPointSize=14\n"
                                  "Weight=75\nItalic=1\n}\n";
    const QByteArray underlined = "LabelFont\n{\nFaceName=Liberation Serif\nPointSize=11\n"
                                  "Underline=1\nStrikeOut=1\n}\n";
    open(shapeGroupBlock(
             0, "laender",
             shapeLayerBlock("laender", 5, 0,
                             labelled({colour("LabelColor", kYellow) + colour("EmbossColor", kRed) +
                                       italicBold + "Embossed=2\n"}))) +
         shapeGroupBlock(
             1, "orte",
             shapeLayerBlock("orte", 5, 0,
                             labelled({colour("LabelColor", kWhite) + colour("EmbossColor", kBlue) +
                                       kFont + "Embossed=-1\n"}))) +
         shapeGroupBlock(
             2, "fluesse",
             shapeLayerBlock("fluesse", 6, 0,
                             labelled({penAndBrush(1, 1, kGreen, 1, kRed, underlined)}))));
    ASSERT_EQ(frame(), 0);
    const std::vector<gdrPassItem>& labels = renderer.passLists().items(gdrPass::Labels);
    // Two countries, four places and two rivers.
    ASSERT_EQ(labels.size(), 8u);
    // Only the river labels are turned.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const gdrPassItem& label) {
                                return label.item->hasFlag(gdrDrawItem::LabelRotated);
                            }),
              2);
    // Österreich (Alpen), Wien (Stadt) and Linz (Donau) split into two lines.
    EXPECT_EQ(
        std::count_if(labels.begin(), labels.end(),
                      [](const gdrPassItem& label) { return *label.item->labelLine2.text() != 0; }),
        3);

    // Each line and shadow step of each label, with drawText.
    const auto drawText = [&](QPainter& painter) {
        for (const gdrPassItem& label : labels) {
            const gdrDrawPara& para = *label.para;
            const gdrDrawItem& item = *label.item;
            QFont font;
            para.applyLabelFont(font);
            painter.setFont(font);
            QColor labelColour;
            para.labelColor(labelColour);
            // A turned label is drawn as one text, anchored at its point and rotated by
            // labelAngle, without shadow.
            if (item.hasFlag(gdrDrawItem::LabelRotated)) {
                painter.save();
                painter.translate(item.labelX, item.labelY);
                painter.rotate(item.labelAngle);
                painter.setPen(labelColour);
                painter.drawText(0, 0, gdrCodec::toUnicode(paintedLabels::textOf(label)));
                painter.restore();
                continue;
            }
            // Draws both lines shifted by offset on both axes. The second baseline lies
            // secondLineOffset(labelHeight) below the first.
            const auto lines = [&](int32_t offset) {
                painter.drawText(item.labelX + offset, item.labelY + offset,
                                 gdrCodec::toUnicode(item.labelLine1.text()));
                painter.drawText(item.labelX + offset,
                                 item.labelY + gdrLabelLayout::secondLineOffset(item.labelHeight) +
                                     offset,
                                 gdrCodec::toUnicode(item.labelLine2.text()));
            };
            const gdrBgra& shadow = para.embossColor();
            painter.setPen(QColor(shadow.red, shadow.green, shadow.blue));
            const int32_t depth = para.embossDepth();
            // The shadow steps come before the label. Depth 2 paints offsets 1 and 2, depth -1
            // paints offset -1, and depth 0 paints none. The label is drawn last at offset 0.
            for (int32_t step = 1; step <= depth; ++step)
                lines(step);
            for (int32_t step = depth; step <= -1; ++step)
                lines(step);
            painter.setPen(labelColour);
            lines(0);
        }
    };
    const auto painted = [](int dotsPerMeter, const auto& paint) {
        QImage out(400, 400, QImage::Format_RGB32);
        out.setDotsPerMeterX(dotsPerMeter);
        out.setDotsPerMeterY(dotsPerMeter);
        out.fill(0xFF123456u);
        QPainter painter(&out);
        paint(painter);
        return out;
    };
    // A separate pass list holding copies of the renderer's label items. drawLabels then paints
    // without the renderer.
    gdrVectorPasses passes;
    for (const gdrPassItem& label : labels)
        passes.add(gdrPass::Labels, label);
    // Each resolution comes twice. The second time, the glyphs kept from the first must paint the
    // same pixels.
    for (const int dotsPerMeter : {3780, 11811, 3780, 11811}) {
        const QImage pass =
            painted(dotsPerMeter, [&](QPainter& painter) { passes.drawLabels(painter); });
        const QImage reference = painted(dotsPerMeter, drawText);
        // The pass must paint something, or two empty images would match.
        EXPECT_NE(pass, painted(dotsPerMeter, [](QPainter&) {}));
        EXPECT_EQ(pass, reference) << dotsPerMeter << " dots per metre";
    }
}

// ---------------------------------------------------------------- label measures

// Measures are remembered per font and resolution: another font or another
// device's resolution never gets a measure taken for the first.
TEST(LabelMetrics, EachFontAndResolutionKeepsItsOwnMeasures) {
    QFont small(u"Liberation Sans"_s);
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    QImage screen(10, 10, QImage::Format_RGB32);
    QImage printer(10, 10, QImage::Format_RGB32);
    printer.setDotsPerMeterX(11811); // 300 dpi
    printer.setDotsPerMeterY(11811);
    // The expected size is the single-line bounding box. The ink is the glyphs' bounding box
    // united with the box from the ascent down one line height and one advance wide.
    const auto expected = [](const QFont& font, const QPaintDevice& device, const QString& text) {
        const QFontMetrics metrics(font, &device);
        return std::pair(
            metrics.boundingRect(QRect(), Qt::TextSingleLine, text).size(),
            metrics.boundingRect(text) |
                QRect(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.height()));
    };
    gdrLabelMetrics metrics;
    const struct {
        const QFont& font;
        const QPaintDevice& device;
    } selections[] = {{small, screen}, {large, screen}, {small, printer}, {small, screen}};
    for (const auto& selection : selections) {
        metrics.select(selection.font, &selection.device);
        for (const char* text : {"Berlin", "Frankfurt (Oder)", "K\xf6ln"}) {
            const gdrLabelMetrics::Measure& measure = metrics.measure(text);
            const auto [size, ink] =
                expected(selection.font, selection.device, QString::fromLatin1(text));
            EXPECT_EQ(QSize(measure.width, measure.height), size) << text;
            EXPECT_EQ(measure.ink, ink) << text;
        }
    }
    // An empty text measures with no ink.
    EXPECT_TRUE(metrics.measure("").ink.isEmpty());
}

} // namespace
