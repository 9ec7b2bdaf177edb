/*
 * Shows a panel of four rows (scale, position, height and distance), each a caption label beside a
 * value label. The setters turn raw numbers into text, and out-of-range or sentinel values show a
 * placeholder. resizeEvent lays out the rows at fixed y positions.
 */
#include "app/ozvInfoDisplay.h"

#include "app/ozvColors.h"

#include <QLabel>

#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCaptionX = 4;
constexpr int kValueX = 84;
constexpr int kCaptionWidth = 80;
constexpr int kRowHeight = 15;
constexpr int kRowY[] = {30, 45, 60, 75};
// This is 180/π.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Scale denominators beyond this are not a map's (1e308 means none).
constexpr double kLargestScale = 1e15;

QLabel* makeLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, ozvColors::darkBlue());
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    label->setAutoFillBackground(true);
    return label;
}

// Degrees (truncated, keeping their sign), letter, minutes and seconds.
QString angleText(double radians, const QString& letter) {
    // For 0.5 rad: 28.6479° gives 28 degrees, then 38.87 minutes gives 38, then 52.4 seconds gives
    // 52, so the text is "28 N 38' 52''". Minutes use absolute values, so -0.5 rad gives "-28 S
    // 38' 52''".
    const double degrees = radians * kDegreesPerRadian;
    const double wholeDegrees = std::trunc(degrees);
    const double minutes = (std::abs(degrees) - std::abs(wholeDegrees)) * 60;
    const double wholeMinutes = std::trunc(minutes);
    const double seconds = std::trunc((minutes - wholeMinutes) * 60);
    return u"%1 %2 %3' %4''"_s.arg(int(wholeDegrees))
        .arg(letter)
        .arg(int(wholeMinutes))
        .arg(int(seconds));
}

bool isAngle(double radians) {
    // Rejects NaN and infinity, and any angle beyond ±360 degrees.
    return std::isfinite(radians) && std::abs(radians * kDegreesPerRadian) <= 360;
}

} // namespace

ozvInfoDisplay::ozvInfoDisplay(QWidget* parent)
    : ozvCaptionPanel(tr("INFORMATIONEN", "INFODISPLAY_DIALOG"), parent) {
    const QString captions[RowCount] = {
        tr("Maßstab:", "INFODISPLAY_DIALOG"), tr("Position:", "INFODISPLAY_DIALOG"),
        tr("Höhe:", "INFODISPLAY_DIALOG"), tr("Strecke:", "INFODISPLAY_DIALOG")};
    const QString values[RowCount] = {u"?"_s, u"?"_s, tr("nicht verfügbar", "INFODISPLAY_DIALOG"),
                                      u" - "_s};
    for (int row = 0; row < RowCount; ++row) {
        m_captions[row] = makeLabel(this, captions[row]);
        m_values[row] = makeLabel(this, values[row]);
    }
    // Only the position value gets its own font.
    QFont positionFont(u"Arial"_s, 9);
    positionFont.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    m_values[Position]->setFont(positionFont);
    setFixedHeight(kHeight);
}

bool ozvInfoDisplay::setView(const ozvViewDef* view) {
    // A new view clears the distance to " - "; the result only says whether a view was given.
    setDistance(kNoDistance);
    return view != nullptr;
}

void ozvInfoDisplay::setScale(double scale) {
    // Outside this range the whole number does not fit an integer.
    if (!(std::abs(scale) < kLargestScale)) {
        m_values[Scale]->setText(u"?"_s);
        return;
    }
    // Rounded: a scale asked for may come back a hair short of it.
    m_values[Scale]->setText(u"1:%1"_s.arg(int64_t(std::round(scale))));
}

void ozvInfoDisplay::setPosition(double latitude, double longitude) {
    const bool none = std::isnan(latitude) || std::isnan(longitude);
    // NaN clears the value, whereas a finite but impossible angle shows "?".
    m_values[Position]->setText(none ? QString() : positionText(latitude, longitude));
}

QString ozvInfoDisplay::positionText(double latitude, double longitude) {
    if (!isAngle(latitude) || !isAngle(longitude))
        return u"?"_s;
    // Longitude comes first. Zero longitude gets "O" and zero latitude gets "S".
    return angleText(longitude, longitude < 0 ? u"W"_s : u"O"_s) + u", "_s +
           angleText(latitude, latitude > 0 ? u"N"_s : u"S"_s);
}

void ozvInfoDisplay::setHeight(int32_t height) {
    m_values[Height]->setText(height == kNoHeight ? tr("nicht verfügbar", "INFODISPLAY_DIALOG")
                                                  : u"%1 m"_s.arg(height));
}

void ozvInfoDisplay::setDistance(double distance) {
    // Metres become kilometres with two decimals: 1500 gives "1.50 km".
    m_values[Distance]->setText(
        distance == kNoDistance ? u" - "_s : QString::asprintf("%0.2f km", distance * 0.001));
}

void ozvInfoDisplay::resizeEvent(QResizeEvent* event) {
    ozvCaptionPanel::resizeEvent(event);
    for (int row = 0; row < RowCount; ++row) {
        m_captions[row]->setGeometry(kCaptionX, kRowY[row], kCaptionWidth, kRowHeight);
        // Value labels start at x 84 and take the panel width less the caption width.
        m_values[row]->setGeometry(kValueX, kRowY[row], width() - kCaptionWidth, kRowHeight);
    }
}
