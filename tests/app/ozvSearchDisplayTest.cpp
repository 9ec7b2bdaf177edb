/*
 * Drives the search panel ozvSearchDisplay through its child widgets and checks what it shows and
 * emits. The panel runs over a small place set written into a temporary directory. A fixture loads
 * the string pool and the set, adds the index files and shows the panel. Helpers then type into
 * the field, read rows back by probing list positions, and click rows and buttons through the
 * window handle. Each test checks the count label, the row texts and order, button states,
 * selection and the sigZoomTo signal. Some tests remove, truncate or invalidate files beforehand
 * to cover missing, damaged or unusable indexes.
 */
#include "searchTestSet.h"

#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvColors.h"
#include "app/ozvSearchControl.h"
#include "app/ozvSearchDisplay.h"
#include "app/ozvSearchListBox.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "core/gdrStringPool.h"
#include "map/gdrSearchIndex.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One sigZoomTo emission, with its arguments converted to plain values.
struct ZoomTo {
    double longitude;
    double latitude;
    double zoom;
    int flag;
};

// Copies every recorded emission in order, so a test can check each one, for example both zooms of
// a double click.
std::vector<ZoomTo> zooms(const QSignalSpy& spy) {
    std::vector<ZoomTo> out;
    for (const QList<QVariant>& args : spy)
        out.push_back(
            {args[0].toDouble(), args[1].toDouble(), args[2].toDouble(), args[3].toInt()});
    return out;
}

// Place coordinates are integers scaled by 1e7, so they are divided back to degrees before the
// exact double comparison. The flag tells a clicked row from a looked-up id.
void expectZoomTo(const ZoomTo& actual, const SearchTestPlace& place, int flag) {
    EXPECT_DOUBLE_EQ(actual.longitude, place.longitude / 1e7) << place.name;
    EXPECT_DOUBLE_EQ(actual.latitude, place.latitude / 1e7) << place.name;
    EXPECT_EQ(actual.zoom, place.zoom) << place.name;
    EXPECT_EQ(actual.flag, flag) << place.name;
}

// Looks a place up by its exact name. An unknown name records a failure but still returns the
// first place, so the calling test keeps running rather than using a dangling reference.
const SearchTestPlace& place(const char* name) {
    for (const SearchTestPlace& p : searchTestSet::places()) {
        if (qstrcmp(p.name, name) == 0)
            return p;
    }
    ADD_FAILURE() << "no place " << name;
    return searchTestSet::places().front();
}

// Records the count label's text and the application's cursor whenever the
// label paints.
class LabelPaints : public QObject {
public:
    // The filter is installed on the label itself, so only that label's paint events are seen.
    explicit LabelPaints(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The override cursor stack is read at paint time, so an entry records whether the
            // wait cursor was active while that text was drawn. With no override, an entry records
            // the arrow.
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen.push_back({m_label->text(), cursor ? cursor->shape() : Qt::ArrowCursor});
        }
        // Returning false lets the label go on to paint normally.
        return false;
    }
    struct Paint {
        QString text;
        Qt::CursorShape cursor;
    };
    std::vector<Paint> seen;

private:
    QLabel* m_label;
};

