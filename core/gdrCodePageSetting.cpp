/*
 * Applies the code page that a definition file names to the engine codec, either from the cursor's
 * block or from a file's block "system".
 */
#include "core/gdrCodePageSetting.h"

#include "core/gdrCodec.h"
#include "core/gdrDescFile.h"

namespace gdrCodePageSetting {

bool applyFromBlock(const gdrDescFile& desc) {
    QString codePage;
    return desc.readString(QStringLiteral("codepage"), codePage) &&
           gdrCodec::setCodePage(codePage.toLatin1());
}

bool applyFromFile(const QString& path) {
    gdrDescFile desc;
    if (!desc.load(path))
        return false;
    if (desc.enterBlock(QStringLiteral("system")))
        applyFromBlock(desc);
    // True once the file loads, whether or not a code page was applied.
    return true;
}

} // namespace gdrCodePageSetting
