/*
 * Loads one interface image by name. It reads the size from the image header and checks it before
 * any pixels are decoded, so an oversized or damaged file is never decoded in full.
 */
#include "app/ozvInterfaceImage.h"

#include "app/ozvAppDirs.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"

#include <QFile>
#include <QImageReader>

QImage ozvInterfaceImage(const QString& name, QSize maxSize) {
    QFile file;
    if (!gdrRegularFile::openRead(file, gdrPathResolver::resolve(ozvAppDirs::gui() + name)))
        return QImage();
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSize.width() || size.height() > maxSize.height())
        return QImage();
    return reader.read();
}
