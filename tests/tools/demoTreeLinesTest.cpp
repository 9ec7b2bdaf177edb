// The demo tree's coast and river lines as the atlas draws them: coasts only
// where land meets water (not along the antimeridian, where the source cuts
// the islands that straddle it), rivers up to a lake's shore and on from
// where they leave it, not across the lake.
#include "demoTreeFrames.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using demoTreeFrames::shadedFrame;

namespace {

bool isShore(QRgb colour) {
    return demoTreeFrames::near(colour, demoStyle::kShoreBlue.rgb());
}

// The longest run of rows in which the middle three columns of the frame
// hold a shore's pixel.
int longestShoreRunInTheMiddle(const demoTreeFrames::Frame& frame) {
    int longest = 0;
    int run = 0;
    for (int y = 0; y < demoTreeFrames::kHeight; ++y) {
        const QRect row(demoTreeFrames::kWidth / 2 - 1, y, 3, 1);
        run = frame.count(row, isShore) > 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// A view centred on the antimeridian shows it as the middle column. The
// shores of the islands that straddle it cross that column in a few rows
// each: no coast runs along it through an island.
TEST(DemoTreeLines, NoCoastRunsAlongTheAntimeridian) {
    DEMO_TREE_OR_SKIP();
    for (const QString& name : {u"atlas/ozvtopo.rns"_s, u"atlas/ozvpolit.rns"_s}) {
        demoTreeFrames::View view;
        ASSERT_TRUE(view.load(name));
        const struct {
            const char* island;
            double latitude;
        } islands[] = {{"Taveuni", -16.8}, {"Wrangel Island", 71.2}};
        for (const auto& island : islands) {
            SCOPED_TRACE(testing::Message() << island.island << " in " << name.toStdString());
            const demoTreeFrames::Frame frame = shadedFrame(view.db, island.latitude, 180, 1e6);
            EXPECT_LE(longestShoreRunInTheMiddle(frame), 15);
            EXPECT_GE(frame.count(frame.image.rect(), isShore), 200) << "the shores are drawn";
        }
    }
}

// The middle of each lake holds no river; where the river leaves the lake it
// is drawn again.
TEST(DemoTreeLines, RiversStopAtTheLakeAndGoOnWhereTheyLeaveIt) {
    DEMO_TREE_OR_SKIP();
    demoTreeFrames::View topo;
    ASSERT_TRUE(topo.load(u"atlas/ozvtopo.rns"_s));
    const struct {
        const char* place;
        double latitude, longitude;
        bool river;
    } places[] = {
        {"Lake Constance", 47.59, 9.42, false},
        {"Lake Geneva", 46.44, 6.55, false},
        {"the Rhine below Lake Constance", 47.66, 8.86, true},
        {"the Rhone below Lake Geneva", 46.2, 6.05, true},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        const demoTreeFrames::Frame frame =
            shadedFrame(topo.db, place.latitude, place.longitude, 1e6);
        const int rivers = frame.count(QRect(frame.centre() - QPoint(12, 12), QSize(25, 25)),
                                       demoTreeFrames::isRiver);
        if (place.river)
            EXPECT_GE(rivers, 10);
        else
            EXPECT_EQ(rivers, 0);
    }
}
