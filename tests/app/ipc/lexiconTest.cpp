#include "app/ipc/ipcSocket.h"
#include "core/gdrCodec.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

quint16 freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// The stand-in host drives a real link: its script reaches the atlas in
// order and in the link's code page, and it prints the atlas's reply.
TEST(Lexicon, DrivesTheLinkFromAScript) {
    // The expected lines below are decoded under this code page, so the program and the link must
    // agree on it.
    gdrCodec::setCodePage("Windows-1252");
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(u"script.txt"_s);
    {
        QFile script(scriptPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Lines starting with "#" and the empty line must not reach the atlas as messages, and
        // "#quit" must end the script before menu(205); the checks below hold the program to this.
        script.write("# asks for the view\r\n"
                     "view(?)\n"
                     "\n"
                     "#sleep 100\n"
                     "search(Z\xc3\xbcrich)\n"
                     "#sleep 1500\n"
                     "#quit\n"
                     "menu(205)\n");
    }

    // The atlas's side: it answers every "view(?)", keeping the reply
    // pending until a connection takes it.
    ipcSocket link;
    QStringList received;
    QString pending;
    QObject::connect(&link, &ipcSocket::sig_receive, &link, [&](QString& line) {
        received.append(line);
        if (line == u"view(?)"_s) {
            pending = u"ozvtopo"_s;
            link.send(pending);
        }
    });
    QObject::connect(&link, &ipcSocket::sig_connected, &link, [&] {
        if (!pending.isEmpty())
            link.send(pending);
    });
    QObject::connect(&link, &ipcSocket::sig_allbyteswritten, &link, [&] { pending.clear(); });
    const quint16 hostPort = freePort();
    link.setPorts(0, hostPort);
    ASSERT_TRUE(link.start());

    QProcess lexicon;
    lexicon.start(QStringLiteral(ATLAS_LEXICON_PROGRAM),
                  {u"--listen"_s, QString::number(hostPort), u"--connect"_s,
                   QString::number(link.listeningPort()), u"--script"_s, scriptPath});
    ASSERT_TRUE(lexicon.waitForStarted());
    // Closes the program's standard input; the test gives it nothing there.
    lexicon.closeWriteChannel();
    // The program must end by itself within ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lexicon.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(lexicon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lexicon.exitCode(), 0);

    EXPECT_EQ(received, QStringList({u"view(?)"_s, u"search(Zürich)"_s}));
    const QByteArray output = lexicon.readAllStandardOutput();
    // "> " marks a line the program sent and "< " a reply it printed.
    EXPECT_TRUE(output.contains("> view(?)\n")) << output.constData();
    EXPECT_TRUE(output.contains("< ozvtopo\n")) << output.constData();
    EXPECT_FALSE(output.contains("menu(205)")) << output.constData();
    gdrCodec::reset();
}

} // namespace
