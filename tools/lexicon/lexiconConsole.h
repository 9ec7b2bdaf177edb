#pragma once

#include <QString>

// What the stand-in host shows: the atlas's messages ("< ") and the lines
// it sent ("> ") on standard output, its own notes on standard error.
namespace lexiconConsole {

void received(const QString& line);
void sent(const QString& line);
void status(const QString& note);

} // namespace lexiconConsole
