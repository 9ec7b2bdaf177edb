#pragma once

#include <QCursor>
#include <QString>

#include <memory>

class QBitmap;

// A cursor of the map view made from a two-colour bitmap and its mask,
// known to the map page by its id.
class ozvMapCursor {
public:
    // A hot spot of -1, -1 is the centre of the bitmap.
    ozvMapCursor(int id, const QBitmap& bitmap, const QBitmap& mask, int hotX, int hotY);

    // Reads "cursors/<fileName>" and its mask "cursors/msk_<fileName>" from
    // the interface directory. No cursor when the bitmap does not load; a
    // missing or unfitting mask leaves the bitmap as its own mask.
    static std::unique_ptr<ozvMapCursor> load(int id, const QString& fileName, int hotX, int hotY);

    int id() const { return m_id; }
    const QCursor& cursor() const { return m_cursor; }

private:
    QCursor m_cursor;
    int m_id;
};
