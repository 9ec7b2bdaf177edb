// User markers: the marker file (order, empty and damaged files), the label
// box rules, and the pixels of markers drawn at the end of full frames.
#include "reliefFixture.h"
#include "viewGeometry.h"

#include "core/gdrMapFile.h"
#include "map/gdrDatabase.h"
#include "render/gdrMarker.h"
#include "render/gdrRenderer.h"
#include "tests/fifoStandIn.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Used by the drawing tests to wrap a longitude onto the far side, and by the damaged-file test,
// where an out-of-range longitude of 99 is expected to come back as 2 * kPi.
constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------- the file

struct StoredMarker {
    // The two flag bytes are stored as one-byte blobs ahead of the coordinates; a load followed by
    // a save must write them back unchanged (7 and 9 in the loading test).
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
    double latitude = 0;
    double longitude = 0;
    gdrString label;
    gdrString icon;
};

// Each test gets its own temporary directory and starts with an empty marker list.
class MarkerFileTest : public testing::Test {
protected:
    // The map file and the marker list take C strings, so the directory path is turned into UTF-8
    // bytes here.
    QByteArray path(const char* name) const { return dir.filePath(QLatin1String(name)).toUtf8(); }

    // The section's key and its markers, read item by item as they must be
    // stored.
    static std::vector<StoredMarker> readBack(const QByteArray& file, int32_t& key) {
        // findKeyedSection gives the section's key, which is the marker count, so a key of zero or
        // below reads nothing; each marker is then six items in a fixed order: two one-byte blobs,
        // two 8-byte doubles, then label and icon strings.
        gdrMapFile reader;
        EXPECT_TRUE(reader.open(file.constData()));
        key = reader.findKeyedSection("MARKER");
        // Expects the user value 1 that the hand-written files below also pass as the third
        // argument of createKeyedSection.
        EXPECT_EQ(reader.sectionUserValue(), 1);
        std::vector<StoredMarker> out;
        for (int32_t i = 0; i < key; ++i) {
            StoredMarker m;
            EXPECT_EQ(reader.readBlob(&m.flag0, 1), 1);
            EXPECT_EQ(reader.readBlob(&m.flag1, 1), 1);
            EXPECT_EQ(reader.readDouble(&m.latitude), 8);
            EXPECT_EQ(reader.readDouble(&m.longitude), 8);
            EXPECT_GE(reader.readString(m.label), 0);
            EXPECT_GE(reader.readString(m.icon), 0);
            out.push_back(m);
        }
        return out;
    }

    QTemporaryDir dir;
    gdrMarkerList list;
};

TEST_F(MarkerFileTest, SavingSortsByLabelAndWritesSixItemsPerMarker) {
    list.add(0.5, 1.0, "b", "user");
    list.add(-0.25, 6.0, "a", "flag");
    list.add(1.5, 0.0, "c", "user");
    // save returns the number of markers written, here 3.
    EXPECT_EQ(list.save(path("m.mrk").constData()), 3);

    // The list itself is left in label order.
    ASSERT_EQ(list.count(), 3);
    // Added as b, a, c; saving leaves the list itself in label order a, b, c, and the file holds
    // the same order.
    EXPECT_EQ(list.at(0)->label, "a");
    EXPECT_EQ(list.at(1)->label, "b");
    EXPECT_EQ(list.at(2)->label, "c");

    int32_t key = -1;
    const std::vector<StoredMarker> stored = readBack(path("m.mrk"), key);
    EXPECT_EQ(key, 3);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].label, "a");
    EXPECT_EQ(stored[0].icon, "flag");
    EXPECT_EQ(stored[0].latitude, -0.25);
    EXPECT_EQ(stored[0].longitude, 6.0);
    EXPECT_EQ(stored[1].label, "b");
    EXPECT_EQ(stored[2].label, "c");
    EXPECT_EQ(stored[2].latitude, 1.5);
}

