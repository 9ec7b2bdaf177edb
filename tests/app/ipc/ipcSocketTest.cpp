/*
 * Drives the atlas's link to its host over real loopback TCP connections and checks the rules a
 * caller can observe: how lines are encoded, the limit on queued bytes, how split and oversized
 * lines are read, the limit on host connections, how refusals are reported, reconnection, and the
 * loopback-only listener. The link has two halves: an outgoing connection to the host's listener,
 * and a listener the host connects into. HostPeer plays both host ends. IpcLinkTest collects
 * received lines and spies on the link's signals from construction, so tests poll with waitFor and
 * then assert on counts. PendingSender and WarningRecorder hook into the link or the message
 * handler only while they live.
 */
#include "app/ipc/ipcSocket.h"

#include "app/ipc/ipcClientSocket.h"
#include "app/ipc/ipcServer.h"
#include "core/gdrCodec.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for every poll, so a broken link makes a test fail after five seconds rather than
// hang.
constexpr int kWaitMs = 5000;

// Runs the event loop between checks so sockets and the link make progress, and returns false on
// timeout, which callers turn into a failed assertion.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

// A port nothing listens on: the system picks it, then it is freed.
quint16 freePort() {
    // Until a test listens on the returned port, connections to it are refused; the refusal tests
    // rely on this.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Waits until `lines` line feeds have arrived and returns the bytes.
QByteArray receive(QTcpSocket* socket, int lines) {
    QByteArray bytes;
    // A null socket, as a timed-out accepted() returns, yields empty bytes, so the comparison
    // fails instead of crashing.
    if (!socket)
        return bytes;
    waitFor([&] {
        // readAll runs on every poll, so bytes are gathered across packets; on timeout the partial
        // bytes are returned.
        bytes += socket->readAll();
        return bytes.count('\n') >= lines;
    });
    return bytes;
}

// The host's side: its listener for the atlas's messages and the
// connections it opens to the atlas's listener.
class HostPeer {
public:
    // With the default port 0 the system picks one, and the actual port is returned for the atlas
    // to connect to.
    quint16 listen(quint16 port = 0) {
        EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost, port));
        return m_listener.serverPort();
    }
    // Only the listener closes; connections already accepted stay open.
    void stopListening() { m_listener.close(); }

    // The index-th connection the atlas opened, once it is there.
    QTcpSocket* accepted(qsizetype index) {
        // Returns nullptr if fewer than index + 1 connections arrived within the wait.
        waitFor([&] { return acceptedCount() > index; });
        return index < m_accepted.size() ? m_accepted.at(index) : nullptr;
    }
    qsizetype acceptedCount() {
        // Drains the listener's queue into m_accepted in arrival order, so index 0 is the first
        // connection the atlas made and indexes stay stable across calls.
        while (m_listener.hasPendingConnections())
            m_accepted.append(m_listener.nextPendingConnection());
        return m_accepted.size();
    }

    QTcpSocket* connectToAtlas(quint16 port) {
        auto* socket = new QTcpSocket(&m_opened);
        socket->connectToHost(QHostAddress::LocalHost, port);
        // A failed wait only records a failure; the socket is still returned, unconnected.
        EXPECT_TRUE(
            waitFor([socket] { return socket->state() == QAbstractSocket::ConnectedState; }));
        return socket;
    }

private:
    // Parent of the sockets connectToAtlas opens, so they are deleted with the peer; accepted
    // sockets are children of m_listener, as QTcpServer makes them.
    QObject m_opened;
    QTcpServer m_listener;
    QList<QTcpSocket*> m_accepted;
};

bool isClosed(const QTcpSocket* socket) {
    // A socket that is still closing counts as open; only the final unconnected state counts as
    // closed.
    return socket->state() == QAbstractSocket::UnconnectedState;
}

class IpcLinkTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so received and host exist before link, and the
    // spies attach to an already built link; destruction runs the other way.
    IpcLinkTest() {
        // Connected before any slot a test adds, so Qt calls this one first for each line.
        QObject::connect(&link, &ipcSocket::sig_receive, &link,
                         [this](QString& line) { received.append(line); });
    }
    // Tests switch the global code page; resetting it here keeps it from reaching the next test,
    // even after an assertion ended this one early.
    ~IpcLinkTest() override { gdrCodec::reset(); }

    // The atlas listens on a free port and connects to `hostPort`.
    void startLink(quint16 hostPort) {
        // A listen port of 0 lets the system pick; listeningPort() reads the chosen port back.
        link.setPorts(0, hostPort);
        ASSERT_TRUE(link.start());
        ASSERT_NE(link.listeningPort(), 0);
    }

    QStringList received;
    HostPeer host;
    ipcSocket link;
    QSignalSpy connected{&link, &ipcSocket::sig_connected};
    QSignalSpy notConnected{&link, &ipcSocket::sig_notConnected};
    QSignalSpy allWritten{&link, &ipcSocket::sig_allbyteswritten};
    QSignalSpy hello{&link, &ipcSocket::sig_hello};
    QSignalSpy goodbye{&link, &ipcSocket::sig_goodbye};
};

// The main window's rule for a message to the host: it stays pending until
// every byte is written and goes again on each new connection.
class PendingSender {
public:
    // Both slots use m_context, so they end with the sender while the link lives on; a message
    // stays pending and is resent on every sig_connected.
    explicit PendingSender(ipcSocket& link) : m_link(link) {
        QObject::connect(&link, &ipcSocket::sig_connected, &m_context, [this] {
            if (!pending.isEmpty())
                m_link.send(pending);
        });
        QObject::connect(&link, &ipcSocket::sig_allbyteswritten, &m_context,
                         [this] { pending.clear(); });
    }
    bool post(const QString& text) {
        // The text stays pending even when send returns true; only sig_allbyteswritten clears it,
        // so a message lost with its connection goes out again on the next one.
        pending = text;
        return m_link.send(pending);
    }

    QString pending;

private:
    ipcSocket& m_link;
    QObject m_context;
};

// Records the warnings given while it lives.
class WarningRecorder {
public:
    // The static pointer is how the plain-function handler reaches this object's list, so only one
    // recorder may live at a time; the previous handler is restored on destruction.
    WarningRecorder() : m_previous(qInstallMessageHandler(&record)) { s_lines = &lines; }
    ~WarningRecorder() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    qsizetype count(const char* part) const {
        // Counts lines that contain part, not how often it occurs.
        return std::count_if(lines.begin(), lines.end(), [part](const QString& line) {
            return line.contains(QLatin1StringView(part));
        });
    }
    QStringList lines;

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // While the recorder lives, no message is passed on to the previous handler; only warnings
        // are kept.
        if (type == QtWarningMsg && s_lines)
            s_lines->append(text);
    }
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

// A text that fills 64 KiB of a connection, told apart by its number.
QString bulkyMessage(int number) {
    // For number 7 the text is "7 " followed by 65536 x's, and its encoded line is 65539 bytes
    // including the line feed; the leading number tells which message reached the host.
    return QString::number(number) + u' ' + QString(64 * 1024, u'x');
}

// Enough 64 KiB lines to fill every buffer between the atlas and a host
// that never reads (whose receive buffer stays small), many times over.
constexpr int kManyBulkyMessages = 1024;

// The host's end of a connection that it reads no further: neither the
// toolkit nor the system takes more than 64 KiB off the atlas for it.
void neverRead(QTcpSocket* socket) {
    ASSERT_NE(socket, nullptr);
    // Caps the toolkit's buffer so it stops pulling from the system, and shrinks the system's
    // receive buffer, so TCP flow control soon stalls the atlas's writes.
    socket->setReadBufferSize(64 * 1024);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
}

