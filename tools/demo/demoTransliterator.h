#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Folds text into the atlas's 8-bit code page, Windows-1252: characters the
// code page has are kept (Ü, é, š, Œ ...); others lose their accents by
// canonical decomposition (ź -> z, ą -> a) or go through a table of letters
// that do not decompose (ł -> l, ı -> i, Đ -> D ...). Text with a character
// that neither way can write (another script, for instance) has no form.
class demoTransliterator {
public:
    static std::optional<QByteArray> toCp1252(const QString& text);
    // The Windows-1252 byte of one character, if the code page has it.
    static std::optional<char> cp1252Byte(char32_t c);
};