TEST_F(MarkerFileTest, LoadingReplacesTheListAndKeepsTheFlags) {
    {
        // Writes a two-marker section by hand; both markers have flags 7 and 9 and the same
        // coordinates, so only the labels tell them apart.
        gdrMapFile writer;
        ASSERT_TRUE(writer.create(path("m.mrk").constData(), 1, false));
        writer.createKeyedSection("MARKER", 2, 1);
        // The second label is a single Latin-1 byte followed by ASCII text, and it must come back
        // byte for byte.
        for (const char* label : {"Wien", "\xC4gypten"}) { // Latin-1 text
            const uint8_t flags[2] = {7, 9};
            writer.writeBlob(&flags[0], 1);
            writer.writeBlob(&flags[1], 1);
            writer.writeDouble(0.8);
            writer.writeDouble(3.4);
            writer.writeString(label);
            writer.writeString("user");
        }
        writer.closeSection();
        ASSERT_TRUE(writer.close());
    }
    // A highlighted marker from before the load must not stay highlighted once the list is
    // replaced.
    gdrMarker* old = list.add(0, 0, "old", "user");
    list.setHighlighted(old);
    // load returns the count it read (2) and throws away the earlier marker.
    EXPECT_EQ(list.load(path("m.mrk").constData()), 2);
    EXPECT_EQ(list.highlighted(), nullptr);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0)->label, "Wien");
    EXPECT_EQ(list.at(1)->label, "\xC4gypten");
    EXPECT_EQ(list.at(1)->flag0, 7);
    EXPECT_EQ(list.at(1)->flag1, 9);
    EXPECT_EQ(list.at(1)->latitude, 0.8);
    EXPECT_EQ(list.at(1)->longitude, 3.4);

    // Saved again, the flags read are kept.
    EXPECT_EQ(list.save(path("again.mrk").constData()), 2);
    int32_t key = -1;
    const std::vector<StoredMarker> stored = readBack(path("again.mrk"), key);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].flag0, 7);
    EXPECT_EQ(stored[0].flag1, 9);
}

TEST_F(MarkerFileTest, EmptySectionMissingSectionAndFailures) {
    {
        gdrMapFile writer;
        ASSERT_TRUE(writer.create(path("empty.mrk").constData(), 1, false));
        // A MARKER section with count 0, and a file that has only a differently named section:
        // both load 0 markers and still empty the list.
        writer.createKeyedSection("MARKER", 0, 1);
        writer.closeSection();
        ASSERT_TRUE(writer.close());
        // The same writer is used again for a second file once the first is closed.
        ASSERT_TRUE(writer.create(path("other.mrk").constData(), 1, false));
        writer.createKeyedSection("OTHER", 4, 1);
        writer.closeSection();
        ASSERT_TRUE(writer.close());
    }
    list.add(0, 0, "x", "user");
    EXPECT_EQ(list.load(path("empty.mrk").constData()), 0);
    EXPECT_EQ(list.count(), 0);
    list.add(0, 0, "x", "user");
    EXPECT_EQ(list.load(path("other.mrk").constData()), 0);
    EXPECT_EQ(list.count(), 0);

    list.add(0, 0, "x", "user");
    // A missing file returns kCannotOpen and still clears the list that was there.
    EXPECT_EQ(list.load(path("missing.mrk").constData()), gdrMarkerList::kCannotOpen);
    EXPECT_EQ(list.count(), 0);
    // A FIFO would make the load wait for a writer.
    FifoStandIn fifo(dir.filePath(QStringLiteral("fifo.mrk")));
    ASSERT_TRUE(fifo.isValid());
    list.add(0, 0, "x", "user");
    EXPECT_EQ(list.load(path("fifo.mrk").constData()), gdrMarkerList::kCannotOpen);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(fifo.released(), 0) << "the load waited on the FIFO";

    // A directory that does not exist cannot take the file.
    list.add(0, 0, "x", "user");
    // A failed save returns kCannotCreate and leaves the list unchanged (count 1).
    EXPECT_EQ(list.save(path("no/such/dir/m.mrk").constData()), gdrMarkerList::kCannotCreate);
    EXPECT_EQ(list.count(), 1);
    // An empty list still writes its section.
    gdrMarkerList none;
    // An empty list still writes a MARKER section with key 0, so it reads back as no markers.
    EXPECT_EQ(none.save(path("none.mrk").constData()), 0);
    int32_t key = -1;
    EXPECT_TRUE(readBack(path("none.mrk"), key).empty());
    EXPECT_EQ(key, 0);
}

