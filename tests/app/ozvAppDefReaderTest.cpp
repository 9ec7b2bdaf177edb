/*
 * Tests how ozvAppDefReader turns appdef.txt into view records, a view menu, search data sets,
 * global settings and error boxes, along with the data locator, directory prefixes and view list
 * it uses. Before each test, AppDefTest builds a fresh base with atlas/, search/ and gui/ and a
 * loadable string pool. writeAppDef puts the stringpool block before what it writes, so a test
 * states only the blocks it checks. boxes.script answers prompts and boxes.shown records them.
 * TearDown resets the global codec, field names and wait cursors that reading changes.
 */
#include "appTestSupport.h"
#include "mapFixture.h"

#include "app/ozvAppDefReader.h"
#include "app/ozvAppDirs.h"
#include "app/ozvFieldNames.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Points at search/atlas.pool, which writePool creates in SetUp.
const QByteArray kPoolBlock = "stringpool\n{\nfile=atlas.pool\n}\n";
const QString kInternal = u"OZV - Interner Dateifehler!"_s;
const QString kMediumCaption = u"Atlasdaten nicht gefunden!"_s;
// The smallest usable "views" block: one view of the map "topo".
const QByteArray kOneView = "views\n{\nTopo\n{\nfile=topo.rns\n}\n}\n";

// Script answers return the index of the chosen button: 0 is "OK", 1 is "Abbruch", in the order
// the prompt lists them.
int32_t chooseOk() {
    return 0;
}
int32_t chooseCancel() {
    return 1;
}

// A base directory with "atlas/", "search/" and "gui/", a string pool and the
// reader with scripted boxes and drive roots given by the test.
class AppDefTest : public testing::Test {
protected:
    // Each test starts from this base with a valid pool, so a test breaks only the part it
    // examines.
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        for (const char* sub : {"atlas", "search", "gui"})
            ASSERT_TRUE(QDir(fixture.dir()).mkpath(QLatin1String(sub)));
        ozvAppDirs::setBase(fixture.dir());
        writePool();
    }
    void TearDown() override {
        // The reader changes process-wide state; resetting it keeps one test's code page, field
        // names or wait cursor from reaching the next.
        gdrCodec::reset();
        ozvFieldNames::current() = ozvFieldNames();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void writePool() {
        gdrStringPoolFile written;
        // "Berlin" is the pool's only string, so find returns 0 for it.
        written.intern("Berlin");
        ASSERT_TRUE(written.save(fixture.path(u"search/atlas.pool"_s).constData(), false, false));
    }
    // A map description with its data file below the data directory.
    void writeMap(const QString& name, bool withDataFile = true) {
        // The header names <name>.rti; with withDataFile false that data file is left out, so
        // loading the view fails.
        fixture.writeDatabase(u"atlas/"_s + name, MapFixture::headerBlock(name.toLatin1() + ".rti"),
                              withDataFile);
    }
    bool writeAppDef(const QByteArray& text) {
        return fixture.writeFile(u"appdef.txt"_s, kPoolBlock + text);
    }
    QString basePath(const QString& name) const { return QDir(fixture.dir()).filePath(name); }

    // Declaration order matters: locator needs drives and boxes, and reader needs views, pool,
    // locator and boxes, all built before them.
    MapFixture fixture;
    NotifierRecorder notices;
    ozvViewList views;
    gdrStringPoolFile pool;
    FixedDriveRoots drives;
    ScriptedMessageBoxes boxes;
    ozvDataLocator locator{drives, boxes};
    ozvAppDefReader reader{views, pool, locator, boxes};
};

