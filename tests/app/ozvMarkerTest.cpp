// User markers in the application: the marker tool and editor of the map
// page, the marker file of the search data set, the marker slots, and the
// search panel's marker list.
#include "appTestSupport.h"
#include "mapWidgetGuiDir.h"
#include "reliefFixture.h"

#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvMarkerEdit.h"
#include "app/ozvMarkerFindList.h"
#include "app/ozvSearchControl.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvSearchListBox.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "render/gdrMarker.h"
#include "render/ozvView.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The marker tests expect a marker's longitude to be the longitude from `screenToGeo` plus this.
constexpr double kPi = std::numbers::pi;

// Decodes the label's bytes with `gdrCodec`, so labels can be compared with literals such as
// "Ärger".
QString labelOf(const gdrMarker* marker) {
    return gdrCodec::toUnicode(marker->label.text());
}

// A shown map page over a relief view searching the data set "orte", with
// the legend's marker box, the strip's bitmaps and the marker cursor, and
// the home directory in a temporary directory.
class MarkerPageTest : public testing::Test {
protected:
    // Writes the tool strip bitmaps and the marker and hand cursors, each a 32 by 32 monochrome
    // image with every bit set. It also points the application's home at the temporary directory,
    // where the marker file is written. All of this is done before SetUp builds the page.
    MarkerPageTest() {
        for (const char* name :
             {"Hisrckf", "Hisrckd", "Hisrckx", "Hisvorf", "Hisvord",  "Hisvorx", "Copyf",
              "Copyd",   "Copyx",   "Printf",  "Printd",  "Printx",   "Movef",   "Moved",
              "Movex",   "Zoomf",   "Zoomd",   "Zoomx",   "Messenf",  "Messend", "Messenx",
              "Markerf", "Markerd", "Markerx", "Scrollf", "Scrollfd", "Profilu", "Profild"})
            gui.write(QLatin1String(name) + u".bmp"_s, mapWidgetGuiDir::filled(20, 20, 0xff808080));
        QImage cursor(32, 32, QImage::Format_Mono);
        cursor.fill(1);
        gui.write(u"cursors/Marker.bmp"_s, cursor);
        gui.write(u"cursors/HandOpen.bmp"_s, cursor);
        ozvAppDirs::setHome(home.path());
    }
    // The page is dropped before the members run their destructors, so the views, the pool and the
    // home it uses still exist. Destroying the page saves the markers, as the save tests show.
    ~MarkerPageTest() override { page.reset(); }

    void SetUp() override {
        // `relief.open` fills this scratch database; it is not used afterwards.
        gdrDatabase scratch;
        ASSERT_TRUE(relief.open(ReliefOptions{}, scratch));
        const QByteArray poolPath = relief.map().path(u"pool.str"_s);
        gdrStringPoolFile writer;
        // The pool holds the one string "Wien". It is saved and loaded again, so the views read it
        // from the file.
        writer.intern("Wien");
        ASSERT_TRUE(writer.save(poolPath.constData(), false, false));
        ASSERT_TRUE(pool.load(poolPath.constData()));
        // Both definitions load the same relief database. They differ only in what is set after
        // this loop: `orte` alone gets the search data set and the legend with the marker box.
        for (ozvViewDef* def : {&orte, &plain}) {
            ASSERT_TRUE(
                def->database().load(relief.map().path(u"relief.rns"_s).constData(), &pool));
            def->setOverviewImage(u"navi.bmp"_s);
        }
        orte.setSearchDataSet(u"orte"_s);
        const QString legend = relief.map().dir() + u"/legend.txt"_s;
        QFile file(legend);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The legend has one checkable `user_marker` entry in the group "marker", the group that
        // `setLegendFeature` switches in the legend test.
        file.write("GDX_LEGEND\n{\nuser_marker\n{\ncheckable=1\nlabel=Marker\n"
                   "groupname=marker\n}\n}\n");
        file.close();
        ASSERT_TRUE(orte.legend().loadFile(legend));
        makePage();
    }

