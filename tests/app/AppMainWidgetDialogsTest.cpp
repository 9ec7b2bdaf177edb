/*
 * Drives the main window's three modeless tool dialogs (lighting, colour schemes and height
 * laboratory) and its modal about box through menu commands, button clicks and view switches. The
 * tests check what reaches the current view's database and the drawn map. The fixture builds a
 * test atlas tree with the dialogs' bitmaps, two height-colour scheme files and a definition file
 * with two views, then constructs the window and loads that file. Dialogs are reached through the
 * window's accessors and clicked through their own windows, so a dialog must be exposed before a
 * click can land. Map frames are copied out of the view's back buffer so that drawings can be
 * compared before and after a change.
 */
#include "appTestSupport.h"
#include "atlasTestTree.h"
#include "toolDialogImages.h"

#include "app/AppMainWidget.h"
#include "app/ozvAppDirs.h"
#include "app/ozvButton.h"
#include "app/ozvDLGAbout.h"
#include "app/ozvDLGColorSchemes.h"
#include "app/ozvDLGHeightLab.h"
#include "app/ozvDLGLightingSettings.h"
#include "app/ozvMapDisplay.h"
#include "app/ozvViewList.h"
#include "core/gdrCodec.h"
#include "map/gdrNotifier.h"
#include "render/ozvView.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The start view "ozvtopo.rns" (id 100, shadeable) with three schemes: the
// cards' built-in ramp, green all over, and a missing file; "relief2.rns"
// (id 101) is not shadeable.
const QByteArray kViews = "views\n{\nstartfile=ozvtopo.rns\n"
                          "Topographische Karte\n{\nfile=ozvtopo.rns\nshadeable=1\n"
                          "HCMSchemes\n{\ndefault=Grau\n"
                          "Grau\n{\nhcmfile=grey\n}\n"
                          "Gruen\n{\nhcmfile=green\n}\n"
                          "Fehlt\n{\nhcmfile=missing\n}\n"
                          "}\n}\n"
                          "Weitere\n{\nRelief\n{\nfile=relief2.rns\n}\n}\n"
                          "}\n";

// A scheme of one card coloured from one colour to another over every sample,
// heights equal to the samples.
QByteArray scheme(const char* from, const char* to) {
    // Builds the text of a height-colour mapper whose single colour range and single height range
    // both span every 16-bit sample from -32768 to 32767, so a sample's height equals the sample
    // and its colour runs from from to to. Both arguments are spliced in unchanged, so each must
    // already be in the R=/G=/B= line form with a trailing newline.
    return QByteArray("HeightColorMapper\n{\nNumCards=1\n0\n{\nActiveBelowScale=max\n"
                      "ColorMapper\n{\nNumRanges=1\n0\n{\nStartIndex=-32768\nEndIndex=32767\n"
                      "StartColor\n{\n") +
           from + "}\nEndColor\n{\n" + to +
           "}\n}\n}\n"
           "HeightMapper\n{\nNumRanges=1\n0\n{\nStartIndex=-32768\n"
           "EndIndex=32767\nStartHeight=-32768\nEndHeight=32767\n}\n}\n}\n}\n";
}

// Short names for the three dialog commands; the dialog helper maps each one to its dialog, and
// any other id falls through to the height laboratory.
constexpr int kLighting = AppMainWidget::kCmdLighting;
constexpr int kColorSchemes = AppMainWidget::kCmdColorSchemes;
constexpr int kHeightLab = AppMainWidget::kCmdHeightLab;

// Reads one sample's colour from the database's current card and keeps only the low 24 bits for
// comparison.
uint32_t colorOf(const gdrDatabase& database, int16_t sample) {
    gdrBgra color;
    database.currentCard().colorAt(sample, color);
    return color.value() & 0xFFFFFF; // the alpha byte is never drawn
}

