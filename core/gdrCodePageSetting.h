#pragma once

#include <QString>

class gdrDescFile;

// The code page of the engine's 8-bit texts as an application definition
// file names it: the key "codepage" of its block "system". The atlas applies
// it at start-up; the tools that draw a tree's maps apply the same, so that
// they show the names as the atlas does.
namespace gdrCodePageSetting {

// The name of the application definition file in a tree's base directory.
inline const QString kAppDefName = QStringLiteral("appdef.txt");

// Makes the code page of the cursor's block the engine codec. False when
// the block names none (the codec stays) or one the codec does not know
// (ISO 8859-1 then).
bool applyFromBlock(const gdrDescFile& desc);
// Applies the code page of the block "system" of the application definition
// file at path; false only when the file cannot be read. A file that names
// no code page, or one the codec does not know, leaves ISO 8859-1, as it
// leaves the atlas.
bool applyFromFile(const QString& path);

} // namespace gdrCodePageSetting
