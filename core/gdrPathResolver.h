#pragma once

#include <QByteArray>
#include <QString>

// Turns the engine's 8-bit path texts into paths of this file system. The data
// was made on a case-insensitive file system with '\\' separators, so '\\'
// becomes '/' and, when the exact name does not exist, every component is
// looked up without regard to letter case.
namespace gdrPathResolver {

// The OS path for an engine path. Components that exist under another letter
// case are replaced by their real spelling; a component that exists in no
// spelling is kept as given (so a file can be created there).
QString resolve(const char* enginePath);
QString resolve(const QString& path);

// The same, as bytes for the C runtime (fopen and friends).
QByteArray resolveLocal(const char* enginePath);

} // namespace gdrPathResolver
