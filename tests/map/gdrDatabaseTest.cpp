/*
 * Tests gdrDatabase against description files that MapFixture writes in a temporary directory.
 * Covered are: loading every section, the notices raised through NotifierRecorder, edge values in
 * the header, height-colour card choice, stage and tile lookup, legend visibility, icons, and
 * saving with a backup file. SetUp writes two BMP icons and a height-colour scheme, and sets the
 * fixture up for three stages with objects in two tiles. writeStandard then writes the
 * description, built by body from standardHeader. Most tests load it into the fixture's database;
 * some build local ones so no state carries over.
 */
#include "mapFixture.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawPara.h"
#include "map/gdrIcon.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrTile.h"
#include "tests/fifoStandIn.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds a 16 by 16 indexed BMP whose top-left pixel has colour corner and every other pixel
// colour rest, and returns the file bytes. The icon tests treat that corner as the transparent
// key: pin's is magenta, flag's is black.
QByteArray bmpPicture(QRgb corner, QRgb rest) {
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable({corner, rest});
    // Index 1 everywhere first, then index 0 at the corner only.
    image.fill(1);
    image.setPixel(0, 0, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Two cards: card 0 is active below max and card 1 below 2000000. LoadsEverything reads the second
// threshold back from card(1).
const QByteArray kSchemeFile = "HeightColorMapper\n{\nNumCards=2\n"
                               "0\n{\nActiveBelowScale=max\n}\n"
                               "1\n{\nActiveBelowScale=2000000\n}\n}\n";

// A database with groups of every layer type, drawing parameter sets, two
// icons, two height-colour cards and a three-stage pyramid. Every value is
// written the way the engine writes it, so a saved copy must repeat it.
class DatabaseTest : public testing::Test {
protected:
    // Stage 0 runs from 1000000 up, stage 1 from 100000 to 1e+06, and stage 2 from 0 to 100000.
    // Tile 3 of stage 1 gets objects A and BB for block 0 and none for block 1. Tile 15 of stage 2
    // gets CCC for block 1.
    void SetUp() override {
        ASSERT_TRUE(QDir(fixture.dir()).mkpath(u"icons"_s));
        ASSERT_TRUE(QDir(fixture.dir()).mkpath(u"hcm"_s));
        writeIconsAndScheme();
        fixture.setStageCount(3);
        fixture.setStageRange(0, 1000000, "max");
        fixture.setStageRange(1, 100000, "1e+06");
        fixture.setStageRange(2, 0, "100000");
        fixture.putObjects(1, 3, 0, {"A", "BB"});
        fixture.putObjects(1, 3, 1, {}); // the lakes have nothing there
        fixture.putObjects(2, 15, 1, {"CCC"});
    }

    // Kept apart from SetUp so the FIFO test can put back each file it removes.
    void writeIconsAndScheme() {
        ASSERT_TRUE(
            fixture.writeFile(u"icons/pin.bmp"_s, bmpPicture(qRgb(255, 0, 255), 0xFF00FF00)));
        ASSERT_TRUE(fixture.writeFile(u"icons/flag.bmp"_s, bmpPicture(qRgb(0, 0, 0), 0xFFFF0000)));
        ASSERT_TRUE(fixture.writeFile(u"hcm/relief"_s, kSchemeFile));
    }

    // Absolute icon path, in the form the description stores it.
    QByteArray iconPath(const char* name) const {
        return gdrCodec::fromUnicode(fixture.dir()) + "/icons/" + name;
    }

    // The numbers after each layer name are its data type, stage and block id. They match the
    // putObjects calls in SetUp: roads holds block 0 in stage 1, and search has no stage. The
    // cities draw set 0 has CondValue 1 and an active icon; set 1 has an empty CondValue. The
    // ICONS blocks are numbered 2 for pin and 1 for flag.
    QByteArray body(const QByteArray& header) const {
        // Magenta with alpha 0, the alpha colour of every icon here.
        const QByteArray color = "\n{\nR=255\nG=0\nB=255\nA=0\n}\n";
        return header +
               "HEIGHTCOLOR_SHADER\n{\nHeightAmp=2\nLightAmp=1\nLightUAngle=0.5\n"
               "LightVAngle=0.25\n}\n"
               "ScaleZones\n{\nCount=2\n"
               "0\n{\nName=Places\nVisible=1\nDrawObjects\n{\n" +
               MapFixture::layerBlock(
                   "cities", 5, 2, 1,
                   "Fields\n{\nNAME\n{\nName=NAME\nType=14\nRowOffset=0\n}\n"
                   "GEOM\n{\nName=GEOM\nDBType=3\nType=5\nRowOffset=4\n}\n}\n"
                   "ConditionFieldName=NAME\nLabelFieldName=NAME\n"
                   "DrawParas\n{\n0\n{\nIsIconActive=1\nIcon\n{\nW=16\nH=16\nFile=" +
                       iconPath("pin.bmp") + "\nAlphaColor" + color +
                       "}\nCondValue=1\nEmbossed=2\n}\n"
                       "1\n{\nIsIconActive=0\nCondValue=\n}\n}\n") +
               MapFixture::layerBlock("roads", 6, 1, 0, MapFixture::geometryFields(6)) +
               MapFixture::layerBlock("lakes", 7, 1, 1, MapFixture::geometryFields(7)) +
               "}\n}\n"
               "1\n{\nName=Ground\nVisible=0\nDrawObjects\n{\n" +
               MapFixture::layerBlock("relief", 8, 0, 0, "W=4096\nH=2048\n") +
               MapFixture::layerBlock("landuse", 4, 0, 1, "W=256\nH=128\n") +
               MapFixture::layerBlock("search", 2, -1, -1, "NumRecords=12\n") + "}\n}\n}\n" +
               "ICONS\n{\nCount=2\n"
               "2\n{\nName=pin\nW=16\nH=16\nFile=" +
               iconPath("pin.bmp") + "\nAlphaColor" + color + "}\n" +
               "1\n{\nName=flag\nW=16\nH=16\nFile=" + iconPath("flag.bmp") + "\nAlphaColor" +
               color + "}\n}\n";
    }

    // These header values are read back one by one in LoadsEverything.
    QByteArray standardHeader() const {
        return MapFixture::headerBlock("map.rti", "PlanetRadius=6.4e+06\nHCMFilename=relief\n"
                                                  "AbsMinScale=250000\nInterpolScale=1e+06\n"
                                                  "NumHCM=2\n");
    }

    // With withDataFile false, no data file is written beside the description. The returned path
    // is what load takes.
    QByteArray writeStandard(bool withDataFile = true) {
        return fixture.writeDatabase(u"map"_s, body(standardHeader()), withDataFile);
    }

    MapFixture fixture;
    // Collects the caption and text of each notice the database raises.
    NotifierRecorder notifier;
    gdrDatabase database;
};

// Every key of a description as "block/block/key" -> value.
std::map<QString, QString> flatten(const QByteArray& text) {
    // Walks the parsed tree depth first with an explicit stack, prefixing each key with the names
    // of its enclosing blocks. A key repeated at the same path keeps its first value, since
    // emplace does not overwrite.
    gdrDescFile desc;
    desc.root().parse(text);
    std::map<QString, QString> out;
    struct Item {
        const gdrDescNode* node;
        QString path;
    };
    std::vector<Item> todo{{&desc.root(), QString()}};
    while (!todo.empty()) {
        const Item item = todo.back();
        todo.pop_back();
        for (int32_t i = 0; i < item.node->entryCount(); ++i)
            out.emplace(item.path + item.node->entryAt(i)->key(), item.node->entryAt(i)->value());
        for (int32_t i = 0; i < item.node->childCount(); ++i)
            todo.push_back(
                {item.node->childAt(i), item.path + item.node->childAt(i)->name() + u'/'});
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- loading

TEST_F(DatabaseTest, LoadsEverything) {
    // The database keeps the pool pointer it is given, as the stringPool check below shows.
    gdrStringPoolFile pool;
    ASSERT_TRUE(database.load(writeStandard().constData(), &pool));
    EXPECT_TRUE(notifier.texts.isEmpty());
    EXPECT_TRUE(database.isDataOk());
    EXPECT_TRUE(database.isChanged());
    EXPECT_STREQ(database.name().text(), "Testmap");
    EXPECT_EQ(database.planetRadius(), 6400000);
    EXPECT_EQ(database.absMinScale(), 250000);
    EXPECT_EQ(database.interpolScale(), 1e6);
    EXPECT_EQ(database.stringPool(), &pool);
    EXPECT_EQ(QString::fromLatin1(database.dataFileName().text()), fixture.dir() + u"/map.rti"_s);
    EXPECT_STREQ(database.hcmFileName().text(), "relief");
    EXPECT_EQ(database.cardCount(), 2);
    EXPECT_EQ(database.card(1).activeBelowScale(), 2000000);
    EXPECT_EQ(database.heightAmp(), 2);

    const gdrPyramid& pyramid = database.pyramid();
    ASSERT_EQ(pyramid.stageCount(), 3);
    EXPECT_EQ(pyramid.stageAt(1)->minScale(), 100000);
    EXPECT_EQ(pyramid.stageAt(1)->maxScale(), 1e6);
    // Tile positions must equal those the fixture recorded when writing the data file.
    EXPECT_EQ(pyramid.stageAt(1)->tileAt(3)->dataFpos(), fixture.dataFpos(1, 3));

    ASSERT_EQ(database.groupCount(), 2);
    gdrLayerGroup* places = database.findGroup("Places");
    gdrLayerGroup* ground = database.findGroup("Ground");
    ASSERT_TRUE(places && ground);
    EXPECT_FALSE(ground->isVisible());
    // Data type and stage index of each layer: Places' three first, then Ground's. The -1 of
    // search is compared with stageAt(-1).
    const int32_t types[] = {5, 6, 7, 8, 4, 2};
    const int32_t stages[] = {2, 1, 1, 0, 0, -1};
    for (int i = 0; i < 6; ++i) {
        // i % 3 walks each group's layers in description order.
        const gdrLayer* layer = (i < 3 ? places : ground)->layerAt(i % 3);
        EXPECT_EQ(layer->dataType(), types[i]);
        EXPECT_TRUE(layer->isCompiled());
        EXPECT_EQ(layer->stage(), pyramid.stageAt(stages[i])) << i;
    }
    const gdrLayer* cities = places->findLayer("cities");
    ASSERT_EQ(cities->drawParaCount(), 2);
    EXPECT_TRUE(cities->drawParaAt(0)->isIconActive());
    EXPECT_EQ(cities->drawParaAt(0)->iconWidth(), 16);
    // Condition value 1 picks set 0, whose CondValue is 1. Value 2 matches nothing and falls to
    // set 1, whose CondValue is empty.
    EXPECT_EQ(cities->drawParaFor("1"), cities->drawParaAt(0));
    EXPECT_EQ(cities->drawParaFor("2"), cities->drawParaAt(1));
    EXPECT_EQ(cities->labelField(), cities->fieldAt(0));
    EXPECT_EQ(ground->findLayer("search")->recordCount(), 12);

    ASSERT_EQ(database.iconCount(), 2);
    const gdrIcon* pin = database.findIcon("pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isLoaded());
    // Pin's corner is magenta, equal to its alpha colour, so it loads transparent; flag's black
    // corner stays opaque.
    EXPECT_EQ(pin->pixel(0, 0)->alpha, 0); // magenta keyed out
    EXPECT_EQ(database.findIcon("flag")->pixel(0, 0)->alpha, 255);
    EXPECT_EQ(database.findIcon("none"), nullptr);
}

TEST_F(DatabaseTest, MissingDataFileIsToldOnceAndTheRestStillLoads) {
    // Without the data file the load returns false, yet groups and icons below still load.
    EXPECT_FALSE(database.load(writeStandard(false).constData(), nullptr));
    EXPECT_EQ(notifier.captions, QStringList{u"Geodrom::Database"_s});
    EXPECT_EQ(notifier.texts, QStringList{u"RTI-File not found!"_s});
    EXPECT_FALSE(database.isDataOk());
    // One stage remains, not the three the description names, because the pyramid is read from the
    // missing data file.
    EXPECT_EQ(database.pyramid().stageCount(), 1); // the pyramid is not read
    ASSERT_EQ(database.groupCount(), 2);
    EXPECT_EQ(database.iconCount(), 2);
    EXPECT_TRUE(database.findIcon("pin")->isLoaded());
    for (int32_t g = 0; g < database.groupCount(); ++g)
        for (int32_t l = 0; l < database.groupAt(g)->layerCount(); ++l)
            EXPECT_FALSE(database.groupAt(g)->layerAt(l)->isCompiled());
    // Only the root stage is left, and none of its layers is drawn.
    EXPECT_TRUE(database.selectForScale(5000));
    EXPECT_EQ(database.pyramid().currentStage(), &database.pyramid().rootStage());
    EXPECT_EQ(database.pyramid().collectVisibleLayers(5000), 0);
}

// A journal planted beside the description renames and removes nothing. A
// set loads only with no journal or one carried out: a refused one fails
// the load as a set cut short does, and says which, why and what mends it.
TEST_F(DatabaseTest, AHostileJournalFailsTheLoadAndChangesNothing) {
    // Two files, victim and victim_new, lie in a directory outside the map directory. They are
    // reachable directly and through the symlink sub inside it; both must keep their content.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QByteArray victim = QFile::encodeName(outside.filePath(u"victim"_s));
    for (const QString& name : {u"victim"_s, u"victim_new"_s}) {
        QFile file(outside.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("precious"), 8);
    }
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(fixture.dir() + u"/sub"_s).constData()),
              0);
    const QByteArray path = writeStandard();
    // The journal's first line names set 1, not set 2. Its entries name the outside files, one
    // directly and one through the symlink.
    ASSERT_TRUE(fixture.writeFile(u"map.rns_commit"_s,
                                  "atlas file set 1\nR\t" + victim + "_new\t" + victim + "\nD\t\t" +
                                      QFile::encodeName(fixture.dir()) + "/sub/victim_new\n"));
    // The refused journal fails the whole load and raises exactly one notice with the journal
    // path, the reason and the remedy.
    EXPECT_FALSE(database.load(path.constData(), nullptr));
    EXPECT_FALSE(database.isDataOk());
    ASSERT_EQ(notifier.texts.size(), 1);
    EXPECT_EQ(notifier.texts[0],
              u"Map files incomplete: the commit journal %1/map.rns_commit is refused (it does "
              "not start with \"atlas file set 2\"). The map loads once a compile has written "
              "it whole."_s.arg(fixture.dir()));
    // Victim still holds its bytes, and victim_new still exists.
    QFile file(QFile::decodeName(victim));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "precious");
    EXPECT_TRUE(QFile::exists(QFile::decodeName(victim) + u"_new"_s));
}

TEST_F(DatabaseTest, MissingDescriptionLeavesItEmpty) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    // A missing description after a good load clears groups, icons and the data file name, and
    // raises no notice.
    EXPECT_FALSE(database.load(fixture.path(u"other.rns"_s).constData(), nullptr));
    EXPECT_EQ(database.groupCount(), 0);
    EXPECT_EQ(database.iconCount(), 0);
    EXPECT_FALSE(database.isDataOk());
    EXPECT_TRUE(database.dataFileName().isEmpty());
    EXPECT_TRUE(notifier.texts.isEmpty());
}

// A FIFO in place of any file of the database would make the load wait for
// a writer; it loads as if that file were missing.
TEST_F(DatabaseTest, AFifoInPlaceOfAFileLoadsAsIfTheFileWereMissing) {
    // The results of one load that change when a needed file is missing. They are compared whole
    // through the defaulted operator==.
    struct Outcome {
        bool loaded = false;
        QStringList notices;
        bool dataOk = false;
        int32_t groups = 0;
        double secondCardBelow = 0;
        bool pinLoaded = false;
        bool operator==(const Outcome&) const = default;
    };
    // Each call clears earlier notices and loads into a new database, so no state carries between
    // rounds.
    const auto load = [&] {
        notifier.texts.clear();
        gdrDatabase db;
        Outcome outcome;
        outcome.loaded = db.load(fixture.path(u"map.rns"_s).constData(), nullptr);
        outcome.notices = notifier.texts;
        outcome.dataOk = db.isDataOk();
        outcome.groups = db.groupCount();
        // Card 1's threshold shows whether hcm/relief was read.
        outcome.secondCardBelow = db.card(1).activeBelowScale();
        const gdrIcon* pin = db.findIcon("pin");
        outcome.pinLoaded = pin && pin->isLoaded();
        return outcome;
    };
    writeStandard();
    const Outcome whole = load();
    // Description, data file, scheme and one icon in turn. Each is removed to learn its missing
    // outcome, then a FIFO takes its place, and the load must give that same outcome.
    for (const QString& name : {u"map.rns"_s, u"map.rti"_s, u"hcm/relief"_s, u"icons/pin.bmp"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Puts back the files removed in the previous round.
        writeIconsAndScheme();
        writeStandard();
        ASSERT_TRUE(QFile::remove(fixture.dir() + u'/' + name));
        const Outcome missing = load();
        // Proves the file matters, so the equality that follows means the FIFO was treated as
        // absent.
        EXPECT_FALSE(missing == whole) << "the file is needed";
        FifoStandIn fifo(fixture.dir() + u'/' + name);
        ASSERT_TRUE(fifo.isValid());
        EXPECT_TRUE(load() == missing);
        EXPECT_EQ(fifo.released(), 0) << "the load waited on the FIFO";
    }
}

// map.v2.rti is cut at its first dot, which leads to the map.rns that writeStandard wrote.
TEST_F(DatabaseTest, PathUpToItsFirstDotNamesTheDescription) {
    writeStandard();
    EXPECT_TRUE(database.load(fixture.path(u"map.v2.rti"_s).constData(), nullptr));
    EXPECT_EQ(database.groupCount(), 2);
}

TEST_F(DatabaseTest, HeaderValues) {
    // Each case loads a header with only the given keys. A negative, NaN, infinite or huge radius
    // or scale falls back to 6375000 and 400000. DATAFilename keeps the part after the backslash,
    // placed in the map directory; with no key the name is the directory and a slash. HCMFilename
    // <default>.hcm gives <default>, and another name becomes hcm/ plus its last part. Card count
    // is 1 with no NumHCM, 2 for 7, and 0 for -3.
    const struct {
        const char* keys;
        QString dataFile; // relative to the directory
        const char* hcm;
        double radius;
        double absMinScale;
        int32_t cards;
    } cases[] = {
        {"DATAFilename=data\\world.rti\n", u"/world.rti"_s, "<default>", 6375000, 400000, 1},
        {"", u"/"_s, "<default>", 6375000, 400000, 1},
        {"HCMFilename=<default>.hcm\nNumHCM=7\n", u"/"_s, "<default>", 6375000, 400000, 2},
        {"HCMFilename=dir\\missing.hcm\nNumHCM=-3\n", u"/"_s, "/hcm/missing.hcm", 6375000, 400000,
         0},
        {"PlanetRadius=-5\nAbsMinScale=-1\n", u"/"_s, "<default>", 6375000, 400000, 1},
        {"PlanetRadius=nan\nAbsMinScale=inf\n", u"/"_s, "<default>", 6375000, 400000, 1},
        {"PlanetRadius=1e300\nAbsMinScale=1e300\n", u"/"_s, "<default>", 6375000, 400000, 1},
        {"PlanetRadius=3396000\nAbsMinScale=5000\n", u"/"_s, "<default>", 3396000, 5000, 1},
    };
    for (const auto& c : cases) {
        // A previous load with other values must not leak into this one.
        fixture.writeDatabase(u"prev"_s, MapFixture::headerBlock("", "PlanetRadius=1000\n"));
        gdrDatabase db;
        // Loads a description with PlanetRadius=1000 first, so each case shows that load resets
        // values its header leaves out.
        db.load(fixture.path(u"prev.rns"_s).constData(), nullptr);
        const QByteArray header = "header\n{\n" + QByteArray(c.keys) + "}\n";
        // Its return is ignored, since the data file is absent; the header values are set all the
        // same, as the checks show.
        db.load(fixture.writeDatabase(u"h"_s, header, false).constData(), nullptr);
        EXPECT_EQ(QString::fromLatin1(db.dataFileName().text()), fixture.dir() + c.dataFile)
            << c.keys;
        // An expected hcm beginning with '/' is relative to the map directory.
        const QByteArray hcm =
            c.hcm[0] == '/' ? gdrCodec::fromUnicode(fixture.dir()) + c.hcm : QByteArray(c.hcm);
        EXPECT_EQ(QByteArray(db.hcmFileName().text()), hcm) << c.keys;
        EXPECT_EQ(db.planetRadius(), c.radius) << c.keys;
        EXPECT_EQ(db.absMinScale(), c.absMinScale) << c.keys;
        EXPECT_EQ(db.cardCount(), c.cards) << c.keys;
    }
}

// ---------------------------------------------------------------- cards and stages

TEST_F(DatabaseTest, CardChoice) {
    // Pairs are checked in order because a scale that changes nothing keeps the previous card. In
    // the first case, 5e6 is not below 2000000 and gives card 0. 1e6 and 1999999 are below it and
    // give card 1. Exactly 2e6 is not below, so card 0 returns.
    const struct {
        const char* first;
        const char* second;
        std::vector<std::pair<double, int32_t>> scaleToCard; // in order
    } cases[] = {
        {"max", "2000000", {{5e6, 0}, {1e6, 1}, {2e6, 0}, {1999999, 1}, {1e300, 0}}},
        // Rising thresholds: the second card never qualifies, the first only
        // below its threshold; otherwise the current card stays.
        {"2000000", "max", {{1e6, 0}, {5e6, 0}, {1e300, 0}}},
        {"3000000", "2000000", {{1e6, 1}, {2.5e6, 0}, {5e6, 0}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fixture.writeFile(
            u"hcm/cards"_s,
            "HeightColorMapper\n{\nNumCards=2\n0\n{\nActiveBelowScale=" + QByteArray(c.first) +
                "\n}\n1\n{\nActiveBelowScale=" + QByteArray(c.second) + "\n}\n}\n"));
        gdrDatabase db;
        // Only the file name part is kept as hcmFileName.
        ASSERT_TRUE(db.loadHeightColorMapper(fixture.path(u"hcm/cards"_s).constData()));
        EXPECT_STREQ(db.hcmFileName().text(), "cards");
        for (const auto& [scale, card] : c.scaleToCard) {
            db.selectForScale(scale);
            EXPECT_EQ(db.currentCardIndex(), card) << c.first << " " << c.second << " " << scale;
        }
    }
}

// NumCards 5 yields two cards. NumCards 0 yields none and leaves card 0's threshold at its initial
// 1e308. A file whose top block has another name, and an absent file, both fail and leave
// hcmFileName at the last successful load.
TEST_F(DatabaseTest, SchemeFileCardCount) {
    ASSERT_TRUE(fixture.writeFile(u"five"_s, "HeightColorMapper\n{\nNumCards=5\n}\n"));
    ASSERT_TRUE(fixture.writeFile(u"none"_s, "HeightColorMapper\n{\nNumCards=0\n"
                                             "0\n{\nActiveBelowScale=1\n}\n}\n"));
    ASSERT_TRUE(fixture.writeFile(u"other"_s, "Something\n{\n}\n"));
    EXPECT_TRUE(database.loadHeightColorMapper(fixture.path(u"five"_s).constData()));
    EXPECT_EQ(database.cardCount(), 2);
    EXPECT_TRUE(database.loadHeightColorMapper(fixture.path(u"none"_s).constData()));
    EXPECT_EQ(database.cardCount(), 0);
    EXPECT_EQ(database.card(0).activeBelowScale(), 1e308); // untouched
    EXPECT_FALSE(database.loadHeightColorMapper(fixture.path(u"other"_s).constData()));
    EXPECT_FALSE(database.loadHeightColorMapper(fixture.path(u"absent"_s).constData()));
    EXPECT_STREQ(database.hcmFileName().text(), "none");
}

TEST_F(DatabaseTest, RecolouringTouchesTheCardsInUseAndRestores) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    gdrBgra sea;
    sea.setValue(0xFF0000C0u);
    gdrBgra before;
    // Card 1's colour at height -10, kept for the restore check.
    database.card(1).colorAt(-10, before);
    database.recolorIndexRange(-999, 8850, -999, 0, sea);
    for (int32_t card = 0; card < 2; ++card) {
        gdrBgra got;
        database.card(card).colorAt(-10, got); // heights are all 0 in the default card
        EXPECT_EQ(got.value(), sea.value());
    }
    database.restoreCardColors();
    gdrBgra restored;
    database.card(1).colorAt(-10, restored);
    EXPECT_EQ(restored.value(), before.value());
}

TEST_F(DatabaseTest, StagesAndTilesThroughTheDatabase) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    // Ground is hidden in the description; shown now, so its layers count at coarse scales.
    database.findGroup("Ground")->setVisible(true);
    // 50000 lies in stage 2's range, whose only layer is cities, in the visible Places group.
    EXPECT_TRUE(database.selectForScale(50000));
    EXPECT_EQ(database.pyramid().currentStage(), database.pyramid().stageAt(2));
    EXPECT_EQ(database.pyramid().collectVisibleLayers(50000), 1);
    // 5000000 selects stage 0, which holds relief and landuse; search has no stage.
    EXPECT_TRUE(database.selectForScale(5000000));
    EXPECT_EQ(database.pyramid().collectVisibleLayers(5000000), 2); // relief, then landuse
    EXPECT_EQ(database.firstDrawLayer(), database.findGroup("Ground")->findLayer("landuse"));

    ASSERT_TRUE(database.selectForScale(500000));
    // At 500000, stage 1 is current. The coordinate (1 << 24) - 1 on both axes lands in its tile
    // 3, where SetUp put A and BB for the roads' block.
    gdrTile* tile = database.tileAt((1u << 24) - 1, (1u << 24) - 1);
    ASSERT_EQ(tile, database.pyramid().stageAt(1)->tileAt(3));
    ASSERT_TRUE(database.pyramid().loadTile(tile));
    const gdrLayer* roads = database.findGroup("Places")->findLayer("roads");
    const uint8_t* first = tile->firstObject(roads->blockId());
    ASSERT_NE(first, nullptr);
    // firstObject and nextObject walk A, then BB, then return null.
    EXPECT_EQ(*first, 'A');
    EXPECT_EQ(*tile->nextObject(), 'B');
    EXPECT_EQ(tile->nextObject(), nullptr);
    database.unloadTiles();
    EXPECT_FALSE(tile->isLoaded());

    EXPECT_TRUE(database.dataFileExists());
    // Once the data file is removed, dataFileExists and isDataOk both report false without a
    // reload.
    ASSERT_TRUE(QFile::remove(fixture.dir() + u"/map.rti"_s));
    EXPECT_FALSE(database.dataFileExists());
    EXPECT_FALSE(database.isDataOk());
}

// ---------------------------------------------------------------- groups, layers, icons

TEST_F(DatabaseTest, LegendSwitches) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    gdrLayerGroup* places = database.findGroup("Places");
    // A null group is never visible. Value -1 refers to the group's own visibility, as the change
    // to places shows.
    EXPECT_FALSE(database.isGroupVisible(nullptr, -1));
    EXPECT_TRUE(database.isGroupVisible(places, -1));
    // Clears the changed flag so the check below proves that setGroupVisible sets it.
    database.setChanged(false);
    EXPECT_TRUE(database.setGroupVisible(places, -1, false));
    EXPECT_FALSE(places->isVisible());
    EXPECT_TRUE(database.isChanged());

    // Value 1 picks the cities' first set (and no set of the other layers).
    EXPECT_TRUE(database.isGroupVisible(places, 1));
    EXPECT_TRUE(database.setGroupVisible(places, 1, false));
    EXPECT_FALSE(places->findLayer("cities")->drawParaAt(0)->isActive());
    EXPECT_TRUE(places->findLayer("cities")->drawParaAt(1)->isActive());
    EXPECT_FALSE(database.isGroupVisible(places, 1));
    // Value 2 matches no CondValue and so reaches set 1, which stayed active.
    EXPECT_TRUE(database.isGroupVisible(places, 2)); // the default set
}

