/*
 * Moves polygon data between the malloc-owned plain records and vector-based contours, runs clips,
 * and reads and writes the text form. clipPolygons and clipTriStrip build a gdrClipSweep over both
 * operands and run it into a contour or strip builder. assignPolygon or assignStrips then copies
 * the builder's vectors into newly allocated arrays. readPolygon parses words from a WordReader
 * into vectors before any record memory is allocated. writePolygon formats into a string that it
 * flushes in chunks. The move operations hand arrays over and leave the source empty, so each
 * array has exactly one record that frees it.
 */
#include "map/gdrPolygonClipper.h"

#include "core/gdrFile.h"
#include "map/gdrClipBuilders.h"
#include "map/gdrClipSweep.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Zero elements give null instead of a zero-size allocation, which matches the records' empty
// state of no arrays.
template <class T> T* allocateArray(size_t n) {
    return n ? static_cast<T*>(std::malloc(n * sizeof(T))) : nullptr;
}

// Takes references so the record is left with a null pointer and zero count, and a second call
// does nothing.
void freeContours(gdrContour*& contours, int32_t& count) {
    for (int32_t i = 0; i < count; ++i)
        std::free(contours[i].vertices);
    std::free(contours);
    contours = nullptr;
    count = 0;
}

// Copies the vertex lists into a new contour array; null when memory runs out.
gdrContour* contourArray(const std::vector<gdrClipContour>& from) {
    // Callers check for an empty list first, so null here means only that memory ran out.
    gdrContour* array = allocateArray<gdrContour>(from.size());
    if (!array)
        return nullptr;
    for (size_t i = 0; i < from.size(); ++i) {
        const std::vector<gdrVertex>& v = from[i].vertices;
        gdrContour& c = array[i];
        c.vertexCount = int32_t(v.size());
        c.vertices = allocateArray<gdrVertex>(v.size());
        // Only the first i contours own vertex arrays (this one's allocation failed), so freeing i
        // entries releases exactly what was made.
        if (!v.empty() && !c.vertices) {
            int32_t made = int32_t(i);
            freeContours(array, made);
            return nullptr;
        }
        // An empty vertex list keeps a null vertex pointer and skips the copy.
        if (!v.empty())
            std::memcpy(c.vertices, v.data(), v.size() * sizeof(gdrVertex));
    }
    return array;
}

// Replaces the polygon's contents; false (the polygon empty) when memory
// runs out.
bool assignPolygon(const std::vector<gdrClipContour>& from, gdrPolygon& polygon) {
    // Freed first so that every return leaves either the new contents or an empty polygon.
    freePolygon(polygon);
    if (from.empty())
        return true;
    gdrContour* contours = contourArray(from);
    int32_t* holes = allocateArray<int32_t>(from.size());
    if (!contours || !holes) {
        // Reached with a non-null contour array only when contourArray filled every entry, so all
        // from.size() entries are freed.
        int32_t count = int32_t(from.size());
        if (contours)
            freeContours(contours, count);
        std::free(holes);
        return false;
    }
    // Any true hole marker is stored as 1, anything else as 0.
    for (size_t i = 0; i < from.size(); ++i)
        holes[i] = from[i].hole ? 1 : 0;
    polygon.contourCount = int32_t(from.size());
    polygon.contours = contours;
    polygon.holeFlags = holes;
    return true;
}

// Same steps as assignPolygon, without the hole flags.
bool assignStrips(const std::vector<gdrClipContour>& from, gdrTriStrip& strips) {
    freeTriStrip(strips);
    if (from.empty())
        return true;
    gdrContour* array = contourArray(from);
    if (!array)
        return false;
    strips.stripCount = int32_t(from.size());
    strips.strips = array;
    return true;
}

// Whitespace-separated words of a text file, read in chunks.
class WordReader {
public:
    // Words are built in m_word, so a word split across two 64 KiB chunks comes back whole.
    explicit WordReader(gdrFile& file) : m_file(file) {}

    // The next word; false at the end of the file or for a word too long to
    // be a number.
    bool next(std::string_view& word) {
        // Leading blanks are skipped and the blank ending a word is consumed; for the text "  12
        // 7" the first call returns "12" and the second "7".
        m_word.clear();
        for (;;) {
            if (m_pos == m_size && !fill())
                break;
            const char c = m_buffer[m_pos];
            if (isBlank(c)) {
                ++m_pos;
                if (!m_word.empty())
                    break;
                continue;
            }
            // A 512-character word is accepted; only a 513th character fails.
            if (m_word.size() == kMaxWord)
                return false;
            m_word.push_back(c);
            ++m_pos;
        }
        // The view points into m_word and is valid only until the next call.
        word = m_word;
        return !m_word.empty();
    }

private:
    static constexpr size_t kMaxWord = 512;
    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // Reads at most one buffer of the bytes left; no bytes left or a failed read ends the current
    // word as at end of file.
    bool fill() {
        const int64_t left = m_file.bytesLeft();
        const int32_t n = int32_t(std::min<int64_t>(left, int64_t(sizeof m_buffer)));
        if (n <= 0 || !m_file.read(m_buffer, n))
            return false;
        m_pos = 0;
        m_size = size_t(n);
        return true;
    }

