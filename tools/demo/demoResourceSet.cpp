/*
 * Draws in memory every interface image the installation tree needs, each paired with a path
 * relative to a base directory, and writes them out on request. The constructor runs the add
 * groups in a fixed order. Each group draws its images with demoWidgetPainter, demoSymbolPainter
 * or demoReliefPainter and appends them through add to m_files. The relief grid reaches only the
 * overview map and the splash screen and icon. writeAll later walks m_files in that same order,
 * picks each image's format from its path's extension, encodes it in memory and saves it, stopping
 * at the first failure.
 */
#include "tools/demo/demoResourceSet.h"

#include "tools/demo/demoAtlasNames.h"
#include "tools/demo/demoColorScheme.h"
#include "tools/demo/demoCountryColoring.h"
#include "tools/demo/demoMapDescriptions.h"
#include "tools/demo/demoReliefPainter.h"
#include "tools/demo/demoStyle.h"
#include "tools/demo/demoSymbolPainter.h"
#include "tools/demo/demoWidgetPainter.h"

#include "core/gdrSaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace style = demoStyle;
namespace names = demoAtlasNames;

namespace {

using State = demoWidgetPainter::State;

// Turns the tables' Latin-1 literals into QString so they can feed arg() when file names and
// labels are built.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The tool strip: light blue where the buttons sit (y 12 to 52).
const QSize kToolButton(32, 24);
// The search control's card colour at the height of its buttons.
const QColor kCardColor(180, 196, 222);
// Ground for the GO pills; kCardColor above is the ground for the sort buttons.
const QColor kCardColorHigh(190, 204, 228);
// The overview map's area inside its frame.
const QRect kOverviewArea(16, 3, 224, 112);
// The whole background bitmap: the 224 by 112 area at (16, 3) leaves 16 pixels left and right (16
// + 224 + 16 = 256) and 3 pixels above and below (3 + 112 + 3 = 118).
const QSize kOverviewFrame(256, 118);

} // namespace

// Gives the same 224 by 112 that addOverviewMap passes to worldMap, so overview images drawn
// elsewhere fit the frame.
QSize demoResourceSet::overviewMapSize() {
    return kOverviewArea.size();
}

// The calls fill m_files in this order, which is also the order files() returns and writeAll
// writes.
demoResourceSet::demoResourceSet(const demoReliefGrid& relief) {
    addToolButtons();
    addSearchPanel();
    addZoomControl();
    addStyleParts();
    addOverviewMap(relief);
    addCursors();
    addDialogs();
    addSymbols();
    addSplashAndIcon(relief);
    addPrintedLegend();
}

// No check for repeated paths: with two equal paths both are kept and writeAll writes the later
// one last.
void demoResourceSet::add(const QString& path, const QImage& image) {
    m_files.push_back({path, image});
}

