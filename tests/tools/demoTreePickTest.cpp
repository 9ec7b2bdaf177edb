// The demo tree as the atlas uses it: a frame drawn by the renderer over
// Berlin, the pick under the city (the popup lists the hits' DISP_NAME and
// sends their ID to the host, with the list icon of their group), the labels
// of crowded places, and the legend's switches, which name the view's groups
// and drawing parameter sets.
#include "../render/paintedLabels.h"
#include "demoTreeSearch.h"

#include "core/gdrDescFile.h"
#include "map/gdrDrawPara.h"
#include "map/gdrLayer.h"
#include "map/gdrShapeObject.h"
#include "render/gdrHitList.h"
#include "render/gdrRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;
using demoTreeSearch::enginePath;

namespace {

constexpr double kDegree = std::numbers::pi / 180;

class DemoTreePickTest : public testing::Test {
protected:
    void SetUp() override {
        DEMO_TREE_OR_SKIP();
        ASSERT_TRUE(pool.load(enginePath(u"search/atlas.pool"_s).constData()));
        ASSERT_TRUE(db.load(enginePath(u"atlas/ozvtopo.rns"_s).constData(), &pool));
    }

    gdrStringPoolFile pool;
    gdrDatabase db;
};

// The popup's entry of a hit: its group, id and name.
struct Pick {
    QByteArray group;
    QByteArray id;
    QByteArray name;
    bool operator<(const Pick& other) const {
        return std::tie(group, id, name) < std::tie(other.group, other.id, other.name);
    }
};

QByteArray textOf(const gdrHitEntry& hit, const char* field) {
    const char* text = gdrShapeObject::text(*hit.layer, hit.layer->findField(field), hit.record);
    return text ? QByteArray(text) : QByteArray();
}

constexpr QSize kView(800, 600);

// A full frame of 800 x 600 screen pixels around the place, kept in frame
// when one is given.
std::unique_ptr<gdrRenderer> frameAt(gdrDatabase& db, double latitude, double longitude,
                                     double scale, QImage* frame = nullptr) {
    auto renderer = std::make_unique<gdrRenderer>();
    gdrViewGeometry geometry;
    geometry.width = 800;
    geometry.height = 600;
    geometry.widthCm = 800 / 96.0 * 2.54;
    geometry.heightCm = 600 / 96.0 * 2.54;
    renderer->setGeometry(geometry);
    renderer->setDatabase(&db);
    renderer->setCentre(latitude * kDegree, (longitude + 180) * kDegree);
    renderer->setScale(scale);
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(renderer->render(painter, QRect(0, 0, 800, 600)), 0);
    painter.end();
    if (frame)
        *frame = image;
    return renderer;
}

// Picks the eight-pixel box around the centre of a frame around the place.
std::set<Pick> pickAt(gdrDatabase& db, double latitude, double longitude, double scale) {
    const std::unique_ptr<gdrRenderer> renderer = frameAt(db, latitude, longitude, scale);
    std::set<Pick> picks;
    EXPECT_GT(renderer->hitList(400 - 8, 300 - 8, 400 + 8, 300 + 8), 0);
    gdrHitEntry hit;
    for (bool more = renderer->firstHit(hit); more; more = renderer->nextHit(hit))
        if (hit.layer && hit.layer->group())
            picks.insert(
                {hit.layer->group()->name().text(), textOf(hit, "ID"), textOf(hit, "DISP_NAME")});
    return picks;
}

} // namespace

TEST_F(DemoTreePickTest, PickOverBerlinGivesTheCityAndItsCountry) {
    const QByteArray berlinId = demoTreeSearch::idOf("Berlin", "Deutschland");
    ASSERT_FALSE(berlinId.isEmpty());
    // A city view and a view of Europe, on different stages of the full tree.
    for (const double scale : {2e6, 30e6}) {
        SCOPED_TRACE(scale);
        const std::set<Pick> picks = pickAt(db, 52.52, 13.405, scale);
        EXPECT_TRUE(picks.count({"orte", berlinId, "Berlin"})) << "the capital with its id";
        EXPECT_TRUE(picks.count({"staaten", "276", "Deutschland"})) << "the country's area";
        for (const Pick& pick : picks) {
            EXPECT_GT(pick.id.toInt(), 0) << pick.name.constData();
            EXPECT_FALSE(QImage(demoTree::path(u"gui/list_icons/"_s +
                                               QString::fromLatin1(pick.group) + u".bmp"_s))
                             .isNull())
                << "the popup's icon of " << pick.group.constData();
        }
    }
}

