/*
 * Relays the two halves of the host link to the main window: the server's connection and line
 * signals and the client's connect outcomes come out again as this object's signals, while m_state
 * records whether the last attempt was refused or the host hung up. Both send() and the handler
 * for a new host connection go through reconnect(), so a refused or closed link is retried on the
 * next message or on the host's next connection. Every signal is wired in the constructor, before
 * start() can produce any event.
 */
#include "app/ipc/ipcSocket.h"

#include "app/ipc/ipcClientSocket.h"

#include <QAbstractSocket>

ipcSocket::ipcSocket(QObject* parent) : QObject(parent) {
    connect(&m_server, &ipcServer::sig_connectedClient, this,
            &ipcSocket::slt_SERVER_connectedClient);
    connect(&m_server, &ipcServer::sig_closedClient, this, &ipcSocket::slt_SERVER_closedClient);
    connect(&m_server, &ipcServer::sig_receivedData, this, &ipcSocket::slt_SERVER_receivedData);
    connect(&m_client, &ipcClient::sig_connectedToServer, this,
            &ipcSocket::slt_CLIENT_connectedToServer);
    connect(&m_client, &ipcClient::sig_connectError, this, &ipcSocket::slt_CLIENT_connectError);
    connect(&m_client, &ipcClient::sig_closedConnection, this,
            &ipcSocket::slt_CLIENT_closedConnection);
    connect(&m_client, &ipcClient::sigAllBytesWritten, this, &ipcSocket::sltAllBytesWritten);
}

ipcSocket::~ipcSocket() {
    stop();
}

void ipcSocket::setPorts(quint16 serverPort, quint16 clientPort) {
    m_serverPort = serverPort;
    m_clientPort = clientPort;
}

// The listening result is returned at once, while the outgoing connection only starts here; its
// outcome arrives later as sig_connected or sig_notConnected.
bool ipcSocket::start() {
    const bool listening = m_server.listen(m_serverPort);
    m_client.connectToServer(m_clientPort);
    return listening;
}

bool ipcSocket::isConnected() const {
    return m_state == kStateNormal && m_client.isConnected();
}

// A connected client socket is not enough: after the host closed a listener connection the state
// is kStateHostClosed, so the line is not written and a reconnect starts instead.
bool ipcSocket::send(const QString& text) {
    if (isConnected())
        return m_client.send(text);
    reconnect();
    return false;
}

void ipcSocket::reconnect() {
    // An attempt counts as under way only while the state is normal; after a refusal or a host
    // close, connectToServer is called again even if the client still reports connecting.
    const bool underWay = m_state == kStateNormal && m_client.isConnecting();
    m_state = kStateNormal;
    if (!underWay)
        m_client.connectToServer(m_clientPort);
}

bool ipcSocket::stop() {
    m_server.close();
    m_client.close();
    m_state = kStateNormal;
    return true;
}

void ipcSocket::broadcast(const QString& text) {
    m_server.broadcast(text);
}

void ipcSocket::slt_CLIENT_connectError(int code) {
    // Other connect errors change nothing and emit nothing, so only a refusal reaches
    // sig_notConnected.
    if (code != QAbstractSocket::ConnectionRefusedError)
        return;
    // ConnectionRefusedError has the value 0 in Qt, so the state becomes kStateRefused.
    m_state = code;
    Q_EMIT sig_notConnected();
}

void ipcSocket::slt_CLIENT_closedConnection() {}

void ipcSocket::slt_CLIENT_connectedToServer() {
    Q_EMIT sig_connected();
}

void ipcSocket::slt_SERVER_connectedClient(ipcClientSocket*) {
    // A host connection while the link is up or being set up needs nothing; otherwise the link is
    // retried and the host's arrival reported.
    if (m_state == kStateNormal && (m_client.isConnected() || m_client.isConnecting()))
        return;
    reconnect();
    Q_EMIT sig_hello();
}

void ipcSocket::slt_SERVER_closedClient(ipcClientSocket*) {
    // Any closed host connection marks the link, so isConnected() stays false until send() or a
    // new host connection resets the state.
    m_state = kStateHostClosed;
    Q_EMIT sig_goodbye();
}

void ipcSocket::slt_SERVER_receivedData(QString& line) {
    Q_EMIT sig_receive(line);
}

void ipcSocket::sltAllBytesWritten() {
    // Stays true until clearAllBytesWritten(), so a later check still sees a write that finished
    // earlier.
    m_allBytesWritten = true;
    Q_EMIT sig_allbyteswritten();
}
