#include "app/ozvMapCursor.h"

#include "app/ozvInterfaceImage.h"

#include <QBitmap>

namespace {

// Larger bitmaps are no cursors; refusing them also bounds what a damaged
// file can make us allocate.
constexpr int kMaxCursorSide = 256;

QBitmap loadCursorBitmap(const QString& name) {
    const QImage image = ozvInterfaceImage(name, QSize(kMaxCursorSide, kMaxCursorSide));
    return image.isNull() ? QBitmap() : QBitmap::fromImage(image);
}

} // namespace

ozvMapCursor::ozvMapCursor(int id, const QBitmap& bitmap, const QBitmap& mask, int hotX, int hotY)
    : m_cursor(bitmap, mask, hotX, hotY), m_id(id) {}

std::unique_ptr<ozvMapCursor> ozvMapCursor::load(int id, const QString& fileName, int hotX,
                                                 int hotY) {
    const QBitmap bitmap = loadCursorBitmap(QStringLiteral("cursors/") + fileName);
    if (bitmap.isNull())
        return nullptr;
    QBitmap mask = loadCursorBitmap(QStringLiteral("cursors/msk_") + fileName);
    // The toolkit refuses a mask of another size and would fall back to the
    // arrow; the bitmap itself is the better mask then.
    if (mask.size() != bitmap.size())
        mask = bitmap;
    return std::make_unique<ozvMapCursor>(id, bitmap, mask, hotX, hotY);
}
