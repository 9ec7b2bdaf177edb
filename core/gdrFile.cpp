/*
 * Implements gdrFile over a C runtime FILE stream, and gdrBinFile's typed values, strings and
 * lines on top of it. Every open first closes the previous stream and records the path, even when
 * the open then fails. Reads and writes go through turnTo, which adds the seek the C runtime needs
 * when the stream changes between reading and writing; any explicit seek and size() reset that
 * direction. gdrBinFile never touches the stream itself: all of its methods end in read, write or
 * seekRelative, so a subclass that overrides those also serves the gdrBinFile methods.
 */
#include "core/gdrFile.h"

#include "core/gdrCodec.h"
#include "core/gdrLittleEndian.h"
#include "core/gdrMemBlock.h"
#include "core/gdrPathResolver.h"
#include "core/gdrRegularFile.h"
#include "core/gdrUtil.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

namespace {

// The largest piece copyRange moves at once (1 MB), which also sets the size of its buffer.
constexpr int64_t kCopyChunk = 1048576;
// The upper bound on the length writeLine measures for itself when a text comes without a length.
constexpr int32_t kMaxLineLength = 65535;

} // namespace

// ---------------------------------------------------------------------------
// gdrFile

gdrFile::~gdrFile() {
    // This class's closeFile is called explicitly. Its flush result is dropped here, so writers
    // that care call closeFile before the object goes.
    gdrFile::closeFile();
}

bool gdrFile::openMode(const char* path, const char* mode, bool writable) {
    closeFile();
    // The path is kept even when the open fails, so path() names what was tried.
    m_path = path ? path : "";
    if (!path)
        return false;
    // The resolver turns the engine path into a local file name before the C runtime opens it.
    const QByteArray local = gdrPathResolver::resolveLocal(path);
    return takeStream(gdrRegularFile::openStream(local.constData(), mode), writable);
}

bool gdrFile::openOn(gdrFileDescriptor file, const char* path, const char* mode) {
    closeFile();
    m_path = path ? path : "";
    if (!file.isValid() || !mode)
        return false;
    FILE* stream = ::fdopen(file.get(), mode);
    // The stream takes the descriptor only when fdopen succeeds; on failure the argument still
    // owns it and closes it when it goes.
    if (stream)
        file.release();
    // The stream is writable unless the mode starts with 'r' and has no '+': "rb" gives false,
    // while "r+b", "wb" and "a+b" give true.
    const bool writable = mode[0] != 'r' || std::strchr(mode, '+') != nullptr;
    return takeStream(stream, writable);
}

bool gdrFile::takeStream(FILE* stream, bool writable) {
    if (!stream)
        return false;
    m_stream = stream;
    m_open = true;
    m_writable = writable;
    // A new stream has no direction yet, so its first read or write needs no seek.
    m_direction = Direction::None;
    return true;
}

// The 'e' keeps the descriptor out of processes the application starts.
bool gdrFile::openRead(const char* path) {
    return openMode(path, "rbe", false);
}

bool gdrFile::openAppend(const char* path) {
    // In "a+" mode the stream can also read, and the C runtime sends every write to the end.
    return openMode(path, "a+be", true);
}

bool gdrFile::openWrite(const char* path) {
    return openMode(path, "wbe", true);
}

bool gdrFile::closeFile() {
    bool flushed = true;
    // fclose flushes the buffered writes, and its result is the one that writers check.
    if (m_stream)
        flushed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    m_open = false;
    m_writable = false;
    m_direction = Direction::None;
    return flushed;
}

int64_t gdrFile::size() {
    if (!m_stream)
        return 0;
    const int64_t position = ftello(m_stream);
    // When the tell or the seek fails, the size is 0 and the position is kept.
    if (position < 0 || fseeko(m_stream, 0, SEEK_END) != 0)
        return 0;
    const int64_t end = ftello(m_stream);
    fseeko(m_stream, position, SEEK_SET);
    // The seeks end any reading or writing direction.
    m_direction = Direction::None;
    return end < 0 ? 0 : end;
}

int64_t gdrFile::tell() {
    return m_stream ? int64_t(ftello(m_stream)) : -1;
}

bool gdrFile::atEnd() {
    return !m_stream || std::feof(m_stream) != 0;
}

bool gdrFile::seekRelative(int64_t offset) {
    int64_t target = 0;
    // A sum that overflows fails instead of wrapping. On a closed stream tell() gives -1, and the
    // following seek fails.
    if (__builtin_add_overflow(tell(), offset, &target))
        return false;
    return seek(target);
}