TEST_F(AppDefTest, ViewsAreNumberedFrom100DepthFirstAndBlocksWithoutFileBecomeSubmenus) {
    for (const char* name : {"a", "b", "c", "d", "e"})
        writeMap(QLatin1String(name));
    // Trace: Erste gets 100, Zweite and Dritte inside Gruppe get 101 and 102, Leer has no file or
    // child and is skipped, Letzte gets 103, and its child Kind is ignored; startfile b.rns
    // selects 101.
    ASSERT_TRUE(writeAppDef("views\n{\nstartfile=b.rns\n"
                            "Erste\n{\nfile=a.rns\n}\n"
                            "Gruppe\n{\nZweite\n{\nfile=b.rns\n}\nDritte\n{\nfile=c.rns\n}\n}\n"
                            "Leer\n{\n}\n"
                            "Letzte\n{\nfile=d.rns\nKind\n{\nfile=e.rns\n}\n}\n"
                            "}\n"));
    ASSERT_TRUE(reader.read());
    EXPECT_TRUE(boxes.shown.empty());

    const struct {
        const char* menuText;
        int32_t id;
        const char* file;
    } expected[] = {{"Erste", 100, "atlas/a.rns"},
                    {"Zweite", 101, "atlas/b.rns"},
                    {"Dritte", 102, "atlas/c.rns"},
                    {"Letzte", 103, "atlas/d.rns"}};
    ASSERT_EQ(views.count(), 4) << "the child of a view is no view";
    for (int32_t i = 0; i < views.count(); ++i) {
        const ozvViewDef* view = views.at(i);
        EXPECT_EQ(view->menuText(), QLatin1String(expected[i].menuText));
        EXPECT_EQ(view->menuId(), expected[i].id);
        EXPECT_EQ(view->file(), basePath(QLatin1String(expected[i].file)));
        EXPECT_TRUE(view->lighting.on);
        EXPECT_EQ(view->stringPool(), &pool);
        EXPECT_TRUE(view->database().isDataOk()) << "every database is loaded";
    }

    const std::vector<ozvViewMenuEntry>& menu = reader.viewMenu();
    // Gruppe has no file, so it becomes a submenu entry without an id; Leer adds nothing.
    ASSERT_EQ(menu.size(), 3u) << "an empty block adds no entry";
    EXPECT_EQ(menu[0].text, u"Erste"_s);
    EXPECT_EQ(menu[0].id, 100);
    EXPECT_TRUE(menu[1].isSubmenu());
    EXPECT_EQ(menu[1].text, u"Gruppe"_s);
    ASSERT_EQ(menu[1].children.size(), 2u);
    EXPECT_EQ(menu[1].children[0].id, 101);
    EXPECT_EQ(menu[1].children[1].text, u"Dritte"_s);
    EXPECT_EQ(menu[2].id, 103);
    EXPECT_TRUE(menu[2].children.empty());

    EXPECT_EQ(reader.startId(), 101);
    EXPECT_TRUE(pool.isLoaded());
    EXPECT_EQ(pool.find("Berlin"), 0);
}

TEST_F(AppDefTest, ViewEntryReadsItsSettings) {
    writeMap(u"topo"_s);
    // navimap and hcmfile stay as written, while legendfile gets the gui/ prefix.
    ASSERT_TRUE(writeAppDef("views\n{\nTopo\n{\nfile=topo.rns\nnavimap=nav.bmp\n"
                            "searchdata=orte\nlegendfile=legende.txt\nshadeable=1\n"
                            "navimap_nightshadow\n{\nenable=1\ntransparency=0.5\n"
                            "color\n{\nR=1\nG=2\nB=3\n}\n}\n"
                            "HCMSchemes\n{\ndefault=Zwei\nEins\n{\nhcmfile=1.hcm\n}\n"
                            "Ohne\n{\n}\nZwei\n{\nhcmfile=2.hcm\n}\n}\n}\n}\n"));
    ASSERT_TRUE(reader.read());
    ASSERT_EQ(views.count(), 1);
    const ozvViewDef& view = *views.at(0);
    EXPECT_EQ(view.overviewImage(), u"nav.bmp"_s);
    EXPECT_EQ(view.searchDataSet(), u"orte"_s);
    EXPECT_EQ(view.legendFile(), ozvAppDirs::gui() + u"legende.txt"_s);
    EXPECT_TRUE(view.isShadeable());
    EXPECT_TRUE(view.nightShadow.enabled);
    EXPECT_DOUBLE_EQ(view.nightShadow.transparency, 0.5);
    // R=1, G=2, B=3 with no alpha give 0xFF010203.
    EXPECT_EQ(view.nightShadow.color, 0xFF010203u) << "a missing alpha is 255";
    // Ohne has no hcmfile and is dropped, so Zwei moves to index 1.
    ASSERT_EQ(view.colorSchemes().size(), 2u) << "a scheme without file adds nothing";
    EXPECT_EQ(view.colorSchemes()[1]->name, u"Zwei"_s);
    EXPECT_EQ(view.colorSchemes()[1]->hcmFile, u"2.hcm"_s);
    ASSERT_NE(view.defaultColorScheme(), nullptr);
    EXPECT_EQ(view.defaultColorScheme()->name, u"Zwei"_s);
    EXPECT_EQ(view.name(), u"?"_s) << "views keep the default name";
    EXPECT_EQ(reader.startId(), -1) << "no startfile";
}