TEST(IpcClientSocket, EncodesOneLinePerMessage) {
    struct Case {
        QString text;
        QByteArray line;
    };
    // CR and LF each become one space, so "a\r\nb" gives two spaces; a line ends in exactly one
    // line feed, even for empty text; under the default code page ü becomes the single byte shown.
    const Case cases[] = {
        {u"4711"_s, "4711\n"},
        {u""_s, "\n"},
        {u"a\r\nb"_s, "a  b\n"},
        {u"x\ny\rz"_s, "x y z\n"},
        {u"search(Zürich)"_s, "search(Z\xfcrich)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ipcClientSocket::encodeLine(c.text), c.line) << c.text.toStdString();
    // The codec is global, so switching it changes encodeLine for the whole process; hence the
    // reset afterwards.
    gdrCodec::setCodePage("IBM 850");
    EXPECT_EQ(ipcClientSocket::encodeLine(u"Zürich"_s), "Z\x81rich\n");
    gdrCodec::reset();
}

TEST(IpcClientSocket, HoldsAtMostAFewMiBForAPeerThatDoesNotRead) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    ipcClientSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.serverPort());
    // The client must be connected and the peer's end accepted before that end can be throttled.
    ASSERT_TRUE(waitFor([&] {
        return socket.state() == QAbstractSocket::ConnectedState && peer.hasPendingConnections();
    }));
    neverRead(peer.nextPendingConnection());

    int sent = 0;
    // Stops at the first refusal, so sent then numbers the refused message.
    while (sent < kManyBulkyMessages && socket.sendLine(bulkyMessage(sent))) {
        ++sent;
        QCoreApplication::processEvents(); // the system takes what it can
    }
    EXPECT_LT(sent, kManyBulkyMessages) << "a line is refused at last";
    EXPECT_TRUE(socket.isBacklogged());
    // Re-encodes the refused message: the queue alone stays within kMaxQueuedBytes, while the
    // queue plus this line would exceed it.
    const qint64 lineBytes = ipcClientSocket::encodeLine(bulkyMessage(sent)).size();
    EXPECT_LE(socket.bytesToWrite(), ipcClientSocket::kMaxQueuedBytes);
    EXPECT_GT(socket.bytesToWrite() + lineBytes, ipcClientSocket::kMaxQueuedBytes)
        << "refused only when full";
    // Refusing a line leaves the connection open.
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(IpcLinkTest, WritesOneLinePerMessageAndReportsEveryByteWritten) {
    // host.accepted(0) is the link's outgoing connection to host.listen()'s port.
    startLink(host.listen());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    EXPECT_TRUE(link.isConnected());
    EXPECT_FALSE(link.allBytesWritten());

    gdrCodec::setCodePage("IBM 850");
    // The CR LF inside the text becomes two spaces and ü becomes the IBM 850 byte, just as
    // encodeLine gives them.
    EXPECT_TRUE(link.send(u"search(Zürich)\r\nmenu(205)"_s));
    EXPECT_EQ(receive(host.accepted(0), 1), "search(Z\x81rich)  menu(205)\n");
    ASSERT_TRUE(waitFor([&] { return allWritten.count() >= 1; }));
    EXPECT_TRUE(link.allBytesWritten());
    // The flag stays set after the signal until the caller clears it.
    link.clearAllBytesWritten();
    EXPECT_FALSE(link.allBytesWritten());
    EXPECT_EQ(notConnected.count(), 0);
}

TEST_F(IpcLinkTest, ReadsLinesSplitAcrossPackets) {
    startLink(freePort());
    gdrCodec::setCodePage("IBM 850");
    QTcpSocket* peer = host.connectToAtlas(link.listeningPort());
    // Lines break inside words and between CR and LF: "12\r" and "\n" arrive apart yet give "12".
    // The last piece, "menu(", has no line feed and must never be delivered.
    const QByteArray pieces[] = {"vie", "w(?)\r\nid(4", "711)\n12\r", "\nsearch(Z\x81rich)\n",
                                 "menu("};
    for (const QByteArray& piece : pieces) {
        peer->write(piece);
        peer->flush();
        // The pause makes the pieces likely to arrive as separate reads.
        QTest::qWait(20);
    }
    ASSERT_TRUE(waitFor([&] { return received.size() >= 4; }));
    // Leaves time for a fifth, unterminated line to show up wrongly.
    QTest::qWait(50);
    EXPECT_EQ(received, QStringList({u"view(?)"_s, u"id(4711)"_s, u"12"_s, u"search(Zürich)"_s}));
}

TEST_F(IpcLinkTest, ALineOverSixtyFourKiBIsDroppedAndTheConnectionKeptOpen) {
    startLink(freePort());
    QTcpSocket* peer = host.connectToAtlas(link.listeningPort());
    // A 1 MiB line sits between two short ones; only the short ones may arrive, and in order.
    peer->write("ok\n" + QByteArray(1 << 20, 'x') + "\nafter\n");
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QStringList({u"ok"_s, u"after"_s}));
    EXPECT_FALSE(isClosed(peer));
    EXPECT_EQ(link.hostConnectionCount(), 1);

    // An oversized line ended by CR LF is dropped like one ended by LF, and reading resumes right
    // after it.
    peer->write(QByteArray(300 * 1024, 'y') + "\r\nid(1)\n");
    ASSERT_TRUE(waitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received.last(), u"id(1)"_s);
}

