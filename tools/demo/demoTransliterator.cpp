/*
 * Writes text in Windows-1252 code point by code point through appendChar. appendChar turns tab,
 * newline and carriage return into spaces and takes a direct byte from cp1252Byte where one
 * exists. Otherwise it hands the character to appendFolded, which tries the letter table and then
 * the NFKD decomposition. appendChar and appendFolded call each other, so each decomposed part
 * goes through the same path, and any character left unwritable gives the whole text no form.
 */
#include "tools/demo/demoTransliterator.h"

#include <QList>

#include <iterator>

namespace {

// The characters of bytes 0x80 to 0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

struct Folding {
    char32_t from;
    const char* to;
};

// Letters without a canonical decomposition into a Latin base letter.
constexpr Folding kFoldings[] = {
    {U'Đ', "D"}, {U'đ', "d"},  {U'Ħ', "H"}, {U'ħ', "h"}, {U'ı', "i"}, {U'ĸ', "k"},  {U'Ł', "L"},
    {U'ł', "l"}, {U'Ŋ', "N"},  {U'ŋ', "n"}, {U'Ŧ', "T"}, {U'ŧ', "t"}, {U'ƀ', "b"},  {U'Ɓ', "B"},
    {U'Ɗ', "D"}, {U'Ƒ', "F"},  {U'Ɨ', "I"}, {U'ƙ', "k"}, {U'Ɲ', "N"}, {U'Ƴ', "Y"},  {U'ƴ', "y"},
    {U'Ʒ', "Z"}, {U'ʒ', "z"},  {U'ǝ', "e"}, {U'Ǝ', "E"}, {U'Ə', "E"}, {U'ə', "e"},  {U'Ɛ', "E"},
    {U'ɛ', "e"}, {U'Ɔ', "O"},  {U'ɔ', "o"}, {U'ɓ', "b"}, {U'ɗ', "d"}, {U'ɨ', "i"},  {U'ɲ', "n"},
    {U'ʃ', "s"}, {U'ȸ', "db"}, {U'ʻ', "'"}, {U'ʼ', "'"}, {U'ʽ', "'"}, {U'ʾ', "'"},  {U'ʿ', "'"},
    {U'ˀ', "'"}, {U'‐', "-"},  {U'‑', "-"}, {U'′', "'"}, {U'ʹ', "'"}, {U'ʺ', "\""},
};

// Declared ahead because appendFolded and appendChar call each other.
bool appendChar(QByteArray& out, char32_t c);

// A character the code page lacks: a table letter, else its decomposition
// without the combining marks.
bool appendFolded(QByteArray& out, char32_t c) {
    for (const Folding& folding : kFoldings)
        if (folding.from == c) {
            out.append(folding.to);
            return true;
        }
    // NFKD also splits compatibility forms, so a ligature such as ﬁ becomes f and i, each appended
    // on its own.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    // A character that decomposes only to itself offers nothing simpler, for instance a letter of
    // another script.
    if (decomposed.size() == 1 && decomposed.at(0).unicode() == c)
        return false;
    bool wrote = false;
    for (const char32_t part : decomposed.toUcs4()) {
        // Combining accents are dropped: ź decomposes to z plus a combining acute, and only z is
        // appended.
        if (QChar::category(part) == QChar::Mark_NonSpacing)
            continue;
        // A part equal to c would lead back into this function without end; any part that cannot
        // be written fails the whole character.
        if (part == c || !appendChar(out, part))
            return false;
        wrote = true;
    }
    // False when every part was a mark, so nothing was appended.
    return wrote;
}

bool appendChar(QByteArray& out, char32_t c) {
    // These become spaces rather than failing, because cp1252Byte rejects every code point below
    // 0x20.
    if (c == U'\t' || c == U'\n' || c == U'\r') {
        out.append(' ');
        return true;
    }
    if (const std::optional<char> byte = demoTransliterator::cp1252Byte(c)) {
        out.append(*byte);
        return true;
    }
    return appendFolded(out, c);
}

} // namespace

std::optional<char> demoTransliterator::cp1252Byte(char32_t c) {
    if (c < 0x20)
        return std::nullopt;
    // In these ranges the code page matches the code point, so the byte is the code point itself;
    // é (0xE9) gives 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // Only the 32 bytes from 0x80 hold other characters; the table is searched by value and the
    // byte is 0x80 plus the index found.
    for (size_t i = 0; i < std::size(kHighControls); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == c)
            return char(0x80 + i);
    return std::nullopt;
}

std::optional<QByteArray> demoTransliterator::toCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // The first character that cannot be written discards the partial output.
    for (const char32_t c : text.toUcs4())
        if (!appendChar(out, c))
            return std::nullopt;
    return out;
}