TEST_F(AppDefTest, DefaultColorSchemeIsTheNamedOneTheFirstOrNone) {
    const struct {
        const char* schemes;
        const char* expected; // null: no default scheme
    } cases[] = {
        {"A\n{\nhcmfile=a.hcm\n}\nB\n{\nhcmfile=b.hcm\n}\n", "A"},
        {"default=B\nA\n{\nhcmfile=a.hcm\n}\nB\n{\nhcmfile=b.hcm\n}\n", "B"},
        {"default=b\nA\n{\nhcmfile=a.hcm\n}\nB\n{\nhcmfile=b.hcm\n}\n", nullptr},
        {"", nullptr},
    };
    writeMap(u"m"_s);
    for (const auto& c : cases) {
        // A fresh list and reader for each case, while the same appdef.txt is overwritten.
        ozvViewList list;
        ozvAppDefReader caseReader(list, pool, locator, boxes);
        ASSERT_TRUE(writeAppDef(QByteArray("views\n{\nV\n{\nfile=m.rns\nHCMSchemes\n{\n") +
                                c.schemes + "}\n}\n}\n"));
        ASSERT_TRUE(caseReader.read());
        ASSERT_EQ(list.count(), 1);
        const ozvColorScheme* scheme = list.at(0)->defaultColorScheme();
        if (c.expected) {
            ASSERT_NE(scheme, nullptr) << c.schemes;
            EXPECT_EQ(scheme->name, QLatin1String(c.expected));
        } else {
            EXPECT_EQ(scheme, nullptr) << c.schemes;
        }
    }
}

TEST_F(AppDefTest, SearchDataSetsFollowTheViewsWithTheirIndexFiles) {
    writeMap(u"topo"_s);
    fixture.writeDatabase(u"search/orte"_s, MapFixture::headerBlock("orte.rti"));
    // count=3 looks up blocks named "0", "1" and "2": "01" and "5" never match, "1" is absent, and
    // of the two "2" blocks the first wins; kaputt has no file.
    ASSERT_TRUE(writeAppDef("views\n{\nstartfile=orte.rns\nTopo\n{\nfile=topo.rns\n}\n}\n"
                            "search\n{\n"
                            "kaputt\n{\nindexfiles\n{\ncount=1\n}\n}\n"
                            "orte\n{\nfile=orte.rns\nindexfiles\n{\ncount=3\n"
                            "2\n{\nstrID=id\nfile=orte_id.idx\n}\n"
                            "01\n{\nstrID=null\n}\n5\n{\nstrID=fuenf\n}\n"
                            "0\n{\nstrID=name\nfile=orte_name.idx\n}\n"
                            "2\n{\nstrID=zweite\n}\n}\n}\n"
                            "riesig\n{\nfile=orte.rns\nindexfiles\n{\ncount=2147483647\n"
                            "7\n{\nfile=sieben.idx\n}\n}\n}\n"
                            "}\n"));
    ASSERT_TRUE(reader.read());

    // The set without a file warns but does not end the read.
    ASSERT_EQ(boxes.shown.size(), 1u) << "one warning for the set without file";
    EXPECT_EQ(boxes.shown[0].icon, ozvMessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[0].caption, kInternal);
    EXPECT_EQ(boxes.shown[0].text,
              u"app.def Datei enthält keine 'file='-Eintragung für 'search'-Section."_s);

    // Topo, orte and riesig; kaputt makes no record, and data sets follow the views.
    ASSERT_EQ(views.count(), 3);
    const ozvViewDef& orte = *views.at(1);
    EXPECT_EQ(orte.name(), u"orte"_s);
    EXPECT_EQ(orte.file(), ozvAppDirs::search() + u"orte.rns"_s);
    // Data sets get no menu id, and their file lies below the search directory.
    EXPECT_EQ(orte.menuId(), -1);
    EXPECT_EQ(orte.stringPool(), &pool);
    EXPECT_TRUE(orte.database().isDataOk());
    ASSERT_EQ(orte.indexFiles().size(), 2u) << "blocks 0 and 2 of 3; \"01\" and \"5\" are no index";
    EXPECT_EQ(orte.indexFiles()[0].strId, u"name"_s);
    EXPECT_EQ(orte.indexFiles()[0].file, u"orte_name.idx"_s);
    EXPECT_EQ(orte.indexFiles()[1].strId, u"id"_s) << "the first block of a name counts";
    EXPECT_EQ(orte.indexFiles()[1].file, u"orte_id.idx"_s);

    const ozvViewDef& riesig = *views.at(2);
    ASSERT_EQ(riesig.indexFiles().size(), 1u) << "a huge count visits only existing blocks";
    EXPECT_EQ(riesig.indexFiles()[0].strId, QString()) << "a missing key gives an empty text";
    EXPECT_EQ(riesig.indexFiles()[0].file, u"sieben.idx"_s);

    EXPECT_EQ(reader.startId(), -1) << "a search data set's file starts no view";
    EXPECT_EQ(views.findByName(u"orte"_s), &orte);
}