TEST_F(IpcLinkTest, ThirtyTwoHostConnectionsAreServedAtOnce) {
    startLink(freePort());
    std::vector<QTcpSocket*> peers;
    // This passes only while ipcServer::kMaxConnections is at least 32.
    for (int i = 0; i < 32; ++i)
        peers.push_back(host.connectToAtlas(link.listeningPort()));
    for (size_t i = 0; i < peers.size(); ++i)
        peers[i]->write(QByteArray::number(qulonglong(i)) + '\n');
    ASSERT_TRUE(waitFor([&] { return received.size() == 32; }));
    EXPECT_EQ(link.hostConnectionCount(), 32);
    EXPECT_TRUE(std::none_of(peers.begin(), peers.end(), isClosed));
}

// A connection made and written without the event loop: the atlas learns of
// it and of earlier closes only later, all at once.
int connectBlocking(quint16 port, const QByteArray& line) {
    // A plain blocking socket: connect completes once the kernel queues the connection, and send
    // returns, all without the atlas's event loop running.
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (descriptor < 0 ||
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(descriptor, line.constData(), size_t(line.size()), 0) != line.size()) {
        ADD_FAILURE() << "no blocking connection to the atlas";
    }
    return descriptor;
}

TEST_F(IpcLinkTest, AHostThatClosesEachConnectionIsNeverRefused) {
    startLink(freePort());
    constexpr int kMax = ipcServer::kMaxConnections;
    std::vector<QTcpSocket*> peers;
    for (int i = 0; i < kMax; ++i)
        peers.push_back(host.connectToAtlas(link.listeningPort()));
    // The link is full before the connections go.
    ASSERT_TRUE(waitFor([&] { return link.hostConnectionCount() == kMax; }));
    // Each connection is closed and the next opened before the atlas hears
    // of the close.
    for (QTcpSocket* peer : peers)
        peer->abort();
    // This connection must be kept, although the atlas first sees it together with the aborts of
    // the connections that filled it.
    const int next = connectBlocking(link.listeningPort(), "next(1)\n");
    ASSERT_TRUE(waitFor([&] { return received.contains(u"next(1)"_s); }));
    char byte = 0;
    // With no data and the connection open, a non-blocking recv returns -1; 0 would mean the atlas
    // closed it.
    EXPECT_EQ(::recv(next, &byte, 1, MSG_DONTWAIT), -1) << "the connection stays open";
    ::close(next);
}

