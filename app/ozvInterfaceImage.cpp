#include "app/ozvInterfaceImage.h"

#include "app/ozvAppDirs.h"
#include "core/gdrPathResolver.h"

#include <QImageReader>

QImage ozvInterfaceImage(const QString& name, QSize maxSize) {
    QImageReader reader(gdrPathResolver::resolve(ozvAppDirs::gui() + name));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSize.width() || size.height() > maxSize.height())
        return QImage();
    return reader.read();
}