TEST_F(AppDefTest, ClearingTheListEmptiesEveryViewsAndDataSetsDatabase) {
    writeMap(u"topo"_s);
    writeMap(u"relief"_s);
    fixture.writeDatabase(u"search/orte"_s, MapFixture::headerBlock("orte.rti"));
    ASSERT_TRUE(
        writeAppDef("views\n{\nTopo\n{\nfile=topo.rns\n}\nRelief\n{\nfile=relief.rns\n}\n}\n"
                    "search\n{\norte\n{\nfile=orte.rns\n}\n}\n"));
    ASSERT_TRUE(reader.read());
    ASSERT_EQ(views.count(), 3);
    for (int32_t i = 0; i < views.count(); ++i)
        ASSERT_TRUE(views.at(i)->database().isDataOk()) << i;

    // Records stay in the list; only their databases are emptied.
    EXPECT_TRUE(views.clearAll());
    for (int32_t i = 0; i < views.count(); ++i) {
        SCOPED_TRACE(i);
        const gdrDatabase& database = views.at(i)->database();
        EXPECT_FALSE(database.isDataOk());
        EXPECT_TRUE(database.dataFileName().isEmpty());
        EXPECT_EQ(database.groupCount(), 0);
    }
    EXPECT_TRUE(views.loadAll()) << "the records can load again";
}

TEST_F(AppDefTest, SystemBlockSetsCodePageFieldNamesAndBackground) {
    writeMap(u"topo"_s);
    // R=4, G=18 and a missing B give 0x04, 0x12 and 0x00 under alpha 0xFF, so 0xFF041200.
    ASSERT_TRUE(writeAppDef("system\n{\ncodepage=IBM 850\nfieldname_SEARCHNAME=NAME\n"
                            "fieldname_SEARCHZOOM=MASSSTAB\nmap_bkcolor\n{\nR=4\nG=18\n}\n}\n" +
                            kOneView));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(gdrCodec::codec()->name(), QByteArray("IBM850"));
    const ozvFieldNames& names = ozvFieldNames::current();
    EXPECT_EQ(names.searchName, u"NAME"_s);
    EXPECT_EQ(names.searchZoom, u"MASSSTAB"_s);
    EXPECT_EQ(names.searchAdmin, u"SUCHADMIN"_s) << "missing keys keep their default";
    ASSERT_TRUE(reader.backgroundColor().has_value());
    EXPECT_EQ(reader.backgroundColor()->value(), 0xFF041200u);

    ozvViewList list;
    ozvAppDefReader secondReader(list, pool, locator, boxes);
    // A second read on the same reader starts from default field names, as the file names none.
    ASSERT_TRUE(writeAppDef("system\n{\ncodepage=keine-solche-Seite\n}\n" + kOneView));
    ASSERT_TRUE(secondReader.read()) << "an unknown code page is no failure";
    EXPECT_EQ(ozvFieldNames::current().searchName, u"SUCHNAME"_s) << "defaults again";
    ASSERT_TRUE(secondReader.backgroundColor().has_value());
    // With a "system" block but no map_bkcolor, the background takes this default.
    EXPECT_EQ(secondReader.backgroundColor()->value(), 0xFF000040u);

    ASSERT_TRUE(writeAppDef(kOneView));
    ASSERT_TRUE(secondReader.read());
    EXPECT_FALSE(secondReader.backgroundColor().has_value()) << "without \"system\" nothing is set";
}