TEST_F(IpcLinkTest, AcceptsOnlyAFewHostConnectionsAtOnce) {
    startLink(freePort());
    constexpr int kMax = ipcServer::kMaxConnections;
    // Every connection names itself in a line; the lines the atlas passes on
    // tell which connections it kept. What the host sees open is no answer:
    // a connection may still wait to be accepted, or be about to be closed
    // as surplus.
    std::vector<QTcpSocket*> peers;
    for (int i = 0; i < kMax + 4; ++i) {
        peers.push_back(host.connectToAtlas(link.listeningPort()));
        peers.back()->write(QByteArray::number(i) + '\n');
    }
    // Waits for exactly kMax lines; the surplus connections must never add one.
    ASSERT_TRUE(waitFor([&] { return received.size() == kMax; }));
    EXPECT_EQ(link.hostConnectionCount(), kMax);
    std::vector<QTcpSocket*> kept;
    for (const QString& line : std::as_const(received)) {
        bool ok = false;
        const int index = line.toInt(&ok);
        ASSERT_TRUE(ok && index >= 0 && index < int(peers.size())) << line.toStdString();
        kept.push_back(peers[size_t(index)]);
    }
    // Sorting lets unique spot a connection counted twice and lets binary_search test membership.
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(std::unique(kept.begin(), kept.end()), kept.end()) << "a connection served twice";
    const auto isKept = [&](QTcpSocket* peer) {
        return std::binary_search(kept.begin(), kept.end(), peer);
    };
    // The surplus connections are closed, the kept ones stay open.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(peers.begin(), peers.end(),
                           [&](QTcpSocket* peer) { return isKept(peer) || isClosed(peer); });
    }));
    for (QTcpSocket* peer : kept)
        EXPECT_FALSE(isClosed(peer));
    // Checked again after the surplus connections have closed, by which time a line read from one
    // of them would have arrived.
    EXPECT_EQ(received.size(), kMax) << "a surplus connection was read";

    // Every kept connection is served the other way too.
    link.broadcast(u"hi"_s);
    // Each kept connection must get the broadcast as one line.
    for (QTcpSocket* peer : kept)
        EXPECT_EQ(receive(peer, 1), "hi\n");

    // A closed connection makes room for the next.
    kept.front()->disconnectFromHost();
    // Once the link's count drops to kMax - 1, a new connection must be accepted and read.
    ASSERT_TRUE(waitFor([&] { return link.hostConnectionCount() == kMax - 1; }));
    QTcpSocket* late = host.connectToAtlas(link.listeningPort());
    late->write("late\n");
    ASSERT_TRUE(waitFor([&] { return received.contains(u"late"_s); }));
    EXPECT_FALSE(isClosed(late));
}

TEST_F(IpcLinkTest, ARefusalAtStartIsReportedThenTheHostBringsTheLinkUp) {
    // Nothing listens here yet, so the link's outgoing attempt is refused.
    const quint16 hostPort = freePort();
    startLink(hostPort);
    // Never from inside start: the caller is not ready for it there.
    EXPECT_EQ(notConnected.count(), 0);
    ASSERT_TRUE(waitFor([&] { return notConnected.count() == 1; }));
    EXPECT_EQ(link.state(), ipcSocket::kStateRefused);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_FALSE(link.isConnected());

    // The host comes up and connects: the atlas connects back.
    host.listen(hostPort);
    // The host now listens on the port that refused before, so the link's next outgoing attempt
    // succeeds.
    host.connectToAtlas(link.listeningPort());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    EXPECT_EQ(hello.count(), 1);
    EXPECT_EQ(link.state(), ipcSocket::kStateNormal);
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(host.acceptedCount(), 1);
    // The earlier refusal is not reported again.
    EXPECT_EQ(notConnected.count(), 1);
}

TEST_F(IpcLinkTest, SendingWhileAnAttemptRunsKeepsThatAttempt) {
    startLink(host.listen());
    // Sends fail while the first attempt is under way but must not start another; after 100 ms the
    // host still has exactly one accepted connection.
    EXPECT_FALSE(link.send(u"a"_s));
    EXPECT_FALSE(link.send(u"b"_s));
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(host.acceptedCount(), 1);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(notConnected.count(), 0);
}