TEST_F(MarkerFileTest, DamagedFilesGiveWhatTheyHoldAndNeverCrash) {
    // A count far beyond the items: only the marker that is there.
    {
        gdrMapFile writer;
        ASSERT_TRUE(writer.create(path("big.mrk").constData(), 1, false));
        // The section claims 2000000000 markers but holds only one, and that one lacks its icon
        // string.
        writer.createKeyedSection("MARKER", 2000000000, 1);
        const uint8_t flag = 0;
        writer.writeBlob(&flag, 1);
        writer.writeBlob(&flag, 1);
        writer.writeDouble(std::nan(""));
        writer.writeDouble(99.0);
        writer.writeString("Rest");
        writer.closeSection();
        ASSERT_TRUE(writer.close());
    }
    // load reports the single marker it could read and does not size anything from the claimed
    // count.
    EXPECT_EQ(list.load(path("big.mrk").constData()), 1);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0)->label, "Rest");
    EXPECT_EQ(list.at(0)->iconName, "") << "a missing item keeps its default";
    // Angles that are no position on the sphere are held to it.
    EXPECT_EQ(list.at(0)->latitude, 0.0);
    EXPECT_EQ(list.at(0)->longitude, 2 * kPi);

    // Garbage, a cut file and an empty file do not open.
    QFile garbage(dir.filePath(QStringLiteral("garbage.mrk")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 37 bytes of 0xEE are not a map file, so the load is refused and the list is emptied.
    garbage.write(QByteArray(37, '\xEE'));
    garbage.close();
    EXPECT_EQ(list.load(path("garbage.mrk").constData()), gdrMarkerList::kCannotOpen);
    EXPECT_EQ(list.count(), 0);

    list.add(0.1, 0.2, "abc", "user");
    ASSERT_EQ(list.save(path("whole.mrk").constData()), 1);
    QFile whole(dir.filePath(QStringLiteral("whole.mrk")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Cuts a valid one-marker file to 0, 3 and 9 bytes, to half its size and to all but the last
    // byte; each cut either fails to open or gives at most the one marker the file held.
    for (const qsizetype keep :
         {qsizetype(0), qsizetype(3), qsizetype(9), bytes.size() / 2, bytes.size() - 1}) {
        QFile cut(dir.filePath(QStringLiteral("cut.mrk")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(keep));
        cut.close();
        const int32_t result = list.load(path("cut.mrk").constData());
        EXPECT_TRUE(result == gdrMarkerList::kCannotOpen || result <= 1) << keep;
    }
}

// ---------------------------------------------------------------- the label box

TEST(MarkerLabelBox, HangsBelowTheAnchorOrStandsOnTheIcon) {
    // Anchor (x, y), icon size iw by ih, text size and view height, with the expected box. The box
    // is one pixel wider and taller than the text and its left edge is x - textW / 2, e.g. 100 -
    // 20 = 80, width 41, height 14. The text width is cut to five icon widths, or to 80 when there
    // is no icon. If the box would reach past the view's bottom it stands above the icon: 295 - 16
    // - 14 = 265, while at 286 it ends exactly at 300 and stays below.
    const struct Case {
        const char* what;
        int x, y, iw, ih, textW, textH, viewHeight;
        QRect box;
    } cases[] = {
        {"below the anchor", 100, 50, 16, 16, 40, 13, 300, QRect(100 - 20, 50, 41, 14)},
        {"5 pixels above the bottom: above the icon", 100, 295, 16, 16, 40, 13, 300,
         QRect(80, 295 - 30, 41, 14)},
        {"just fitting stays below", 100, 286, 16, 16, 40, 13, 300, QRect(80, 286, 41, 14)},
        {"200 pixels without icon are cut to 81", 100, 50, 16, 0, 200, 13, 300,
         QRect(100 - 40, 50, 81, 14)},
        {"a wide icon lets the text be wide", 100, 50, 50, 8, 200, 13, 300,
         QRect(100 - 100, 50, 201, 14)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdrMarkerLabelBox(c.x, c.y, c.iw, c.ih, c.textW, c.textH, c.viewHeight), c.box)
            << c.what;
}

// ---------------------------------------------------------------- drawing

constexpr QRgb kIconColour = qRgb(255, 0, 255);
// Text and box share one colour in each style, so a drawn label box is a single block of colour,
// distinct from the magenta icon.
const QColor kLabelColour(0, 255, 0);
const QColor kHighlightColour(255, 255, 0);

// A relief database with the icon "user" (12 x 8) in front of a renderer of
// 240 x 180 pixels at zoom 1 (globe radius 90 around (120, 90)). The label
// styles write text in the colour of their box, so a box is one colour.
class MarkerDrawingTest : public testing::Test {
protected:
    void SetUp() override {
        // Opens the relief map into the database, saves a solid 12 x 8 PNG next to the map, and
        // registers it as the icon "user".
        ASSERT_TRUE(relief.open(ReliefOptions{}, database));
        QImage icon(12, 8, QImage::Format_RGB32);
        icon.fill(kIconColour);
        const QString iconPath = relief.map().dir() + QStringLiteral("/user.png");
        ASSERT_TRUE(icon.save(iconPath));
        ASSERT_NE(database.addIcon("user", iconPath.toUtf8().constData()), nullptr);
        renderer.setDatabase(&database);
        setGeometry(1.0);
        gdrMarkerList& markers = renderer.markers();
        markers.setLabelStyle({kLabelColour, kLabelColour, 1});
        markers.setHighlightStyle({kHighlightColour, kHighlightColour, 1});
    }

    // Only the resolution ratio changes between tests; the canvas always matches the 240 x 180
    // view, since the ratio scales icons and not the view.
    void setGeometry(double dpiRatio) {
        gdrViewGeometry geometry = viewGeometry(240, 180, 24);
        geometry.dpiRatio = dpiRatio;
        renderer.setGeometry(geometry);
        canvas = QImage(240, 180, QImage::Format_RGB32);
    }

    void frame() {
        // Clears to black so that any pixel of a marker colour comes from this frame; invalidate
        // makes render draw the whole frame again.
        canvas.fill(Qt::black);
        renderer.invalidate();
        QPainter painter(&canvas);
        ASSERT_EQ(renderer.render(painter, canvas.rect()), 0);
    }

    // A marker at the view pixel (x, y).
    gdrMarker* markerAt(int x, int y, const char* label, const char* icon = "user") {
        // The pixel must fall on the globe for screenToGeo to succeed; the marker is then added at
        // the position it gives.
        double latitude = 0;
        double longitude = 0;
        EXPECT_TRUE(renderer.screenToGeo(x, y, latitude, longitude));
        return renderer.markers().add(latitude, longitude, label, icon);
    }

    gdrScreenPoint anchorOf(const gdrMarker* marker) const {
        uint32_t x = 0;
        uint32_t y = 0;
        // geoToWorld takes longitude before latitude. toScreen reads through the mesh as the last
        // frame projected it, so anchors are only right after a frame.
        gdrRenderer::geoToWorld(marker->longitude, marker->latitude, x, y);
        return renderer.toScreen(x, y);
    }

    // The pixels of one colour in a row, and the first and last of them.
    int runIn(int row, QRgb colour, int* first = nullptr, int* last = nullptr) const {
        // Counts every pixel of the colour in the row, not one connected run; callers compare last
        // - first + 1 with the count to prove a single run.
        int count = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, row) != colour)
                continue;
            if (count++ == 0 && first)
                *first = x;
            if (last)
                *last = x;
        }
        return count;
    }
    int runInColumn(int column, QRgb colour, int* first = nullptr) const {
        int count = 0;
        // The count only goes up on a matching pixel, and first is set on the first match.
        for (int y = 0; y < canvas.height(); ++y)
            if (canvas.pixel(column, y) == colour && count++ == 0 && first)
                *first = y;
        return count;
    }

    ReliefFixture relief;
    gdrDatabase database;
    gdrRenderer renderer;
    QImage canvas;
};

TEST_F(MarkerDrawingTest, IconStandsOnTheAnchorAndTheLabelHangsBelow) {
    // The icon's top-left corner is (x, y - 8), so it fills rows y - 8 to y - 1 from column x
    // onwards.
    const gdrMarker* marker = markerAt(120, 60, "Wien");
    frame();
    const gdrScreenPoint anchor = anchorOf(marker);
    // Its top-left corner is (x, y - 8): it covers rows y - 8 .. y - 1 from
    // column x on.
    int first = -1;
    EXPECT_EQ(runInColumn(anchor.x + 3, kIconColour, &first), 8);
    EXPECT_EQ(first, anchor.y - 8);
    int left = -1;
    EXPECT_EQ(runIn(anchor.y - 1, kIconColour, &left), 12);
    EXPECT_EQ(left, anchor.x);

    // The box starts at the anchor's row, centred on it.
    const QRgb box = kLabelColour.rgb();
    int right = -1;
    const int width = runIn(anchor.y + 1, box, &left, &right);
    ASSERT_GT(width, 10);
    EXPECT_EQ(right - left + 1, width) << "one box";
    // The box is centred on the anchor with left = x - width / 2.
    EXPECT_EQ(left, anchor.x - width / 2);
    // Equal box heights in two columns, with the box's top at anchor.y, mean the box starts on the
    // anchor's row, directly under the icon.
    EXPECT_EQ(runInColumn(anchor.x, box, &first), runInColumn(anchor.x + 2, box));
    EXPECT_EQ(first, anchor.y);
}

TEST_F(MarkerDrawingTest, LabelsAreCutToFiveIconWidthsOr81PixelsWithoutIcon) {
    markerAt(120, 50, "Ein sehr langer Name fuer einen Marker, viel breiter als die Karte");
    markerAt(120, 100, "Ein sehr langer Name fuer einen Marker, viel breiter als die Karte",
             "nosuchicon");
    frame();
    const gdrScreenPoint withIcon = anchorOf(renderer.markers().at(0));
    const gdrScreenPoint without = anchorOf(renderer.markers().at(1));
    const QRgb box = kLabelColour.rgb();
    // With the 12-pixel icon the text is cut to 60 pixels, giving a box of 61; a name that is not
    // registered gives the 81-pixel box and draws no icon.
    EXPECT_EQ(runIn(withIcon.y + 1, box), 5 * 12 + 1);
    EXPECT_EQ(runIn(without.y + 1, box), 81);
    // Without icon nothing stands above the anchor.
    EXPECT_EQ(runIn(without.y - 1, kIconColour), 0);
}

TEST_F(MarkerDrawingTest, NearTheBottomTheBoxStandsOnTheIcon) {
    const gdrMarker* marker = markerAt(120, 175, "Ende");
    frame();
    const gdrScreenPoint anchor = anchorOf(marker);
    // Close to the 180-pixel bottom a box below the anchor would leave the view, which is what
    // moves it up.
    ASSERT_GE(anchor.y, 172) << "a box below would leave the view";
    int top = -1;
    const int height = runInColumn(anchor.x + 1, kLabelColour.rgb(), &top);
    ASSERT_GT(height, 5);
    // Its bottom row lies directly above the icon's top row (anchor y - 8).
    EXPECT_EQ(top + height - 1, anchor.y - 8 - 1);
    EXPECT_EQ(canvas.pixel(anchor.x + 1, anchor.y - 8), kIconColour);
}

TEST_F(MarkerDrawingTest, IconsScaleWithTheResolutionRatio) {
    // At ratio 2 the 12 x 8 icon is drawn 24 x 16, still standing on the anchor from column x
    // onwards.
    setGeometry(2.0);
    const gdrMarker* marker = markerAt(120, 60, "");
    frame();
    const gdrScreenPoint anchor = anchorOf(marker);
    int left = -1;
    EXPECT_EQ(runIn(anchor.y - 1, kIconColour, &left), 24);
    EXPECT_EQ(left, anchor.x);
    int top = -1;
    EXPECT_EQ(runInColumn(anchor.x, kIconColour, &top), 16);
    EXPECT_EQ(top, anchor.y - 16);
    // An empty label draws no box.
    EXPECT_EQ(runIn(anchor.y + 1, kLabelColour.rgb()), 0);
}

TEST_F(MarkerDrawingTest, PrintedFramesDrawMarkersWithThePrintersRatio) {
    const gdrMarker* marker = markerAt(120, 60, "");
    gdrViewGeometry printer = renderer.geometry();
    printer.width = 480;
    printer.height = 360;
    printer.centreX = 240;
    printer.centreY = 180;
    printer.dpiRatio = 3.0;
    // The printer geometry stays pushed until the anchor has been read, so the anchor is in page
    // pixels; at ratio 3 the icon is 36 pixels wide.
    ASSERT_TRUE(renderer.pushGeometry(printer));
    QImage page(480, 360, QImage::Format_RGB32);
    page.fill(Qt::black);
    {
        QPainter painter(&page);
        ASSERT_TRUE(renderer.renderOffscreen(painter, 0, 0, 479, 359));
    }
    const gdrScreenPoint anchor = anchorOf(marker);
    ASSERT_TRUE(renderer.popGeometry());
    int count = 0;
    int left = -1;
    for (int x = 0; x < page.width(); ++x)
        if (page.pixel(x, anchor.y - 1) == kIconColour && count++ == 0)
            left = x;
    EXPECT_EQ(count, 36);
    EXPECT_EQ(left, anchor.x);
}

TEST_F(MarkerDrawingTest, MarkersOnTheFarSideOrOffTheViewAreSkipped) {
    gdrMarker* marker = markerAt(120, 90, "Hinten");
    // The marker is placed at the view's centre and its longitude is turned by half a turn, which
    // puts it on the far side of the globe; neither icon nor label may be drawn.
    marker->longitude = std::fmod(marker->longitude + kPi, 2 * kPi);
    frame();
    EXPECT_EQ(runIn(90, kIconColour), 0);
    EXPECT_EQ(runIn(91, kLabelColour.rgb()), 0);
}

TEST_F(MarkerDrawingTest, HighlightShowsForOneFrameAlsoWhileMarkersAreHidden) {
    gdrMarker* a = markerAt(80, 60, "Aa");
    const gdrMarker* b = markerAt(160, 60, "Bb");
    frame(); // projects the mesh the anchors are read through
    const gdrScreenPoint anchorA = anchorOf(a);
    const gdrScreenPoint anchorB = anchorOf(b);
    const QRgb ordinary = kLabelColour.rgb();
    const QRgb highlight = kHighlightColour.rgb();

    // Hiding markers marks the view changed. A highlighted marker is still drawn for one frame,
    // after which the highlight is cleared and the hidden list draws nothing.
    renderer.setMarkersVisible(false);
    EXPECT_TRUE(renderer.isViewChanged());
    renderer.markers().setHighlighted(a);
    frame();
    EXPECT_EQ(canvas.pixel(anchorA.x, anchorA.y + 1), highlight);
    EXPECT_NE(canvas.pixel(anchorB.x, anchorB.y + 1), ordinary) << "hidden";
    EXPECT_EQ(renderer.markers().highlighted(), nullptr);

    frame();
    EXPECT_NE(canvas.pixel(anchorA.x, anchorA.y + 1), highlight);
    EXPECT_NE(canvas.pixel(anchorA.x, anchorA.y + 1), ordinary);

    renderer.setMarkersVisible(true);
    renderer.markers().setHighlighted(a);
    // With markers visible the highlight lasts one frame; on the next frame the same marker is
    // drawn in the ordinary style.
    frame();
    EXPECT_EQ(canvas.pixel(anchorA.x, anchorA.y + 1), highlight);
    EXPECT_EQ(canvas.pixel(anchorB.x, anchorB.y + 1), ordinary);
    frame();
    EXPECT_EQ(canvas.pixel(anchorA.x, anchorA.y + 1), ordinary) << "an ordinary marker again";
}

TEST_F(MarkerDrawingTest, PassesNeedADatabaseAndTheHighlightAMarker) {
    QPainter painter(&canvas);
    // With a database, the label pass succeeds even with no markers, while the highlight pass
    // fails because nothing is highlighted; without a database both fail even with a highlighted
    // marker.
    EXPECT_TRUE(renderer.drawMarkerLabels(painter));
    EXPECT_FALSE(renderer.drawHighlightedMarker(painter));
    renderer.setDatabase(nullptr);
    renderer.markers().setHighlighted(renderer.markers().add(0, kPi, "x", "user"));
    EXPECT_FALSE(renderer.drawMarkerLabels(painter));
    EXPECT_FALSE(renderer.drawHighlightedMarker(painter));
}

TEST_F(MarkerDrawingTest, RemovingTheHighlightedMarkerClearsTheHighlight) {
    gdrMarker* a = markerAt(80, 60, "Aa");
    gdrMarker* b = markerAt(160, 60, "Bb");
    renderer.markers().setHighlighted(a);
    // Removing some other marker keeps the highlight; removing the highlighted one clears it, and
    // a is compared only as a pointer after its removal.
    renderer.markers().remove(b);
    EXPECT_EQ(renderer.markers().highlighted(), a);
    renderer.markers().remove(a);
    EXPECT_EQ(renderer.markers().highlighted(), nullptr);
    EXPECT_EQ(renderer.markers().count(), 0);
    EXPECT_FALSE(renderer.markers().contains(a));
}

} // namespace