TEST_F(DatabaseTest, RemovingLayersAndGroups) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    gdrLayerGroup* places = database.findGroup("Places");
    gdrLayer* roads = places->findLayer("roads");
    gdrStage* stage = roads->stage();
    // Removing a layer also takes it out of its stage. Removing Places then empties stage 2, which
    // held only cities.
    EXPECT_TRUE(database.removeLayer(roads));
    EXPECT_EQ(places->layerCount(), 2);
    EXPECT_FALSE(stage->hasLayer(roads));
    EXPECT_TRUE(database.removeGroup(places));
    EXPECT_EQ(database.groupCount(), 1);
    EXPECT_EQ(database.pyramid().stageAt(2)->layerCount(), 0);
    // The database does not hold this group, yet removeGroup returns true and the count stays at
    // 1.
    gdrLayerGroup stranger;
    EXPECT_TRUE(database.removeGroup(&stranger));
    EXPECT_EQ(database.groupCount(), 1);
}

TEST_F(DatabaseTest, AddedIconTakesItsCornerAsKey) {
    // A missing picture yields no icon.
    EXPECT_EQ(database.addIcon("x", fixture.path(u"icons/none.bmp"_s).constData()), nullptr);
    gdrIcon* icon = database.addIcon("pin", fixture.path(u"icons/pin.bmp"_s).constData());
    ASSERT_NE(icon, nullptr);
    // The key is pixel (0, 0), magenta with alpha 0 (0x00FF00FF). That pixel loads transparent
    // while the others keep their opaque green.
    EXPECT_EQ(icon->alphaColor().value(), 0x00FF00FFu);
    EXPECT_EQ(icon->pixel(0, 0)->alpha, 0);
    EXPECT_EQ(icon->pixel(5, 5)->value(), 0xFF00FF00u);
    EXPECT_EQ(database.findIcon("pin"), icon);
    EXPECT_TRUE(database.removeIcon("pin"));
    EXPECT_FALSE(database.removeIcon("pin"));
}

