#pragma once

#include <QByteArray>
#include <QString>

// The engine's dBase reader held against shapelib's on one table: the
// columns, the record count and every field of every record must agree.
namespace dbfPeer {

// An empty text when both readers agree, else the first difference.
QString compareWithShapelib(const QByteArray& enginePath, int* recordsCompared = nullptr);

} // namespace dbfPeer