// Where the atlas showed labels painted over their neighbours: the two-line
// "Frankfurt (Oder)" over "Slubice", "Halle (Saale)" over "Halle-Neustadt",
// "Schwedt (Oder)" over "Angermuende", "Givatayim" into "Yehud".
TEST_F(DemoTreePickTest, LabelsOfCrowdedPlacesNeverPaintOverEachOther) {
    const struct {
        double latitude, longitude, scale;
    } views[] = {
        {52.35, 14.55, 1e6},
        {51.48, 11.95, 1e6},
        {53.04, 14.14, 3e6},
        {32.06, 34.84, 1e6},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.latitude);
        const std::unique_ptr<gdrRenderer> renderer =
            frameAt(db, view.latitude, view.longitude, view.scale);
        EXPECT_GE(paintedLabels::expectApart(*renderer, kView), 2u);
    }
}

// Lakes in both views: the pixels around the lake's middle are water blue,
// not the land's relief colours (topographic) or a country's colour
// (political). Lake Garda is not in the 1:50m data.
TEST_F(DemoTreePickTest, LakesAreWaterAtTheirMiddleInBothViews) {
    gdrDatabase polit;
    ASSERT_TRUE(polit.load(enginePath(u"atlas/ozvpolit.rns"_s).constData(), &pool));
    const struct {
        const char* name;
        double latitude, longitude, scale;
    } lakes[] = {
        {"Lake Constance", 47.6, 9.4, 3e6},
        {"Lake Geneva", 46.45, 6.55, 3e6},
        {"Lake Victoria", -1.0, 33.0, 10e6},
        {"Lake Superior", 47.7, -87.5, 10e6},
    };
    const auto looksLikeWater = [](QRgb pixel) {
        return qBlue(pixel) > 1.2 * qRed(pixel) && qBlue(pixel) > qGreen(pixel);
    };
    for (gdrDatabase* view : {&db, &polit}) {
        for (const auto& lake : lakes) {
            SCOPED_TRACE(testing::Message() << lake.name << " in " << view->name().text());
            QImage frame;
            frameAt(*view, lake.latitude, lake.longitude, lake.scale, &frame);
            int water = 0;
            for (int y = -4; y <= 4; ++y)
                for (int x = -4; x <= 4; ++x)
                    water += looksLikeWater(frame.pixel(400 + x, 300 + y));
            EXPECT_GE(water, 70) << "of 81";
        }
    }
}

// Every switch of the legend names a group of the view (or the markers) and,
// with a parameter name, the condition of drawing parameter sets in it.
TEST_F(DemoTreePickTest, LegendSwitchesNameTheViewsGroupsAndSets) {
    gdrDescFile legend;
    ASSERT_TRUE(legend.load(enginePath(u"gui/legende_topo.txt"_s).constData()));
    ASSERT_TRUE(legend.enterBlock(u"GDX_LEGEND"_s));
    std::set<QString> switched;
    std::function<void()> walk = [&] {
        QString block;
        for (bool more = legend.firstBlock(block); more; more = legend.nextBlock(block)) {
            bool checkable = false;
            QString group;
            QString para;
            legend.readBool(u"checkable"_s, checkable);
            legend.readString(u"groupname"_s, group);
            legend.readString(u"paraname"_s, para);
            if (checkable && group != u"marker"_s) {
                SCOPED_TRACE(block.toStdString());
                switched.insert(group);
                gdrLayerGroup* found = db.findGroup(group.toLatin1().constData());
                EXPECT_NE(found, nullptr);
                if (found && !para.isEmpty()) {
                    EXPECT_TRUE(db.isGroupVisible(found, para.toInt()));
                    EXPECT_TRUE(db.setGroupVisible(found, para.toInt(), false));
                    EXPECT_FALSE(db.isGroupVisible(found, para.toInt())) << "the switch works";
                }
            }
            walk();
            legend.leaveBlock();
        }
    };
    walk();
    EXPECT_EQ(switched, (std::set<QString>{u"orte"_s, u"grenzen"_s, u"kuesten"_s, u"fluesse"_s,
                                           u"seen"_s, u"staaten"_s}));
}