void demoResourceSet::addToolButtons() {
    struct Tool {
        const char* normal;
        const char* down;
        const char* disabled;
        demoGlyph glyph;
    };
    // Each tool yields three files whose names end in f (normal), d (down) and x (disabled). For
    // example "Copyf" becomes gui/Copyf.bmp drawn in State::Normal. Eight tools give 24 files.
    const Tool tools[] = {
        {"Hisrckf", "Hisrckd", "Hisrckx", demoGlyph::HistoryBack},
        {"Hisvorf", "Hisvord", "Hisvorx", demoGlyph::HistoryNext},
        {"Copyf", "Copyd", "Copyx", demoGlyph::Copy},
        {"Printf", "Printd", "Printx", demoGlyph::Print},
        {"Movef", "Moved", "Movex", demoGlyph::Move},
        {"Zoomf", "Zoomd", "Zoomx", demoGlyph::Zoom},
        {"Messenf", "Messend", "Messenx", demoGlyph::Measure},
        {"Markerf", "Markerd", "Markerx", demoGlyph::Marker},
    };
    for (const Tool& tool : tools) {
        add(QStringLiteral("gui/%1.bmp").arg(text(tool.normal)),
            demoWidgetPainter::toolButton(kToolButton, tool.glyph, State::Normal,
                                          style::kLightBlue));
        add(QStringLiteral("gui/%1.bmp").arg(text(tool.down)),
            demoWidgetPainter::toolButton(kToolButton, tool.glyph, State::Down, style::kLightBlue));
        add(QStringLiteral("gui/%1.bmp").arg(text(tool.disabled)),
            demoWidgetPainter::toolButton(kToolButton, tool.glyph, State::Disabled,
                                          style::kLightBlue));
    }
    // The side-panel toggle serves as its own disabled image; down means
    // the panel is hidden.
    add(QStringLiteral("gui/Scrollf.bmp"),
        demoWidgetPainter::toolButton(kToolButton, demoGlyph::Panel, State::Normal,
                                      style::kLightBlue));
    // Only two images: there is no x file for this toggle.
    add(QStringLiteral("gui/Scrollfd.bmp"),
        demoWidgetPainter::toolButton(kToolButton, demoGlyph::Panel, State::Down,
                                      style::kLightBlue));
    // The profile button floats over the map, framed by dark blue.
    add(QStringLiteral("gui/Profilu.bmp"),
        demoWidgetPainter::toolButton(kToolButton, demoGlyph::Profile, State::Normal,
                                      style::kDarkBlue));
    // Unlike the strip's buttons, the profile button's down image ends in d and its normal one in
    // u.
    add(QStringLiteral("gui/Profild.bmp"),
        demoWidgetPainter::toolButton(kToolButton, demoGlyph::Profile, State::Down,
                                      style::kDarkBlue));
}

void demoResourceSet::addSearchPanel() {
    add(QStringLiteral("gui/SearchControl.bmp"),
        demoWidgetPainter::searchControlBackground(QSize(240, 68)));
    // One 42 by 20 pill with the text "GO" in three states, drawn on kCardColorHigh.
    const QSize go(42, 20);
    add(QStringLiteral("gui/GOF.bmp"),
        demoWidgetPainter::textPill(go, QStringLiteral("GO"), State::Normal, kCardColorHigh));
    add(QStringLiteral("gui/GOU.bmp"),
        demoWidgetPainter::textPill(go, QStringLiteral("GO"), State::Down, kCardColorHigh));
    add(QStringLiteral("gui/GOX.bmp"),
        demoWidgetPainter::textPill(go, QStringLiteral("GO"), State::Disabled, kCardColorHigh));
    struct Sort {
        const char* name;
        demoGlyph glyph;
        const char* label;
    };
    const Sort sorts[] = {{"SearchName", demoGlyph::SortName, "Name"},
                          {"SearchTheme", demoGlyph::SortTheme, "Thema"},
                          {"SearchPrio", demoGlyph::SortRank, "Rang"}};
    const QSize sortButton(52, 16);
    // Three sorts times three states give nine files. For example "SearchName" with suffix "d"
    // becomes gui/SearchNamed.bmp, drawn Down with the label "Name".
    for (const Sort& sort : sorts)
        for (const auto& [suffix, state] :
             {std::pair{"f", State::Normal}, std::pair{"d", State::Down},
              std::pair{"x", State::Disabled}})
            add(QStringLiteral("gui/%1%2.bmp").arg(text(sort.name), text(suffix)),
                demoWidgetPainter::labelButton(sortButton, sort.glyph, text(sort.label), state,
                                               kCardColor));
    // The marker-list toggle sits on the panel's dark blue.
    add(QStringLiteral("gui/check_r.bmp"),
        demoWidgetPainter::checkBox(16, false, true, style::kDarkBlue, style::kLightBlue));
    // The three files differ only in the two flags: r is (false, true), p is (true, true), d is
    // (false, false).
    add(QStringLiteral("gui/check_p.bmp"),
        demoWidgetPainter::checkBox(16, true, true, style::kDarkBlue, style::kLightBlue));
    add(QStringLiteral("gui/check_d.bmp"),
        demoWidgetPainter::checkBox(16, false, false, style::kDarkBlue, style::kLightBlue));
}

