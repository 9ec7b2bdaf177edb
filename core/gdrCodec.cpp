/*
 * Keeps one process-wide pointer to the engine codec and sends every conversion between QString
 * and engine bytes through it. The pointer starts as ISO 8859-1 on first use, and setCodePage and
 * reset replace it. The IBM 850 helpers use their own codec and never touch the engine one.
 */
#include "core/gdrCodec.h"

#include <QTextCodec>
#include <QtGlobal>

#include <cstring>

namespace {

QTextCodec* latin1Codec() {
    static QTextCodec* const latin1 = QTextCodec::codecForName("ISO-8859-1");
    return latin1;
}

QTextCodec* ibm850Codec() {
    static QTextCodec* const ibm850 = QTextCodec::codecForName("IBM 850");
    return ibm850;
}

// No threads run engine code, so a plain pointer is enough.
QTextCodec* g_engineCodec = nullptr;

} // namespace

namespace gdrCodec {

QTextCodec* codec() {
    if (!g_engineCodec)
        g_engineCodec = latin1Codec();
    return g_engineCodec;
}

bool setCodePage(const QByteArray& name) {
    // An empty name is refused before lookup, so it falls back just as an unknown one does.
    QTextCodec* named = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
    if (!named) {
        qWarning("gdrCodec: unknown code page \"%s\", keeping ISO 8859-1", name.constData());
        g_engineCodec = latin1Codec();
        return false;
    }
    g_engineCodec = named;
    return true;
}

void reset() {
    g_engineCodec = latin1Codec();
}

QString toUnicode(const char* text, qsizetype length) {
    if (!text)
        return QString();
    // A negative length means the text is NUL-terminated: "abc" with -1 converts 3 bytes.
    if (length < 0)
        length = static_cast<qsizetype>(std::strlen(text));
    return codec()->toUnicode(text, static_cast<int>(length));
}

QString toUnicode(const QByteArray& bytes) {
    return codec()->toUnicode(bytes);
}

QByteArray fromUnicode(const QString& text) {
    return codec()->fromUnicode(text);
}

QByteArray latin1ToIbm850(const QByteArray& latin1) {
    QTextCodec* ibm850 = ibm850Codec();
    // When the platform has no IBM 850 codec, the bytes come back unchanged.
    if (!ibm850)
        return latin1;
    return ibm850->fromUnicode(QString::fromLatin1(latin1));
}

QByteArray ibm850ToLatin1(const QByteArray& ibm850) {
    QTextCodec* codec850 = ibm850Codec();
    if (!codec850)
        return ibm850;
    return codec850->toUnicode(ibm850).toLatin1();
}

} // namespace gdrCodec
