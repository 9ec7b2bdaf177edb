/*
 * Drives the tool dialogs through real windows with Qt Test and GoogleTest: the shared dialog
 * base, the about box, the colour-scheme chooser, the height laboratory and the lighting settings.
 * The base fixture writes solid-colour bitmaps into the interface directory before any dialog is
 * built, so each dialog loads known sizes and colours. Tests show a dialog and wait for it to be
 * exposed. They click through the window handle, record signals with QSignalSpy and compare pixels
 * grabbed from the rendered widget. Table-driven cases under SCOPED_TRACE cover empty or
 * unparsable fields, out-of-range indices, missing images and disabled buttons.
 */
#include "mapWidgetGuiDir.h"
#include "toolDialogImages.h"

#include "app/ozvAppDirs.h"
#include "app/ozvAppStyle.h"
#include "app/ozvButton.h"
#include "app/ozvDLGAbout.h"
#include "app/ozvDLGColorSchemes.h"
#include "app/ozvDLGHeightLab.h"
#include "app/ozvDLGLightingSettings.h"
#include "app/ozvViewList.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The grey that the style paints in the top and bottom bars; grabbed pixels are compared exactly,
// so every channel must match.
const QColor kBarGrey(74, 74, 74);
// The background colour between the two bars, compared exactly in the same way.
const QColor kYellow(252, 227, 126);

// An interface directory with the dialogs' bitmaps.
class ToolDialogTest : public testing::Test {
protected:
    // Written before the dialogs of derived fixtures are built.
    ToolDialogTest() { EXPECT_TRUE(toolDialogImages::write(ozvAppDirs::gui())); }

