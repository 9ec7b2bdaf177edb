/*
 * Tests ozvLegend, which reads a GDX_LEGEND description into a tree of ozvLegendNode items with
 * their images, and ozvLegendView, which shows that tree as a checkable list for a view record.
 * LegendFiles writes legend texts and solid-colour images into a temporary directory, so every
 * load reads real files, including a missing file, a directory, a FIFO and files built to exceed
 * the loader's limits. The loader tests check keys, defaults, file order, image lookup and
 * rejection, and a failed load must leave the legend empty even after a good one. LegendViewTest
 * loads the sample legend into an ozvViewDef, shows the view, attaches the record, and then clicks
 * at positions the widget style computes.
 */
#include "app/ozvLegend.h"
#include "app/ozvLegendView.h"
#include "app/ozvViewList.h"
#include "core/gdrDescFile.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A legend with every key: the root's own keys, items three levels deep,
// an item with every default, images found, shared and missing, and a
// Latin-1 label.
const QByteArray kLegend = "GDX_LEGEND\n{\n"
                           "name=Topographisch\n"
                           "checkable=1\nlabel=Wurzel\ngroupname=root\n"
                           "user_marker\n{\ncheckable=1\nlabel=Eigene Marker\ngroupname=marker\n"
                           "image=legende/marker.png\n}\n"
                           "orte\n{\ncheckable=1\nenabled=0\nlabel=Orte\ngroupname=orte\n"
                           "objectname=cities\nparaname=3\nimage=legende/stadt.png\n"
                           "  stadt\n{\ncheckable=1\nlabel=Gro\xdf"
                           "stadt\ngroupname=orte\nparaname=1\nimage=legende/stadt.png\n"
                           "    kreis\n{\nlabel=Kreisstadt\nimage=legende/none.png\n}\n"
                           "}\n"
                           "}\n"
                           "leer\n{\n}\n"
                           "}\n";

// The legend file and its images in a temporary directory.
class LegendFiles {
public:
    // Writes two of the images kLegend names. legende/none.png is never written, so the Kreisstadt
    // item gets no image.
    LegendFiles() {
        QDir(dir.path()).mkpath(u"legende"_s);
        writeImage(u"legende/marker.png"_s, QSize(16, 12), Qt::red);
        writeImage(u"legende/stadt.png"_s, QSize(10, 10), Qt::green);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path it wrote, or an empty string when the file cannot be opened or not
    // every byte was written.
    QString write(const QByteArray& bytes, const QString& name = u"legende.txt"_s) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path(name);
    }
    void writeImage(const QString& name, QSize size, QColor color) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on
        // running.
        ASSERT_TRUE(image.save(path(name)));
    }

    QTemporaryDir dir;
};

// Counts every node below the given one but not the node itself, so a node without children gives
// 0.
int countItems(const ozvLegendNode& node) {
    int count = node.childCount();
    for (int32_t i = 0; i < node.childCount(); ++i)
        count += countItems(*node.childAt(i));
    return count;
}

// Number of levels below the node: 0 for a leaf, and 2 for a root with a child that has a child of
// its own.
int depthOf(const ozvLegendNode& node) {
    int deepest = 0;
    for (int32_t i = 0; i < node.childCount(); ++i)
        deepest = std::max(deepest, 1 + depthOf(*node.childAt(i)));
    return deepest;
}