void demoResourceSet::addZoomControl() {
    const QSize field(172, 36);
    // Passed to the step buttons as their ground so their edges blend into the field.
    const QColor ground(200, 212, 232); // the field's colour at the buttons' height
    add(QStringLiteral("gui/Zoomfeld.bmp"), demoWidgetPainter::zoomFieldBackground(field));
    add(QStringLiteral("gui/ZoomSliderBk.bmp"), demoWidgetPainter::zoomSliderBackground({106, 18}));
    // The step buttons share the 11-pixel width of the slider handle drawn below.
    const QSize step(11, 14);
    add(QStringLiteral("gui/DecZoom_p.bmp"),
        demoWidgetPainter::stepButton(step, false, State::Normal, ground));
    add(QStringLiteral("gui/DecZoom_d.bmp"),
        demoWidgetPainter::stepButton(step, false, State::Disabled, ground));
    add(QStringLiteral("gui/IncZoom_p.bmp"),
        demoWidgetPainter::stepButton(step, true, State::Normal, ground));
    add(QStringLiteral("gui/IncZoom_d.bmp"),
        demoWidgetPainter::stepButton(step, true, State::Disabled, ground));
    // The handle and the scroll thumb are saved as PNG; writeAll chooses the encoder from this
    // extension.
    add(QStringLiteral("gui/Zoomregl.png"), demoWidgetPainter::sliderHandle({11, 18}));
}

void demoResourceSet::addStyleParts() {
    add(QStringLiteral("gui/ScrollBarThumb.png"), demoWidgetPainter::scrollThumb({12, 16}));
    // In these names f is Normal, u is Down and d is Disabled, unlike the tool strip where d means
    // Down.
    add(QStringLiteral("gui/Scrupf.bmp"), demoWidgetPainter::scrollArrow(16, true, State::Normal));
    add(QStringLiteral("gui/Scrupu.bmp"), demoWidgetPainter::scrollArrow(16, true, State::Down));
    add(QStringLiteral("gui/Scrupd.bmp"),
        demoWidgetPainter::scrollArrow(16, true, State::Disabled));
    add(QStringLiteral("gui/Scrdownf.bmp"),
        demoWidgetPainter::scrollArrow(16, false, State::Normal));
    add(QStringLiteral("gui/Scrdownu.bmp"), demoWidgetPainter::scrollArrow(16, false, State::Down));
    add(QStringLiteral("gui/Scrdownd.bmp"),
        demoWidgetPainter::scrollArrow(16, false, State::Disabled));
}

void demoResourceSet::addOverviewMap(const demoReliefGrid& relief) {
    add(QStringLiteral("gui/NaviMapBK.bmp"),
        demoWidgetPainter::overviewBackground(kOverviewFrame, kOverviewArea));
    // The overview map uses the physical colour scheme at exactly the area size, so it fills the
    // frame's inner area.
    const demoReliefPainter painter(relief, demoColorScheme::physical());
    add(QStringLiteral("gui/") + text(names::kTopoOverview),
        painter.worldMap(kOverviewArea.size()));
}

void demoResourceSet::addCursors() {
    using Cursor = demoSymbolPainter::Cursor;
    const std::pair<const char*, Cursor> cursors[] = {
        {"HandOpen", Cursor::HandOpen},     {"HandClosed", Cursor::HandClosed},
        {"ScrollUp", Cursor::ScrollUp},     {"ScrollRight", Cursor::ScrollRight},
        {"ScrollDown", Cursor::ScrollDown}, {"ScrollLeft", Cursor::ScrollLeft},
        {"Marker", Cursor::Marker},
    };
    // Bitmap and mask are both made from one picture, so the pair always match. HandOpen, for
    // example, gives gui/cursors/HandOpen.bmp and gui/cursors/msk_HandOpen.bmp.
    for (const auto& [name, cursor] : cursors) {
        const QImage picture = demoSymbolPainter::cursorPicture(cursor);
        add(QStringLiteral("gui/cursors/%1.bmp").arg(text(name)),
            demoSymbolPainter::cursorBitmap(picture));
        add(QStringLiteral("gui/cursors/msk_%1.bmp").arg(text(name)),
            demoSymbolPainter::cursorMask(picture));
    }
}

