/*
 * Helpers shared by the description readers and writers. Text keys pass between the description's
 * QString values and engine gdrString. Scale keys map "max" to 1e308 and back. New blocks get a
 * name not yet taken under the cursor, and paths are split into directory and file-name parts.
 */
#include "map/gdrDescKeys.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"
#include "core/gdrFilePath.h"

#include <QFileInfo>

namespace gdrDescKeys {

bool readText(const gdrDescFile& desc, const QString& key, gdrString& out) {
    QString value;
    if (!desc.readString(key, value))
        return false;
    out.assignQString(value);
    return true;
}

void writeText(gdrDescFile& desc, const QString& key, const gdrString& text) {
    desc.writeString(key, text.toQString());
}

double scaleFromText(const QString& text) {
    if (text.trimmed().compare(QLatin1String("max"), Qt::CaseInsensitive) == 0)
        return 1e308;
    return gdrDescFile::textToDouble(text);
}

QString scaleToText(double scale) {
    // The comparison is exact, so only the value scaleFromText gives for "max" is written back as
    // "max".
    return scale == 1e308 ? QStringLiteral("max") : gdrDescFile::doubleToText(scale);
}

bool readScale(const gdrDescFile& desc, const QString& key, double& scale) {
    QString text;
    if (!desc.readString(key, text))
        return false;
    scale = scaleFromText(text);
    return true;
}

bool createUniqueBlock(gdrDescFile& desc, const QString& wanted) {
    const QString base = gdrDescNode::sanitisedName(wanted);
    QString name = base;
    // The sanitised name is tried first, then " #2", " #3" and so on, until findChild finds no
    // child of that name. For example, with "Roads" and "Roads #2" present, the new block is
    // "Roads #3".
    for (int32_t n = 2; desc.cursor()->findChild(name); ++n)
        name = base + QStringLiteral(" #") + QString::number(n);
    return desc.createBlock(name);
}

gdrString absoluteDirectory(const QString& path) {
    QString slashed = path;
    // Backslashes become slashes because QFileInfo splits only on '/' outside Windows.
    slashed.replace(u'\\', u'/');
    gdrString out;
    out.assignQString(QFileInfo(slashed).absolutePath());
    return out;
}

gdrString fileName(const char* path) {
    gdrString out;
    // A null path is read as an empty one.
    gdrFilePath(path ? path : "").fileName(out);
    return out;
}

gdrString nameToFirstDot(const char* path) {
    gdrString name = fileName(path);
    const int32_t dot = name.find('.');
    // A name without a dot is kept whole, and "a.b.c" gives "a".
    return dot < 0 ? name : name.left(dot);
}

} // namespace gdrDescKeys