// The search panel over the test data set "orte" with both index files,
// shown 240 x 400 (all rows fit).
class SearchPanelTest : public testing::Test {
protected:
    // Every step is an assert, because a later step or test needs the data written, the base
    // directory set, the pool loaded and the database loaded.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(searchTestSet::write(dir.path()));
        ASSERT_TRUE(searchTestSet::writeImages(dir.path()));
        // Points the application directories at the temporary copy; ozvAppDirs::search() below
        // resolves inside it.
        ozvAppDirs::setBase(dir.path());
        ASSERT_TRUE(
            pool.load(gdrCodec::fromUnicode(ozvAppDirs::search() + u"atlas.pool"_s).constData()));
        set.setName(u"orte"_s);
        set.setFile(ozvAppDirs::search() + u"orte.rns"_s);
        set.setStringPool(&pool);
        ASSERT_TRUE(set.loadDatabase());
    }
    void TearDown() override {
        // The panel is destroyed first, while the set and pool it points at still exist. Members
        // are destroyed in reverse order, which would also free the panel first.
        panel.reset();
        // Pops every override cursor, so a wait cursor left by a failed test cannot leak into the
        // next one.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // The index files are added before setSearchData, because the panel picks its indexes up when
    // it receives the set. Passing false leaves that index out.
    void open(QSize size = {240, 400}, bool nameIndex = true, bool idIndex = true) {
        if (nameIndex)
            set.addIndexFile(u"name"_s, u"orte_name.idx"_s);
        if (idIndex)
            set.addIndexFile(u"id"_s, u"orte_id.idx"_s);
        panel = std::make_unique<ozvSearchDisplay>();
        panel->resize(size);
        ASSERT_TRUE(panel->setSearchData(&set));
        panel->setEnabled(true);
        panel->show();
        // Waiting for exposure makes grabs and window-level mouse clicks reach a painted, mapped
        // panel.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    ozvSearchControl* control() const { return panel->searchControl(); }
    ozvSearchListBox* list() const { return panel->listBox(); }
    QLineEdit* field() const { return control()->searchField(); }
    QString count() const { return panel->countLabel()->text(); }
    QWindow* handle() const { return panel->windowHandle(); }

    void type(const QString& key) {
        // Clearing first makes each case start from an empty field. keyClicks then sends real key
        // events, so the panel reacts as it does to typing.
        field()->clear();
        QTest::keyClicks(field(), key);
        ASSERT_EQ(field()->text(), key);
    }
    // The full texts of the rows shown, top down.
    QStringList rows() const {
        QStringList texts;
        // Starts at -1 so the first row found is always taken. A row's text is added only when the
        // probed row changes, so a row spanning many pixel lines appears once. The -1 that rowText
        // gives over empty space is never added.
        int32_t last = -1;
        for (int y = 0; y < list()->height(); ++y) {
            QString text;
            // Probes at x = 30, inside the text area, for each pixel line of the list.
            const int32_t row = list()->rowText({30, y}, &text);
            if (row >= 0 && row != last)
                texts.append(text);
            last = row;
        }
        return texts;
    }
    // Returns the box of the first pixel line that hits the row, or an empty rect when the row is
    // not on screen.
    QRect rowRect(int32_t row) const {
        for (int y = 0; y < list()->height(); ++y) {
            QRect box;
            if (list()->rowText({30, y}, nullptr, &box) == row)
                return box;
        }
        return {};
    }
    // A point of the list in the window's coordinates.
    QPoint inList(QPoint point) const { return list()->mapTo(panel.get(), point); }
    void clickRow(int32_t row) const {
        // Clicks go to the window handle, so the row centre is mapped from list coordinates into
        // the panel's.
        QTest::mouseClick(handle(), Qt::LeftButton, {}, inList(rowRect(row).center()));
    }
    void press(const QWidget* button) const {
        QTest::mouseClick(handle(), Qt::LeftButton, {},
                          button->mapTo(panel.get(), button->rect().center()));
    }
    // A sort button stays down while its order is in effect; the tests use that to see which sort
    // is current.
    bool isDown(int32_t id) const { return control()->sortButton(id)->isDown(); }

    QTemporaryDir dir;
    gdrStringPoolFile pool;
    ozvViewDef set;
    std::unique_ptr<ozvSearchDisplay> panel;
};

// Expected rows show the matching rules: case is ignored, "Ä" also matches plain A, "groß" finds
// both "Gross" and "Groß", and an apostrophe in the key or the name is skipped. Prefix hits never
// select a row, and GO is enabled whenever the field has text.
TEST_F(SearchPanelTest, TypingAKeyListsThePrefixHitsInCollationOrder) {
    open();
    const struct {
        QString key;
        QString count;
        QStringList rows;
    } cases[] = {
        {u"ber"_s,
         u"3 Eintr."_s,
         {u"Berlin, Deutschland"_s, u"Bern, Schweiz"_s, u"Bernau, Deutschland"_s}},
        {u"BERNA"_s, u"1 Eintr."_s, {u"Bernau, Deutschland"_s}},
        {u"Ä"_s, u"2 Eintr."_s, {u"Aachen, Deutschland"_s, u"Ährenfeld, Deutschland"_s}},
        {u"ahr"_s, u"1 Eintr."_s, {u"Ährenfeld, Deutschland"_s}},
        {u"groß"_s, u"2 Eintr."_s, {u"Grossbeeren, Deutschland"_s, u"Großheide, Deutschland"_s}},
        {u"GROSSH"_s, u"1 Eintr."_s, {u"Großheide, Deutschland"_s}},
        {u"o'n"_s, u"2 Eintr."_s, {u"Oneida, USA"_s, u"O'Neil, USA"_s}},
        {u"oneil"_s, u"1 Eintr."_s, {u"O'Neil, USA"_s}},
        {u"z"_s, u"2 Eintr."_s, {u"Zug"_s, u"Zürich, Schweiz"_s}}, // no administrative unit
        {u"bx"_s, u"Kein Eintr."_s, {}},
        {u"Bernauer"_s, u"Kein Eintr."_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        type(c.key);
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(list()->selectedRow(), -1);
        EXPECT_FALSE(control()->goButton()->isDisabled()) << "GO follows the text";
    }

    // Clearing the field is also a search: it lists all 14 records in collation order and disables
    // GO again.
    field()->clear();
    EXPECT_EQ(count(), u"14 Eintr."_s) << "an empty key lists every record";
    const QStringList all = rows();
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all.front(), u"Aachen, Deutschland"_s);
    EXPECT_EQ(all.back(), u"Zürich, Schweiz"_s);
    EXPECT_TRUE(control()->goButton()->isDisabled());
}

TEST_F(SearchPanelTest, EverySearchShowsSucheUnderTheWaitCursor) {
    open();
    // Watching begins after open(), so the first paint recorded belongs to the search that typing
    // starts.
    LabelPaints paints(panel->countLabel());
    type(u"b"_s);
    ASSERT_FALSE(paints.seen.empty());
    // Only the first paint matters: the label shows "Suche..." under the wait cursor before the
    // result count replaces it.
    EXPECT_EQ(paints.seen.front().text, u"Suche..."_s);
    EXPECT_EQ(paints.seen.front().cursor, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone again";
    EXPECT_EQ(count(), u"4 Eintr."_s);

    paints.seen.clear();
    // GO searches and then sorts, so both progress texts must be painted, in that order.
    press(control()->goButton());
    ASSERT_GE(paints.seen.size(), 2u);
    EXPECT_EQ(paints.seen[0].text, u"Suche..."_s);
    EXPECT_EQ(paints.seen[1].text, u"Sortiere..."_s);
    EXPECT_EQ(paints.seen[1].cursor, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SearchPanelTest, GoScoresTheHitsAndTheSortButtonsReorderThem) {
    open();
    // Before any similarity search there is nothing to reorder, so all sort buttons start
    // disabled.
    for (const int32_t id : ozvSearchControl::kSortIds)
        EXPECT_TRUE(control()->sortButton(id)->isDisabled()) << id;
    EXPECT_TRUE(control()->goButton()->isDisabled()) << "no text, no GO";

    type(u"ulm"_s);
    EXPECT_EQ(rows(), (QStringList{u"Ulm, Deutschland"_s, u"Ulmen, Deutschland"_s}));
    press(control()->goButton());
    // GO adds Bulme, which the prefix search did not list. Rows now carry a percentage score and
    // are ordered by it, which is why the priority button is down.
    EXPECT_EQ(count(), u"3 Eintr."_s);
    EXPECT_EQ(rows(), (QStringList{u"(100%) Ulm, Deutschland"_s, u"(60%) Bulme, Belgien"_s,
                                   u"(60%) Ulmen, Deutschland"_s}));
    EXPECT_TRUE(isDown(ozvSearchControl::kSortPrioId));
    EXPECT_FALSE(control()->goButton()->isDisabled());

    const struct {
        int32_t id;
        QStringList rows;
    } sorts[] = {
        {ozvSearchControl::kSortAlphabeticId,
         {u"(60%) Bulme, Belgien"_s, u"(100%) Ulm, Deutschland"_s, u"(60%) Ulmen, Deutschland"_s}},
        // By layer: stadt3 before stadt5, then by name.
        {ozvSearchControl::kSortThematicId,
         {u"(100%) Ulm, Deutschland"_s, u"(60%) Bulme, Belgien"_s, u"(60%) Ulmen, Deutschland"_s}},
        {ozvSearchControl::kSortPrioId,
         {u"(100%) Ulm, Deutschland"_s, u"(60%) Bulme, Belgien"_s, u"(60%) Ulmen, Deutschland"_s}},
    };
    for (const auto& sort : sorts) {
        SCOPED_TRACE(sort.id);
        press(control()->sortButton(sort.id));
        EXPECT_EQ(rows(), sort.rows);
        EXPECT_EQ(count(), u"3 Eintr."_s);
        for (const int32_t id : ozvSearchControl::kSortIds)
            EXPECT_EQ(isDown(id), id == sort.id) << id;
    }

    // The button that is down does nothing: the list is not filled again.
    list()->selectRow(1);
    press(control()->sortButton(ozvSearchControl::kSortPrioId));
    EXPECT_EQ(list()->selectedRow(), 1);

    // A similarity search without hits keeps GO disabled until the text
    // changes; the next key search disables the sort buttons.
    type(u"ulmx"_s);
    // Typing starts a new key search, which ends the scored list, so the sort buttons go back to
    // disabled.
    for (const int32_t id : ozvSearchControl::kSortIds)
        EXPECT_TRUE(control()->sortButton(id)->isDisabled()) << id;
    press(control()->goButton());
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    EXPECT_TRUE(control()->goButton()->isDisabled());
    // Any change to the text enables GO again.
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_FALSE(control()->goButton()->isDisabled());
}

TEST_F(SearchPanelTest, ReturnInTheFieldRunsTheSimilaritySearch) {
    open();
    type(u"ulm"_s);
    // Return in the field does what GO does; the first row carries a score.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(rows().value(0), u"(100%) Ulm, Deutschland"_s);
    field()->clear();
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(count(), u"14 Eintr."_s) << "no text, no similarity search";
}

TEST_F(SearchPanelTest, ReleaseOverARowZoomsThereAndTakesItsName) {
    open();
    type(u"bern"_s);
    ASSERT_EQ(rows(), (QStringList{u"Bern, Schweiz"_s, u"Bernau, Deutschland"_s}));
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    QSignalSpy searched(control(), &ozvSearchControl::sigSearchKeyChanged);

    // A single release selects the row, emits one zoom with the clicked flag and puts the place
    // name into the field.
    clickRow(0);
    ASSERT_EQ(zoomed.count(), 1);
    expectZoomTo(zooms(zoomed)[0], place("Bern"), ozvSearchDisplay::kClickedFlag);
    EXPECT_EQ(field()->text(), u"Bern"_s);
    // The key is set together with the field text, so the change does not start a new search and
    // the list keeps both rows.
    EXPECT_EQ(control()->key(), u"Bern"_s);
    EXPECT_EQ(searched.count(), 0) << "the name is the key: no new search";
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(list()->selectedRow(), 0);

    // Every release acts, so a double click goes there twice; a negative
    // zoom is a zoom factor and passes unchanged.
    zoomed.clear();
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, inList(rowRect(1).center()));
    ASSERT_EQ(zoomed.count(), 2);
    for (const ZoomTo& z : zooms(zoomed))
        expectZoomTo(z, place("Bernau"), ozvSearchDisplay::kClickedFlag);
    EXPECT_EQ(field()->text(), u"Bernau"_s);

    // Below the last row: nothing is selected and nothing moves.
    zoomed.clear();
    QSignalSpy clicked(list(), &ozvSearchListBox::clicked);
    // Two row heights below the last row is empty space. The list still emits clicked, but with
    // -1, and it clears the selection without zooming.
    QTest::mouseClick(handle(), Qt::LeftButton, {},
                      inList({30, rowRect(1).bottom() + 2 * rowRect(1).height()}));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), -1);
    EXPECT_EQ(list()->selectedRow(), -1);
    EXPECT_EQ(zoomed.count(), 0);
}

