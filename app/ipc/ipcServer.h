#pragma once

#include "app/ipc/ipcClientSocket.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

// The listening TCP socket of the host link. It wraps every accepted
// connection from a loopback peer in an ipcClientSocket; connections from
// any other address are closed at once.
class ipcServerSocket : public QTcpServer {
    Q_OBJECT

public:
    // Listens on `address` and `port` (0 picks a free port) with the given
    // backlog; isListening() tells whether that worked.
    ipcServerSocket(const QHostAddress& address, quint16 port, int backlog, QObject* parent);

    static bool isAcceptedPeer(const QHostAddress& peer);

Q_SIGNALS:
    // The new socket is a child of this object until a receiver adopts it.
    void sig_connectedClient(ipcClientSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;
};

// The listening side of the host link: 127.0.0.1 only, at most
// kMaxConnections accepted connections at once (more are closed at once, once
// the connections the host already hung up on are dropped), every complete
// line of every connection passed on in arrival order.
class ipcServer : public QObject {
    Q_OBJECT

public:
    static constexpr int kBacklog = 2;
    static constexpr int kMaxConnections = 32;

    explicit ipcServer(QObject* parent = nullptr);
    ~ipcServer() override;

    // Replaces the listening socket by one on 127.0.0.1 and `port` (0 picks a
    // free port); false when it does not listen.
    bool listen(quint16 port);
    // Stops listening and closes every accepted connection.
    void close();
    // Sends one line on every accepted connection.
    void broadcast(const QString& text);

    bool isListening() const;
    // The port really listened on, 0 when not listening.
    quint16 serverPort() const;
    qsizetype connectionCount() const { return m_connections.size(); }

Q_SIGNALS:
    void sig_receivedData(QString& line);
    void sig_connectedClient(ipcClientSocket* socket);
    void sig_closedClient(ipcClientSocket* socket);

private Q_SLOTS:
    void slt_receivedData(QString& line);
    void slt_closedClient(ipcClientSocket* socket);
    void slt_connectedClient(ipcClientSocket* socket);

private:
    void closeListeningSocket();
    // Connections whose close the event loop has not reported yet.
    void dropHungUpConnections();

    QPointer<ipcServerSocket> m_listener;
    QList<ipcClientSocket*> m_connections;
};