TEST_F(IpcLinkTest, ThePendingMessageGoesOutWhenTheHostIsBack) {
    startLink(host.listen());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    // An incoming connection from the host beside the link's outgoing one; no sig_hello follows it
    // while the link is connected.
    QTcpSocket* command = host.connectToAtlas(link.listeningPort());
    ASSERT_TRUE(waitFor([&] { return link.hostConnectionCount() == 1; }));
    EXPECT_EQ(hello.count(), 0);

    // The host restarts: both of its connections go.
    command->disconnectFromHost();
    host.accepted(0)->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return goodbye.count() == 1; }));
    EXPECT_EQ(link.state(), ipcSocket::kStateHostClosed);

    PendingSender sender(link);
    // The failed send makes the link try again; the host still listens, so sig_connected arrives
    // and the sender resends the pending text.
    EXPECT_FALSE(sender.post(u"4711"_s));
    EXPECT_EQ(sender.pending, u"4711"_s);
    // The link's new outgoing connection is host.accepted(1).
    EXPECT_EQ(receive(host.accepted(1), 1), "4711\n");
    ASSERT_TRUE(waitFor([&] { return sender.pending.isEmpty(); }));
    EXPECT_EQ(link.state(), ipcSocket::kStateNormal);
    EXPECT_EQ(notConnected.count(), 0);
}

TEST_F(IpcLinkTest, AHostThatReadsNoRepliesGetsTheLastOneOnAFreshConnection) {
    const WarningRecorder warnings;
    startLink(host.listen());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    // The host stops reading the link's first connection.
    neverRead(host.accepted(0));
    PendingSender sender(link);
    // The host takes the message the new connection brings, then reads no
    // more: the link gives up that connection too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QString last;
        bool written = true;
        // Posts distinct 64 KiB messages until the link refuses one; last then holds the refused
        // message, which stays pending.
        for (int i = 0; written && i < kManyBulkyMessages; ++i) {
            last = bulkyMessage(i);
            written = sender.post(last);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(written) << "the full connection takes no more";
        // The link gives up the full connection and opens another: round 0 expects the second
        // connection, round 1 the third.
        ASSERT_TRUE(waitFor([&] { return connected.count() == round + 2; }));
        QTcpSocket* fresh = host.accepted(round + 1);
        neverRead(fresh);
        // The first line on the new connection is the refused message, resent from pending.
        EXPECT_EQ(receive(fresh, 1), ipcClientSocket::encodeLine(last));
        // Read at last, the full connection ends after what the system held.
        QTcpSocket* full = host.accepted(round);
        EXPECT_TRUE(waitFor([&] {
            // Reading drains what the system still held, so the atlas's close, queued behind those
            // bytes, can reach this end.
            full->readAll();
            return isClosed(full);
        })) << "the full connection is given up";
    }
    // Both rounds give up a connection, but the warning is given only once.
    EXPECT_EQ(warnings.count("reads none of its replies"), 1) << "said once";
    EXPECT_EQ(notConnected.count(), 0);
    EXPECT_EQ(link.state(), ipcSocket::kStateNormal);
}

TEST_F(IpcLinkTest, OnlyARealRefusalCountsAsNotConnected) {
    startLink(host.listen());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    // The host goes away.
    QTcpSocket* atlasConnection = host.accepted(0);
    ASSERT_NE(atlasConnection, nullptr);
    // The host stops listening before dropping the link's connection, so any new attempt is
    // refused.
    host.stopListening();
    atlasConnection->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return !link.isConnected(); }));
    // Leaves time for a wrongly emitted signal to arrive.
    QTest::qWait(50);
    EXPECT_EQ(notConnected.count(), 0);
    EXPECT_EQ(goodbye.count(), 0);
    EXPECT_EQ(link.state(), ipcSocket::kStateNormal) << "a closed connection changes nothing";

    // Sending while disconnected starts an attempt, which is now refused and reported.
    EXPECT_FALSE(link.send(u"x"_s));
    ASSERT_TRUE(waitFor([&] { return notConnected.count() == 1; }));
    EXPECT_EQ(link.state(), ipcSocket::kStateRefused);
    // The single refusal must not be reported again.
    QTest::qWait(100);
    EXPECT_EQ(notConnected.count(), 1);
}

