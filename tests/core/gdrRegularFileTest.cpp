/*
 * Tests gdrRegularFile's openStream and openRead. Each fopen-style mode with the extra 'e' must
 * act on a regular file as fopen does, while leaving a blocking, close-on-exec descriptor.
 * Anything that is not a regular file must fail at once, without waiting on a FIFO or leaving a
 * descriptor open. The fixture works in a fresh temporary directory; openStream gets paths in the
 * local 8-bit encoding, and openRead gets them as QString.
 */
#include "core/gdrRegularFile.h"

#include "tests/fifoStandIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

// Counts this process's open descriptors by listing /proc/self/fd, which ties the count to systems
// that provide that directory.
qsizetype openDescriptors() {
    return QDir(u"/proc/self/fd"_s)
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString osPath(const QString& name) const { return m_dir.filePath(name); }
    QByteArray local(const QString& name) const { return QFile::encodeName(osPath(name)); }
    // Truncates any earlier file before writing. ASSERT failures return only from this helper.
    void put(const QString& name, const QByteArray& bytes) const {
        QFile f(osPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray contents(const QString& name) const {
        QFile f(osPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QTemporaryDir m_dir;
};

} // namespace

// Each mode does to a regular file what fopen's does, on a descriptor that
// blocks again and is closed on exec.
TEST_F(RegularFileTest, StreamsOfRegularFilesBehaveAsTheirMode) {
    // after is the whole file once the stream is closed. "wbe" truncates "abcd" down to "X", while
    // "a+be" puts the byte behind "abcd", because append mode writes at the end.
    const struct {
        const char* mode;
        bool exists;      // the file holds "abcd" before
        char written;     // written at the stream's first position, 0: nothing
        const char* read; // the first two bytes read, nullptr: no read
        const char* after;
    } cases[] = {
        {"rbe", true, 0, "ab", "abcd"},        {"r+be", true, 'X', nullptr, "Xbcd"},
        {"wbe", true, 'X', nullptr, "X"},      {"wbe", false, 'X', nullptr, "X"},
        {"a+be", true, 'X', nullptr, "abcdX"}, {"a+be", false, 'X', nullptr, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.exists ? " over a file" : " without a file"));
        // Removes the file left by the previous case, so that cases with exists false really start
        // without one.
        QFile::remove(osPath(u"f.bin"_s));
        if (c.exists)
            put(u"f.bin"_s, "abcd");
        FILE* stream = gdrRegularFile::openStream(local(u"f.bin"_s).constData(), c.mode);
        ASSERT_NE(stream, nullptr);
        const int fd = fileno(stream);
        // The descriptor must not be left non-blocking, and it must carry FD_CLOEXEC.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        if (c.read) {
            char bytes[3] = {};
            EXPECT_EQ(std::fread(bytes, 1, 2, stream), 2u);
            EXPECT_STREQ(bytes, c.read);
        }
        if (c.written) {
            EXPECT_EQ(std::fputc(c.written, stream), c.written);
        }
        EXPECT_EQ(std::fclose(stream), 0);
        EXPECT_EQ(contents(u"f.bin"_s), QByteArray(c.after));
    }

    put(u"q.txt"_s, "text");
    QFile file;
    ASSERT_TRUE(gdrRegularFile::openRead(file, osPath(u"q.txt"_s)));
    // openRead must also hand back a blocking descriptor and read the whole file.
    EXPECT_EQ(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(file.readAll(), "text");
}

// What is read must be a regular file; a FIFO, a directory or a device fails
// at once, without leaving a descriptor open. A device may be written.
TEST_F(RegularFileTest, WhatIsReadMustBeARegularFileAndNothingWaits) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"dir"_s));
    FifoStandIn fifo(osPath(u"fifo"_s));
    ASSERT_TRUE(fifo.isValid());
    const QByteArray fifoPath = local(u"fifo"_s);
    const QByteArray dirPath = local(u"dir"_s);
    const QByteArray missingPath = local(u"missing"_s);
    // Of these, only /dev/null with "wbe" opens. The missing path is tried only in reading modes,
    // because those must not create it.
    const struct {
        const char* path;
        const char* mode;
        bool opens;
    } cases[] = {
        {fifoPath.constData(), "rbe", false},
        {fifoPath.constData(), "r+be", false},
        {fifoPath.constData(), "a+be", false},
        {fifoPath.constData(), "wbe", false},
        {dirPath.constData(), "rbe", false},
        {dirPath.constData(), "r+be", false},
        {dirPath.constData(), "a+be", false},
        {dirPath.constData(), "wbe", false},
        {"/dev/null", "rbe", false},
        {"/dev/null", "r+be", false},
        {"/dev/null", "a+be", false},
        {"/dev/null", "wbe", true},
        {missingPath.constData(), "rbe", false},
        {missingPath.constData(), "r+be", false},
    };
    // Taken after the FIFO and the directory exist, so only descriptors left by the opens below
    // can change the count.
    const qsizetype before = openDescriptors();
    for (const auto& c : cases) {
        FILE* stream = gdrRegularFile::openStream(c.path, c.mode);
        EXPECT_EQ(stream != nullptr, c.opens) << c.path << " " << c.mode;
        if (stream)
            std::fclose(stream);
    }
    for (const char* path :
         {fifoPath.constData(), dirPath.constData(), "/dev/null", missingPath.constData()}) {
        QFile file;
        // openRead rejects the same paths and leaves the QFile closed.
        EXPECT_FALSE(gdrRegularFile::openRead(file, QFile::decodeName(path))) << path;
        EXPECT_FALSE(file.isOpen()) << path;
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(fifo.released(), 0) << "an open waited on the FIFO";
    EXPECT_FALSE(QFile::exists(osPath(u"missing"_s))) << "reading creates nothing";
    // A null path and an unknown mode both fail instead of opening anything.
    EXPECT_EQ(gdrRegularFile::openStream(nullptr, "rbe"), nullptr);
    EXPECT_EQ(gdrRegularFile::openStream(local(u"x"_s).constData(), "q"), nullptr);
}