void demoResourceSet::addDialogs() {
    const QSize close(84, 20);
    // Only two images: dlgclosed is Normal and dlgcloseu is Disabled; there is no down image.
    add(QStringLiteral("gui/dlgclosed.bmp"), demoWidgetPainter::closeButton(close, State::Normal));
    add(QStringLiteral("gui/dlgcloseu.bmp"),
        demoWidgetPainter::closeButton(close, State::Disabled));
    add(QStringLiteral("gui/dialogs/radio_r.bmp"),
        demoWidgetPainter::radioButton(16, false, true, style::kYellow));
    add(QStringLiteral("gui/dialogs/radio_p.bmp"),
        demoWidgetPainter::radioButton(16, true, true, style::kYellow));
    add(QStringLiteral("gui/dialogs/radio_d.bmp"),
        demoWidgetPainter::radioButton(16, false, false, style::kYellow));
    add(QStringLiteral("gui/dialogs/check_r.bmp"),
        demoWidgetPainter::checkBox(16, false, true, style::kYellow, style::kBrown));
    add(QStringLiteral("gui/dialogs/check_p.bmp"),
        demoWidgetPainter::checkBox(16, true, true, style::kYellow, style::kBrown));
    add(QStringLiteral("gui/dialogs/lightingsettings/windrose.bmp"),
        demoWidgetPainter::windRose(64));
    const std::pair<const char*, const char*> sides[] = {
        {"Nord", "N"}, {"Ost", "O"}, {"Sued", "S"}, {"West", "W"}};
    // Here d is Normal and f is Down, the reverse of the tool strip. Four sides times three states
    // give twelve files; for example DONordd.bmp is Normal with the letter N.
    for (const auto& [side, letter] : sides)
        for (const auto& [suffix, state] :
             {std::pair{"d", State::Normal}, std::pair{"f", State::Down},
              std::pair{"x", State::Disabled}})
            add(QStringLiteral("gui/dialogs/lightingsettings/DO%1%2.bmp")
                    .arg(text(side), text(suffix)),
                demoWidgetPainter::directionButton(24, text(letter), state));
}

void demoResourceSet::addSymbols() {
    // Places: the result list and the pick menu show them on dark blue, the
    // legend on its own dark blue (PNG with alpha), the map as keyed icons.
    const int mapSizes[] = {14, 13, 11, 9, 7};
    // Every place class gives three files: a list icon, a legend PNG and a map icon.
    for (const names::PlaceClass& placeClass : names::kPlaceClasses) {
        // One 16-pixel symbol serves both as the list icon, put on dark blue, and as the legend
        // PNG, kept as it is.
        const QImage symbol = demoSymbolPainter::placeSymbol(placeClass.number, 16);
        add(QStringLiteral("gui/list_icons/%1.bmp").arg(text(placeClass.layer)),
            demoSymbolPainter::onGround(symbol, style::kDarkBlue));
        add(QStringLiteral("gui/legende/%1.png").arg(text(placeClass.layer)), symbol);
        // The table is indexed by number - 1, so class numbers must be 1 to 5. Class 1 takes side
        // 14 and is drawn at 16 pixels; class 5 takes 7 and is drawn at 9.
        const int side = mapSizes[placeClass.number - 1];
        add(QStringLiteral("atlas/icons/%1.bmp").arg(text(placeClass.layer)),
            demoSymbolPainter::keyed(demoSymbolPainter::placeSymbol(placeClass.number, side + 2)));
    }
    const std::pair<const char*, QImage> groups[] = {
        {names::kGroupPlaces, demoSymbolPainter::placeCluster(16)},
        {names::kGroupCountries, demoSymbolPainter::countryName(16)},
        {names::kGroupBorders, demoSymbolPainter::borderLine(16)},
        {names::kGroupCoasts, demoSymbolPainter::coastLine(16)},
    };
    // Like the place classes, but without a map icon.
    for (const auto& [group, symbol] : groups) {
        add(QStringLiteral("gui/list_icons/%1.bmp").arg(text(group)),
            demoSymbolPainter::onGround(symbol, style::kDarkBlue));
        add(QStringLiteral("gui/legende/%1.png").arg(text(group)), symbol);
    }
    // Rivers and lakes are not picked: a legend symbol without a list icon.
    add(QStringLiteral("gui/legende/%1.png").arg(text(names::kGroupRivers)),
        demoSymbolPainter::riverLine(16));
    add(QStringLiteral("gui/legende/%1.png").arg(text(names::kTopoLakeSymbol)),
        demoSymbolPainter::lake(16, demoMapDescriptions::topoLakeColor()));
    add(QStringLiteral("gui/legende/%1.png").arg(text(names::kPolitLakeSymbol)),
        demoSymbolPainter::lake(16, demoMapDescriptions::politLakeColor()));
    add(QStringLiteral("gui/legende/marker.png"), demoSymbolPainter::markerFlag({14, 16}));
    add(QStringLiteral("atlas/icons/user.bmp"),
        demoSymbolPainter::keyed(demoSymbolPainter::markerFlag({14, 18})));
    const demoColorScheme physical = demoColorScheme::physical();
    const std::pair<const char*, int> bands[] = {{"hoehe_5000", 6000}, {"hoehe_2000", 3000},
                                                 {"hoehe_500", 1000},  {"hoehe_0", 150},
                                                 {"tiefe_200", -100},  {"tiefe_4000", -5000}};
    // Each swatch takes the physical scheme's colour at the paired height. For example hoehe_5000
    // uses colorAt(6000) and tiefe_4000 uses colorAt(-5000).
    for (const auto& [name, metres] : bands)
        add(QStringLiteral("gui/legende/%1.png").arg(text(name)),
            demoSymbolPainter::colorSwatch(16, physical.colorAt(metres)));
    // The political view's areas: the countries' first colours and the sea.
    std::vector<QColor> countryColors;
    // Colours 1 to 3 go together into a single swatch.
    for (int color = 1; color <= 3; ++color)
        countryColors.push_back(demoCountryColoring::color(color));
    add(QStringLiteral("gui/legende/staatsflaechen.png"),
        demoSymbolPainter::colorSwatch(16, countryColors));
    add(QStringLiteral("gui/legende/meer.png"),
        demoSymbolPainter::colorSwatch(16, demoCountryColoring::seaColor()));
}