bool gdrFile::seekFromEnd(int64_t offset) {
    int64_t target = 0;
    // A positive offset counts back from the end: 4 on a 100-byte file seeks to 96.
    if (__builtin_sub_overflow(size(), offset, &target))
        return false;
    return seek(target);
}

bool gdrFile::seek(int64_t position) {
    // Negative positions are refused before fseeko sees them.
    if (!m_stream || position < 0)
        return false;
    m_direction = Direction::None;
    return fseeko(m_stream, off_t(position), SEEK_SET) == 0;
}

bool gdrFile::readInt32LE(int32_t& value) {
    uint8_t bytes[4];
    if (!read(bytes, 4))
        return false;
    value = gdrLittleEndian::load<int32_t>(bytes);
    return true;
}

int64_t gdrFile::bytesLeft() {
    const int64_t position = tell();
    if (position < 0)
        return 0;
    // A read-only stream asks the file system instead of seeking to the end,
    // which would throw away the read buffer.
    if (m_stream && !m_writable) {
        struct stat info;
        if (fstat(fileno(m_stream), &info) != 0)
            return 0;
        return std::max<int64_t>(0, int64_t(info.st_size) - position);
    }
    return std::max<int64_t>(0, size() - position);
}

bool gdrFile::identify(gdrFileIdentity& identity) {
    struct stat info;
    if (!m_stream || fstat(fileno(m_stream), &info) != 0)
        return false;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const timespec& time) {
        return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = int64_t(info.st_size);
    identity.modifiedNs = nanoseconds(info.st_mtim);
    identity.changedNs = nanoseconds(info.st_ctim);
    return true;
}

bool gdrFile::turnTo(Direction direction) {
    // Switching between reading and writing needs a positioning call, and a seek to the current
    // place provides it. None means the last action was an open or a seek, so no seek is needed.
    if (m_direction != direction && m_direction != Direction::None &&
        fseeko(m_stream, 0, SEEK_CUR) != 0)
        return false;
    m_direction = direction;
    return true;
}

bool gdrFile::read(void* buffer, int32_t n) {
    // A zero-byte request succeeds, even on a closed stream.
    if (n == 0)
        return true;
    if (!m_stream || n < 0 || !buffer || !turnTo(Direction::Reading))
        return false;
    // Only the full count is success, so a short read at the end of the file fails.
    return std::fread(buffer, 1, size_t(n), m_stream) == size_t(n);
}

bool gdrFile::write(const void* data, int32_t n) {
    if (n == 0)
        return true;
    if (!m_stream || !m_writable || n < 0 || !data || !turnTo(Direction::Writing))
        return false;
    return std::fwrite(data, 1, size_t(n), m_stream) == size_t(n);
}

bool gdrFile::readAt(int64_t position, void* buffer, int32_t n) {
    return seek(position) && read(buffer, n);
}

bool gdrFile::writeAt(int64_t position, const void* data, int32_t n) {
    return seek(position) && write(data, n);
}

bool gdrFile::copyRange(int64_t from, int64_t to, gdrFile& dst, int64_t dstPos) {
    // Both streams are placed first, even when the range turns out to be empty.
    const bool sourcePlaced = seek(from);
    const bool targetPlaced = dst.seek(dstPos);
    if (to <= from)
        return true;
    if (!sourcePlaced || !targetPlaced)
        return false;

    int64_t remaining = 0;
    // The length must fit in int64, and dstPos plus the length must not overflow.
    if (__builtin_sub_overflow(to, from, &remaining) || dstPos < 0 ||
        remaining > INT64_MAX - dstPos)
        return false;
    gdrCountedBlock<uint8_t> buffer;
    // The buffer holds a single chunk, so 2.5 MB is copied as 1 MB, 1 MB and 0.5 MB.
    if (!buffer.alloc(int32_t(std::min(remaining, kCopyChunk))))
        return false;
    // Positioned transfers keep a copy within one stream correct as long as
    // the two ranges do not overlap.
    int64_t done = 0;
    while (remaining > 0) {
        const int32_t chunk = int32_t(std::min(remaining, kCopyChunk));
        if (!readAt(from + done, buffer.bytes(), chunk) ||
            !dst.writeAt(dstPos + done, buffer.bytes(), chunk))
            return false;
        done += chunk;
        remaining -= chunk;
    }
    return true;
}

// ---------------------------------------------------------------------------
// gdrBinFile