    // Later grabs and clicks need a mapped window, so this waits until the window is exposed
    // before returning.
    static void showAndWait(QWidget& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // A click on the button through the dialog's window.
    static void click(ozvDialog& dialog, const QWidget* button) {
        // The press goes to the dialog's window at the button's centre, mapped into dialog
        // coordinates, so Qt routes it as a user click; a disabled button gets the same treatment
        // a user would give it.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&dialog, button->rect().center()));
    }
    // Renders the widget into a pixmap and reads one pixel in widget coordinates, so the style's
    // actual painting is checked rather than any stored property.
    static QColor pixel(QWidget& widget, QPoint at) {
        return widget.grab().toImage().pixelColor(at);
    }

    // As a member it is constructed before the constructor body writes the bitmaps.
    mapWidgetGuiDir gui;
};

// --- the base ---

TEST_F(ToolDialogTest, EveryWayOfHidingReportsTheDialogOnce) {
    // Three ways to hide the same kind of dialog, each one run on a fresh dialog.
    const struct {
        const char* way;
        std::function<void(ozvDialog&)> hide;
    } ways[] = {
        {"close button", [](ozvDialog& d) { click(d, d.closeButton()); }},
        {"close box", [](ozvDialog& d) { d.close(); }},
        {"hide", [](ozvDialog& d) { d.hide(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // A new dialog for each way so the spy starts at zero and no earlier hide carries over.
        ozvDLGHeightLab dialog;
        QSignalSpy hidden(&dialog, &ozvDialog::wasHidden);
        showAndWait(dialog);
        way.hide(dialog);
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(hidden.count(), 1);
        // The signal carries the dialog itself, so a receiver can tell which dialog went away.
        EXPECT_EQ(hidden.at(0).at(0).value<ozvDialog*>(), &dialog);
        // Hiding a dialog that is already hidden must not emit wasHidden a second time; the count
        // stays at one.
        dialog.hide();
        EXPECT_EQ(hidden.count(), 1) << "a hidden dialog hides no more";
    }
}

TEST_F(ToolDialogTest, CloseButtonStaysCentredInTheBottomBar) {
    // Resizing works here because this dialog's size is not fixed; with a fixed-size dialog the
    // resize would be refused and the ASSERT below would fail.
    ozvDLGLightingSettings dialog; // the one dialog whose size is not fixed
    const ozvButton* close = dialog.closeButton();
    EXPECT_EQ(close->id(), ozvDialog::kCloseButtonId);
    EXPECT_EQ(close->size(), toolDialogImages::kCloseSize);
    showAndWait(dialog);
    // An odd width checks integer halving: for 401 x 200 the button lands at ((401 - 20) / 2, 200
    // - 22) = (190, 178); for 150 x 99 it lands at (65, 77).
    for (const QSize size : {QSize(300, 462), QSize(401, 200), QSize(150, 99)}) {
        dialog.resize(size);
        // Lets the resize and the relayout run before positions are read.
        QCoreApplication::processEvents();
        // If the resize were refused, this stops the iteration rather than checking the button
        // against the wrong size.
        ASSERT_EQ(dialog.size(), size);
        // (w - 20) / 2 and h - 16 - (28 - 16) / 2
        EXPECT_EQ(close->pos(), QPoint((size.width() - 20) / 2, size.height() - 22));
    }
}

TEST_F(ToolDialogTest, WindowHasTitleAndSystemMenuButNoMinimiseOrMaximiseBox) {
    ozvDLGHeightLab dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    // CustomizeWindowHint makes the listed hints replace the platform's default decorations;
    // without it, minimise and maximise boxes could appear anyway.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST_F(ToolDialogTest, StyleDrawsTheDialogYellowBetweenGreyBars) {
    ozvAppStyle style;
    ozvDLGHeightLab dialog;
    // The style is installed before showing, so the first paint already uses it.
    dialog.setStyle(&style);
    showAndWait(dialog);
    const int w = dialog.width();
    const int h = dialog.height();
    // The top bar spans rows 0 to 27 and the bottom bar spans rows h - 28 to h - 1; these probes
    // sit at the corners of each bar.
    EXPECT_EQ(pixel(dialog, {2, 2}), kBarGrey);
    EXPECT_EQ(pixel(dialog, {w - 1, 27}), kBarGrey);
    EXPECT_EQ(pixel(dialog, {2, h - 28}), kBarGrey);
    EXPECT_EQ(pixel(dialog, {w - 3, h - 1}), kBarGrey);
    EXPECT_EQ(pixel(dialog, {w - 3, 28}), kYellow) << "the bars are 28 pixels high";
    EXPECT_EQ(pixel(dialog, {w - 3, h - 29}), kYellow);
    // The close button's bitmap colour at its centre shows that the button is painted over the
    // bottom bar.
    EXPECT_EQ(pixel(dialog, dialog.closeButton()->geometry().center()),
              toolDialogImages::kCloseNormal);
}

// --- about box ---

TEST_F(ToolDialogTest, AboutBoxFitsThePictureOrKeepsItsMinimumSize) {
    // Built before Splash.bmp exists, so it falls back to its minimum size.
    ozvDLGAbout bare;
    EXPECT_TRUE(bare.isModal());
    EXPECT_EQ(bare.commandId(), 301);
    EXPECT_EQ(bare.windowTitle(), u"Version 1.50"_s);
    EXPECT_EQ(bare.size(), QSize(100, 100)) << "no picture";

    // Written after the bare dialog was built, so only the dialog constructed next loads the
    // picture.
    ASSERT_TRUE(writeSolidImage(ozvAppDirs::gui() + u"Splash.bmp"_s, {120, 80}, Qt::red));
    ozvDLGAbout about;
    showAndWait(about);
    // 120 wide as the picture; 136 = 28 (top bar) + 80 (picture) + 28 (bottom bar).
    EXPECT_EQ(about.size(), QSize(120, 136));
    about.resize(400, 400);
    QCoreApplication::processEvents();
    // The size stays fixed to the picture even after an explicit resize to 400 x 400.
    EXPECT_EQ(about.size(), QSize(120, 136)) << "fixed to the picture";
    // The picture fills rows 28 to 107, just below the 28-pixel top bar.
    EXPECT_EQ(pixel(about, {5, 28}), QColor(Qt::red));
    EXPECT_EQ(pixel(about, {5, 107}), QColor(Qt::red));
    // Row 108 = 28 + 80 is where the bottom bar begins.
    EXPECT_EQ(pixel(about, {5, 108}), kBarGrey);
}

// --- colour schemes ---

class ColorSchemesTest : public ToolDialogTest {
protected:
    // A shadeable view with schemes "S0" .. named "hcm0" ..; the default
    // is the scheme of that position (none below 0).
    static std::unique_ptr<ozvViewDef> viewWith(int schemes, int defaultAt) {
        // The dialog only lists schemes of a shadeable view; a non-shadeable view hides it, as the
        // last colour-scheme test shows.
        auto view = std::make_unique<ozvViewDef>();
        view->setShadeable(true);
        for (int i = 0; i < schemes; ++i)
            view->addColorScheme(u"S%1"_s.arg(i), u"hcm%1"_s.arg(i));
        // A negative position converts to the largest size_t, past every scheme, and the cases
        // below then expect no radio down.
        view->setDefaultColorSchemeAt(size_t(defaultAt));
        return view;
    }
    // Counts the radios that are visible relative to the dialog, which works before the dialog is
    // shown, and checks that each label's visibility matches its radio.
    int shownRadios() const {
        int shown = 0;
        for (int i = 0; i < ozvDLGColorSchemes::kSchemeCount; ++i) {
            const bool radio = dialog.radioButton(i)->isVisibleTo(&dialog);
            EXPECT_EQ(dialog.label(i)->isVisibleTo(&dialog), radio) << i;
            shown += radio;
        }
        return shown;
    }
    // Records every file the dialog reports.
    void record() {
        // The dialog is the connection's context, so the lambda is disconnected when the dialog is
        // destroyed; each reported file is appended in order.
        QObject::connect(&dialog, &ozvDLGColorSchemes::changed, &dialog,
                         [this](QString& file) { reported.append(file); });
    }

    // Constructed after the base fixture's constructor, so the radio bitmaps already exist when
    // the dialog loads them.
    ozvDLGColorSchemes dialog;
    QStringList reported;
};

TEST_F(ColorSchemesTest, ShowsAtMostFourSchemesWithTheDefaultChosen) {
    EXPECT_EQ(dialog.size(), QSize(200, 200));
    EXPECT_EQ(dialog.windowTitle(), u"FARBSCHEMA WÄHLEN"_s);
    EXPECT_EQ(shownRadios(), 0) << "nothing before a view";
    EXPECT_EQ(dialog.label(2)->text(), u"Scheme #3"_s);
    for (int i = 0; i < ozvDLGColorSchemes::kSchemeCount; ++i) {
        SCOPED_TRACE(i);
        // Each row is 14 high (the radio bitmap) plus an 8-pixel gap, so for example row 3 sits at
        // y = 44 + 3 * 22 = 110.
        const int y = 44 + i * (14 + 8);
        EXPECT_EQ(dialog.radioButton(i)->id(), 901 + i);
        EXPECT_EQ(dialog.radioButton(i)->pos(), QPoint(16, y));
        EXPECT_EQ(dialog.label(i)->geometry(), QRect(16 + 24, y, 100, 14));
    }

    const struct {
        int schemes;
        int defaultAt;
        int shown;
    } cases[] = {{2, 1, 2}, {6, 0, 4}, {4, -1, 4}, {0, -1, 0}, {2, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schemes);
        const auto view = viewWith(c.schemes, c.defaultAt);
        dialog.setView(view.get());
        EXPECT_EQ(dialog.view(), view.get());
        EXPECT_EQ(shownRadios(), c.shown);
        for (int i = 0; i < c.shown; ++i) {
            EXPECT_EQ(dialog.label(i)->text(), u"S%1"_s.arg(i));
            // Only the default's radio is down; with defaultAt -1 none is down.
            EXPECT_EQ(dialog.radioButton(i)->isDown(), i == c.defaultAt) << i;
        }
    }
    // A null view hides every row.
    dialog.setView(nullptr);
    EXPECT_EQ(shownRadios(), 0);
}

TEST_F(ColorSchemesTest, ChoosingASchemeReportsItsFileAndMakesItTheDefault) {
    auto view = viewWith(3, 0);
    // Two schemes of one name: the position decides, not the name.
    view->addColorScheme(u"S1"_s, u"twin"_s);
    dialog.setView(view.get());
    record();
    showAndWait(dialog);

    // Choosing the third scheme reports its file and makes it the view's default, and its radio
    // becomes the only one down.
    click(dialog, dialog.radioButton(2));
    EXPECT_EQ(reported, QStringList{u"hcm2"_s});
    EXPECT_EQ(view->defaultColorScheme(), view->colorSchemes()[2].get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.radioButton(i)->isDown(), i == 2) << i;

    click(dialog, dialog.radioButton(3));
    // Clicking the radio that is already down reports again rather than being ignored.
    click(dialog, dialog.radioButton(3));
    EXPECT_EQ(reported, (QStringList{u"hcm2"_s, u"twin"_s, u"twin"_s}))
        << "the chosen scheme again reports again";
    EXPECT_EQ(view->defaultColorScheme(), view->colorSchemes()[3].get());

    // Setting the same view again re-reads the default from the view, so radio 3 stays down.
    dialog.setView(view.get());
    EXPECT_TRUE(dialog.radioButton(3)->isDown()) << "the view keeps the choice";
    EXPECT_FALSE(dialog.radioButton(1)->isDown());
}

TEST_F(ColorSchemesTest, ButtonsWithoutASchemeReportNothing) {
    record();
    // Calls the slot directly rather than through a mouse click; without a view it reports
    // nothing.
    dialog.sltBTNClicked(dialog.radioButton(0));
    EXPECT_TRUE(reported.isEmpty()) << "no view";
    const auto view = viewWith(1, 0);
    dialog.setView(view.get());
    // The view has one scheme, so radio 3 has nothing behind it; nothing is reported and the
    // default stays on scheme 0.
    dialog.sltBTNClicked(dialog.radioButton(3));
    EXPECT_TRUE(reported.isEmpty()) << "no fourth scheme";
    EXPECT_EQ(view->defaultColorScheme(), view->colorSchemes()[0].get());
}

TEST_F(ColorSchemesTest, AViewThatIsNotShadeableHidesTheDialog) {
    QSignalSpy hidden(&dialog, &ozvDialog::wasHidden);
    showAndWait(dialog);
    auto flat = viewWith(2, 0);
    flat->setShadeable(false);
    // A non-shadeable view hides a shown dialog, emitting wasHidden once, yet the rows are still
    // filled from the view.
    dialog.setView(flat.get());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(shownRadios(), 2) << "the dialog still shows the view's schemes";
}

// --- height laboratory ---

TEST_F(ToolDialogTest, HeightLabReportsBothFieldsOnReturnInEither) {
    ozvDLGHeightLab dialog;
    EXPECT_EQ(dialog.size(), QSize(400, 140));
    EXPECT_EQ(dialog.windowTitle(), u"HÖHENLABOR"_s);
    EXPECT_FALSE(dialog.isModal());
    QSignalSpy changed(&dialog, &ozvDLGHeightLab::changed);
    showAndWait(dialog);

    const struct {
        const char* cutOff;
        const char* seaLevel;
        bool returnInCutOff;
        int expectedCutOff;
        int expectedSeaLevel;
    } cases[] = {
        {"0", "0", true, 0, 0},      {"1500", "", true, 1500, 0},
        {"", "200", false, 0, 200},  {"abc", "-30", false, 0, -30},
        {"12x", "7", true, 0, 7},    {"99999999999", "8850", true, 0, 8850},
        {"-5", "3.5", false, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutOff + std::string(" / ") + c.seaLevel);
        for (QLineEdit* field : {dialog.cutOffField(), dialog.seaLevelField()}) {
            // Each field is cleared before typing, since it still holds the text of the previous
            // case (or "0" at the start).
            field->clear();
            QTest::keyClicks(field,
                             QLatin1String(field == dialog.cutOffField() ? c.cutOff : c.seaLevel));
        }
        // Cleared so only what Return emits is counted, not anything from the typing.
        changed.clear();
        // Return in either field reports both fields together, once.
        QTest::keyClick(c.returnInCutOff ? dialog.cutOffField() : dialog.seaLevelField(),
                        Qt::Key_Return);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.expectedCutOff);
        EXPECT_EQ(changed.at(0).at(1).toInt(), c.expectedSeaLevel);
        // The getters return the same parsed values that the signal carried.
        EXPECT_EQ(dialog.cutOffHeight(), c.expectedCutOff);
        EXPECT_EQ(dialog.seaLevel(), c.expectedSeaLevel);
    }
}

TEST_F(ToolDialogTest, HeightLabFieldsSitBehindTheirTexts) {
    ozvDLGHeightLab dialog;
    // The layout measures the labels with the dialog's DemiBold font, so the test uses the same
    // metrics to predict the field positions.
    const QFontMetrics metrics(dialog.font());
    EXPECT_EQ(dialog.font().weight(), QFont::DemiBold);
    const struct {
        QLineEdit* field;
        QString before;
        int baseline;
    } rows[] = {
        {dialog.cutOffField(), u"Höhen oberhalb "_s, 50},
        {dialog.seaLevelField(), u"Meeresspiegel anheben auf "_s, 80},
    };
    for (const auto& row : rows) {
        const QRect text = metrics.boundingRect(row.before);
        EXPECT_EQ(row.field->text(), u"0"_s);
        EXPECT_FALSE(row.field->hasFrame());
        // Each field starts right after its label text and is 64 wide; its top is the row's
        // baseline minus the text height.
        EXPECT_EQ(row.field->geometry(),
                  QRect(16 + text.width(), row.baseline - text.height(), 64, text.height()));
    }
}

// --- lighting ---

class LightingTest : public ToolDialogTest {
protected:
    // The switch that turns lighting on and off; the list below shows its id 2000 among the other
    // buttons.
    static constexpr int kOnOff = ozvDLGLightingSettings::kOnOffId;
    // Eleven controls: 2001 to 2003 choose the contrast, 2004 to 2007 the height angle, and 2008
    // to 2011 the direction (north, east, south, west).
    const std::vector<int> kControls = {2001, 2002, 2003, 2004, 2005, 2006,
                                        2007, 2008, 2009, 2010, 2011};

    ozvButton* button(ozvDLGLightingSettings& dialog, int id) const {
        ozvButton* found = dialog.button(id);
        // A missing id is recorded as a failure, but null is still returned to the caller.
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    // The ids of the buttons that are down.
    std::vector<int> downIds(const ozvDLGLightingSettings& dialog) const {
        std::vector<int> ids;
        for (const ozvButton* b : dialog.buttons()) {
            if (b->isDown())
                ids.push_back(b->id());
        }
        return ids;
    }
    // True only when every control's disabled state is the opposite of enabled; the first mismatch
    // returns false.
    bool controlsEnabled(ozvDLGLightingSettings& dialog, bool enabled) const {
        for (const int id : kControls) {
            if (dialog.button(id)->isDisabled() == enabled)
                return false;
        }
        return true;
    }
};

TEST_F(LightingTest, ButtonsAreBuiltInOrderAroundTheWindRose) {
    ozvDLGLightingSettings dialog;
    EXPECT_EQ(dialog.size(), QSize(300, 462));
    EXPECT_EQ(dialog.windowTitle(), u"BELEUCHTUNGSEINSTELLUNGEN"_s);
    std::vector<int> ids;
    for (const ozvButton* b : dialog.buttons())
        ids.push_back(b->id());
    // The switch (2000) is built between the height buttons and the direction buttons, so
    // buttons() lists it there.
    EXPECT_EQ(ids, (std::vector<int>{2001, 2002, 2003, 2004, 2005, 2006, 2007, 2000, 2008, 2009,
                                     2010, 2011}));
    const struct {
        int id;
        QPoint pos;
    } places[] = {
        {2001, {100, 45}},
        {2002, {100, 69}},
        {2003, {100, 93}},
        {2004, {100, 140}},
        {2005, {100, 164}},
        {2006, {100, 188}},
        {2007, {100, 212}},
        {2000, {16, 260}},
        // wind rose 60 x 50 at (120, 340), buttons 14 x 10
        {2008, {120 + 30 - 7, 340 - 10}}, // north
        {2009, {120 + 60, 340 + 25 - 5}}, // east
        {2010, {120 + 30 - 7, 340 + 50}}, // south
        {2011, {120 - 14, 340 + 25 - 5}}, // west
    };
    for (const auto& place : places)
        EXPECT_EQ(button(dialog, place.id)->pos(), place.pos) << place.id;
    // Before any view, the eleven choice buttons are disabled while the switch stays usable, and
    // nothing is down.
    EXPECT_TRUE(controlsEnabled(dialog, false)) << "nothing to choose before a view";
    EXPECT_FALSE(button(dialog, kOnOff)->isDisabled());
    EXPECT_TRUE(downIds(dialog).empty());

    showAndWait(dialog);
    // (125, 345) lies inside the wind rose, which spans x 120 to 179 and y 340 to 389.
    EXPECT_EQ(pixel(dialog, {125, 345}), toolDialogImages::kWindRose);
}

TEST_F(LightingTest, SetViewShowsTheChoicesWithoutReporting) {
    ozvDLGLightingSettings dialog;
    QSignalSpy contrast(&dialog, &ozvDLGLightingSettings::changeContrast);
    QSignalSpy enable(&dialog, &ozvDLGLightingSettings::changeEnableLighting);
    // A null view is accepted and stored as none.
    dialog.setView(nullptr);
    EXPECT_EQ(dialog.view(), nullptr);

    const struct {
        bool on;
        int contrast;
        int height;
        int direction;
        std::vector<int> down;
    } cases[] = {
        {true, 1, 2, 0, {2002, 2006, 2000, 2008}},
        {false, 0, 3, 3, {2001, 2007, 2011}},
        // Indices outside the tables leave their groups as they were.
        {true, 3, -1, 4, {2001, 2007, 2000, 2011}},
        {true, 2, 0, 1, {2003, 2004, 2000, 2009}},
    };
    // One view is reused, so each case overwrites all four lighting fields before setView.
    ozvViewDef view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.down.front());
        view.lighting.on = c.on;
        view.lighting.contrastIndex = c.contrast;
        view.lighting.heightIndex = c.height;
        view.lighting.directionIndex = c.direction;
        dialog.setView(&view);
        EXPECT_EQ(dialog.view(), &view);
        EXPECT_EQ(downIds(dialog), c.down);
        // The choice buttons are enabled exactly when lighting is on.
        EXPECT_TRUE(controlsEnabled(dialog, c.on));
    }
    // setView only shows the view's state and emits neither signal.
    EXPECT_EQ(contrast.count() + enable.count(), 0);
}

TEST_F(LightingTest, ClicksReportIndicesAndTheSwitchGuardsTheControls) {
    ozvDLGLightingSettings dialog;
    ozvViewDef view;
    view.lighting.on = true;
    dialog.setView(&view);
    QSignalSpy contrast(&dialog, &ozvDLGLightingSettings::changeContrast);
    QSignalSpy angle(&dialog, &ozvDLGLightingSettings::changeLightAngle);
    QSignalSpy direction(&dialog, &ozvDLGLightingSettings::changeLightDirection);
    QSignalSpy enable(&dialog, &ozvDLGLightingSettings::changeEnableLighting);
    showAndWait(dialog);

    // Contrast index = id - 2001, so 2003 reports 2; the angle index is id - 2004, so 2005 reports
    // 1; the direction index is id - 2008, so 2010 reports 2.
    click(dialog, button(dialog, 2003));
    click(dialog, button(dialog, 2005));
    click(dialog, button(dialog, 2010));
    click(dialog, button(dialog, 2010));
    ASSERT_EQ(contrast.count(), 1);
    EXPECT_EQ(contrast.at(0).at(0).toInt(), 2);
    ASSERT_EQ(angle.count(), 1);
    EXPECT_EQ(angle.at(0).at(0).toInt(), 1);
    ASSERT_EQ(direction.count(), 2) << "a button already down reports again";
    EXPECT_EQ(direction.at(1).at(0).toInt(), 2);
    EXPECT_EQ(downIds(dialog), (std::vector<int>{2003, 2005, 2000, 2010}));

    // Switching off reports false and disables the eleven choice buttons in the dialog itself.
    click(dialog, button(dialog, kOnOff));
    ASSERT_EQ(enable.count(), 1);
    EXPECT_FALSE(enable.at(0).at(0).toBool());
    EXPECT_TRUE(controlsEnabled(dialog, false));
    for (const int id : {2001, 2007, 2008})
        click(dialog, button(dialog, id));
    // 1 contrast + 1 angle + 2 direction reports from before; the clicks on disabled buttons add
    // nothing.
    EXPECT_EQ(contrast.count() + angle.count() + direction.count(), 4)
        << "disabled buttons report nothing";

    click(dialog, button(dialog, kOnOff));
    ASSERT_EQ(enable.count(), 2);
    EXPECT_TRUE(enable.at(1).at(0).toBool());
    EXPECT_TRUE(controlsEnabled(dialog, true));
    click(dialog, button(dialog, 2001));
    // The first choice after switching back on reports index 0, while the other groups keep the
    // buttons they had down.
    EXPECT_EQ(contrast.at(1).at(0).toInt(), 0);
    EXPECT_EQ(downIds(dialog), (std::vector<int>{2001, 2005, 2000, 2010}));
    // The view's index stays at its previous value of 1 even after clicks reported 2 and then 0.
    EXPECT_EQ(view.lighting.contrastIndex, 1) << "the dialog leaves the view to the main window";
}

TEST_F(LightingTest, WithoutTheWindRoseThereAreNoDirectionButtons) {
    // Removing the bitmap the base fixture wrote must succeed; only then can the dialog be built
    // without it.
    ASSERT_TRUE(QFile::remove(ozvAppDirs::gui() + u"dialogs/lightingsettings/windrose.bmp"_s));
    ozvDLGLightingSettings dialog;
    // 3 contrast + 4 angle + the switch = 8; the four direction buttons are not built.
    EXPECT_EQ(dialog.buttons().size(), 8);
    EXPECT_EQ(dialog.button(2008), nullptr);
    ozvViewDef view;
    view.lighting.on = true;
    view.lighting.directionIndex = 3;
    dialog.setView(&view);
    // Setting a direction index and disabling the controls both work without direction buttons,
    // and the view's index is left as 3.
    dialog.enableControls(false);
    EXPECT_TRUE(dialog.button(2001)->isDisabled());
    EXPECT_EQ(view.lighting.directionIndex, 3);
    showAndWait(dialog);
    EXPECT_NE(pixel(dialog, {125, 345}), toolDialogImages::kWindRose);
}

} // namespace