    gdrFile& m_file;
    char m_buffer[65536];
    size_t m_pos = 0;
    size_t m_size = 0;
    std::string m_word;
};

// A whole word as a number in the C locale; a leading '+' is allowed.
template <class T> bool parseWord(std::string_view word, T& value) {
    // from_chars rejects a leading '+', so it is stripped; "+-5" keeps its '+' and fails, and a
    // lone "+" is too short to strip.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-')
        word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // stop == end rejects trailing characters, so "12x" fails as a whole word.
    return error == std::errc() && stop == end;
}

template <class T> bool readNumber(WordReader& words, T& value) {
    std::string_view word;
    return words.next(word) && parseWord(word, value);
}

bool readContour(WordReader& words, bool withHoles, gdrClipContour& contour) {
    int32_t count = 0;
    int32_t hole = 0;
    // The hole number is read only when withHoles; without it every contour is an outer contour.
    if (!readNumber(words, count) || count < 0 || (withHoles && !readNumber(words, hole)))
        return false;
    contour.hole = hole != 0;
    // No reservation from the announced count: the vertices come one by one,
    // so a count the text does not hold never allocates.
    for (int32_t i = 0; i < count; ++i) {
        gdrVertex v;
        if (!readNumber(words, v.x) || !readNumber(words, v.y))
            return false;
        contour.vertices.push_back(v);
    }
    return true;
}

// "% .15f": a blank in place of the sign of a non-negative number.
void appendFixed(std::string& out, double value) {
    // Large enough for the longest fixed-notation double with 15 fraction digits.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
    // 1.5 becomes " 1.500000000000000" and -2 becomes "-2.000000000000000"; on a conversion error
    // only the blank is appended.
    if (!std::signbit(value))
        out.push_back(' ');
    out.append(buffer, error == std::errc() ? end : buffer);
}

// Once the text reaches 1 MiB it is written out and cleared.
constexpr size_t kWriteChunk = size_t(1) << 20;

bool writeText(gdrFile& file, const std::string& text) {
    return file.write(text.data(), int32_t(text.size()));
}

} // namespace

// The source is left with zero count and null arrays, so its destructor frees nothing.
gdrPolygon::gdrPolygon(gdrPolygon&& other) noexcept
    : contourCount(std::exchange(other.contourCount, 0)),
      holeFlags(std::exchange(other.holeFlags, nullptr)),
      contours(std::exchange(other.contours, nullptr)) {}

gdrPolygon& gdrPolygon::operator=(gdrPolygon&& other) noexcept {
    // Guards self-move, which would otherwise free the arrays it is about to keep.
    if (this != &other) {
        freePolygon(*this);
        contourCount = std::exchange(other.contourCount, 0);
        holeFlags = std::exchange(other.holeFlags, nullptr);
        contours = std::exchange(other.contours, nullptr);
    }
    return *this;
}

gdrPolygon::~gdrPolygon() {
    freePolygon(*this);
}

gdrTriStrip::gdrTriStrip(gdrTriStrip&& other) noexcept
    : stripCount(std::exchange(other.stripCount, 0)), strips(std::exchange(other.strips, nullptr)) {
}

gdrTriStrip& gdrTriStrip::operator=(gdrTriStrip&& other) noexcept {
    if (this != &other) {
        freeTriStrip(*this);
        stripCount = std::exchange(other.stripCount, 0);
        strips = std::exchange(other.strips, nullptr);
    }
    return *this;
}

gdrTriStrip::~gdrTriStrip() {
    freeTriStrip(*this);
}

void freePolygon(gdrPolygon& polygon) {
    // freeContours also zeroes the contour count.
    freeContours(polygon.contours, polygon.contourCount);
    std::free(polygon.holeFlags);
    polygon.holeFlags = nullptr;
}

void freeTriStrip(gdrTriStrip& strips) {
    freeContours(strips.strips, strips.stripCount);
}

