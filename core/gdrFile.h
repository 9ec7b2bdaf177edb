#pragma once

#include "core/gdrFileDescriptor.h"
#include "core/gdrFilePath.h"

#include <cstdint>
#include <cstdio>

class QString;

// What tells one version of a file from another: the file (device and inode)
// and its size and times (nanoseconds). Any write changes the change time.
struct gdrFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const gdrFileIdentity&) const = default;
};

// Binary file stream over the C runtime's buffered streams, with 64-bit
// positions, exact-length reads and writes and the copying of a byte range.
// The file name goes through the engine's path resolver. The destructor
// closes an open stream. Writes are buffered: a write that the file system
// refuses may only show when the buffer is flushed, so writers check the
// result of closeFile as well.
class gdrFile {
public:
    gdrFile() = default;
    gdrFile(const gdrFile&) = delete;
    gdrFile& operator=(const gdrFile&) = delete;
    virtual ~gdrFile();

    virtual bool openRead(const char* path);
    virtual bool openAppend(const char* path);
    virtual bool openWrite(const char* path);
    // A stream in an fopen mode on a descriptor opened elsewhere (which it
    // takes over; it closes when that fails); path() tells path.
    bool openOn(gdrFileDescriptor file, const char* path, const char* mode);
    // False when flushing the buffered writes failed (the data is lost).
    virtual bool closeFile();
    virtual int64_t size();
    virtual int64_t tell();
    virtual bool atEnd();
    virtual bool seekRelative(int64_t offset);
    virtual bool seekFromEnd(int64_t offset);
    virtual bool seek(int64_t position);
    virtual bool read(void* buffer, int32_t n);
    virtual bool readAt(int64_t position, void* buffer, int32_t n);
    virtual bool write(const void* data, int32_t n);
    virtual bool writeAt(int64_t position, const void* data, int32_t n);
    // Copies [from, to) of this stream to dst at dstPos in chunks of at most
    // 1 MB; false when a seek, read or write fails (the copy stops there). An
    // empty or backward range copies nothing and succeeds.
    virtual bool copyRange(int64_t from, int64_t to, gdrFile& dst, int64_t dstPos);

    // A signed 32-bit value stored little-endian, whatever the machine's
    // order (read through read(), so a section file gives it from an item).
    bool readInt32LE(int32_t& value);

    // Bytes between the position and the end (0 when closed). Readers of
    // outside data check announced lengths against it before allocating.
    int64_t bytesLeft();
    // The identity of the open file (the one this stream reads, even when its
    // name now leads elsewhere); false when closed.
    bool identify(gdrFileIdentity& identity);

    bool isOpen() const { return m_open; }
    bool isWritable() const { return m_writable; }
    void setOpen(bool open) { m_open = open; }
    void setWritable(bool writable) { m_writable = writable; }
    const char* path() const { return m_path.text(); }

protected:
    bool openMode(const char* path, const char* mode, bool writable);

private:
    // The C runtime needs a seek between a write and a following read (and
    // back); the stream remembers which way it went last.
    enum class Direction : uint8_t { None, Reading, Writing };
    bool turnTo(Direction direction);
    bool takeStream(FILE* stream, bool writable);

    bool m_open = false;
    bool m_writable = false;
    FILE* m_stream = nullptr;
    Direction m_direction = Direction::None;
    gdrFilePath m_path;
};

// A gdrFile with typed little-endian values (big-endian on request for
// writing), length-prefixed strings and CR LF text lines.
class gdrBinFile : public gdrFile {
public:
    gdrBinFile() = default;
    ~gdrBinFile() override;

    bool readInt8(int8_t* v) { return read(v, 1); }
    bool readInt16(int16_t* v) { return read(v, 2); }
    bool readInt32(int32_t* v) { return read(v, 4); }
    bool readInt64(int64_t* v) { return read(v, 8); }
    bool readUInt8(uint8_t* v) { return read(v, 1); }
    bool readUInt16(uint16_t* v) { return read(v, 2); }
    bool readUInt32(uint32_t* v) { return read(v, 4); }
    bool readUInt64(uint64_t* v) { return read(v, 8); }
    bool readFloat(float* v) { return read(v, 4); }
    bool readDouble(double* v) { return read(v, 8); }

    bool writeInt8(const int8_t* v) { return write(v, 1); }
    bool writeInt16(const int16_t* v) { return write(v, 2); }
    bool writeInt32(const int32_t* v) { return write(v, 4); }
    bool writeInt64(const int64_t* v) { return write(v, 8); }
    bool writeUInt8(const uint8_t* v) { return write(v, 1); }
    bool writeUInt16(const uint16_t* v) { return write(v, 2); }
    bool writeUInt32(const uint32_t* v) { return write(v, 4); }
    bool writeUInt64(const uint64_t* v) { return write(v, 8); }
    bool writeFloat(const float* v) { return write(v, 4); }
    bool writeDouble(const double* v) { return write(v, 8); }

    bool writeInt8BE(const int8_t* v) { return write(v, 1); }
    bool writeInt16BE(const int16_t* v) { return writeReversed(v, 2); }
    bool writeInt32BE(const int32_t* v) { return writeReversed(v, 4); }
    bool writeInt64BE(const int64_t* v) { return writeReversed(v, 8); }
    bool writeUInt8BE(const uint8_t* v) { return write(v, 1); }
    bool writeUInt16BE(const uint16_t* v) { return writeReversed(v, 2); }
    bool writeUInt32BE(const uint32_t* v) { return writeReversed(v, 4); }
    bool writeUInt64BE(const uint64_t* v) { return writeReversed(v, 8); }
    bool writeFloatBE(const float* v) { return writeReversed(v, 4); }
    bool writeDoubleBE(const double* v) { return writeReversed(v, 8); }

    // Length n as stored, then n bytes and a NUL into a buffer of the given
    // capacity; false (nothing read) when n < 0 or n + 1 > capacity.
    bool readLenString(char* buffer, int32_t capacity);
    // The byte count of the text in the engine codec (not its length in
    // characters), then the bytes.
    bool writeLenString(const QString& text);
    bool writeLenStringBE(const QString& text);
    // One line; true only when another line follows (see the format rules).
    bool readLine(QString& out);
    // Bytes up to and including a NUL into a buffer of the given capacity; the
    // count before the NUL, 0 on failure or when the text does not fit.
    int32_t readCString(char* buffer, int32_t capacity);
    // The bytes (length -1: up to the NUL, at most 65535), then CR LF.
    bool writeLine(const char* text, int32_t length = -1);
    // printf-style, no length limit, then CR LF. The arguments are engine
    // text already, so the formatted bytes are written as they are.
    bool printLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Files are not locked: the atlas is the only program using its files.
    // Does nothing and returns false, so a caller that wants a lock knows it
    // holds none.
    bool lock(bool exclusive);

private:
    bool writeReversed(const void* v, int32_t n);
    bool writeLenStringImpl(const QString& text, bool bigEndian);
};
