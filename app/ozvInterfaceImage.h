#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// An image of the interface directory ("%s%s" with the directory and the
// name), null when it does not load or is larger than the limit: a damaged
// file must not make us allocate whatever its header claims.
QImage ozvInterfaceImage(const QString& name, QSize maxSize = QSize(4096, 4096));