// ---------------------------------------------------------------- saving

TEST_F(DatabaseTest, SaveAndLoadAgainKeepsEveryKey) {
    // Saving over map.rns keeps the previous text as map.rns_bak and leaves no map.rns_new behind.
    const QByteArray path = writeStandard();
    const QByteArray original = fixture.readFile(u"map.rns"_s);
    ASSERT_TRUE(database.load(path.constData(), nullptr));
    ASSERT_TRUE(database.save(path.constData()));
    const QByteArray saved = fixture.readFile(u"map.rns"_s);
    EXPECT_EQ(fixture.readFile(u"map.rns_bak"_s), original);
    EXPECT_FALSE(QFile::exists(fixture.dir() + u"/map.rns_new"_s));

    // Every key of the original must come back with its value; the saved file may add keys of its
    // own.
    const std::map<QString, QString> before = flatten(original);
    const std::map<QString, QString> after = flatten(saved);
    for (const auto& [key, value] : before) {
        const auto found = after.find(key);
        ASSERT_NE(found, after.end()) << key.toStdString();
        EXPECT_EQ(found->second, value) << key.toStdString();
    }

    // A second load and save must reproduce the saved text byte for byte, so the format settles
    // after one round.
    gdrDatabase again;
    ASSERT_TRUE(again.load(path.constData(), nullptr));
    ASSERT_TRUE(again.save(path.constData()));
    EXPECT_EQ(fixture.readFile(u"map.rns"_s), saved);
    EXPECT_EQ(fixture.readFile(u"map.rns_bak"_s), saved);
}