TEST_F(AppDefTest, FailuresShowTheirBoxAndEndTheRead) {
    const struct {
        const char* name;
        QByteArray appDef; // empty: no file at all
        QByteArray poolBytes;
        QString caption;
        QString text;
    } cases[] = {
        {"no file", {}, {}, kInternal, u"appdef.txt Datei konnte nicht geladen werden."_s},
        {"no stringpool block",
         "views\n{\n}\n",
         {},
         kInternal,
         u"appdef.txt Datei enthält keine Section-Eintragung für StringPool."_s},
        {"no pool file key",
         "stringpool\n{\nname=x\n}\n",
         {},
         kInternal,
         u"app.def Datei enthält keine 'file='-Eintragung für StringPool."_s},
        {"no views block",
         kPoolBlock + "system\n{\n}\n",
         {},
         kInternal,
         u"appdef.txt Datei enthält keine Section-Eintragung für 'views'."_s},
        {"views block without a view",
         kPoolBlock + "views\n{\nstartfile=topo.rns\nLeer\n{\n}\nOhne\n{\nname=x\n}\n}\n",
         {},
         kInternal,
         u"appdef.txt Datei enthält in der Section 'views' keine Ansicht mit 'file='-Eintragung."_s},
        {"damaged pool", kPoolBlock, "kein Pool", u"OZV - Dateifehler!"_s,
         u"StringPool konnte nicht geladen werden."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time, so the first case finds no file.
        QFile::remove(basePath(u"appdef.txt"_s));
        if (!c.appDef.isEmpty()) {
            ASSERT_TRUE(fixture.writeFile(u"appdef.txt"_s, c.appDef));
        }
        if (!c.poolBytes.isEmpty()) {
            ASSERT_TRUE(fixture.writeFile(u"search/atlas.pool"_s, c.poolBytes));
        }
        ScriptedMessageBoxes caseBoxes;
        ozvDataLocator caseLocator(drives, caseBoxes);
        ozvAppDefReader caseReader(views, pool, caseLocator, caseBoxes);
        EXPECT_FALSE(caseReader.read());
        ASSERT_EQ(caseBoxes.shown.size(), 1u);
        EXPECT_EQ(caseBoxes.shown[0].icon, ozvMessageBoxes::Icon::Critical);
        EXPECT_EQ(caseBoxes.shown[0].caption, c.caption);
        EXPECT_EQ(caseBoxes.shown[0].text, c.text);
        EXPECT_EQ(caseBoxes.shown[0].buttons, QStringList{u"OK"_s});
    }
}

// A FIFO in place of a file that start-up reads would make it wait for a
// writer; it fails as the missing file does, with the same boxes.
TEST_F(AppDefTest, AFifoInPlaceOfAFileFailsAsTheMissingFileDoes) {
    struct Outcome {
        bool read = false;
        QStringList boxes;
        QStringList notices;
        bool operator==(const Outcome&) const = default;
    };
    // A fresh reader, list and pool each time; notices are cleared so only this start-up's are
    // compared.
    const auto start = [&] {
        ScriptedMessageBoxes caseBoxes;
        ozvDataLocator caseLocator(drives, caseBoxes);
        ozvViewList caseViews;
        gdrStringPoolFile casePool;
        ozvAppDefReader caseReader(caseViews, casePool, caseLocator, caseBoxes);
        notices.texts.clear();
        Outcome outcome;
        outcome.read = caseReader.read();
        for (const ScriptedMessageBoxes::Shown& box : caseBoxes.shown)
            outcome.boxes.append(box.caption + u": "_s + box.text);
        outcome.notices = notices.texts;
        return outcome;
    };
    const auto writeAll = [&] {
        writePool();
        writeMap(u"topo"_s);
        ASSERT_TRUE(writeAppDef(kOneView));
    };
    // writeAll runs before each removal, so only the named file is missing.
    writeAll();
    const Outcome whole = start();
    for (const QString& name :
         {u"appdef.txt"_s, u"search/atlas.pool"_s, u"atlas/topo.rns"_s, u"atlas/topo.rti"_s}) {
        SCOPED_TRACE(name.toStdString());
        writeAll();
        ASSERT_TRUE(QFile::remove(basePath(name)));
        const Outcome missing = start();
        // Without this, an equal outcome with the FIFO would prove nothing.
        EXPECT_FALSE(missing == whole) << "the file is needed";
        FifoStandIn fifo(basePath(name));
        ASSERT_TRUE(fifo.isValid());
        const Outcome withFifo = start();
        EXPECT_EQ(withFifo.read, missing.read);
        EXPECT_EQ(withFifo.boxes, missing.boxes);
        EXPECT_EQ(withFifo.notices, missing.notices);
        EXPECT_EQ(fifo.released(), 0) << "start-up waited on the FIFO";
    }
}

TEST_F(AppDefTest, GivingUpTheSearchForAViewEndsTheReadWithoutAnotherBox) {
    writeMap(u"a"_s);
    ASSERT_TRUE(writeAppDef("views\n{\nErste\n{\nfile=a.rns\n}\n"
                            "Gruppe\n{\nFehlt\n{\nfile=fehlt.rns\n}\n}\n"
                            "Danach\n{\nfile=a.rns\n}\n}\n"));
    // "OK" searches again and finds nothing; "Abbruch" then ends the read.
    boxes.script = {chooseOk, chooseCancel};
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(boxes.captions(), QStringList({kMediumCaption, kMediumCaption}))
        << "\"OK\" searches again, \"Abbruch\" gives up";
    EXPECT_EQ(boxes.shown[0].buttons, QStringList({u"OK"_s, u"Abbruch"_s}));
    EXPECT_EQ(boxes.shown[0].text, u"Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein."_s);
    EXPECT_EQ(views.count(), 1) << "records made before the failure stay";
    EXPECT_TRUE(reader.viewMenu().size() == 1) << "the submenu is not inserted";
    // Databases load only after all views are read, so none loaded here.
    EXPECT_FALSE(views.at(0)->database().isDataOk()) << "nothing is loaded after a failure";
}

TEST_F(AppDefTest, MissingStringPoolFoundOnADriveMovesTheDataDirectory) {
    QTemporaryDir emptyDrive;
    QTemporaryDir dataDrive;
    ASSERT_TRUE(QDir(dataDrive.path()).mkpath(u"atlas"_s));
    ASSERT_TRUE(
        QFile::rename(basePath(u"search/atlas.pool"_s), dataDrive.filePath(u"atlas/atlas.pool"_s)));
    // The empty drive comes first, so the search has to pass over a drive without the file.
    drives.list = {emptyDrive.path() + u'/', dataDrive.path() + u'/'};
    // The view lies in the moved data directory.
    writeMap(u"topo"_s);
    const QDir atlas(basePath(u"atlas"_s));
    for (const QString& name : atlas.entryList({u"topo*"_s}, QDir::Files))
        ASSERT_TRUE(QFile::rename(atlas.filePath(name), dataDrive.filePath(u"atlas/"_s + name)));
    ASSERT_TRUE(writeAppDef(kOneView));

    ASSERT_TRUE(reader.read());
    // Found without asking, so no box appears.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(pool.isLoaded());
    EXPECT_EQ(ozvAppDirs::data(), dataDrive.path() + u"/atlas/"_s);
    EXPECT_EQ(ozvAppDirs::search(), basePath(u"search/"_s)) << "the search directory stays";
}

TEST_F(AppDefTest, InsertingTheMediumAfterThePromptFindsTheView) {
    QTemporaryDir drive;
    drives.list = {drive.path() + u'/'};
    writeMap(u"topo"_s);
    ASSERT_TRUE(QFile::rename(basePath(u"atlas/topo.rns"_s), basePath(u"topo.rns"_s)));
    ASSERT_TRUE(writeAppDef("views\n{\nstartfile=topo.rns\nTopo\n{\nfile=topo.rns\n}\n}\n"));
    const QString medium = drive.filePath(u"atlas/topo.rns"_s);
    // Inserts the medium while the prompt is open, then answers "OK" so the search runs again.
    boxes.script = {[&] {
        EXPECT_TRUE(QDir(drive.path()).mkpath(u"atlas"_s));
        EXPECT_TRUE(QFile::copy(basePath(u"topo.rns"_s), medium));
        return chooseOk();
    }};

    ASSERT_TRUE(reader.read());
    EXPECT_EQ(boxes.captions(), QStringList{kMediumCaption});
    ASSERT_EQ(views.count(), 1);
    EXPECT_EQ(views.at(0)->file(), medium);
    EXPECT_EQ(ozvAppDirs::data(), drive.path() + u"/atlas/"_s);
    EXPECT_EQ(reader.startId(), 100);
    // Only topo.rns was copied; topo.rti stayed in the old data directory.
    EXPECT_FALSE(views.at(0)->database().isDataOk()) << "its data file stayed behind";
    EXPECT_EQ(notices.captions, QStringList{u"Geodrom::Database"_s});
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is back";
}

TEST_F(AppDefTest, MoreThanOneHundredViewsAreRefusedWithOneWarning) {
    writeMap(u"m"_s);
    QByteArray text = "views\n{\n";
    for (int i = 0; i < 103; ++i) {
        // The refused views name missing files: they must not start a search.
        const QByteArray file = i < 100 ? "m.rns" : "fehlt.rns";
        text += "V" + QByteArray::number(i) + "\n{\nfile=" + file + "\n}\n";
    }
    ASSERT_TRUE(writeAppDef(text + "}\n"));

    ASSERT_TRUE(reader.read());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, ozvMessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[0].caption, kInternal);
    ASSERT_EQ(views.count(), 100);
    // The hundredth accepted view gets 199, the last id below 200.
    EXPECT_EQ(views.at(99)->menuId(), 199);
    EXPECT_EQ(views.at(99)->menuText(), u"V99"_s);
    ASSERT_EQ(reader.viewMenu().size(), 100u);
    EXPECT_EQ(reader.viewMenu().back().id, 199) << "no id reaches the commands from 200";
    EXPECT_EQ(views.findById(200), nullptr);
}

