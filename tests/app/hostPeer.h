#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <optional>

// The host's side of the link in a test: a listener on 127.0.0.1 for the
// atlas's messages and a connection to the atlas's listener for commands.
class HostPeer {
public:
    static constexpr int kWaitMs = 5000;

    HostPeer() { listen(); }

    quint16 listen(quint16 port = 0) {
        m_listener.close();
        m_listener.listen(QHostAddress::LocalHost, port);
        return m_listener.serverPort();
    }
    quint16 port() const { return m_listener.serverPort(); }
    // Stops listening and closes every connection the atlas opened.
    void shutDown() {
        m_listener.close();
        for (QTcpSocket* socket : m_accepted)
            socket->abort();
    }

    bool connectToAtlas(quint16 atlasPort) {
        m_commands = new QTcpSocket(&m_owner);
        m_commands->connectToHost(QHostAddress::LocalHost, atlasPort);
        return QTest::qWaitFor(
            [this] { return m_commands->state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    // Writes the line and a line feed to the atlas's listener.
    bool command(const QByteArray& line) {
        return m_commands && m_commands->write(line + '\n') == line.size() + 1 &&
               m_commands->flush();
    }

    // The next line the atlas sent, or none within the wait.
    std::optional<QString> nextLine(int waitMs = kWaitMs) {
        const bool complete = QTest::qWaitFor(
            [this] {
                collect();
                return m_received.contains('\n');
            },
            waitMs);
        const qsizetype end = complete ? m_received.indexOf('\n') : -1;
        if (end < 0)
            return std::nullopt;
        const QString line = QString::fromLatin1(m_received.left(end));
        m_received.remove(0, end + 1);
        return line;
    }
    qsizetype acceptedCount() {
        collect();
        return m_accepted.size();
    }

private:
    void collect() {
        while (m_listener.hasPendingConnections()) {
            QTcpSocket* socket = m_listener.nextPendingConnection();
            socket->setParent(&m_owner);
            m_accepted.append(socket);
        }
        for (QTcpSocket* socket : m_accepted)
            m_received += socket->readAll();
    }

    QObject m_owner;
    QTcpServer m_listener;
    QList<QTcpSocket*> m_accepted;
    QTcpSocket* m_commands = nullptr;
    QByteArray m_received;
};