    // Called again after `page.reset()`, so that a new page reads back the marker file the old
    // page wrote.
    void makePage() {
        page = std::make_unique<ozvMapDisplay>(nullptr, &boxes);
        page->stopIntroRotation();
        page->resize(700, 500);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // `orte`'s search data set names the marker file, `usermarker_orte.mrk` in the home
        // directory.
        ASSERT_TRUE(page->setView(&orte));
    }

    ozvView* view() const { return page->view(); }
    ozvButton* tool(int id) const { return page->toolStrip()->button(id); }
    QWindow* handle() const { return page->windowHandle(); }
    // Clicks the button through the page's window at the button's centre, mapped into page
    // coordinates, as the mouse would, instead of calling the button.
    void click(ozvButton* button) const {
        QTest::mouseClick(handle(), Qt::LeftButton, {},
                          button->mapTo(page.get(), button->rect().center()));
    }
    // Clicks the view with the marker tool and types the label.
    void place(QPoint inView, const QString& text, bool enter = true) {
        // Clicks the tool only when it is not already down, because a second click goes back to
        // the move tool.
        if (!tool(ozvMapDisplay::kMarkerId)->isDown())
            click(tool(ozvMapDisplay::kMarkerId));
        // The point in the view is mapped to page coordinates, because the click goes to the
        // page's window.
        QTest::mouseClick(handle(), Qt::LeftButton, {}, view()->mapTo(page.get(), inView));
        // The keys go straight to the editor. Return is sent only when `enter` is true, so a test
        // can leave the editor open.
        QTest::keyClicks(page->markerEdit(), text);
        if (enter)
            QTest::keyClick(page->markerEdit(), Qt::Key_Return);
    }
    // Keys as the user types them: to the window, which hands them to the
    // widget that has the keyboard focus.
    void type(const QString& text) const {
        // Each character is sent as its Latin-1 code, which suits the ASCII labels used here.
        for (const QChar c : text)
            QTest::keyClick(handle(), c.toLatin1());
    }
    void press(Qt::Key key) const { QTest::keyClick(handle(), key); }
    gdrMarker* add(const QString& label) {
        // Passing `kUnchanged` for both positions places the marker at the view's centre, as the
        // next test checks.
        return view()->addMarker(label, u"user"_s, ozvView::kUnchanged, ozvView::kUnchanged);
    }
    QString markerFile() const { return home.filePath(u"usermarker_orte.mrk"_s); }

    QTemporaryDir home;
    mapWidgetGuiDir gui;
    ReliefFixture relief;
    gdrStringPoolFile pool;
    ozvViewDef orte;
    ozvViewDef plain;
    ScriptedMessageBoxes boxes;
    std::unique_ptr<ozvMapDisplay> page;
};

