// The pick popup of the map page: clicks with the zoom and move tools list
// the map objects under them, and the chosen object's number goes out.
#include "appTestSupport.h"
#include "mapWidgetGuiDir.h"
#include "shapeFixture.h"

#include "app/ozvButton.h"
#include "app/ozvFieldNames.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "render/ozvView.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kPi = std::numbers::pi;

// What the next pick popup showed; it is answered from inside its own event
// loop by choosing the item with the given text, or closed without a choice.
struct PopupAnswer {
    explicit PopupAnswer(const QString& choice) {
        QObject::connect(&poll, &QTimer::timeout, [this, choice] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                items << action->text();
                withIcon << !action->icon().isNull();
                if (action->text() == choice)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        poll.start(5);
    }

    QTimer poll;
    bool shown = false;
    QStringList items;
    QList<bool> withIcon;
};

// A place on the equator: its label text, number and display name.
ShapeSource place(double lon, const QByteArray& name, const QByteArray& id,
                  const QByteArray& display) {
    return {{{{lon, 0}}}, {name, id, display}};
}

// A page showing the whole globe with two groups of places on the equator,
// about 3.4 pixels to a degree: "orte" with an icon in "list_icons/",
// "berge" without. The second group's layers are walked first, so its hits
// come last.
class MapPickTest : public testing::Test {
protected:
    void SetUp() override {
        ozvFieldNames::current() = ozvFieldNames();
        gui.write(u"list_icons/orte.bmp"_s, mapWidgetGuiDir::filled(16, 16, 0xff00ff00));
        const std::vector<QByteArray> columns{"NAME", "ID", "DISP_NAME"};
        ASSERT_TRUE(
            writeShapefile(fixture, u"orte"_s, SHPT_POINT, columns,
                           {place(0, "Alpha", "11", "Alpha"), place(0.5, "Null", "0", "Null"),
                            place(1, "", "12", ""), place(1.5, "Delta", "13", "Delta"),
                            place(30, "Fern", "14", "Fernort")}));
        ASSERT_TRUE(writeShapefile(fixture, u"berge"_s, SHPT_POINT, columns,
                                   {place(0.2, "Gipfel", "21", "Gipfel")}));
        const QByteArray paras = "LabelFieldName=NAME\nDrawParas\n{\n0\n{\n}\n}\n";
        QString error;
        ASSERT_TRUE(
            map.compile(shapeGroupBlock(0, "orte", shapeLayerBlock("orte", 5, 0, paras)) +
                            shapeGroupBlock(1, "berge", shapeLayerBlock("berge", 5, 0, paras)),
                        &error))
            << error.toStdString();
        const QByteArray poolPath = fixture.path(u"pool.str"_s);
        ASSERT_TRUE(map.pool().save(poolPath.constData(), false, false));
        ASSERT_TRUE(pool.load(poolPath.constData()));
        ASSERT_TRUE(viewDef.database().load(map.descriptionPath().constData(), &pool));

        page = std::make_unique<ozvMapDisplay>(nullptr, &boxes);
        page->stopIntroRotation();
        page->resize(700, 500);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        ASSERT_TRUE(page->setView(&viewDef));
    }
    void TearDown() override {
        page.reset();
        ozvFieldNames::current() = ozvFieldNames();
    }

    ozvView* view() const { return page->view(); }
    void selectTool(int32_t id) const { page->eventButtonPressed(page->toolStrip()->button(id)); }
    // The page position of a place.
    QPoint at(double lon) const {
        int32_t x = 0;
        int32_t y = 0;
        int32_t depth = 0;
        view()->geoToScreen(lon * kPi / 180 + kPi, 0, x, y, depth);
        return view()->mapTo(page.get(), QPoint(x, y));
    }
    void click(QPoint where) const {
        QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, where);
    }

    mapWidgetGuiDir gui;
    MapFixture fixture;
    NotifierRecorder notices;
    ShapeMap map{fixture, 1};
    gdrStringPoolFile pool;
    ozvViewDef viewDef;
    ScriptedMessageBoxes boxes;
    std::unique_ptr<ozvMapDisplay> page;
};

TEST_F(MapPickTest, ZoomToolClickListsNumberedNamedObjectsAndSendsTheChosenOne) {
    selectTool(ozvMapDisplay::kZoomId);
    QSignalSpy chosen(page.get(), &ozvMapDisplay::sigIDSelected);
    ASSERT_LT(at(1.5).x() - at(0).x(), 16) << "all four within the grown click rectangle";
    ASSERT_GT(at(30).x() - at(1.5).x(), 20);
    const double zoom = view()->zoom();
    {
        PopupAnswer answer(u"Delta"_s);
        click(at(0.75));
        ASSERT_TRUE(answer.shown);
        // The latest found first; no number or no name: left out.
        EXPECT_EQ(answer.items, (QStringList{u"Delta"_s, u"Alpha"_s, u"Gipfel"_s}));
        EXPECT_EQ(answer.withIcon, (QList<bool>{true, true, false})) << "the group's icon";
    }
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 13);
    EXPECT_FALSE(page->popupJustShown()) << "a choice lets the next click pick";
    EXPECT_DOUBLE_EQ(view()->zoom(), zoom) << "a click does not zoom";

    {
        PopupAnswer dismissed(QString{});
        click(at(0));
        EXPECT_TRUE(dismissed.shown);
    }
    EXPECT_TRUE(page->popupJustShown());
    {
        PopupAnswer none(QString{});
        click(at(0)); // closes the popup only
        EXPECT_FALSE(none.shown);
    }
    EXPECT_FALSE(page->popupJustShown());
    EXPECT_EQ(chosen.count(), 1);

    {
        PopupAnswer empty(QString{});
        click(at(15)); // nothing there: no popup, nothing to close next time
        EXPECT_FALSE(empty.shown);
    }
    EXPECT_FALSE(page->popupJustShown());
}

TEST_F(MapPickTest, MoveToolClickPicksInThePickBoxAndDragsDoNot) {
    QSignalSpy chosen(page.get(), &ozvMapDisplay::sigIDSelected);
    {
        PopupAnswer answer(u"Fernort"_s);
        click(at(30));
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.items, QStringList{u"Fernort"_s});
    }
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 14);
    EXPECT_FALSE(page->popupJustShown()) << "the move tool does not use it";

    // Only the pick box around the click counts.
    {
        PopupAnswer answer(QString{});
        click(at(30) + QPoint(6, 0));
        EXPECT_FALSE(answer.shown);
    }
    // The fields come from the definition file's settings.
    ozvFieldNames::current().dispName = u"NAME"_s;
    {
        PopupAnswer answer(QString{});
        click(at(30) + QPoint(3, 0));
        ASSERT_TRUE(answer.shown);
        EXPECT_EQ(answer.items, QStringList{u"Fern"_s});
    }
    {
        PopupAnswer answer(QString{});
        const QPoint from = at(30);
        QTest::mousePress(page->windowHandle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(page->windowHandle(), from + QPoint(20, 0));
        QTest::mouseRelease(page->windowHandle(), Qt::LeftButton, {}, from + QPoint(20, 0));
        EXPECT_FALSE(answer.shown) << "a drag pans";
    }
    EXPECT_EQ(chosen.count(), 1);
}

} // namespace
