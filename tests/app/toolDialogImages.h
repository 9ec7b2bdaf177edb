/*
 * Writes the single-colour bitmaps that the tool dialogs load. Their sizes and colours are shared
 * constants, so tests can compare button sizes, positions and grabbed pixels against them. write
 * creates each file's directory as needed and stops at the first failure.
 */
#pragma once

#include "appTestSupport.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QString>

#include <vector>

// The bitmaps of the tool dialogs, each of one colour and a size of its own.
namespace toolDialogImages {

// The close button bitmap size; the dialogs place the button from this size.
inline const QSize kCloseSize{20, 16};
inline const QSize kRadioSize{16, 14};
inline const QSize kCheckSize{18, 18};
inline const QSize kWindRoseSize{60, 50};
inline const QSize kDirectionSize{14, 10};
// The colours are distinct so a grabbed pixel shows which bitmap was drawn; normal and disabled
// close differ only in green.
inline const QColor kCloseNormal(0, 160, 0);
inline const QColor kCloseDisabled(0, 60, 0);
// Only the wind rose uses this blue, so a pixel test can tell the rose from the background.
inline const QColor kWindRose(0, 0, 200);

// Writes the dialogs' bitmaps below the interface directory gui (ending in
// "/"); the wind rose only when asked to.
inline bool write(const QString& gui, bool withWindRose = true) {
    struct Image {
        QString name;
        QSize size;
        QColor color;
    };
    std::vector<Image> images = {
        {QStringLiteral("dlgclosed.bmp"), kCloseSize, kCloseNormal},
        {QStringLiteral("dlgcloseu.bmp"), kCloseSize, kCloseDisabled},
        {QStringLiteral("dialogs/radio_r.bmp"), kRadioSize, QColor(250, 250, 250)},
        {QStringLiteral("dialogs/radio_p.bmp"), kRadioSize, QColor(10, 10, 10)},
        {QStringLiteral("dialogs/radio_d.bmp"), kRadioSize, QColor(128, 128, 128)},
        {QStringLiteral("dialogs/check_r.bmp"), kCheckSize, QColor(240, 240, 240)},
        {QStringLiteral("dialogs/check_p.bmp"), kCheckSize, QColor(20, 20, 20)},
    };
    if (withWindRose) {
        images.push_back(
            {QStringLiteral("dialogs/lightingsettings/windrose.bmp"), kWindRoseSize, kWindRose});
        // Twelve direction bitmaps, four sides by three kinds, named like
        // "dialogs/lightingsettings/DONordd.bmp"; kind 'f' is (200, 0, 0) and the other two kinds
        // are (200, 100, 0).
        for (const char* side : {"Nord", "Ost", "Sued", "West"}) {
            for (const char kind : {'d', 'f', 'x'}) {
                images.push_back({QStringLiteral("dialogs/lightingsettings/DO") +
                                      QLatin1String(side) + QLatin1Char(kind) +
                                      QStringLiteral(".bmp"),
                                  kDirectionSize, QColor(200, kind == 'f' ? 0 : 100, 0)});
            }
        }
    }
    for (const Image& image : images) {
        // gui must end in "/" because the name is appended directly.
        const QString path = gui + image.name;
        // Creates the file's own directory first, since names such as
        // "dialogs/lightingsettings/..." reach two levels below gui.
        if (!QDir().mkpath(QFileInfo(path).path()) ||
            !writeSolidImage(path, image.size, image.color))
            return false;
    }
    return true;
}

} // namespace toolDialogImages