// Items keep file order, and nested blocks become children. The empty block shows the defaults:
// enabled true, checkable false, label and group name empty, and no image. stadt.png is named by
// two items, and both get its 10 x 10 picture.
TEST(ozvLegend, ReadsTheItemTreeInFileOrderWithItsKeysAndImages) {
    LegendFiles files;
    ozvLegend legend;
    ASSERT_TRUE(legend.loadFile(files.write(kLegend)));
    EXPECT_TRUE(legend.isLoaded());
    EXPECT_EQ(legend.name(), u"Topographisch"_s);

    // The keys of the block itself describe the root item.
    const ozvLegendNode& root = legend.root();
    EXPECT_TRUE(root.isCheckable());
    EXPECT_EQ(root.label(), u"Wurzel"_s);
    EXPECT_EQ(root.groupName(), u"root"_s);
    ASSERT_EQ(root.childCount(), 3);

    const ozvLegendNode* marker = root.childAt(0);
    EXPECT_EQ(marker->blockName(), u"user_marker"_s);
    EXPECT_TRUE(marker->isCheckable());
    EXPECT_TRUE(marker->isEnabled()) << "enabled defaults to true";
    EXPECT_EQ(marker->groupName(), u"marker"_s);
    EXPECT_EQ(marker->image().size(), QSize(16, 12));
    EXPECT_EQ(root.findChild(u"user_marker"_s), marker);
    EXPECT_EQ(root.findChild(u"stadt"_s), nullptr) << "only the node's own children";

    const ozvLegendNode* places = root.childAt(1);
    EXPECT_FALSE(places->isEnabled());
    EXPECT_EQ(places->objectName(), u"cities"_s);
    EXPECT_EQ(places->paraName(), u"3"_s);
    ASSERT_EQ(places->childCount(), 1);
    const ozvLegendNode* city = places->childAt(0);
    EXPECT_EQ(city->label(), u"Großstadt"_s);
    EXPECT_EQ(city->image().size(), QSize(10, 10)) << "a shared image";
    ASSERT_EQ(city->childCount(), 1);
    const ozvLegendNode* town = city->childAt(0);
    EXPECT_EQ(town->blockName(), u"kreis"_s);
    EXPECT_FALSE(town->isCheckable());
    EXPECT_TRUE(town->image().isNull()) << "an image that does not load is left out";

    const ozvLegendNode* empty = root.childAt(2);
    EXPECT_EQ(empty->blockName(), u"leer"_s);
    EXPECT_FALSE(empty->isCheckable());
    EXPECT_TRUE(empty->isEnabled());
    EXPECT_TRUE(empty->label().isEmpty());
    EXPECT_TRUE(empty->groupName().isEmpty());
    EXPECT_TRUE(empty->image().isNull());
}

// Each case first loads the good legend and then the bad input. A failing load must therefore also
// clear what the earlier load left behind: the name, the root's keys and its children.
TEST(ozvLegend, MissingOrHostileFilesLeaveTheLegendEmpty) {
    LegendFiles files;
    QByteArray tooManyItems = "GDX_LEGEND\n{\n";
    // Using <= gives kMaxItems + 1 items, one more than the limit.
    for (int i = 0; i <= ozvLegendNode::kMaxItems; ++i)
        tooManyItems += "i\n{\ncheckable=1\n}\n";
    QByteArray tooDeep = "GDX_LEGEND\n{\n";
    // A thousand blocks are opened and none is closed.
    for (int i = 0; i < 1000; ++i)
        tooDeep += "d\n{\n";
    // The padding alone is kMaxFileBytes long, so the file is over that size before the header and
    // closing brace are counted.
    QByteArray oversized =
        "GDX_LEGEND\n{\nname=gross\n" + QByteArray(int(ozvLegend::kMaxFileBytes), '#') + "\n}\n";
    // A fixed pattern of 4096 bytes, so every run feeds the loader the same input.
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    QDir(files.dir.path()).mkpath(u"ordner"_s);
    // A named pipe with no writer. released() must still be 0 at the end, which the test takes to
    // mean no load waited on it.
    FifoStandIn fifo(files.path(u"rohr.txt"_s));
    ASSERT_TRUE(fifo.isValid());

    const struct {
        const char* what;
        QString path;
        bool loads;
        int items;
        int depth;
    } cases[] = {
        {"missing file", files.path(u"fehlt.txt"_s), false, 0, 0},
        {"a directory", files.path(u"ordner"_s), false, 0, 0},
        {"a FIFO", files.path(u"rohr.txt"_s), false, 0, 0},
        {"empty file", files.write("", u"leer.txt"_s), false, 0, 0},
        {"no legend block", files.write("LEGEND\n{\na\n{\n}\n}\n", u"anders.txt"_s), false, 0, 0},
        {"binary bytes", files.write(garbage, u"binaer.txt"_s), false, 0, 0},
        {"larger than a legend file", files.write(oversized, u"gross.txt"_s), false, 0, 0},
        {"more items than a legend has", files.write(tooManyItems, u"viele.txt"_s), false, 0, 0},
        {"unclosed blocks", files.write("GDX_LEGEND\n{\na\n{\nb\n{\n", u"offen.txt"_s), true, 2, 2},
        // The description stops nesting at its depth limit.
        {"nested a thousand deep", files.write(tooDeep, u"tief.txt"_s), true,
         gdrDescNode::kMaxDepth - 1, gdrDescNode::kMaxDepth - 1},
    };
    // In the unclosed case, blocks a and b are still kept, giving 2 items that are 2 levels deep.
    // In the deep case, the chain holds kMaxDepth - 1 items, one per level, so the count and the
    // depth are equal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ozvLegend legend;
        ASSERT_TRUE(legend.loadFile(files.write(kLegend)));
        EXPECT_EQ(legend.loadFile(c.path), c.loads);
        EXPECT_EQ(legend.isLoaded(), c.loads);
        EXPECT_EQ(countItems(legend.root()), c.items);
        EXPECT_EQ(depthOf(legend.root()), c.depth);
        if (!c.loads) {
            EXPECT_TRUE(legend.name().isEmpty());
            EXPECT_FALSE(legend.root().isCheckable());
            EXPECT_TRUE(legend.root().label().isEmpty());
        }
    }
    EXPECT_EQ(fifo.released(), 0) << "a load waited on the FIFO";
}