TEST_F(SearchPanelTest, ReturnPressedChoosesTheOnlyHit) {
    open();
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    const struct {
        QString key;
        const char* chosen; // none: nothing is chosen
    } cases[] = {
        {u"berna"_s, "Bernau"},
        {u"ulm"_s, nullptr}, // two hits
        {u"bx"_s, nullptr},  // none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        type(c.key);
        zoomed.clear();
        // The signal is emitted directly, so the case tests the panel's reaction and not the
        // field's key handling. Only a key with exactly one hit selects row 0 and zooms.
        Q_EMIT control()->sigReturnPressed();
        if (!c.chosen) {
            EXPECT_EQ(list()->selectedRow(), -1);
            EXPECT_EQ(zoomed.count(), 0);
            continue;
        }
        EXPECT_EQ(list()->selectedRow(), 0);
        ASSERT_EQ(zoomed.count(), 1);
        expectZoomTo(zooms(zoomed)[0], place(c.chosen), ozvSearchDisplay::kClickedFlag);
    }
}

TEST_F(SearchPanelTest, WithoutANameIndexReturnPressedChoosesNothing) {
    // The name index is deleted before open(), so the panel has only the id index.
    ASSERT_TRUE(QFile::remove(dir.filePath(u"search/orte_name.idx"_s)));
    open();
    type(u"berna"_s);
    QSignalSpy clicked(list(), &ozvSearchListBox::clicked);
    // With no name index there are no hits to choose, so the list does not report a click.
    panel->editEnterPressed();
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(SearchPanelTest, AClearedKeyMakesTheSameTextSearchAgain) {
    open();
    type(u"ulm"_s);
    QSignalSpy searched(control(), &ozvSearchControl::sigSearchKeyChanged);
    const struct {
        const char* what;
        bool clearFirst;
        int searches;
    } cases[] = {{"the text is the key", false, 0}, {"the key is forgotten", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        searched.clear();
        if (c.clearFirst) {
            // clearKey forgets the remembered key but keeps the field text. The same text then
            // counts as a change and searches once.
            control()->clearKey();
            EXPECT_TRUE(control()->key().isEmpty());
            EXPECT_EQ(field()->text(), u"ulm"_s) << "the field keeps its text";
        }
        // Called directly with the field's current text, as if the field had reported it again.
        control()->sltTextChanged(u"ulm"_s);
        EXPECT_EQ(searched.count(), c.searches);
        EXPECT_EQ(control()->key(), u"ulm"_s);
    }
}

TEST_F(SearchPanelTest, NumbersAreLookedUpAsPrefixesOfTheIdIndex) {
    open();
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    const struct {
        int32_t id;
        const char* place; // none: no hit
    } cases[] = {
        {300, "Aachen"},
        {120, "Bern"},
        {12, "Bern"}, // 120 and 125 begin with 12: the first in
                      // index order
        {5, "O'Neil"},
        {701, "Zug"},
        {999, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        zoomed.clear();
        // zoomToId returns true whenever an id index is available, even when nothing matches. For
        // 999 and -1 the only sign of no match is that no zoom is emitted.
        EXPECT_TRUE(panel->zoomToId(c.id));
        if (!c.place) {
            EXPECT_EQ(zoomed.count(), 0);
            continue;
        }
        ASSERT_EQ(zoomed.count(), 1);
        expectZoomTo(zooms(zoomed)[0], place(c.place), ozvSearchDisplay::kLookedUpFlag);
    }
    // Id lookups do not touch the name list, which still shows all 14 records from open().
    EXPECT_EQ(count(), u"14 Eintr."_s) << "the name search is left alone";
}

TEST_F(SearchPanelTest, AMissingNameIndexShowsNoHits) {
    ASSERT_TRUE(QFile::remove(dir.filePath(u"search/orte_name.idx"_s)));
    open();
    // The set still opens with only the id index. Every name query then ends in "Kein Eintr.", and
    // the result accessors give nullopt and not 0.
    EXPECT_EQ(panel->nameIndex(), nullptr);
    ASSERT_NE(panel->idIndex(), nullptr);
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    type(u"ber"_s);
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    EXPECT_TRUE(rows().isEmpty());
    press(control()->goButton());
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    EXPECT_EQ(panel->resultCount(), std::nullopt);
    EXPECT_EQ(panel->resultField(0, u"SUCHNAME"_s), std::nullopt);

    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    // The id index works without the name index: the lookup succeeds and emits one zoom.
    EXPECT_TRUE(panel->zoomToId(100)) << "the id index still serves";
    EXPECT_EQ(zoomed.count(), 1);
}

// A set that does not load whole (here cut short by a compile whose journal
// cannot be completed) may have indexes of another version of its data:
// the panel opens none of them.
TEST_F(SearchPanelTest, ASetWhoseDataIsNotOkIsNotSearched) {
    // This journal file makes loadDatabase fail, as the next two asserts check, so the set reaches
    // open() without usable data.
    QFile journal(dir.filePath(u"search/orte.rns_commit"_s));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    ASSERT_TRUE(journal.write("atlas file set 2\nR\torte.rti_new\torte.rti\t5\t00000000\n") > 0);
    journal.close();
    ASSERT_FALSE(set.loadDatabase());
    ASSERT_FALSE(set.database().isDataOk());
    open();
    // Both index files are present, yet neither is opened. Lookups then fail and return false.
    EXPECT_EQ(panel->nameIndex(), nullptr);
    EXPECT_EQ(panel->idIndex(), nullptr);
    type(u"ber"_s);
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    EXPECT_TRUE(rows().isEmpty());
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    EXPECT_FALSE(panel->zoomToId(100));
    EXPECT_EQ(zoomed.count(), 0);
}

TEST_F(SearchPanelTest, WithoutAnIdIndexNumbersAreNotLookedUp) {
    open({240, 400}, true, false);
    EXPECT_EQ(panel->idIndex(), nullptr);
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    // Without an id index, zoomToId returns false and emits nothing, unlike a lookup that only
    // misses.
    EXPECT_FALSE(panel->zoomToId(100));
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_EQ(count(), u"14 Eintr."_s);
}

TEST_F(SearchPanelTest, ADamagedIndexFileLeavesThePanelWithoutThatIndex) {
    QFile file(dir.filePath(u"search/orte_name.idx"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Cutting the index to half its size is enough for the panel to reject it. The panel still
    // opens, without a name index.
    file.resize(bytes.size() / 2);
    file.close();
    open();
    EXPECT_EQ(panel->nameIndex(), nullptr);
    type(u"ber"_s);
    EXPECT_EQ(count(), u"Kein Eintr."_s);
}

TEST_F(SearchPanelTest, ADisabledPanelShowsNothingAndIgnoresTheMouse) {
    open();
    type(u"ber"_s);
    QSignalSpy zoomed(panel.get(), &ozvSearchDisplay::sigZoomTo);
    panel->setEnabled(false);
    // Disabling clears the count, the field and the search state. A click on the list then emits
    // nothing, and the list paints only its dark blue background.
    EXPECT_FALSE(panel->isSearchEnabled());
    EXPECT_TRUE(count().isEmpty());
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_FALSE(list()->isActive());
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inList({30, 3}));
    EXPECT_EQ(zoomed.count(), 0);
    const QImage shown = list()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(30, 3), ozvColors::darkBlue());

    // No set keeps the indexes of the last one.
    EXPECT_FALSE(panel->setSearchData(nullptr));
    EXPECT_NE(panel->nameIndex(), nullptr);
    panel->setEnabled(true);
    EXPECT_EQ(count(), u"14 Eintr."_s);
}

TEST_F(SearchPanelTest, RowsShowTheirListIconAndTheSelection) {
    open();
    type(u"bern"_s); // Bern (stadt1 has an icon), Bernau (stadt4 has none)
    list()->selectRow(1);
    const QImage shown = list()->grab().toImage();
    const QRect bern = rowRect(0);
    const QRect bernau = rowRect(1);
    // The first pixel checks the icon area at the row's left. The pixel near the right edge shows
    // the unselected row background.
    EXPECT_EQ(shown.pixelColor(bern.left() + 4, bern.top() + 4), searchTestSet::kStadt1IconColor);
    EXPECT_EQ(shown.pixelColor(bern.right() - 2, bern.center().y()), ozvColors::darkBlue());
    EXPECT_EQ(shown.pixelColor(bernau.left() + 4, bernau.top() + 4), ozvColors::lightBlue())
        << "no icon: the selection shows";
    // Row 1 is selected and has no icon, so both of its probed pixels show the selection colour.
    EXPECT_EQ(shown.pixelColor(bernau.right() - 2, bernau.center().y()), ozvColors::lightBlue());
}

TEST_F(SearchPanelTest, LongRowsAreCutWithDotsAndShownWholeInTheirTooltip) {
    const struct {
        int length;
        int room;
        int width;
        QString expected;
    } cases[] = {
        {40, 100, 200, QString(17, u'x') + u"..."_s},
        {40, 200, 200, QString(40, u'x')},
        {40, 5, 200, u"."_s},
        {40, 0, 200, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ozvSearchListBox::shortened(QString(c.length, u'x'), c.room, c.width), c.expected)
            << c.room;
    }

    // At a width of 120 the row is drawn shortened, but rowText still returns the full text.
    open({120, 400});
    type(u"gross"_s);
    QString text;
    EXPECT_EQ(list()->rowText(rowRect(0).center(), &text), 0);
    EXPECT_EQ(text, u"Grossbeeren, Deutschland"_s) << "the full text";
}

TEST_F(SearchPanelTest, AScrollBarAppearsWhenTheRowsDoNotFit) {
    // At a height of 200, the 14 records need more rows than fit.
    open({240, 200});
    const int32_t visible = list()->visibleRows();
    ASSERT_LT(visible, 14);
    QScrollBar* bar = list()->scrollBar();
    EXPECT_TRUE(bar->isVisible());
    // The maximum is one more than the rows that stay hidden. A page step scrolls one row less
    // than are visible, so one row stays on screen.
    EXPECT_EQ(bar->maximum(), 14 - visible + 1);
    EXPECT_EQ(bar->pageStep(), visible - 1);
    EXPECT_EQ(bar->geometry(), QRect(list()->width() - ozvSearchListBox::kScrollBarWidth, 0,
                                     ozvSearchListBox::kScrollBarWidth, list()->height()));
    // Rows end where the scroll bar begins and never run under it.
    EXPECT_LE(rowRect(0).right(), list()->width() - ozvSearchListBox::kScrollBarWidth);

    bar->setValue(3);
    // The scroll bar value is the index of the first row shown; the fourth record in collation
    // order is Bern. Row numbers stay absolute, so clicking row 3 selects record 3.
    EXPECT_EQ(list()->firstRow(), 3);
    EXPECT_EQ(rows().value(0), u"Bern, Schweiz"_s);
    QTest::mouseClick(handle(), Qt::LeftButton, {}, inList(rowRect(3).center()));
    EXPECT_EQ(list()->selectedRow(), 3);

    // A new search scrolls back to the top, and the bar hides once all rows fit.
    type(u"b"_s);
    EXPECT_EQ(list()->firstRow(), 0);
    EXPECT_FALSE(bar->isVisible()) << "four rows fit";
}

TEST_F(SearchPanelTest, KeysAreCutToTheLongestKey) {
    open();
    // Text longer than the limit is cut to kMaxKeyLength characters before searching, and the key
    // is set to the cut text.
    panel->setSearchText(QString(100000, u'b'));
    EXPECT_EQ(field()->text(), QString(ozvSearchControl::kMaxKeyLength, u'b'));
    EXPECT_EQ(control()->key(), field()->text());
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    // Trailing spaces are not dropped: the cut key still contains spaces after "Ber", so it finds
    // nothing, unlike "Ber" alone.
    panel->setSearchText(u"Ber"_s + QString(100000, u' '));
    EXPECT_EQ(count(), u"Kein Eintr."_s);
    panel->setSearchText(u"Ber"_s);
    EXPECT_EQ(panel->resultCount(), 3);
}

} // namespace