TEST_F(MarkerPageTest, TheMarkerToolPlacesAMarkerWithTheTypedLabel) {
    QSignalSpy changed(page.get(), &ozvMapDisplay::sigMarkerListChanged);
    click(tool(ozvMapDisplay::kMarkerId));
    EXPECT_TRUE(tool(ozvMapDisplay::kMarkerId)->isDown());
    EXPECT_FALSE(tool(ozvMapDisplay::kMoveId)->isDown());
    // The marker tool shows the bitmap cursor written to `cursors/Marker.bmp`.
    EXPECT_EQ(view()->cursor().shape(), Qt::BitmapCursor);

    const QPoint at(300, 150);
    // The label is typed with spaces around it and not confirmed yet; after Return the stored
    // label is "Wien", without the spaces.
    place(at, u"  Wien  "_s, false);
    EXPECT_TRUE(page->isEditingMarker());
    EXPECT_TRUE(page->markerEdit()->isVisible());
    // The editor's top left corner is put at the clicked point.
    EXPECT_EQ(page->markerEdit()->pos(), view()->mapTo(page.get(), at));
    // While a label is typed the other tools do nothing.
    click(tool(ozvMapDisplay::kZoomId));
    // The zoom button stays up and no marker exists while the label is still being typed.
    EXPECT_FALSE(tool(ozvMapDisplay::kZoomId)->isDown());
    EXPECT_EQ(view()->markerCount(), 0);

    QTest::keyClick(page->markerEdit(), Qt::Key_Return);
    EXPECT_FALSE(page->isEditingMarker());
    EXPECT_FALSE(page->markerEdit()->isVisible());
    ASSERT_EQ(view()->markerCount(), 1);
    const gdrMarker* marker = view()->markerAt(0);
    EXPECT_EQ(labelOf(marker), u"Wien"_s);
    EXPECT_EQ(marker->iconName, "user");
    double latitude = 0;
    double longitude = 0;
    // The same pixel is converted back to a position, so the marker's latitude must match exactly
    // and its longitude must differ by pi.
    ASSERT_TRUE(view()->screenToGeo(at.x(), at.y(), latitude, longitude));
    EXPECT_DOUBLE_EQ(marker->latitude, latitude);
    EXPECT_DOUBLE_EQ(marker->longitude, longitude + kPi);
    // One list change is reported for the one marker placed.
    EXPECT_EQ(changed.count(), 1);

    // The label box hangs below the click, white on dark blue.
    const QImage shot = view()->backBuffer();
    // Counts the pixels of exactly (8, 33, 90) in the 5 by 3 patch that starts at the click and
    // runs down. More than 5 of its 15 pixels must have that colour.
    int darkBlue = 0;
    for (int y = at.y(); y < at.y() + 3; ++y)
        for (int x = at.x() - 2; x <= at.x() + 2; ++x)
            darkBlue += QColor(shot.pixel(x, y)) == QColor(8, 33, 90);
    EXPECT_GT(darkBlue, 5);
}

TEST_F(MarkerPageTest, TheUnchangedPixelIsTheViewCentreAndOffTheGlobeIsNone) {
    const gdrViewGeometry& geometry = view()->renderer().geometry();
    const gdrMarker* centre = add(u"Mitte"_s);
    ASSERT_NE(centre, nullptr);
    double latitude = 0;
    double longitude = 0;
    // The renderer's centre pixel is converted with the same call that the marker placed at
    // `kUnchanged` must match.
    ASSERT_TRUE(view()->screenToGeo(int32_t(geometry.centreX), int32_t(geometry.centreY), latitude,
                                    longitude));
    EXPECT_DOUBLE_EQ(centre->latitude, latitude);
    EXPECT_DOUBLE_EQ(centre->longitude, longitude + kPi);
    EXPECT_EQ(centre->flag0, 0);
    EXPECT_EQ(centre->flag1, 0);
    // Pixel (2, 2), near the page's corner, is off the globe here, so `addMarker` returns null and
    // adds nothing.
    EXPECT_EQ(view()->addMarker(u"Weg"_s, u"user"_s, 2, 2), nullptr);
    EXPECT_EQ(view()->markerCount(), 1);
}

TEST_F(MarkerPageTest, EscapeAndOneCharacterLabelsPlaceNothing) {
    QSignalSpy changed(page.get(), &ozvMapDisplay::sigMarkerListChanged);
    place(QPoint(300, 150), u"Wien"_s, false);
    QTest::keyClick(page->markerEdit(), Qt::Key_Escape);
    EXPECT_FALSE(page->markerEdit()->isVisible());
    EXPECT_FALSE(page->isEditingMarker());
    // " x " trims to one character, which closes the editor without placing a marker.
    place(QPoint(300, 150), u" x "_s);
    EXPECT_FALSE(page->markerEdit()->isVisible());
    EXPECT_EQ(view()->markerCount(), 0);
    // Neither the Escape nor the one-character label reported a list change.
    EXPECT_EQ(changed.count(), 0);
    // Losing the focus leaves the editor open.
    place(QPoint(300, 150), u"Linz"_s, false);
    // Moving the focus to the page does not close the editor.
    page->setFocus();
    EXPECT_TRUE(page->markerEdit()->isVisible());
}