TEST(DataLocator, GivingUpIsFinalForTheRun) {
    QTemporaryDir dir;
    FixedDriveRoots drives;
    ScriptedMessageBoxes boxes;
    ozvDataLocator locator(drives, boxes);
    QString missing = dir.filePath(u"fehlt.rns"_s);
    boxes.script = {chooseCancel};
    // "Abbruch" on the only prompt.
    EXPECT_FALSE(locator.locate(missing));
    EXPECT_TRUE(locator.wasCancelled());

    QString present = dir.filePath(u"da.rns"_s);
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(locator.locate(present)) << "no search after \"Abbruch\", also for existing files";
    EXPECT_EQ(boxes.shown.size(), 1u);
    // The locator leaves a wait cursor that this test, outside the fixture, removes itself.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TEST(DataLocator, FindsAFileUnderAnotherLetterCaseOrWithBackslashes) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"Atlas"_s));
    QFile file(dir.filePath(u"Atlas/TOPO.RNS"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FixedDriveRoots drives;
    ScriptedMessageBoxes boxes;
    ozvDataLocator locator(drives, boxes);
    // Backslashes and lower case differ from Atlas/TOPO.RNS on disk; only the slashes are
    // rewritten.
    QString path = dir.path() + u"\\atlas\\topo.rns"_s;
    ASSERT_TRUE(locator.locate(path));
    EXPECT_EQ(path, dir.path() + u"/atlas/topo.rns"_s) << "the spelling of the definition stays";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(DriveRoots, MountedVolumesAreSortedDirectoriesEndingInASlash) {
    const QStringList roots = ozvMountedDriveRoots().roots();
    QStringList sorted = roots;
    sorted.sort();
    // The list comes from this machine's volumes; an empty list passes trivially.
    EXPECT_EQ(roots, sorted);
    for (const QString& root : roots) {
        EXPECT_TRUE(root.endsWith(u'/')) << root.toStdString();
        EXPECT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
    }
}

TEST(AppDirs, PrefixesDeriveFromTheBaseAndEndInASlash) {
    ozvAppDirs::setBase(u"/prog"_s);
    EXPECT_EQ(ozvAppDirs::base(), u"/prog/"_s);
    EXPECT_EQ(ozvAppDirs::data(), u"/prog/atlas/"_s);
    EXPECT_EQ(ozvAppDirs::search(), u"/prog/search/"_s);
    EXPECT_EQ(ozvAppDirs::gui(), u"/prog/gui/"_s);
    // Moving the data directory leaves the other prefixes on the base.
    ozvAppDirs::setData(u"/media/dvd/atlas"_s);
    EXPECT_EQ(ozvAppDirs::data(), u"/media/dvd/atlas/"_s);
    EXPECT_EQ(ozvAppDirs::search(), u"/prog/search/"_s);

    const struct {
        const char* reported;
        const char* stored;
    } homes[] = {{"/home/anna", "/home/anna/"},
                 {"/home/anna/", "/home/anna/"},
                 {"C:\\Users\\anna\\", "C:\\Users\\anna\\"}};
    for (const auto& home : homes) {
        ozvAppDirs::setHome(QLatin1String(home.reported));
        EXPECT_EQ(ozvAppDirs::home(), QLatin1String(home.stored));
    }
    // The 600-character base makes gui() longer than kMaxLength, so it is cut to that length.
    ozvAppDirs::setBase(QString(600, u'x'));
    EXPECT_EQ(ozvAppDirs::gui().size(), ozvAppDirs::kMaxLength);
}

TEST(ViewList, FindersMatchExactly) {
    ozvViewList list;
    ozvViewDef* view = list.create();
    view->setMenuEntry(u"Topo"_s, 100);
    view->setFile(u"/daten/atlas/ozvtopo.rns"_s);
    ozvViewDef* dataSet = list.create();
    dataSet->setName(u"orte"_s);
    dataSet->setFile(u"/daten/search/orte.rns"_s);

    // Matches the last path component only and is case-sensitive.
    EXPECT_EQ(list.findByFileName(u"ozvtopo.rns"_s), view);
    EXPECT_EQ(list.findByFileName(u"OZVTOPO.RNS"_s), nullptr) << "letter case counts";
    EXPECT_EQ(list.findByFileName(u"atlas/ozvtopo.rns"_s), nullptr);
    EXPECT_EQ(list.findByName(u"orte"_s), dataSet);
    EXPECT_EQ(list.findByName(u"Orte"_s), nullptr);
    EXPECT_EQ(list.findById(100), view);
    // Data sets carry id -1, yet findById(-1) matches nothing.
    EXPECT_EQ(list.findById(-1), nullptr) << "a search data set is no view";
    EXPECT_EQ(list.current(), nullptr);
    list.setCurrent(view);
    EXPECT_EQ(list.current(), view);
}

TEST(ViewList, TextsAreCutToTheirLimits) {
    ozvViewList list;
    ozvViewDef* view = list.create();
    EXPECT_EQ(view->name(), u"?"_s);
    EXPECT_EQ(view->menuId(), -1);
    EXPECT_EQ(view->lighting.heights[size_t(view->lighting.heightIndex)], 60);
    EXPECT_EQ(view->lighting.contrasts[size_t(view->lighting.contrastIndex)], 2);
    EXPECT_EQ(view->cutOffColor.value(), 0xFFC8C800u);
    EXPECT_EQ(view->seaColor.value(), 0xFF0000FFu);
    view->setMenuEntry(QString(300, u'm'), 150);
    view->setFile(QString(900, u'f'));
    view->setName(QString(128, u'n'));
    // A 128-character name still loses one character: text is kept below 128 and a file below 512.
    EXPECT_EQ(view->menuText().size(), 127);
    EXPECT_EQ(view->file().size(), 511);
    EXPECT_EQ(view->name().size(), 127);
}

TEST(ViewList, LoadAllLoadsEveryRecordAndReportsAFailure) {
    MapFixture fixture;
    NotifierRecorder notices;
    fixture.writeDatabase(u"gut"_s, MapFixture::headerBlock("gut.rti"));
    fixture.writeDatabase(u"ohne"_s, MapFixture::headerBlock("ohne.rti"), false);
    ozvViewList list;
    for (const char* name : {"ohne.rns", "gut.rns"})
        list.create()->setFile(QDir(fixture.dir()).filePath(QLatin1String(name)));
    // ohne.rns, missing its data file, fails first, yet gut.rns is still loaded.
    EXPECT_FALSE(list.loadAll());
    EXPECT_FALSE(list.at(0)->database().isDataOk());
    EXPECT_TRUE(list.at(1)->database().isDataOk()) << "loading goes on after a failure";
    EXPECT_EQ(notices.texts, QStringList{u"RTI-File not found!"_s});
}

} // namespace