// Items a to d get no image: an image one pixel too wide, a broken PNG, a FIFO and a directory.
// Item e finds marker.png despite its upper case and backslash. Each g item costs side * side
// pixels; the budget left after e's 16 * 12 pays for affordable of them, computed as
// (kMaxImagePixels - 192) / side² rounded down.
TEST(ozvLegend, ImagesThatAreNoSmallPictureFilesAreLeftOut) {
    LegendFiles files;
    files.writeImage(u"legende/riesig.png"_s, QSize(ozvLegendNode::kMaxImageSide + 1, 4), Qt::blue);
    // Starts like a PNG file but holds no image after that.
    files.write("\x89PNG\r\n\x1a\n kaputt", u"legende/kaputt.png"_s);
    // A pipe nobody writes to: reading it would wait for ever.
    FifoStandIn fifo(files.path(u"legende/rohr.png"_s));
    ASSERT_TRUE(fifo.isValid());

    // Distinct images up to the legend's pixel budget load, the rest not;
    // an image used again costs nothing.
    const int side = ozvLegendNode::kMaxImageSide;
    // The marker image of item e (16 x 12) is paid for first.
    const int affordable = int((ozvLegendNode::kMaxImagePixels - 16 * 12) / (int64_t(side) * side));
    QByteArray text = "GDX_LEGEND\n{\n"
                      "a\n{\nimage=legende/riesig.png\n}\n"
                      "b\n{\nimage=legende/kaputt.png\n}\n"
                      "c\n{\nimage=legende/rohr.png\n}\n"
                      "d\n{\nimage=legende\n}\n"
                      "e\n{\nimage=LEGENDE\\MARKER.PNG\n}\n";
    // Using <= writes affordable + 1 images, one more than the budget pays for.
    for (int i = 0; i <= affordable; ++i) {
        const QString name = u"legende/gross%1.png"_s.arg(i);
        files.writeImage(name, QSize(side, side), Qt::yellow);
        text += "g\n{\nimage=" + name.toLatin1() + "\n}\n";
    }
    text += "h\n{\nimage=legende/gross0.png\n}\n}\n";

    ozvLegend legend;
    ASSERT_TRUE(legend.loadFile(files.write(text)));
    EXPECT_EQ(fifo.released(), 0) << "an image load waited on the FIFO";
    const ozvLegendNode& root = legend.root();
    // Five fixed items a to e, then affordable + 1 g items, then h.
    ASSERT_EQ(root.childCount(), 5 + affordable + 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(root.childAt(i)->image().isNull())
            << root.childAt(i)->blockName().toStdString();
    EXPECT_EQ(root.childAt(4)->image().size(), QSize(16, 12))
        << "engine paths: backslashes and any letter case";
    for (int i = 0; i < affordable; ++i)
        EXPECT_EQ(root.childAt(5 + i)->image().size(), QSize(side, side)) << i;
    EXPECT_TRUE(root.childAt(5 + affordable)->image().isNull()) << "over the budget";
    EXPECT_EQ(root.childAt(6 + affordable)->image().size(), QSize(side, side)) << "loaded before";
}

// The description is built with parse rather than read from a file, and load then yields no image,
// even for a key naming a device file. Loading also leaves the description's cursor back at its
// root.
TEST(ozvLegend, ADescriptionNotReadFromAFileHasNoImages) {
    gdrDescFile desc;
    ASSERT_TRUE(desc.root().parse("GDX_LEGEND\n{\nname=n\na\n{\nimage=/dev/zero\n}\n}\n"));
    ozvLegend legend;
    ASSERT_TRUE(legend.load(desc));
    ASSERT_EQ(legend.root().childCount(), 1);
    EXPECT_TRUE(legend.root().childAt(0)->image().isNull());
    EXPECT_EQ(desc.cursor(), &desc.root()) << "the block is left again";
}

// ---------------------------------------------------------------- the view

// A legend view shown on its own, with the legend of a view record.
class LegendViewTest : public testing::Test {
protected:
    // The record gets its legend and the window is exposed before setView, so the list is filled
    // at once and the item rectangles used for clicks are real.
    void SetUp() override {
        ASSERT_TRUE(record.legend().loadFile(files.write(kLegend)));
        legendView.resize(240, 400);
        legendView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&legendView));
        legendView.setView(&record);
    }

    QTreeWidget* list() const { return legendView.listView(); }
    // A child of -1 returns the top-level item itself; any other value returns that item's child
    // at the index.
    QTreeWidgetItem* item(int top, int child = -1) const {
        QTreeWidgetItem* item = list()->topLevelItem(top);
        return child < 0 ? item : item->child(child);
    }
    // Clicks through the window, as the user does.
    void click(QPoint inViewport) {
        // Positions are given in viewport coordinates and mapped to legendView, the top-level
        // window the event is sent to.
        QTest::mouseClick(legendView.windowHandle(), Qt::LeftButton, {},
                          list()->viewport()->mapTo(&legendView, inViewport));
    }
    // Asks the list's style where it draws the check indicator inside the item's rectangle, so the
    // click lands on the box under any style.
    QPoint checkBox(QTreeWidgetItem* target) const {
        QStyleOptionViewItem option;
        option.initFrom(list()->viewport());
        option.rect = list()->visualItemRect(target);
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        return list()
            ->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list())
            .center();
    }
    // 20 pixels left of the item's right edge, on its row but away from the box.
    QPoint label(QTreeWidgetItem* target) const {
        const QRect rect = list()->visualItemRect(target);
        return {rect.right() - 20, rect.center().y()};
    }

    // Members are destroyed in reverse order, so the files outlive the view and the record that
    // use them.
    LegendFiles files;
    ozvViewDef record;
    ozvLegendView legendView;
};