bool appendContour(gdrPolygon& polygon, const gdrContour& contour, int32_t hole) {
    const int32_t n = contour.vertexCount;
    // A count of INT32_MAX would overflow when one more contour is added.
    if (n < 0 || (n > 0 && !contour.vertices) || polygon.contourCount == INT32_MAX)
        return false;
    // The copy is made before anything is reallocated, so a failed copy leaves the polygon
    // untouched.
    gdrVertex* copy = allocateArray<gdrVertex>(size_t(n));
    if (n > 0 && !copy)
        return false;
    if (n > 0)
        std::memcpy(copy, contour.vertices, size_t(n) * sizeof(gdrVertex));

    const size_t count = size_t(polygon.contourCount) + 1;
    auto* contours =
        static_cast<gdrContour*>(std::realloc(polygon.contours, count * sizeof(gdrContour)));
    // The grown block is stored at once because realloc has already freed the old one; the count
    // is unchanged until both arrays are grown.
    if (contours)
        polygon.contours = contours;
    auto* holes =
        contours ? static_cast<int32_t*>(std::realloc(polygon.holeFlags, count * sizeof(int32_t)))
                 : nullptr;
    if (!holes) {
        std::free(copy);
        return false;
    }
    polygon.holeFlags = holes;
    // A polygon with 2 contours gets count 3 and the new contour at index 2.
    polygon.contours[count - 1] = {n, copy};
    polygon.holeFlags[count - 1] = hole;
    polygon.contourCount = int32_t(count);
    return true;
}

bool clipPolygons(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip,
                  gdrPolygon& result) {
    gdrClipSweep sweep(op, subject, clip);
    // The builder starts from the sweep's initial clip parity.
    gdrContourBuilder builder(sweep.clipParityStart());
    const bool complete = sweep.run(builder);
    // The operands are no longer read: the result may be one of them.
    const bool assigned =
        assignPolygon(complete ? builder.contours() : std::vector<gdrClipContour>(), result);
    return complete && assigned;
}

bool clipTriStrip(gdrClipOp op, const gdrPolygon& subject, const gdrPolygon& clip,
                  gdrTriStrip& strips) {
    gdrClipSweep sweep(op, subject, clip);
    // The strip builder is also sized by the sweep's bound count.
    gdrStripBuilder builder(sweep.clipParityStart(), sweep.boundCount());
    const bool complete = sweep.run(builder);
    const bool assigned =
        assignStrips(complete ? builder.strips() : std::vector<gdrClipContour>(), strips);
    return complete && assigned;
}

bool polygonToTriStrip(const gdrPolygon& polygon, gdrTriStrip& strips) {
    // A difference with an empty clip keeps the subject's area, which the strip builder then
    // covers.
    const gdrPolygon none;
    return clipTriStrip(gdrClipOp::Difference, polygon, none, strips);
}

int32_t readPolygon(gdrFile& file, bool withHoles, gdrPolygon& polygon) {
    // Freed first, so any failure below leaves the polygon empty.
    freePolygon(polygon);
    WordReader words(file);
    int32_t count = 0;
    if (!readNumber(words, count) || count < 0)
        return -1;
    // Contours collect in vectors; a parse failure just drops them, with no record arrays to
    // release.
    std::vector<gdrClipContour> contours;
    for (int32_t i = 0; i < count; ++i) {
        gdrClipContour contour;
        if (!readContour(words, withHoles, contour))
            return -1;
        contours.push_back(std::move(contour));
    }
    // For "1 3 0 0 1 0 0 1" without holes: one contour of three vertices, return value 1.
    return assignPolygon(contours, polygon) ? count : -1;
}

int32_t writePolygon(gdrFile& file, bool withHoles, const gdrPolygon& polygon) {
    // One triangle without holes writes "1", "3" and then lines such as " 0.000000000000000
    // 1.000000000000000", the double blank coming from the separator and the sign blank.
    std::string text = std::to_string(polygon.contourCount) + '\n';
    for (int32_t i = 0; i < polygon.contourCount; ++i) {
        const gdrContour& c = polygon.contours[i];
        text += std::to_string(c.vertexCount) + '\n';
        if (withHoles)
            text += std::to_string(polygon.holeFlags[i]) + '\n';
        for (int32_t j = 0; j < c.vertexCount; ++j) {
            appendFixed(text, c.vertices[j].x);
            text.push_back(' ');
            appendFixed(text, c.vertices[j].y);
            text.push_back('\n');
            // Checked after each vertex, so one chunk exceeds 1 MiB by at most one vertex line
            // plus the preceding count lines.
            if (text.size() >= kWriteChunk) {
                if (!writeText(file, text))
                    return -1;
                text.clear();
            }
        }
    }
    return writeText(file, text) ? polygon.contourCount : -1;
}