// However the editor closed, the keys typed after it make no marker, and it
// opens again empty: the marker file holds the one marker asked for.
TEST_F(MarkerPageTest, AClosedEditorTakesNoKeysAndMakesNoMarker) {
    // The window must be active, because `type` and `press` send keys to the window, which passes
    // them on to the focused widget.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const struct {
        const char* what;
        std::function<void()> close;
    } cases[] = {
        {"Return", [this] { press(Qt::Key_Return); }},
        {"Escape", [this] { press(Qt::Key_Escape); }},
        {"a view switch", [this] { page->setView(&orte); }},
    };
    // The count stays at one through all three cases. Only the first case, closed by Return, makes
    // a marker; Escape and the view switch drop "Dup1". The later keys add nothing in any case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text that is not confirmed opens the editor and leaves it open for `type`.
        place(QPoint(300, 150), {}, false);
        ASSERT_TRUE(page->markerEdit()->isVisible());
        EXPECT_TRUE(page->markerEdit()->toPlainText().isEmpty()) << "it opens empty";
        type(u"Dup1"_s);
        c.close();
        EXPECT_FALSE(page->markerEdit()->isVisible());
        // These keys come after the editor closed, and the test expects them to make no marker and
        // to reopen nothing.
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        type(u"Dup2"_s);
        press(Qt::Key_Return);
        ASSERT_EQ(view()->markerCount(), 1);
        EXPECT_EQ(labelOf(view()->markerAt(0)), u"Dup1"_s);
    }

    // Dropping the page saves the file. "Dup" must occur in it once, so the later keys added
    // nothing to it.
    page.reset();
    QFile file(markerFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_EQ(saved.count("Dup"), 1);
    makePage();
    ASSERT_EQ(view()->markerCount(), 1);
    EXPECT_EQ(labelOf(view()->markerAt(0)), u"Dup1"_s);
}

TEST_F(MarkerPageTest, PressingTheMarkerButtonTwiceReturnsToTheMoveTool) {
    click(tool(ozvMapDisplay::kMarkerId));
    // The second click on the marker button puts it up and the move tool down.
    click(tool(ozvMapDisplay::kMarkerId));
    EXPECT_FALSE(tool(ozvMapDisplay::kMarkerId)->isDown());
    EXPECT_TRUE(tool(ozvMapDisplay::kMoveId)->isDown());
}

TEST_F(MarkerPageTest, MarkersAreSavedWhenTheViewIsLeftAndWhenThePageGoes) {
    add(u"Wien"_s);
    add(u"Graz"_s);
    // A view without a search data set shows no markers and saves none.
    ASSERT_TRUE(page->setView(&plain));
    EXPECT_FALSE(view()->renderer().markersVisible());
    // Leaving `orte` wrote the file. It is then removed, so that a return to `orte` finds no file
    // and shows no markers.
    ASSERT_TRUE(QFile::exists(markerFile()));
    QFile::remove(markerFile());
    ASSERT_TRUE(page->setView(&orte));
    EXPECT_FALSE(QFile::exists(markerFile()));
    EXPECT_EQ(view()->markerCount(), 0) << "no file, no markers";

    add(u"Wien"_s);
    add(u"Graz"_s);
    // Dropping the page saves the two markers added after the return.
    page.reset();
    ASSERT_TRUE(QFile::exists(markerFile()));

    makePage();
    EXPECT_TRUE(view()->renderer().markersVisible());
    ASSERT_EQ(view()->markerCount(), 2);
    // Graz comes first although Wien was added first.
    EXPECT_EQ(labelOf(view()->markerAt(0)), u"Graz"_s) << "saved in label order";
    EXPECT_EQ(labelOf(view()->markerAt(1)), u"Wien"_s);
}