// Icon blocks are numbered down from the count: with a third icon added, pin gets 3, flag 2 and
// the new icon 1.
TEST_F(DatabaseTest, IconBlocksCountDown) {
    ASSERT_TRUE(database.load(writeStandard().constData(), nullptr));
    ASSERT_TRUE(database.addIcon("third", fixture.path(u"icons/flag.bmp"_s).constData()));
    ASSERT_TRUE(database.save(fixture.path(u"map.rns"_s).constData()));
    gdrDescFile desc;
    ASSERT_TRUE(desc.load(fixture.path(u"map.rns"_s).constData()));
    ASSERT_TRUE(desc.enterBlock(u"ICONS"_s));
    QStringList order;
    QString name;
    // Each numbered block is left again after its Name is read, before the next block is fetched.
    for (bool more = desc.firstBlock(name); more; more = desc.nextBlock(name)) {
        QString iconName;
        desc.readString(u"Name"_s, iconName);
        order << name + u'=' + iconName;
        desc.leaveBlock();
    }
    EXPECT_EQ(order, (QStringList{u"3=pin"_s, u"2=flag"_s, u"1=third"_s}));
}

TEST_F(DatabaseTest, FailedWriteLeavesTheOldDescription) {
    const QByteArray path = writeStandard();
    const QByteArray original = fixture.readFile(u"map.rns"_s);
    ASSERT_TRUE(database.load(path.constData(), nullptr));
    // The new file cannot be made where a directory stands.
    ASSERT_TRUE(QDir(fixture.dir()).mkpath(u"map.rns_new"_s));
    // The save fails, map.rns stays as it was, and no backup is made.
    EXPECT_FALSE(database.save(path.constData()));
    EXPECT_EQ(fixture.readFile(u"map.rns"_s), original);
    EXPECT_FALSE(QFile::exists(fixture.dir() + u"/map.rns_bak"_s));
}

