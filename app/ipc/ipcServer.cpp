/*
 * Listens on the loopback address, accepts loopback peers only and keeps at most kMaxConnections
 * of them. Each line received is passed on through sig_receivedData. A new peer over the limit
 * first makes the server sweep out connections whose peer has already hung up. Each connection is
 * removed and deleted later on its own close report or on close().
 */
#include "app/ipc/ipcServer.h"

#include "app/ipc/ipcClientSocket.h"

ipcServerSocket::ipcServerSocket(const QHostAddress& address, quint16 port, int backlog,
                                 QObject* parent)
    : QTcpServer(parent) {
    setListenBacklogSize(backlog);
    // The result is not kept here; ipcServer asks isListening afterwards.
    QTcpServer::listen(address, port);
}

bool ipcServerSocket::isAcceptedPeer(const QHostAddress& peer) {
    return peer.isLoopback();
}

void ipcServerSocket::incomingConnection(qintptr descriptor) {
    auto* socket = new ipcClientSocket(this);
    // A peer that is not loopback is cut off before anyone hears of it.
    if (!socket->setSocketDescriptor(descriptor) || !isAcceptedPeer(socket->peerAddress())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Q_EMIT sig_connectedClient(socket);
}

ipcServer::ipcServer(QObject* parent) : QObject(parent) {}

ipcServer::~ipcServer() {
    close();
}

bool ipcServer::listen(quint16 port) {
    closeListeningSocket();
    m_listener = new ipcServerSocket(QHostAddress(QHostAddress::LocalHost), port, kBacklog, this);
    // A failed listener stays in m_listener, so isListening and serverPort report false and 0
    // until the next listen.
    if (!m_listener->isListening()) {
        qWarning("ipcServer: cannot listen on port %u", unsigned(port));
        return false;
    }
    connect(m_listener, &ipcServerSocket::sig_connectedClient, this,
            &ipcServer::slt_connectedClient);
    return true;
}

void ipcServer::closeListeningSocket() {
    if (!m_listener)
        return;
    m_listener->disconnect(this);
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
}

void ipcServer::close() {
    closeListeningSocket();
    // The list is emptied before the loop, and each socket is unhooked before abort, so no close
    // report comes back into slt_closedClient.
    const QList<ipcClientSocket*> connections = std::exchange(m_connections, {});
    for (ipcClientSocket* socket : connections) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void ipcServer::broadcast(const QString& text) {
    // A refused or backlogged line is skipped for that peer alone.
    for (ipcClientSocket* socket : std::as_const(m_connections))
        socket->sendLine(text);
}

bool ipcServer::isListening() const {
    return m_listener && m_listener->isListening();
}

quint16 ipcServer::serverPort() const {
    return isListening() ? m_listener->serverPort() : 0;
}

void ipcServer::dropHungUpConnections() {
    // Iterates a copy: finishClosed reports the close at once, and slt_closedClient removes the
    // socket from m_connections; the membership check skips any socket already removed by an
    // earlier report.
    const QList<ipcClientSocket*> connections = m_connections;
    for (ipcClientSocket* socket : connections) {
        if (m_connections.contains(socket) && socket->peerHasHungUp())
            socket->finishClosed();
    }
}

void ipcServer::slt_connectedClient(ipcClientSocket* socket) {
    // A host that opens a connection for every command may be ahead of the
    // close notifications of its earlier ones.
    if (m_connections.size() >= kMaxConnections)
        dropHungUpConnections();
    // Checked again after the sweep; a peer past the limit is refused.
    if (m_connections.size() >= kMaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Taken over from the listener, so closing or deleting the listener leaves accepted
    // connections open.
    socket->setParent(this);
    connect(socket, &ipcClientSocket::sig_closed, this, &ipcServer::slt_closedClient);
    connect(socket, &ipcClientSocket::sig_receivedData, this, &ipcServer::slt_receivedData);
    m_connections.append(socket);
    Q_EMIT sig_connectedClient(socket);
}

void ipcServer::slt_receivedData(QString& line) {
    Q_EMIT sig_receivedData(line);
}

void ipcServer::slt_closedClient(ipcClientSocket* socket) {
    // A second close report for the same socket, or one for a socket close() already let go, is
    // ignored.
    if (!m_connections.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
    // The pointer stays valid for receivers, since deletion waits for the event loop.
    Q_EMIT sig_closedClient(socket);
}
