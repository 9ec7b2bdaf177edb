/*
 * Checks that the text files written for the demo atlas can be read back by the engine's own
 * readers. Each test writes into a fresh QTemporaryDir, then loads the result with gdrDescFile, or
 * with gdrDatabase for colour schemes. It walks the blocks with enterBlock/leaveBlock and
 * firstBlock/nextBlock, so every block entered is left again before its parent is read further.
 * The values found are compared with what the views, colour cards and legends are expected to
 * hold.
 */
#include "tools/demo/demoTextFiles.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoDepressionLand.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "map/gdrDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// An unopenable file yields an empty array, so the text checks that follow fail instead of reading
// anything.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DemoTextFiles, AppDefNamesTheTopographicViewAndTheSearchSet) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(demoTextFiles::writeAll(dir.path()));
    const QByteArray text = readAll(dir.filePath(QStringLiteral("appdef.txt")));
    // A block name stands alone on its line, "{" on the next.
    EXPECT_TRUE(text.contains("\nviews\n{\n")) << text.constData();
    // The file must open with the string pool block, whose first key is "file".
    EXPECT_TRUE(text.startsWith("stringpool\n{\n  file=")) << text.constData();

    gdrDescFile desc;
    ASSERT_TRUE(desc.load(dir.filePath(QStringLiteral("appdef.txt"))));
    QString value;
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("system")));
    EXPECT_TRUE(desc.readString(QStringLiteral("codepage"), value));
    EXPECT_EQ(value, QStringLiteral("Windows-1252"));
    // Only checks that the code page name is one the engine's codec accepts; reset puts the codec
    // back so this setting does not carry into other tests.
    EXPECT_TRUE(gdrCodec::setCodePage(value.toLatin1())); // a name the engine's codec knows
    gdrCodec::reset();
    EXPECT_TRUE(desc.readString(QStringLiteral("fieldname_SEARCHZOOM"), value));
    EXPECT_EQ(value, QStringLiteral("ZOOM"));
    // Back to the top level, since "views" is a sibling of "system".
    desc.leaveBlock();
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("views")));
    EXPECT_TRUE(desc.readString(QStringLiteral("startfile"), value));
    EXPECT_EQ(value, QStringLiteral("ozvtopo.rns"));
    QString viewName;
    // Enters the first view's block; the reads that follow take their keys from it.
    ASSERT_TRUE(desc.firstBlock(viewName));
    EXPECT_TRUE(desc.readString(QStringLiteral("file"), value));
    EXPECT_EQ(value, QStringLiteral("ozvtopo.rns"));
    bool shadeable = false;
    EXPECT_TRUE(desc.readBool(QStringLiteral("shadeable"), shadeable));
    EXPECT_TRUE(shadeable);
    // The colour schemes sit inside the view's block, not at the top level.
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("HCMSchemes")));
    // Every scheme named in the definition is a file of "atlas/hcm/".
    QString scheme;
    int schemes = 0;
    // firstBlock and nextBlock enter each sub-block in turn, so each pass leaves its block before
    // moving on.
    for (bool more = desc.firstBlock(scheme); more; more = desc.nextBlock(scheme)) {
        ASSERT_TRUE(desc.readString(QStringLiteral("hcmfile"), value));
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("atlas/hcm/") + value)))
            << value.toStdString();
        ++schemes;
        desc.leaveBlock();
    }
    EXPECT_GE(schemes, 3);
}

