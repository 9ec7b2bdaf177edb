#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The one process-wide codec between toolkit text (QString) and the engine's
// 8-bit text. It is ISO 8859-1 until the application names its code page.
namespace gdrCodec {

QTextCodec* codec();

// Makes the named code page the engine codec. An unknown name keeps
// ISO 8859-1, logs a warning and returns false.
bool setCodePage(const QByteArray& name);

// Back to ISO 8859-1 (tests, and the start of every process).
void reset();

QString toUnicode(const char* text, qsizetype length = -1);
QString toUnicode(const QByteArray& bytes);
QByteArray fromUnicode(const QString& text);

// Re-encodings of code page "IBM 850" against ISO 8859-1 (not the engine codec).
QByteArray latin1ToIbm850(const QByteArray& latin1);
QByteArray ibm850ToLatin1(const QByteArray& ibm850);

} // namespace gdrCodec