// A marker file that did not load whole is kept beside as ".bak" before the
// page saves over it, and that first backup is never replaced.
TEST_F(MarkerPageTest, AFileThatDidNotLoadWholeIsKeptOnceBeforeItIsSavedOver) {
    const QString backup = markerFile() + u".bak"_s;
    const auto contentOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Truncates the file and writes the given bytes in their place.
    const auto replaceFile = [&](const QByteArray& bytes) {
        QFile file(markerFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    add(u"Wien"_s);
    add(u"Graz"_s);
    add(u"Linz"_s);
    page.reset();
    const QByteArray whole = contentOf(markerFile());
    // Three markers take more than 200 bytes, so the first 200 bytes are only part of the file.
    ASSERT_GT(whole.size(), 200);

    // A sound file is saved over without a backup.
    makePage();
    ASSERT_EQ(view()->markerCount(), 3);
    page.reset();
    EXPECT_FALSE(QFile::exists(backup));

    // The cut file loads no marker, and dropping that page moves the cut bytes to the backup
    // before it saves.
    const QByteArray cut = whole.left(200);
    replaceFile(cut);
    makePage();
    EXPECT_EQ(view()->markerCount(), 0);
    page.reset();
    EXPECT_EQ(contentOf(backup), cut);
    makePage();
    EXPECT_EQ(view()->markerCount(), 0) << "what could be read was saved";
    page.reset();

    // The garbage file fails to load as well, but the backup still holds the cut bytes.
    replaceFile("garbage");
    makePage();
    page.reset();
    EXPECT_EQ(contentOf(backup), cut) << "the first backup stays";
}

TEST_F(MarkerPageTest, TheLegendSwitchesMarkersAndAViewWithoutItsBoxHidesThem) {
    // Switching the "marker" group off hides the markers both in the page's setting and in the
    // renderer.
    page->setLegendFeature(u"marker"_s, {}, {}, false);
    EXPECT_FALSE(page->markersVisible());
    EXPECT_FALSE(view()->renderer().markersVisible());
    page->setLegendFeature(u"marker"_s, {}, {}, true);
    EXPECT_TRUE(view()->renderer().markersVisible());

    // A view with a search data set but no marker box in its legend.
    plain.setSearchDataSet(u"orte"_s);
    ASSERT_TRUE(page->setView(&plain));
    EXPECT_FALSE(view()->renderer().markersVisible());
    EXPECT_TRUE(page->markersVisible()) << "the user's choice is kept";
}

TEST_F(MarkerPageTest, SearchFoldsCaseUmlautsAndSharpS) {
    for (const QString& label :
         {u"Müller"_s, u"MUNICH"_s, u"Großglockner"_s, u"Abbey"_s, u" muh"_s, u"Ämter"_s})
        ASSERT_NE(add(label), nullptr);
    const struct {
        QString key;
        QStringList found;
    } cases[] = {
        {u"mu"_s, {u"Müller"_s, u"MUNICH"_s}},
        {u"MÜL"_s, {u"Müller"_s}},
        {u"groß"_s, {u"Großglockner"_s}},
        {u"GROSS"_s, {}}, // "Großg" folds to "grossg"
        {u"am"_s, {u"Ämter"_s}},
        {u"m"_s, {u"Müller"_s, u"MUNICH"_s}}, // " muh" cut to " " strips to nothing
        // Sorted by the folded labels, blank included.
        {u""_s, {u" muh"_s, u"Abbey"_s, u"Ämter"_s, u"Großglockner"_s, u"Müller"_s, u"MUNICH"_s}},
    };
    // As the cases show, a label is cut to the key's length, then folded and stripped, and must
    // equal the folded key. For example, "MÜL" matches "Müller", while "GROSS" is not found. An
    // empty key lists every marker, sorted by folded label.
    for (const auto& c : cases) {
        ozvMarkerFindList list;
        // A marker is put in the list first, so the case proves that the slot empties the list
        // before it fills it.
        list.append(view()->markerAt(0)); // emptied first
        // The slot takes the key as a modifiable `QString`, so it gets a copy of the case's key.
        QString key = c.key;
        page->sltSearchMarker(key, list);
        QStringList found;
        for (int32_t i = 0; i < list.count(); ++i)
            found.append(labelOf(list.at(i)));
        EXPECT_EQ(found, c.found) << c.key.toStdString();
    }
}

TEST_F(MarkerPageTest, DeletingAsksAndOnlyYesDeletes) {
    gdrMarker* wien = add(u"Wien"_s);
    add(u"Graz"_s);
    // Each scripted box answers with a button index in turn: 1, "Nein", keeps the marker, and 0,
    // "Ja", deletes it.
    boxes.script = {[] { return 1; }, [] { return 0; }};
    page->sltMarkerDelete(wien);
    EXPECT_EQ(view()->markerCount(), 2);
    page->sltMarkerDelete(wien);
    ASSERT_EQ(view()->markerCount(), 1);
    EXPECT_EQ(labelOf(view()->markerAt(0)), u"Graz"_s);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].caption, u"Marker löschen"_s);
    EXPECT_EQ(boxes.shown[0].text, u"Soll dieser Marker gelöscht werden?"_s);
    EXPECT_EQ(boxes.shown[0].buttons, (QStringList{u"Ja"_s, u"Nein"_s}));
    // A marker that is gone is not asked about again.
    page->sltMarkerDelete(wien);
    // A null marker shows no box either.
    page->sltMarkerDelete(nullptr);
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(MarkerPageTest, SelectingHighlightsAndCentresEditingRenames) {
    // Placed at pixel (200, 100), away from the centre, so the centring can be seen.
    gdrMarker* graz = view()->addMarker(u"Graz"_s, u"user"_s, 200, 100);
    ASSERT_NE(graz, nullptr);
    page->sltMarkerSelected(nullptr);
    page->sltMarkerSelected(graz);
    // Selecting a marker centres the renderer on that marker's position.
    EXPECT_DOUBLE_EQ(view()->renderer().centreLatitude(), graz->latitude);
    EXPECT_DOUBLE_EQ(view()->renderer().centreLongitude(), graz->longitude);
    EXPECT_EQ(view()->renderer().markers().highlighted(), nullptr) << "shown for one frame";

    QSignalSpy changed(page.get(), &ozvMapDisplay::sigMarkerListChanged);
    // Renaming opens the editor with the current label and remembers which marker is being edited.
    page->sltMarkerEditSelected(graz);
    EXPECT_TRUE(page->markerEdit()->isVisible());
    EXPECT_EQ(page->markerEdit()->toPlainText(), u"Graz"_s);
    EXPECT_EQ(page->editedMarker(), graz);
    page->markerEdit()->clear();
    QTest::keyClicks(page->markerEdit(), u"Gratz"_s);
    // Return renames the same marker in place: the count stays 1, one change is reported, and the
    // editor forgets the marker.
    QTest::keyClick(page->markerEdit(), Qt::Key_Return);
    EXPECT_EQ(view()->markerCount(), 1);
    EXPECT_EQ(labelOf(graz), u"Gratz"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page->editedMarker(), nullptr);

    // Deleting the marker being renamed closes the editor.
    page->sltMarkerEditSelected(graz);
    // The box answers 0, "Ja", so the marker is deleted while it is being renamed.
    boxes.script = {[] { return 0; }};
    page->sltMarkerDelete(graz);
    EXPECT_EQ(page->editedMarker(), nullptr);
    EXPECT_FALSE(page->markerEdit()->isVisible());
}

TEST(MarkerEdit, EscapeEmptiesAndReportsReturn) {
    ozvMarkerEdit edit;
    EXPECT_EQ(edit.objectName(), u"MarkerEdit"_s);
    // Escape empties the editor and still emits `returnPressed`. The keypad Enter emits it without
    // adding a line break.
    QSignalSpy returned(&edit, &ozvMarkerEdit::returnPressed);
    edit.show();
    QTest::keyClicks(&edit, u"abc"_s);
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_TRUE(edit.toPlainText().isEmpty());
    EXPECT_EQ(returned.count(), 1);
    QTest::keyClicks(&edit, u"de"_s);
    QTest::keyClick(&edit, Qt::Key_Enter);
    EXPECT_EQ(edit.toPlainText(), u"de"_s) << "no line break";
    EXPECT_EQ(returned.count(), 2);
}

// ---------------------------------------------------------------- search panel

TEST(MarkerFindList, SortsByFoldedLabels) {
    gdrMarkerList markers;
    // The labels are Latin-1 bytes. The literal for "Straße" is split, because "\xDFe" would be
    // read as a single hex escape.
    for (const char* label : {"b", "\xC4rger", "Zoo", "Strasse",
                              "Stra\xDF"
                              "e",
                              "ab"})
        markers.add(0, 0, label, "user");
    ozvMarkerFindList list;
    for (int32_t i = 0; i < markers.count(); ++i)
        list.append(markers.at(i));
    list.sort();
    QStringList labels;
    for (int32_t i = 0; i < list.count(); ++i)
        labels.append(labelOf(list.at(i)));
    // "Ärger" sorts between "ab" and "b", so "Ä" folds to "a". "Strasse" comes before "Straße".
    EXPECT_EQ(labels,
              (QStringList{u"ab"_s, u"Ärger"_s, u"b"_s, u"Strasse"_s, u"Straße"_s, u"Zoo"_s}));
    // Indexes out of range, before the start or at the count, give null.
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(6), nullptr);
}