TEST_F(IpcLinkTest, AReceiverMayStopTheLinkInsideTheSignal) {
    startLink(freePort());
    // Connected after the fixture's slot, so "a" is recorded before stop runs; "b" and "c" must
    // then not be delivered.
    QObject::connect(&link, &ipcSocket::sig_receive, &link, [this] { link.stop(); });
    QTcpSocket* peer = host.connectToAtlas(link.listeningPort());
    peer->write("a\nb\nc\n");
    ASSERT_TRUE(waitFor([&] { return isClosed(peer); }));
    QTest::qWait(50);
    EXPECT_EQ(received, QStringList({u"a"_s}));
    EXPECT_EQ(link.hostConnectionCount(), 0);
    // stop also closes the listener, so listeningPort reads 0.
    EXPECT_EQ(link.listeningPort(), 0);
}

TEST_F(IpcLinkTest, APortInUseStillLetsTheLinkConnectOut) {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    // The listen port is taken, so start reports failure, yet the outgoing half still works.
    link.setPorts(squatter.serverPort(), host.listen());
    EXPECT_FALSE(link.start());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    EXPECT_TRUE(link.send(u"launched(zedad_aze)"_s));
    EXPECT_EQ(receive(host.accepted(0), 1), "launched(zedad_aze)\n");
}

QHostAddress addressBesidesLoopback() {
    // Returns the first IPv4 address not on loopback, or a null address when there is none.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    }
    return {};
}

TEST_F(IpcLinkTest, OnlyLoopbackPeersReachTheListeningSide) {
    const struct {
        const char* address;
        bool accepted;
    } peers[] = {{"127.0.0.1", true}, {"127.3.2.1", true},       {"::1", true},
                 {"10.0.0.2", false}, {"192.168.178.20", false}, {"0.0.0.0", false},
                 {"fe80::1", false}};
    for (const auto& peer : peers) {
        EXPECT_EQ(ipcServerSocket::isAcceptedPeer(QHostAddress(QLatin1String(peer.address))),
                  peer.accepted)
            << peer.address;
    }

    const QHostAddress outside = addressBesidesLoopback();
    if (outside.isNull())
        GTEST_SKIP() << "this machine has no address besides loopback";

    // The atlas's listener is bound to 127.0.0.1 only.
    startLink(freePort());
    QTcpSocket probe;
    probe.connectToHost(outside, link.listeningPort());
    ASSERT_TRUE(waitFor([&] { return probe.error() == QAbstractSocket::ConnectionRefusedError; }));

    // A listener open to every address still drops a peer from outside.
    ipcServerSocket open(QHostAddress::AnyIPv4, 0, ipcServer::kBacklog, nullptr);
    ASSERT_TRUE(open.isListening());
    QList<ipcClientSocket*> accepted;
    QObject::connect(&open, &ipcServerSocket::sig_connectedClient, &open,
                     [&](ipcClientSocket* socket) { accepted.append(socket); });
    QTcpSocket stranger;
    // Reaching the machine's own outside address usually gives the listener that address as the
    // peer, not a loopback one.
    stranger.connectToHost(outside, open.serverPort());
    ASSERT_TRUE(waitFor([&] { return isClosed(&stranger); }));
    // Closed by the listener, not refused by the system.
    EXPECT_NE(stranger.error(), QAbstractSocket::ConnectionRefusedError);
    QTest::qWait(50);
    // The dropped stranger produced no sig_connectedClient.
    EXPECT_TRUE(accepted.isEmpty());

    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, open.serverPort());
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 1; }));
    EXPECT_TRUE(accepted.front()->peerAddress().isLoopback());
}

} // namespace
