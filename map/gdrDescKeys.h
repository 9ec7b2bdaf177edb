#pragma once

#include "core/gdrString.h"

#include <QString>

class gdrDescFile;

// Small rules shared by the map description readers and writers.
namespace gdrDescKeys {

// A text key into engine text (through the codec); false, out unchanged,
// when the key is missing.
bool readText(const gdrDescFile& desc, const QString& key, gdrString& out);
void writeText(gdrDescFile& desc, const QString& key, const gdrString& text);

// Scale keys: "max" in any letter case is 1e308, any other text a number (0
// when it is none); 1e308 is written "max", other values as "%g".
double scaleFromText(const QString& text);
QString scaleToText(double scale);
bool readScale(const gdrDescFile& desc, const QString& key, double& scale);

// Creates and enters a child block of the cursor's block named wanted, or,
// when a child of that name (as it will be written) exists, "wanted #2",
// "wanted #3" and so on: a writer never makes two children of one name.
bool createUniqueBlock(gdrDescFile& desc, const QString& wanted);

// Path parts as the descriptions use them: the absolute directory of a path
// (no trailing slash), its file name, and its file name up to the first dot.
gdrString absoluteDirectory(const QString& path);
gdrString fileName(const char* path);
gdrString nameToFirstDot(const char* path);

} // namespace gdrDescKeys