// A search panel without a search data set whose marker requests are
// answered from a list of markers, as the map page would.
class MarkerPanelTest : public testing::Test {
protected:
    void SetUp() override {
        // Lets the spies store `gdrMarker*` arguments.
        qRegisterMetaType<gdrMarker*>(); // for the signal spies
        for (const char* label : {"Wien", "Graz", "Linz"})
            markers.add(0, 0, label, "user");
        panel.resize(240, 400);
        // The search handler is connected before the panel is shown and enabled, so any search the
        // panel starts is answered.
        answerMarkerSearches();
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.setEnabled(true);
    }
    // Stands in for the map page: it keeps the labels that start with the key, case-sensitive, and
    // sorts them, so Graz, Linz and Wien become rows 0 to 2.
    void answerMarkerSearches() {
        QObject::connect(&panel, &ozvSearchDisplay::sigSearchMarker,
                         [this](QString& key, ozvMarkerFindList& list) {
                             list.clear();
                             for (int32_t i = 0; i < markers.count(); ++i)
                                 if (labelOf(markers.at(i)).startsWith(key))
                                     list.append(markers.at(i));
                             list.sort();
                         });
    }
    // Clicks the row, or below the rows for a row that is not shown.
    void clickRow(int row, bool twice = false) {
        // Scans down the list at x 40 for the first y whose row index is `row`, and clicks one
        // pixel below it. When no such y exists, it clicks 2 pixels above the bottom, below every
        // row shown.
        ozvSearchListBox* list = panel.listBox();
        QPoint at(40, list->height() - 2);
        for (int y = 0; y < list->height(); ++y) {
            if (list->rowText(QPoint(40, y)) == row) {
                at.setY(y + 1);
                break;
            }
        }
        if (twice)
            QTest::mouseDClick(list, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(list, Qt::LeftButton, {}, at);
    }

    mapWidgetGuiDir gui;
    gdrMarkerList markers;
    ozvSearchDisplay panel;
};

TEST_F(MarkerPanelTest, TheToggleListsMarkersAndTheirRowsSelectAndEdit) {
    ozvButton* toggle = panel.markerToggle();
    EXPECT_EQ(toggle->objectName(), u"MarkerList"_s);
    EXPECT_EQ(toggle->id(), 1008);
    EXPECT_EQ(panel.markerLabel()->text(), u"Marker"_s);
    EXPECT_FALSE(toggle->isDisabled());
    EXPECT_FALSE(panel.isMarkerMode());

    panel.sltMarkerButtonPressed(toggle);
    ASSERT_TRUE(panel.isMarkerMode());
    EXPECT_TRUE(panel.listBox()->isMarkerMode());
    EXPECT_EQ(panel.listBox()->rowCount(), 3);
    EXPECT_EQ(panel.countLabel()->text(), u"3 Eintr."_s);
    QString text;
    // `rowText` returns the row index at the point and writes that row's label to `text`; row 0 is
    // Graz.
    ASSERT_EQ(panel.listBox()->rowText(QPoint(40, 4), &text), 0);
    EXPECT_EQ(text, u"Graz"_s);

    QSignalSpy selected(&panel, &ozvSearchDisplay::sigMarkerSelected);
    QSignalSpy edited(&panel, &ozvSearchDisplay::sigMarkerEditSelected);
    clickRow(1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<gdrMarker*>(), panel.markerList().at(1));
    // The double click on row 2, Wien, asks for the marker to be edited.
    clickRow(2, true);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(labelOf(edited.at(0).at(0).value<gdrMarker*>()), u"Wien"_s);
    // A click below the rows reports a null marker.
    clickRow(30); // below the last row
    EXPECT_EQ(selected.last().at(0).value<gdrMarker*>(), nullptr);

    // Typing narrows the list.
    panel.searchControl()->searchField()->setText(u"L"_s);
    EXPECT_EQ(panel.listBox()->rowCount(), 1);
    EXPECT_EQ(panel.countLabel()->text(), u"1 Eintr."_s);

    // Off again: the index list, the field cleared.
    panel.sltMarkerButtonPressed(toggle);
    EXPECT_FALSE(panel.isMarkerMode());
    EXPECT_FALSE(panel.listBox()->isMarkerMode());
    EXPECT_TRUE(panel.searchControl()->text().isEmpty());
}

TEST_F(MarkerPanelTest, DeletingAsksForTheSelectedMarkerOnlyInMarkerMode) {
    QSignalSpy deleted(&panel, &ozvSearchDisplay::sigMarkerDelete);
    panel.sltMarkerButtonPressed(panel.markerToggle());
    // With no row selected, nothing is reported.
    panel.deleteSelectedMarker();
    EXPECT_EQ(deleted.count(), 0) << "no row selected";
    panel.searchControl()->searchField()->setText(u"W"_s);
    // "W" leaves Wien alone in row 0.
    panel.listBox()->selectRow(0);
    panel.deleteSelectedMarker();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(labelOf(deleted.at(0).at(0).value<gdrMarker*>()), u"Wien"_s);
    // After the delete request the field is cleared and the search is run again. The handler still
    // holds all three markers, so three rows are listed.
    EXPECT_TRUE(panel.searchControl()->text().isEmpty()) << "searched again";
    EXPECT_EQ(panel.listBox()->rowCount(), 3);

    // Out of marker mode the rows come from the index, so a selected row names no marker.
    panel.sltMarkerButtonPressed(panel.markerToggle());
    panel.listBox()->selectRow(0);
    panel.deleteSelectedMarker();
    EXPECT_EQ(deleted.count(), 1) << "an index row names no marker";
}

TEST_F(MarkerPanelTest, DisablingPutsTheToggleUpAndDisablesIt) {
    panel.sltMarkerButtonPressed(panel.markerToggle());
    // Disabling the panel also ends marker mode, and enabling it again makes the toggle usable.
    panel.setEnabled(false);
    EXPECT_FALSE(panel.isMarkerMode());
    EXPECT_TRUE(panel.markerToggle()->isDisabled());
    panel.setEnabled(true);
    EXPECT_FALSE(panel.markerToggle()->isDisabled());
}

} // namespace
