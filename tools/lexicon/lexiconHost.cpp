/*
 * Pairs an ipcServer, which the atlas connects to and whose messages are printed, with an
 * ipcClient connected to the atlas's listener for commands. send() queues each line and flush()
 * writes the queue in order while the client accepts it. A connection is attempted at start, on
 * send while unconnected, and when the atlas connects to us. quitWhenSent() arms a one-second
 * limit and quits as soon as the queue is empty and written, or no connection exists or is
 * pending.
 */
#include "tools/lexicon/lexiconHost.h"

#include "tools/lexicon/lexiconConsole.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QTimer>

lexiconHost::lexiconHost(quint16 listenPort, quint16 atlasPort, QObject* parent)
    : QObject(parent), m_listenPort(listenPort), m_atlasPort(atlasPort) {
    connect(&m_server, &ipcServer::sig_receivedData, this, &lexiconHost::printReceived);
    connect(&m_client, &ipcClient::sig_receivedData, this, &lexiconHost::printReceived);
    // The atlas connected to us: answer with a connection to its listener.
    connect(&m_server, &ipcServer::sig_connectedClient, this, [this] {
        lexiconConsole::status(QStringLiteral("atlas connected"));
        // Checking both states avoids starting a second attempt while one is open or under way.
        if (!m_client.isConnected() && !m_client.isConnecting())
            connectToAtlas();
    });
    connect(&m_client, &ipcClient::sig_connectedToServer, this, [this] {
        lexiconConsole::status(
            QStringLiteral("connected to the atlas on port %1").arg(m_atlasPort));
        flush();
    });
    connect(&m_client, &ipcClient::sig_connectError, this, [this](int code) {
        if (code == QAbstractSocket::ConnectionRefusedError)
            lexiconConsole::status(QStringLiteral("the atlas does not listen on port %1 (%2 "
                                                  "waiting)")
                                       .arg(m_atlasPort)
                                       .arg(m_queue.size()));
        quitIfSent();
    });
    connect(&m_client, &ipcClient::sigAllBytesWritten, this, [this] {
        m_writing = false;
        quitIfSent();
    });
}

bool lexiconHost::start() {
    if (!m_server.listen(m_listenPort)) {
        lexiconConsole::status(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_listenPort));
        return false;
    }
    lexiconConsole::status(QStringLiteral("listening on 127.0.0.1:%1").arg(m_listenPort));
    connectToAtlas();
    return true;
}

void lexiconHost::connectToAtlas() {
    m_client.connectToServer(m_atlasPort);
}

void lexiconHost::send(const QString& line) {
    m_queue.append(line);
    if (m_client.isConnected())
        flush();
    else if (!m_client.isConnecting())
        connectToAtlas();
}

void lexiconHost::flush() {
    // Stops at the first line send() refuses. That line stays at the head and is retried on the
    // next connect or send.
    while (!m_queue.isEmpty() && m_client.send(m_queue.constFirst())) {
        lexiconConsole::sent(m_queue.constFirst());
        m_queue.removeFirst();
        // Cleared only by sigAllBytesWritten; until then quitIfSent treats the data as still in
        // flight.
        m_writing = true;
    }
}

void lexiconHost::printReceived(const QString& line) const {
    lexiconConsole::received(line);
}

void lexiconHost::quitWhenSent() {
    m_quitting = true;
    QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
    quitIfSent();
}

void lexiconHost::quitIfSent() {
    if (!m_quitting)
        return;
    const bool sent = m_queue.isEmpty() && !m_writing;
    // Nothing more can go out without a connection.
    const bool stuck = !m_client.isConnected() && !m_client.isConnecting();
    // Queued, so the quit runs from the event loop after the handler that called this one has
    // returned.
    if (sent || stuck)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}