void demoResourceSet::addSplashAndIcon(const demoReliefGrid& relief) {
    const demoReliefPainter painter(relief, demoColorScheme::physical());

    // The splash is opaque RGB32, 480 by 320.
    QImage splash(480, 320, QImage::Format_RGB32);
    QPainter p(&splash);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The gradient's centre (330, 160) is the globe's centre: the 292-pixel globe drawn at (184,
    // 14) spans x 184 to 476 and y 14 to 306, and 184 + 146 = 330, 14 + 146 = 160.
    QRadialGradient space(QPointF(330, 160), 330);
    space.setColorAt(0, QColor(24, 58, 128));
    space.setColorAt(0.55, style::kDarkBlue);
    space.setColorAt(1, QColor(2, 10, 34));
    p.fillRect(splash.rect(), space);
    // A few faint stars, placed by a fixed rule so every build is the same.
    for (int i = 0; i < 70; ++i) {
        // Positions and alpha come from the index alone. For example i = 1 gives x 110, y 90 and
        // alpha 77. Alpha stays between 40 and 129.
        const int x = (i * 97 + 13) % 480;
        const int y = (i * 61 + 29) % 320;
        p.setPen(QColor(255, 255, 255, 40 + (i * 37) % 90));
        p.drawPoint(x, y);
    }
    // The globe is centred on 14 degrees east and 32 degrees north; outside the disc it is
    // transparent, so the gradient shows through.
    p.drawImage(QPointF(184, 14), painter.globe(292, 14, 32));
    p.setPen(style::kLightBlue);
    p.setFont(style::font(13, QFont::Bold));
    p.drawText(QPointF(26, 92), QStringLiteral("QUILLMAR zentravis"));
    p.setPen(style::kYellow);
    p.setFont(style::font(44, QFont::Black));
    p.drawText(QPointF(23, 142), QStringLiteral("ATLAS"));
    p.fillRect(QRectF(26, 156, 140, 2), style::kYellow);
    p.setPen(style::kWhite);
    p.setFont(style::font(14));
    p.drawText(QPointF(26, 182), QStringLiteral("Die Welt im Relief"));
    p.setPen(style::kLightBlue);
    p.setFont(style::font(11));
    p.drawText(QPointF(26, 202), QStringLiteral("Version 1.50"));
    p.setPen(QColor(182, 198, 223, 200));
    p.setFont(style::font(9));
    p.drawText(QRectF(26, 292, 440, 24), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Relief: KDE Marble  ·  Staaten: Natural Earth  ·  "
                              "Orte: GeoNames (CC BY 4.0)"));
    // Painting is ended before the finished image is copied into the list.
    p.end();
    add(QStringLiteral("gui/Splash.bmp"), splash);

    // The window icon is a 64-pixel globe on a transparent ground, centred a little further west
    // and south than the splash globe.
    add(QStringLiteral("gui/app.png"), painter.globe(64, 10, 28));
}