TEST_F(DatabaseTest, SavingWithoutDataFileNameNamesOne) {
    // From an empty database, save names the data file after the description path up to its first
    // dot, plus .rti. It writes the current version and the defaults: HCMFilename <default>,
    // radius 6.375e+06, and one pyramid stage.
    database.reset();
    database.newGroup()->setName("Only");
    ASSERT_TRUE(database.save(fixture.path(u"fresh.x.rns"_s).constData()));
    EXPECT_EQ(QString::fromLatin1(database.dataFileName().text()), fixture.dir() + u"/fresh.rti"_s);
    EXPECT_EQ(database.version(), gdrDatabase::kVersion);
    const std::map<QString, QString> keys = flatten(fixture.readFile(u"fresh.rns"_s));
    EXPECT_EQ(keys.at(u"header/DATAFilename"_s), u"fresh.rti"_s);
    EXPECT_EQ(keys.at(u"header/HCMFilename"_s), u"<default>"_s);
    EXPECT_EQ(keys.at(u"header/PlanetRadius"_s), u"6.375e+06"_s);
    EXPECT_EQ(keys.at(u"ScaleZones/0/Name"_s), u"Only"_s);
    EXPECT_EQ(keys.at(u"PYRAMID/NumStages"_s), u"1"_s);
}