// The main window over the test tree with the dialogs' bitmaps, its
// definition file read.
class MainWindowDialogsTest : public testing::Test {
protected:
    // Order matters here: the base directory must point into the tree before the bitmaps are
    // written under it, and the definition file must exist before loadAppDef reads it. The final
    // assertions make every test start with no message box shown and view 100 current.
    void SetUp() override {
        ASSERT_TRUE(tree.isValid());
        ozvAppDirs::setBase(tree.base());
        ASSERT_TRUE(toolDialogImages::write(ozvAppDirs::gui()));
        const char* green = "R=0\nG=255\nB=0\n";
        // A uniform green scheme, so sample 0 reads 0x00FF00 once this file is loaded.
        ASSERT_TRUE(tree.writeFile(u"atlas/hcm/green"_s, scheme(green, green)));
        // The cards' built-in ramp.
        ASSERT_TRUE(tree.writeFile(u"atlas/hcm/grey"_s,
                                   scheme("R=0\nG=0\nB=0\n", "R=255\nG=255\nB=255\n")));
        ASSERT_TRUE(tree.writeAppDef(kViews));
        window = std::make_unique<AppMainWidget>(boxes, drives);
        ASSERT_TRUE(window->loadAppDef());
        // On failure, prints the captions of any boxes that were shown, joined by commas.
        ASSERT_TRUE(boxes.shown.empty()) << boxes.captions().join(u", "_s).toStdString();
        ASSERT_EQ(current(), view(100));
    }
    // Destroys the window first, then resets the codec's global state and pops every override
    // cursor still pushed, so no cursor or codec state carries into the next test.
    void TearDown() override {
        window.reset();
        gdrCodec::reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    ozvViewDef* view(int32_t id) const { return window->viewList().findById(id); }
    ozvViewDef* current() const { return window->viewList().current(); }
    gdrDatabase& database() const { return current()->database(); }
    QAction* command(int32_t id) const { return window->menuAction(id); }
    void trigger(int32_t id) const { command(id)->trigger(); }
    // Dialogs are fetched from the window on each call instead of being kept, because the window
    // owns them.
    ozvDialog* dialog(int32_t id) const {
        switch (id) {
        case kLighting:
            return window->lightingDialog();
        case kColorSchemes:
            return window->colorSchemesDialog();
        default:
            return window->heightLab();
        }
    }
    // Shows the window so that the map view draws its frames.
    void showWindow() const {
        // Waiting for exposure ensures the map view has drawn into its back buffer before any
        // frame is copied.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The copy keeps a frame taken earlier unchanged while the view goes on drawing into its
    // buffer.
    QImage mapFrame() const { return window->mapPage()->view()->backBuffer().copy(); }
    // A click on one of the dialog's buttons through its window.
    static void click(ozvDialog* dialog, int32_t buttonId) {
        // Finds the button by id among every ozvButton child, then sends the click to the dialog's
        // window handle at the button's centre in dialog coordinates, so it takes the same event
        // path as a real pointer.
        const QList<ozvButton*> buttons = dialog->findChildren<ozvButton*>();
        const auto found = std::find_if(buttons.begin(), buttons.end(),
                                        [&](const ozvButton* b) { return b->id() == buttonId; });
        ASSERT_NE(found, buttons.end()) << buttonId;
        const ozvButton* target = *found;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(dialog, target->rect().center()));
    }
    // Types the numbers into the height laboratory and presses Return in the
    // cut-off field.
    void enterHeights(const QString& cutOff, const QString& seaLevel) const {
        // Both fields are filled before Return is pressed, so the laboratory reads both values
        // together; an empty text leaves that height unset, as the first height test shows with an
        // empty sea level.
        ozvDLGHeightLab* lab = window->heightLab();
        lab->cutOffField()->setText(cutOff);
        lab->seaLevelField()->setText(seaLevel);
        QTest::keyClick(lab->cutOffField(), Qt::Key_Return);
    }

    AtlasTestTree tree;
    NotifierRecorder notices;
    ScriptedMessageBoxes boxes;
    FixedDriveRoots drives;
    std::unique_ptr<AppMainWidget> window;
};

// Each dialog is shown by its command and hidden in three ways in turn: the command again, its
// close button, and close() called directly. After each step, the dialog's visibility and the
// command's check mark must agree.
TEST_F(MainWindowDialogsTest, CommandsShowAndHideTheirDialogsAndTheCheckMarksFollow) {
    const std::function<void(ozvDialog*)> hides[] = {
        [this](ozvDialog* d) { trigger(d->commandId()); },
        [](ozvDialog* d) { click(d, ozvDialog::kCloseButtonId); },
        [](ozvDialog* d) { d->close(); },
    };
    for (const int id : {kLighting, kColorSchemes, kHeightLab}) {
        SCOPED_TRACE(id);
        ozvDialog* shown = dialog(id);
        EXPECT_EQ(shown->commandId(), id);
        EXPECT_FALSE(shown->isModal());
        ASSERT_TRUE(command(id)->isEnabled());
        for (const auto& hide : hides) {
            trigger(id);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_TRUE(command(id)->isChecked());
            hide(shown);
            EXPECT_FALSE(shown->isVisible());
            EXPECT_FALSE(command(id)->isChecked());
        }
    }
    // Every dialog is hidden after the loops, so showing two of them leaves the laboratory
    // unchecked and binds both to the current view.
    trigger(kLighting);
    trigger(kColorSchemes);
    EXPECT_EQ(window->lightingDialog()->view(), current()) << "shown with the current view";
    EXPECT_EQ(window->colorSchemesDialog()->view(), current());
    EXPECT_TRUE(command(kLighting)->isChecked());
    EXPECT_FALSE(command(kHeightLab)->isChecked());
}

// Switching to view 101, which is not shadeable, must hide both view-bound dialogs, disable all
// three commands, and leave the laboratory open and checked.
TEST_F(MainWindowDialogsTest, AViewThatIsNotShadeableHidesTheDialogsBeforeItComes) {
    trigger(kLighting);
    trigger(kColorSchemes);
    trigger(kHeightLab);
    std::vector<int32_t> hiddenDuring;
    for (const int id : {kLighting, kColorSchemes}) {
        // Records the menu id of the view that is current at the moment each dialog hides; 100
        // then 101 shows that the lighting dialog went before the switch and the schemes dialog
        // after it.
        QObject::connect(dialog(id), &ozvDialog::wasHidden, window.get(),
                         [&] { hiddenDuring.push_back(current()->menuId()); });
    }

    trigger(101);
    EXPECT_EQ(current(), view(101));
    EXPECT_EQ(hiddenDuring, (std::vector<int32_t>{100, 101}))
        << "the lighting dialog goes before the view changes, the schemes with it";
    for (const int id : {kLighting, kColorSchemes, kHeightLab}) {
        EXPECT_FALSE(command(id)->isEnabled()) << id;
        EXPECT_EQ(command(id)->isChecked(), id == kHeightLab) << id;
    }
    EXPECT_TRUE(window->heightLab()->isVisible()) << "the laboratory has no view";

    // Switching back enables the commands again but does not reopen the lighting dialog.
    trigger(100);
    for (const int id : {kLighting, kColorSchemes, kHeightLab})
        EXPECT_TRUE(command(id)->isEnabled()) << id;
    EXPECT_FALSE(window->lightingDialog()->isVisible());
}

TEST_F(MainWindowDialogsTest, LightingChoicesReachTheShaderAndStayWithTheView) {
    showWindow();
    trigger(kLighting);
    ozvDialog* lighting = dialog(kLighting);
    ozvViewDef& topo = *current();
    const ozvView& map = *window->mapPage()->view();
    const QImage before = mapFrame();

    // Button 2003 sets a height amplification of 3 in the database and contrast index 2 in the
    // view's lighting record.
    click(lighting, 2003);
    EXPECT_DOUBLE_EQ(database().heightAmp(), 3);
    EXPECT_EQ(topo.lighting.contrastIndex, 2);
    // Together, 2004 and 2011 give height index 0, direction index 3, and light angles u = 0 and v
    // = 40 degrees expressed in radians.
    click(lighting, 2004);
    click(lighting, 2011);
    double u = 0;
    double v = 0;
    database().lightAngles(u, v);
    EXPECT_DOUBLE_EQ(u, 0) << "west is 0 degrees";
    EXPECT_NEAR(v, 40 * std::numbers::pi / 180, 1e-12);
    EXPECT_EQ(topo.lighting.heightIndex, 0);
    EXPECT_EQ(topo.lighting.directionIndex, 3);
    // After 2009, u reads pi, which is 180 degrees from the west direction at 0.
    click(lighting, 2009);
    database().lightAngles(u, v);
    EXPECT_NEAR(u, std::numbers::pi, 1e-12);
    EXPECT_FALSE(mapFrame() == before) << "the map is drawn anew";

    ASSERT_TRUE(map.drawFlags() & gdrDrawFlag::ReliefShading);
    // The on/off button clears the view's lighting flag and removes relief shading from the map's
    // draw flags.
    click(lighting, ozvDLGLightingSettings::kOnOffId);
    EXPECT_FALSE(topo.lighting.on);
    EXPECT_FALSE(map.drawFlags() & gdrDrawFlag::ReliefShading);

    // Indices the tables lack change nothing.
    for (const int index : {-1, 4, 7}) {
        window->DLGLightingSettings_Contrast(index);
        window->DLGLightingSettings_LightAngle(index);
        window->DLGLightingSettings_LightDirection(index);
    }
    database().lightAngles(u, v);
    EXPECT_DOUBLE_EQ(database().heightAmp(), 3);
    EXPECT_NEAR(u, std::numbers::pi, 1e-12);
    EXPECT_EQ(topo.lighting.contrastIndex, 2);
    EXPECT_EQ(topo.lighting.heightIndex, 0);
    // Direction index 1 is the value that 2009 set; the out-of-range calls above left it alone.
    EXPECT_EQ(topo.lighting.directionIndex, 1);

    // After leaving for view 101 and coming back, the reopened dialog must show the lighting
    // stored in view 100: the contrast and direction buttons pressed, shading off, and button 2001
    // disabled.
    trigger(101);
    trigger(100);
    trigger(kLighting);
    const auto* dialogBack = window->lightingDialog();
    EXPECT_TRUE(dialogBack->button(2003)->isDown()) << "the view keeps its choices";
    EXPECT_TRUE(dialogBack->button(2009)->isDown());
    EXPECT_FALSE(dialogBack->button(ozvDLGLightingSettings::kOnOffId)->isDown());
    EXPECT_TRUE(dialogBack->button(2001)->isDisabled());
    EXPECT_FALSE(map.drawFlags() & gdrDrawFlag::ReliefShading);
}

TEST_F(MainWindowDialogsTest, HeightLabRecoloursTheCardsUntilItCloses) {
    showWindow();
    const uint32_t cutOffColor = current()->cutOffColor.value() & 0xFFFFFF;
    const uint32_t seaColor = current()->seaColor.value() & 0xFFFFFF;
    std::map<int16_t, uint32_t> original;
    // The samples sit in pairs on both sides of each height used below (-1000/-999, 30/31, 99/100,
    // 32766/32767), so the expectations pin the exact edges.
    for (const int16_t sample : {-1000, -999, 10, 30, 31, 99, 100, 8850, 32766, 32767})
        original[sample] = colorOf(database(), sample);
    // Builds an expected map in which the given changes win and try_emplace fills every other
    // sample with its original colour.
    const auto colors = [&](std::map<int16_t, uint32_t> changes) {
        for (const auto& [sample, color] : original)
            changes.try_emplace(sample, color);
        return changes;
    };
    const auto shownColors = [&] {
        std::map<int16_t, uint32_t> now;
        for (const auto& entry : original)
            now[entry.first] = colorOf(database(), entry.first);
        return now;
    };
    const QImage before = mapFrame();
    trigger(kHeightLab);

    // With no sea level set, no sample takes the sea colour; 99 and 32767 keep their own colours.
    enterHeights(u"100"_s, u""_s);
    EXPECT_EQ(shownColors(),
              colors({{100, cutOffColor}, {8850, cutOffColor}, {32766, cutOffColor}}))
        << "from the cut-off height up to the card's highest height, that one excluded";
    EXPECT_FALSE(mapFrame() == before);

    // With sea level 30, samples -999 through 30 take the sea colour while -1000 and 31 keep
    // theirs, and the cut-off range stays as before.
    enterHeights(u"100"_s, u"30"_s);
    EXPECT_EQ(shownColors(), colors({{-999, seaColor},
                                     {10, seaColor},
                                     {30, seaColor},
                                     {100, cutOffColor},
                                     {8850, cutOffColor},
                                     {32766, cutOffColor}}));

    // A cut-off of 0 recolours none of these samples, and the cut-off colours from the previous
    // entry are gone.
    enterHeights(u"0"_s, u"30"_s);
    EXPECT_EQ(shownColors(), colors({{-999, seaColor}, {10, seaColor}, {30, seaColor}}))
        << "each change starts from the saved colours";

    // Closing the laboratory puts the saved colours back, so both the colours and the frame match
    // the state before it opened.
    click(dialog(kHeightLab), ozvDialog::kCloseButtonId);
    EXPECT_EQ(shownColors(), original);
    EXPECT_FALSE(command(kHeightLab)->isChecked());
    EXPECT_TRUE(mapFrame() == before) << "the map is drawn with the saved colours again";
}

// The laboratory recolours only a shadeable current view, and it restores the view it leaves when
// the current view changes.
TEST_F(MainWindowDialogsTest, HeightLabChangesOnlyAShadeableViewAndRestoresTheOneLeft) {
    gdrDatabase& topo = view(100)->database();
    gdrDatabase& relief = view(101)->database();
    const uint32_t original = colorOf(topo, 500);
    const uint32_t originalSea = colorOf(relief, -500);
    trigger(kHeightLab);
    enterHeights(u"100"_s, u"0"_s);
    ASSERT_NE(colorOf(topo, 500), original);

    trigger(101);
    ASSERT_FALSE(command(kHeightLab)->isEnabled());
    EXPECT_EQ(colorOf(relief, 500), original) << "the other view's cards are its own";
    // Heights are entered while the command is disabled: the laboratory must leave view 101's
    // colours alone and must already have restored view 100.
    enterHeights(u"100"_s, u"3000"_s);
    EXPECT_EQ(colorOf(topo, 500), original) << "the view left behind is restored";
    EXPECT_EQ(colorOf(relief, 500), original) << "a view that is not shadeable keeps its colours";
    EXPECT_EQ(colorOf(relief, -500), originalSea);

    trigger(100);
    enterHeights(u"100"_s, u"0"_s);
    EXPECT_NE(colorOf(topo, 500), original) << "back on a shadeable view it works again";
    // Hiding the laboratory by its command also restores the saved colours.
    trigger(kHeightLab); // hides it
    EXPECT_EQ(colorOf(topo, 500), original);
}

TEST_F(MainWindowDialogsTest, ChosenSchemeIsLoadedIntoTheViewsDatabase) {
    showWindow();
    const uint32_t grey = colorOf(database(), 0);
    const QImage before = mapFrame();
    trigger(kColorSchemes);
    ozvDialog* schemes = dialog(kColorSchemes);
    // Three schemes fill radio buttons 0 to 2, so button 3 stays hidden.
    EXPECT_TRUE(window->colorSchemesDialog()->radioButton(0)->isDown()) << "the default scheme";
    EXPECT_FALSE(window->colorSchemesDialog()->radioButton(3)->isVisible());

    // Button 902 picks the second scheme: sample 0 turns 0x00FF00, the database records the file
    // name, and the view's default scheme becomes entry 1.
    click(schemes, 902);
    EXPECT_EQ(colorOf(database(), 0), 0x00FF00u);
    EXPECT_STREQ(database().hcmFileName().text(), "green");
    EXPECT_EQ(current()->defaultColorScheme(), current()->colorSchemes()[1].get());
    EXPECT_FALSE(mapFrame() == before);

    // Button 903 names a file that is absent from the tree; the colours and file name stay
    // unchanged, and no override cursor may be left pushed.
    click(schemes, 903);
    EXPECT_EQ(colorOf(database(), 0), 0x00FF00u) << "a file that does not load changes nothing";
    EXPECT_STREQ(database().hcmFileName().text(), "green");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Button 901 returns to the grey scheme, and the frame must match the first one exactly.
    click(schemes, 901);
    EXPECT_EQ(colorOf(database(), 0), grey);
    EXPECT_TRUE(mapFrame() == before);
}

TEST_F(MainWindowDialogsTest, AboutBoxRunsModally) {
    ozvDLGAbout* about = window->aboutDialog();
    bool shownModally = false;
    // The zero timer fires inside the modal loop that the trigger starts, so it sees the box shown
    // and closes it by its button.
    QTimer::singleShot(0, about, [&] {
        shownModally = about->isVisible() && about->isModal();
        click(about, ozvDialog::kCloseButtonId);
    });
    // The safety timer rejects the box after 5 seconds so a failing test cannot hang; if it is
    // still running afterwards, the close button is what ended the loop.
    QTimer safety;
    QObject::connect(&safety, &QTimer::timeout, about, &QDialog::reject);
    safety.start(5000);
    trigger(AppMainWidget::kCmdAbout);
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(safety.isActive()) << "the close button ended it";
    EXPECT_FALSE(command(AppMainWidget::kCmdAbout)->isCheckable());
}

TEST_F(MainWindowDialogsTest, WindowGoesWithItsDialogsOpen) {
    trigger(kLighting);
    trigger(kHeightLab);
    enterHeights(u"100"_s, u"30"_s);
    // QPointer becomes null when its object is deleted, so this shows that destroying the window
    // also destroys the open laboratory after its heights were applied.
    const QPointer<ozvDialog> lab = window->heightLab();
    window.reset();
    EXPECT_TRUE(lab.isNull());
}

} // namespace