// Every sample is its height in the colour of that height, but the land of
// depressions: its samples have their heights and the colours of the land of
// those heights, below sea level that of the land at sea level, in every
// scheme the views offer.
TEST(DemoTextFiles, ColorSchemeFileDescribesCardsAsTheRendererReadsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<demoColorScheme> schemes = demoColorScheme::all();
    // The political scheme is not among all() and is tested with the rest.
    schemes.push_back(demoColorScheme::political());
    for (const demoColorScheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name.toStdString());
        const QString path = dir.filePath(scheme.fileName);
        ASSERT_TRUE(demoTextFiles::writeColorScheme(scheme, path));
        gdrDatabase db;
        // The loader takes a byte path, so the path is converted with the engine's codec.
        ASSERT_TRUE(db.loadHeightColorMapper(gdrCodec::fromUnicode(path).constData()));
        ASSERT_EQ(db.cardCount(), int32_t(scheme.cards.size()));
        for (int32_t c = 0; c < db.cardCount(); ++c) {
            SCOPED_TRACE(c);
            const gdrHeightColorCard& card = db.card(c);
            const demoColorCard& expected = scheme.cards[size_t(c)];
            // The colour is cut to its low 24 bits to drop alpha, matching the masked rgb() it is
            // compared with.
            const auto colourOf = [&card](int sample) {
                gdrBgra colour;
                card.colorAt(int16_t(sample), colour);
                return colour.value() & 0xFFFFFFu;
            };
            // Ordinary samples hold their height as is: the card must return the same metres and
            // the exact colour.
            for (const int metres : {-5000, -26, -1, 0, 150, 3000, 6200}) {
                EXPECT_EQ(card.heightAt(int16_t(metres)), metres);
                EXPECT_EQ(colourOf(metres), expected.colorAt(metres).rgb() & 0xFFFFFFu) << metres;
            }
            // Depression samples encode their height: heightAt must decode it back, while the
            // colour is that of land at the height clamped to sea level. For example, -430 must
            // look like land at 0 m and 333 like land at 333 m. A summed channel difference of up
            // to 3 is allowed.
            for (const int metres : {-999, -430, -26, -1, 0, 1, 50, 333, 1000}) {
                const int16_t sample = demoDepressionLand::sample(metres);
                EXPECT_EQ(card.heightAt(sample), metres);
                const QColor land = expected.colorAt(std::max(metres, 0));
                const QColor shown = QColor::fromRgb(colourOf(sample));
                EXPECT_LE(std::abs(shown.red() - land.red()) +
                              std::abs(shown.green() - land.green()) +
                              std::abs(shown.blue() - land.blue()),
                          3)
                    << metres;
            }
        }
    }
}

TEST(DemoTextFiles, LegendHasTheMarkerItemAndSwitchesForTheViewsGroups) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The groups that appear in the legend only when the view lists them; "relief" is expected
    // whatever the list.
    const QStringList vectorGroups = {QStringLiteral("orte"),    QStringLiteral("staaten"),
                                      QStringLiteral("grenzen"), QStringLiteral("kuesten"),
                                      QStringLiteral("fluesse"), QStringLiteral("seen")};
    const struct {
        const char* what;
        QStringList viewGroups;
    } cases[] = {
        {"every group", QStringList{QStringLiteral("relief")} + vectorGroups},
        {"the relief alone", {QStringLiteral("relief")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write to the same path, so the second overwrites the first.
        const QString path = dir.filePath(QStringLiteral("legende.txt"));
        demoTextFiles::Legend legend = demoTextFiles::Legend::topographic();
        // The view's groups decide which group blocks the legend gets.
        legend.viewGroups = c.viewGroups;
        ASSERT_TRUE(demoTextFiles::writeLegend(path, legend));
        gdrDescFile desc;
        ASSERT_TRUE(desc.load(path));
        ASSERT_TRUE(desc.enterBlock(QStringLiteral("GDX_LEGEND")));
        ASSERT_TRUE(desc.enterBlock(QStringLiteral("user_marker")));
        QString group;
        EXPECT_TRUE(desc.readString(QStringLiteral("groupname"), group));
        EXPECT_EQ(group, QStringLiteral("marker"));
        bool checkable = false;
        EXPECT_TRUE(desc.readBool(QStringLiteral("checkable"), checkable));
        EXPECT_TRUE(checkable);
        desc.leaveBlock();
        // The relief colours are there whatever the groups.
        EXPECT_TRUE(desc.enterBlock(QStringLiteral("relief")));
        desc.leaveBlock();
        for (const QString& name : vectorGroups) {
            const bool inView = c.viewGroups.contains(name);
            // enterBlock must succeed exactly when the group is in the view, and then the block is
            // entered.
            ASSERT_EQ(desc.enterBlock(name), inView) << name.toStdString();
            if (!inView)
                continue;
            EXPECT_TRUE(desc.readString(QStringLiteral("groupname"), group));
            EXPECT_EQ(group, name);
            desc.leaveBlock();
        }
        // The lakes' symbol in the topographic view's colours.
        if (desc.enterBlock(QStringLiteral("seen"))) {
            QString image;
            EXPECT_TRUE(desc.readString(QStringLiteral("image"), image));
            EXPECT_EQ(image, demoTextFiles::legendImage("seen_topo"));
            desc.leaveBlock();
        }
        // The place-class checks need the "orte" block, which exists only when the view lists it.
        if (!c.viewGroups.contains(QStringLiteral("orte")))
            continue;
        // The place classes switch drawing parameter sets by a numeric condition.
        ASSERT_TRUE(desc.enterBlock(QStringLiteral("orte")));
        // A place class must name its drawing parameter set; for "stadt1" that is "1".
        ASSERT_TRUE(desc.enterBlock(QStringLiteral("stadt1")));
        QString para;
        EXPECT_TRUE(desc.readString(QStringLiteral("paraname"), para));
        EXPECT_EQ(para, QStringLiteral("1"));
    }
}

// The political map follows the topographic one in "views", with its own
// description, overview image and legend, the same search data set, and
// neither lighting nor colour schemes.
TEST(DemoTextFiles, AppDefNamesThePoliticalViewAfterTheTopographicOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(demoTextFiles::writeAll(dir.path()));
    gdrDescFile desc;
    ASSERT_TRUE(desc.load(dir.filePath(QStringLiteral("appdef.txt"))));
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("views")));
    QStringList views;
    QStringList files;
    QStringList searchSets;
    QString name;
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        views.append(name);
        QString value;
        EXPECT_TRUE(desc.readString(QStringLiteral("file"), value));
        files.append(value);
        EXPECT_TRUE(desc.readString(QStringLiteral("searchdata"), value));
        searchSets.append(value);
        // Views other than the political one are only checked for file and search set.
        if (name != QStringLiteral("Politische Karte")) {
            desc.leaveBlock();
            continue;
        }
        // Starting at true means the expectation holds only if readBool writes false.
        bool shadeable = true;
        desc.readBool(QStringLiteral("shadeable"), shadeable);
        EXPECT_FALSE(shadeable);
        // A failed enterBlock shows the political view has no colour schemes.
        EXPECT_FALSE(desc.enterBlock(QStringLiteral("HCMSchemes")));
        EXPECT_TRUE(desc.readString(QStringLiteral("navimap"), value));
        EXPECT_EQ(value, QStringLiteral("navimap_polit.bmp"));
        EXPECT_TRUE(desc.readString(QStringLiteral("legendfile"), value));
        // The legend file name is relative to the "gui/" folder.
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("gui/") + value)))
            << value.toStdString();
        desc.leaveBlock();
    }
    // The order matters: the topographic view comes first, then the political one.
    EXPECT_EQ(views, (QStringList{QStringLiteral("Topographische Karte"),
                                  QStringLiteral("Politische Karte")}));
    EXPECT_EQ(files, (QStringList{QStringLiteral("ozvtopo.rns"), QStringLiteral("ozvpolit.rns")}));
    EXPECT_EQ(searchSets, (QStringList{QStringLiteral("orte"), QStringLiteral("orte")}));
}