void demoResourceSet::addPrintedLegend() {
    const int w = 600;
    const int h = 900;
    // A 600 by 900 white sheet; every block below keeps a 32-pixel margin, and 32 + 536 + 32 =
    // 600.
    QImage sheet(w, h, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(0, 0, w, 64), style::kDarkBlue);
    p.fillRect(QRect(0, 64, w, 3), style::kYellow);
    p.setPen(style::kWhite);
    p.setFont(style::font(26, QFont::Bold));
    p.drawText(QPointF(32, 42), QStringLiteral("Legende"));
    p.setPen(style::kLightBlue);
    p.setFont(style::font(15));
    p.drawText(QRectF(200, 0, w - 232, 64), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Topographische Karte"));

    // Draws the title on baseline y, then a one-pixel light-blue rule 6 pixels below it, 536 wide.
    auto heading = [&p](int y, const QString& title) {
        p.setPen(style::kDarkBlue);
        p.setFont(style::font(17, QFont::Bold));
        p.drawText(QPointF(32, y), title);
        p.fillRect(QRect(32, y + 6, 536, 1), style::kLightBlue);
    };
    auto itemText = [&p](QPointF at, const QString& label) {
        p.setPen(QColor(30, 30, 30));
        p.setFont(style::font(14));
        p.drawText(at, label);
    };

    // Heights and depths: the physical scheme as a bar with its scale.
    heading(110, QStringLiteral("Höhen und Meerestiefen"));
    const demoColorScheme physical = demoColorScheme::physical();
    const int stops[] = {-8000, -6000, -4000, -2000, -200, 0,   200,
                         500,   1000,  2000,  3500,  5000, 7000};
    const int barLeft = 32;
    const int barTop = 130;
    // Integer division: 536 / 13 gives 41, so the bar is 533 pixels wide. The frame below uses
    // cell times 13, so it matches the drawn width.
    const int cell = 536 / int(std::size(stops));
    for (size_t i = 0; i < std::size(stops); ++i) {
        const int from = stops[i];
        // The last stop, 7000, runs on to 9000 so that it too gets a full cell.
        const int to = i + 1 < std::size(stops) ? stops[i + 1] : 9000;
        for (int x = 0; x < cell; ++x) {
            // Each pixel column takes the height interpolated across its cell. In the first cell x
            // = 20 gives -8000 + 2000 * 20 / 41 = -8000 + 975 = -7025.
            const int metres = from + (to - from) * x / cell;
            p.fillRect(QRect(barLeft + int(i) * cell + x, barTop, 1, 34), physical.colorAt(metres));
        }
        p.setPen(QColor(30, 30, 30));
        p.setFont(style::font(11));
        const QString label = QString::number(from);
        // Each label is a 60-pixel box centred on its cell's left edge, so it names the height
        // where the cell begins.
        p.drawText(QRectF(barLeft + int(i) * cell - 30, barTop + 38, 60, 16), Qt::AlignCenter,
                   label);
    }
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(barLeft, barTop, cell * int(std::size(stops)), 34));
    itemText(QPointF(32, 208), QStringLiteral("Meter unter (−) und über dem Meeresspiegel"));

    heading(262, QStringLiteral("Orte"));
    int y = 296;
    for (const names::PlaceClass& placeClass : names::kPlaceClasses) {
        // Drawn at 48 pixels and scaled into a 24 by 24 box, which gives sharper edges than
        // drawing at 24.
        p.drawImage(QRect(40, y - 18, 24, 24),
                    demoSymbolPainter::placeSymbol(placeClass.number, 48));
        // Indexed by number - 1 like mapSizes, so this table too depends on class numbers 1 to 5.
        const char* sizes[] = {"Hauptstadt eines Staates", "über 1 Million Einwohner",
                               "100 000 bis 1 Million Einwohner", "10 000 bis 100 000 Einwohner",
                               "unter 10 000 Einwohner"};
        itemText(QPointF(80, y), QString::fromUtf16(placeClass.label));
        p.setPen(QColor(90, 90, 90));
        p.setFont(style::font(12));
        p.drawText(QPointF(250, y), QString::fromUtf8(sizes[placeClass.number - 1]));
        y += 34;
    }

    heading(490, QStringLiteral("Linien, Gewässer und Namen"));
    const std::pair<QImage, const char16_t*> lines[] = {
        {demoSymbolPainter::borderLine(64), u"Staatsgrenze"},
        {demoSymbolPainter::coastLine(64), u"Küstenlinie"},
        {demoSymbolPainter::riverLine(64), u"Fluss"},
        {demoSymbolPainter::lake(64, demoMapDescriptions::topoLakeColor()), u"See"},
    };
    y = 508;
    // Four rows 40 pixels apart, starting at y 508, end with y at 668.
    for (const auto& [symbol, label] : lines) {
        p.drawImage(QRect(36, y, 32, 32), symbol);
        itemText(QPointF(80, y + 22), QString::fromUtf16(label));
        y += 40;
    }
    p.setPen(QColor(40, 40, 40));
    p.setFont(style::font(18, QFont::Bold));
    // The sample name sits below the last line symbol, at baseline 692.
    p.drawText(QPointF(36, y + 24), QStringLiteral("Aa"));
    itemText(QPointF(80, y + 22), QStringLiteral("Name eines Staates"));
    // A 28 by 32 flag scaled into 21 by 24, keeping its aspect ratio of three quarters.
    p.drawImage(QRect(40, y + 38, 21, 24), demoSymbolPainter::markerFlag({28, 32}));
    itemText(QPointF(80, y + 60), QStringLiteral("Eigener Marker"));

    // A light footer band across the bottom 92 pixels holds the word-wrapped credits.
    p.fillRect(QRect(0, h - 92, w, 92), QColor(238, 242, 249));
    p.setPen(QColor(70, 70, 70));
    p.setFont(style::font(11));
    p.drawText(
        QRectF(32, h - 84, w - 64, 80), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
        QStringLiteral(
            "Quellen: Relief nach KDE Marble (LGPL); Staaten, Küsten, Grenzen, "
            "Seen und Flüsse nach Natural Earth (gemeinfrei); Ländernamen aus i18n-iso-countries "
            "(MIT); Orte von GeoNames (www.geonames.org), Lizenz CC BY 4.0."));
    p.end();
    add(QStringLiteral("gui/ozvlegende.png"), sheet);
}

bool demoResourceSet::writeAll(const QString& baseDir, QString* error) const {
    const QDir base(baseDir);
    // Files are written in the order they were added; a failure leaves the earlier files written.
    for (const File& file : m_files) {
        const QString path = base.filePath(file.path);
        // The lower-cased extension, such as "bmp" or "png", chooses the encoder passed to
        // QImage::save.
        const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
        QByteArray encoded;
        QBuffer buffer(&encoded);
        // Short-circuit order matters: create the file's directory below base, open the in-memory
        // buffer, encode, then hand the bytes to gdrSaveFile::save. The first false step skips the
        // rest.
        const bool ok =
            base.mkpath(QFileInfo(file.path).path()) && buffer.open(QIODevice::WriteOnly) &&
            file.image.save(&buffer, format.constData()) && gdrSaveFile::save(path, encoded);
        if (!ok) {
            // The message is optional; with a null pointer only false is returned.
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    return true;
}