// Checkable nodes become ozvLegendCheckItem, with enabled as the check state; others become
// ozvLegendListItem without a box. Each item points at its node, and every level is expanded.
// Images appear as a QPixmap decoration at their own size.
TEST_F(LegendViewTest, ShowsTheDescendantsOfTheRootExpandedInFileOrder) {
    ASSERT_EQ(list()->topLevelItemCount(), 3) << "the root itself is not shown";
    EXPECT_EQ(item(0)->text(0), u"Eigene Marker"_s);
    EXPECT_EQ(item(1)->text(0), u"Orte"_s);
    EXPECT_EQ(item(2)->text(0), QString());
    EXPECT_EQ(item(1, 0)->text(0), u"Großstadt"_s);
    EXPECT_EQ(item(1, 0)->child(0)->text(0), u"Kreisstadt"_s);
    for (QTreeWidgetItem* expanded : {item(0), item(1), item(1, 0), item(1, 0)->child(0)})
        EXPECT_TRUE(expanded->isExpanded()) << expanded->text(0).toStdString();

    EXPECT_EQ(item(0)->type(), ozvLegendCheckItem::kType);
    EXPECT_EQ(item(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(item(1)->checkState(0), Qt::Unchecked) << "enabled=0";
    EXPECT_EQ(item(1, 0)->child(0)->type(), ozvLegendListItem::kType);
    EXPECT_FALSE(item(1, 0)->child(0)->data(0, Qt::CheckStateRole).isValid()) << "no box";
    EXPECT_EQ(static_cast<ozvLegendListItem*>(item(1, 0))->node(),
              record.legend().root().childAt(1)->childAt(0));

    const QVariant picture = item(0)->data(0, Qt::DecorationRole);
    ASSERT_EQ(picture.typeId(), QMetaType::QPixmap);
    EXPECT_EQ(picture.value<QPixmap>().size(), QSize(16, 12)) << "at its own size";
    EXPECT_FALSE(item(2)->data(0, Qt::DecorationRole).isValid());

    legendView.setView(nullptr);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(legendView.view(), nullptr);
}

// A click on the box toggles the state, stores it in the node's enabled flag, and emits the group
// name, object name, para name and the new state. A click on the label of a checkable item emits
// again with the state unchanged.
TEST_F(LegendViewTest, ClickingABoxReportsTheItemsNamesAndItsNewState) {
    QSignalSpy switched(&legendView, &ozvLegendView::sigLegendFeatureChanged);
    QTreeWidgetItem* places = item(1);
    ozvLegendNode* node = record.legend().root().childAt(1);

    click(checkBox(places));
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched.at(0), (QVariantList{u"orte"_s, u"cities"_s, u"3"_s, true}));
    EXPECT_EQ(places->checkState(0), Qt::Checked);
    EXPECT_TRUE(node->isEnabled());

    // A click beside the box reports the state again, unchanged.
    click(label(places));
    ASSERT_EQ(switched.count(), 2);
    EXPECT_EQ(switched.at(1).at(3), true);

    click(checkBox(places));
    ASSERT_EQ(switched.count(), 3);
    EXPECT_EQ(switched.at(2).at(3), false);
    EXPECT_FALSE(node->isEnabled());

    // Items without a box and the empty space below the items say nothing.
    click(label(item(1, 0)->child(0)));
    click(label(item(2)));
    // 5 pixels above the viewport's bottom, which is below the last item.
    click(QPoint(100, list()->viewport()->height() - 5));
    EXPECT_EQ(switched.count(), 3);
}

// The check state lives in the record's legend nodes, so it survives a switch to another record
// and back. Item 1 is still unchecked from enabled=0.
TEST_F(LegendViewTest, ReturningToAViewShowsTheBoxesAsTheUserLeftThem) {
    click(checkBox(item(0)));
    EXPECT_EQ(item(0)->checkState(0), Qt::Unchecked);
    ozvViewDef other;
    legendView.setView(&other);
    EXPECT_EQ(list()->topLevelItemCount(), 0) << "a view without legend shows no items";
    legendView.setView(&record);
    EXPECT_EQ(item(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(item(1)->checkState(0), Qt::Unchecked);
}

// The list takes the full width and the height left below kListTop, and its single column spans
// the whole width. The header is hidden but holds the legend's name.
TEST_F(LegendViewTest, ListFillsThePaneBelowItsCaption) {
    legendView.resize(300, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->geometry(), QRect(0, ozvLegendView::kListTop, 300, 450));
    EXPECT_EQ(list()->columnWidth(0), 300);
    EXPECT_TRUE(list()->isHeaderHidden());
    EXPECT_EQ(list()->headerItem()->text(0), u"Topographisch"_s);
    EXPECT_EQ(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(legendView.baseSize(), QSize(200, 1000));
}

// The pane is filled from y 2 down, square on the left and rounded on the right, and the list's
// own background is also dark blue. The caption is found by counting white pixels between y 6 and
// 21.
TEST_F(LegendViewTest, PaintsADarkBluePaneRoundedOnTheRightWithItsCaption) {
    legendView.resize(240, 300);
    QCoreApplication::processEvents();
    const QImage shot = legendView.grab().toImage();
    const QRgb darkBlue = qRgb(8, 33, 90);
    EXPECT_NE(shot.pixel(5, 0), darkBlue) << "the pane starts at y 2";
    EXPECT_EQ(shot.pixel(0, 2), darkBlue) << "square on the left";
    EXPECT_EQ(shot.pixel(0, 299), darkBlue);
    EXPECT_NE(shot.pixel(239, 2), darkBlue) << "rounded on the right";
    EXPECT_NE(shot.pixel(239, 299), darkBlue);
    EXPECT_EQ(shot.pixel(239, 20), darkBlue);
    EXPECT_EQ(shot.pixel(239, 290), darkBlue);
    EXPECT_EQ(shot.pixel(120, 150), darkBlue) << "the list's own background";
    int white = 0;
    for (int y = 6; y < 22; ++y) {
        for (int x = 10; x < 120; ++x)
            white += shot.pixel(x, y) == qRgb(255, 255, 255);
    }
    EXPECT_GT(white, 20) << "the caption";
}

} // namespace
