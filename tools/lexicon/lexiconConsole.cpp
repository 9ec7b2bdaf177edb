/*
 * Writes each line as UTF-8 with a trailing line feed and flushes at once, so output shows up
 * immediately even when the stream is piped.
 */
#include "tools/lexicon/lexiconConsole.h"

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8().append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

namespace lexiconConsole {

void received(const QString& line) {
    print(stdout, QStringLiteral("< ") + line);
}

void sent(const QString& line) {
    print(stdout, QStringLiteral("> ") + line);
}

void status(const QString& note) {
    print(stderr, QStringLiteral("lexicon: ") + note);
}

} // namespace lexiconConsole
