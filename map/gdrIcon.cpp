/*
 * Loads icon pictures through one process-wide cache keyed by resolved path and key colour,
 * converts them to premultiplied ARGB with the key colour's palette entries made transparent, and
 * reads, writes, draws and samples them. loadImage resolves the path and reuses a cached picture
 * while the file's modification time and size still match; otherwise it decodes, converts and
 * stores it. readDescription reads the keys first, so the key colour read there applies to the
 * load it starts.
 */
#include "map/gdrIcon.h"

#include "core/gdrDescFile.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"
#include "map/gdrDescKeys.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

namespace {

// Converted pictures, one per file and key colour, shared by every icon.
struct CachedImage {
    QImage image;
    // Compared with the file's current time and size to tell whether the cached picture still
    // holds.
    QDateTime modified;
    qint64 size = 0;
};

QHash<QString, CachedImage>& imageCache() {
    // Created on first use; only clearImageCache empties it.
    static QHash<QString, CachedImage> cache;
    return cache;
}

QString cacheKey(const QString& resolved, const gdrBgra& key) {
    // The alpha byte only tells on or off; the rest is the colour.
    const uint32_t rgb = key.value() & 0x00FFFFFFu;
    // The NUL separates path from colour; 't' or 'o' keeps keyed and unkeyed loads of one file as
    // separate entries.
    return resolved + QChar(u'\0') + QString::number(rgb, 16) +
           (key.alpha != 255 ? QLatin1Char('t') : QLatin1Char('o'));
}

bool isKeyColor(QRgb c, const gdrBgra& key) {
    // The palette entry's own alpha plays no part.
    return qRed(c) == key.red && qGreen(c) == key.green && qBlue(c) == key.blue;
}

// Palette entries of the key colour get alpha 0, all others 255; with the
// alpha channel off the picture is opaque whatever the palette says.
QImage convertPicture(QImage picture, const gdrBgra& key) {
    const bool transparent = key.alpha != 255;
    // Only palette pictures get their alpha rewritten.
    if (picture.colorCount() > 0) {
        QList<QRgb> table = picture.colorTable();
        for (QRgb& c : table)
            c = qRgba(qRed(c), qGreen(c), qBlue(c), transparent && isKeyColor(c, key) ? 0 : 255);
        picture.setColorTable(table);
    } else if (!transparent) {
        // Without a palette and without keying, RGB32 drops any alpha the picture had.
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

gdrIcon::gdrIcon() {
    // All bytes 255, so alpha is 255 and keying is off until a colour is set.
    m_alphaColor.setValue(0xFFFFFFFFu);
}

bool gdrIcon::loadImage(const char* path) {
    // A null path is stored as empty.
    m_file.assign(path ? path : "");
    const QString resolved = gdrPathResolver::resolve(m_file.text());
    const QFileInfo info(resolved);
    const QString key = cacheKey(resolved, m_alphaColor);
    auto& cache = imageCache();
    auto hit = cache.constFind(key);
    if (hit != cache.constEnd() && hit->modified == info.lastModified() &&
        hit->size == info.size()) {
        m_image = hit->image;
    } else {
        QFile file;
        QImage picture;
        if (gdrRegularFile::openRead(file, resolved)) {
            QImageReader reader(&file);
            reader.setDecideFormatFromContent(true);
            picture = reader.read();
        }
        // A failed open or decode clears the picture but leaves width and height as they were; the
        // cache is untouched.
        if (picture.isNull()) {
            m_image = QImage();
            return false;
        }
        m_image = convertPicture(std::move(picture), m_alphaColor);
        // The time and size stored are those taken before the read.
        cache.insert(key, CachedImage{m_image, info.lastModified(), info.size()});
    }
    // The picture's own size replaces any "W" and "H" read from the description.
    m_width = m_image.width();
    m_height = m_image.height();
    return true;
}

void gdrIcon::clearImageCache() {
    imageCache().clear();
}

bool gdrIcon::readDescription(gdrDescFile& desc) {
    desc.readInt(QStringLiteral("W"), m_width);
    desc.readInt(QStringLiteral("H"), m_height);
    gdrDescKeys::readText(desc, QStringLiteral("File"), m_file);
    gdrDescKeys::readText(desc, QStringLiteral("Name"), m_name);
    desc.readRgba(QStringLiteral("AlphaColor"), m_alphaColor);
    // Only the file name of "File" is kept; its directory is replaced by the icons folder beside
    // the description.
    gdrString path = gdrDescKeys::absoluteDirectory(desc.fileName());
    path.append("/icons/");
    path += gdrDescKeys::fileName(m_file.text());
    return loadImage(path.text());
}

bool gdrIcon::writeDescription(gdrDescFile& desc) const {
    desc.writeInt(QStringLiteral("W"), m_width);
    desc.writeInt(QStringLiteral("H"), m_height);
    gdrDescKeys::writeText(desc, QStringLiteral("File"), m_file);
    if (m_name.hasText())
        gdrDescKeys::writeText(desc, QStringLiteral("Name"), m_name);
    desc.writeColor(QStringLiteral("AlphaColor"), m_alphaColor.value());
    return true;
}

bool gdrIcon::draw(QPainter& painter, int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (m_image.isNull())
        return false;
    if (w < 1)
        w = m_width;
    if (h < 1)
        h = m_height;
    // At its own size the stored picture is drawn; any other size makes a scaled copy on each
    // call.
    if (w == m_width && h == m_height)
        painter.drawImage(QPoint(x, y), m_image);
    else
        painter.drawImage(QPoint(x, y), m_image.scaled(w, h, Qt::IgnoreAspectRatio));
    return true;
}

std::optional<gdrBgra> gdrIcon::pixel(int32_t x, int32_t y) const {
    if (m_image.isNull() || !m_image.valid(x, y))
        return std::nullopt;
    gdrBgra color;
    color.setValue(m_image.pixel(x, y));
    return color;
}