// The political legend switches its groups, of the places the capitals
// alone, and shows its area colours.
TEST(DemoTextFiles, PoliticalLegendHasTheCapitalsAndTheAreaColours) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("legende_polit.txt"));
    ASSERT_TRUE(demoTextFiles::writeLegend(path, demoTextFiles::Legend::political()));
    gdrDescFile desc;
    ASSERT_TRUE(desc.load(path));
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("GDX_LEGEND")));
    QString value;
    EXPECT_TRUE(desc.readString(QStringLiteral("name"), value));
    EXPECT_EQ(value, QStringLiteral("Politisch"));
    // Each switched group must be present and name itself as its group.
    for (const char* group : {"staaten", "grenzen", "kuesten", "seen"}) {
        ASSERT_TRUE(desc.enterBlock(QString::fromLatin1(group))) << group;
        EXPECT_TRUE(desc.readString(QStringLiteral("groupname"), value));
        EXPECT_EQ(value, QString::fromLatin1(group));
        desc.leaveBlock();
    }
    // The political legend has neither the relief colours nor the rivers.
    EXPECT_FALSE(desc.enterBlock(QStringLiteral("relief")));
    EXPECT_FALSE(desc.enterBlock(QStringLiteral("fluesse"))) << "no rivers on the political map";
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("orte")));
    QStringList classes;
    QString block;
    // Collects every class under "orte"; exactly one, the capitals, may be present.
    for (bool more = desc.firstBlock(block); more; more = desc.nextBlock(block)) {
        classes.append(block);
        desc.leaveBlock();
    }
    EXPECT_EQ(classes, QStringList{QStringLiteral("stadt1")});
    desc.leaveBlock();
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("seen")));
    EXPECT_TRUE(desc.readString(QStringLiteral("image"), value));
    EXPECT_EQ(value, demoTextFiles::legendImage("seen_polit")) << "in the political colours";
    desc.leaveBlock();
    // The area colours sit in sub-blocks of "flaechen", one for the states and one for the sea.
    ASSERT_TRUE(desc.enterBlock(QStringLiteral("flaechen")));
    for (const char* colors : {"staatsflaechen", "meer"}) {
        ASSERT_TRUE(desc.enterBlock(QString::fromLatin1(colors))) << colors;
        EXPECT_TRUE(desc.readString(QStringLiteral("image"), value));
        EXPECT_EQ(value, demoTextFiles::legendImage(colors));
        desc.leaveBlock();
    }
}