gdrBinFile::~gdrBinFile() = default;

bool gdrBinFile::writeReversed(const void* v, int32_t n) {
    // Callers pass 2, 4 or 8 bytes, which fit the buffer. The bytes are written in the reverse of
    // their order in memory.
    uint8_t bytes[8];
    std::memcpy(bytes, v, size_t(n));
    std::reverse(bytes, bytes + n);
    return write(bytes, n);
}

bool gdrBinFile::readLenString(char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0)
        return false;
    buffer[0] = '\0';
    int32_t n = 0;
    // n must leave room for the NUL, so a capacity of 16 takes at most 15 bytes. On every failure
    // the buffer is left as an empty string.
    if (!readInt32(&n) || n < 0 || n >= capacity)
        return false;
    if (!read(buffer, n)) {
        buffer[0] = '\0';
        return false;
    }
    buffer[n] = '\0';
    return true;
}

bool gdrBinFile::writeLenStringImpl(const QString& text, bool bigEndian) {
    const QByteArray bytes = gdrCodec::fromUnicode(text);
    // A byte count above INT32_MAX cannot be stored in the 4-byte length prefix.
    if (bytes.size() > INT32_MAX)
        return false;
    const int32_t n = int32_t(bytes.size());
    const bool lengthWritten = bigEndian ? writeInt32BE(&n) : writeInt32(&n);
    return lengthWritten && write(bytes.constData(), n);
}

bool gdrBinFile::writeLenString(const QString& text) {
    return writeLenStringImpl(text, false);
}

bool gdrBinFile::writeLenStringBE(const QString& text) {
    return writeLenStringImpl(text, true);
}

bool gdrBinFile::readLine(QString& out) {
    out.clear();
    QByteArray line;
    bool terminatorSeen = false;
    uint8_t byte = 0;
    while (read(&byte, 1)) {
        // CR, LF and NUL all end a line, and a run of them counts as one terminator, so empty
        // lines between text lines are skipped.
        if (byte == 0 || byte == '\r' || byte == '\n') {
            terminatorSeen = true;
            continue;
        }
        // The first byte after a terminator is pushed back. For "ab", CR, LF, "cd" the call
        // returns "ab" with true and leaves the stream at 'c'.
        if (terminatorSeen) {
            // This byte begins the next line.
            seekRelative(-1);
            out = gdrCodec::toUnicode(line);
            return true;
        }
        line.append(char(byte));
    }
    // Once the end of the file is reached, the last line (possibly empty) comes back with false.
    out = gdrCodec::toUnicode(line);
    return false;
}

int32_t gdrBinFile::readCString(char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = '\0';
    // At the end of the file nothing is read and 0 is returned.
    if (atEnd())
        return 0;
    int32_t count = 0;
    char c = 0;
    while (read(&c, 1)) {
        if (c == '\0') {
            buffer[count] = '\0';
            return count;
        }
        // A capacity of 4 holds "abc" plus the NUL; a fourth byte that is not NUL makes the call
        // return 0, leaving "abc" in the buffer.
        if (count + 1 >= capacity) {
            buffer[count] = '\0';
            return 0;
        }
        buffer[count++] = c;
        if (atEnd()) {
            buffer[count] = '\0';
            return count;
        }
    }
    // A read that fails before any NUL returns 0, although the buffer keeps the bytes read so far.
    buffer[count] = '\0';
    return 0;
}

bool gdrBinFile::writeLine(const char* text, int32_t length) {
    // With length -1 the length is measured in the text, bounded by 65535. A null text writes only
    // CR LF.
    if (length < 0)
        length = text ? gdrUtil::boundedLength(text, kMaxLineLength) : 0;
    static const char kLineEnd[2] = {'\r', '\n'};
    return write(text, length) && write(kLineEnd, 2);
}

bool gdrBinFile::printLine(const char* fmt, ...) {
    if (!fmt)
        return false;
    va_list args;
    va_start(args, fmt);
    va_list measure;
    // vsnprintf consumes its va_list, so the measuring pass works on a copy.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    QByteArray line;
    if (n >= 0) {
        line.resize(n);
        // QByteArray keeps a NUL after its data, so n + 1 bytes fit, and the formatted text fills
        // the line exactly.
        std::vsnprintf(line.data(), size_t(n) + 1, fmt, args);
    }
    va_end(args);
    return n >= 0 && writeLine(line.constData(), n);
}

bool gdrBinFile::lock(bool /*exclusive*/) {
    return false;
}
