#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The interface's colours and fonts, shared by every drawn resource.
namespace demoStyle {

inline const QColor kDarkBlue(8, 33, 90);
inline const QColor kLightBlue(182, 198, 223);
inline const QColor kYellow(252, 227, 126);
inline const QColor kWhite(255, 255, 255);
inline const QColor kBrown(63, 57, 32);      // text on yellow
inline const QColor kBarGrey(74, 74, 74);    // dialog bars
inline const QColor kAccentRed(154, 35, 35); // scroll-bar slider strip
inline const QColor kMarkerRed(204, 40, 36);
// Map lines the legend shows as drawn: the coasts' and lakes' shores, the
// rivers.
inline const QColor kShoreBlue(18, 52, 104);
inline const QColor kRiverBlue(46, 110, 196);

// "Arial", as the interface asks for; fontconfig serves a metric twin.
inline QFont font(int pixelSize, int weight = QFont::Normal) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace demoStyle
