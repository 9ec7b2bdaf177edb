/*
 * Keeps at most one loopback connection to the host's listener and passes its lines, close and
 * write-drain on as its own signals. Every attempt bumps m_attempt through dropConnection, and
 * only the current socket's close or error is reported. Errors are deferred to the event loop. A
 * send that finds the peer backlogged replaces the connection through connectToServer on the
 * stored port.
 */
#include "app/ipc/ipcClient.h"

#include "app/ipc/ipcClientSocket.h"

#include <QTimer>

ipcClient::ipcClient(QObject* parent) : QObject(parent) {}

ipcClient::~ipcClient() {
    close();
}

void ipcClient::dropConnection() {
    // Bumped even with no socket, so an error report still queued from an earlier attempt is
    // dropped.
    ++m_attempt;
    if (!m_connection)
        return;
    // Unhooked before abort so the close and error signals abort may raise never reach this
    // client.
    m_connection->disconnect(this);
    m_connection->abort();
    // Deleted later, since this may run inside one of the socket's own signals.
    m_connection->deleteLater();
    m_connection = nullptr;
}

void ipcClient::connectToServer(quint16 port) {
    dropConnection();
    m_port = port;
    m_connection = new ipcClientSocket(this);
    connect(m_connection, &ipcClientSocket::sig_connected, this, &ipcClient::slt_connectedToServer);
    connect(m_connection, &ipcClientSocket::sig_closed, this, &ipcClient::slt_closedConnection);
    connect(m_connection, &ipcClientSocket::sig_receivedData, this, &ipcClient::slt_receivedData);
    connect(m_connection, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { slt_error(int(error)); });
    connect(m_connection, &QAbstractSocket::bytesWritten, this,
            [this](qint64 bytes) { sltBytesWritten(int(qMin<qint64>(bytes, INT_MAX))); });
    m_connection->connectToHost(m_host, m_port);
}

void ipcClient::close() {
    dropConnection();
}

bool ipcClient::send(const QString& text) {
    if (!m_connection)
        return false;
    if (m_connection->sendLine(text))
        return true;
    if (m_connection->isBacklogged()) {
        // Replies would pile up without end; a fresh connection drops them
        // and the caller's pending message goes again once it is made.
        if (!m_backlogReported)
            qWarning("ipcClient: the host reads none of its replies; dropped %lld unread bytes "
                     "and connecting again",
                     static_cast<long long>(m_connection->bytesToWrite()));
        // The flag is never cleared, so only the first backlog loss in this client's life is
        // warned about.
        m_backlogReported = true;
        connectToServer(m_port);
    }
    return false;
}

bool ipcClient::isConnected() const {
    return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
}

bool ipcClient::isConnecting() const {
    if (!m_connection)
        return false;
    const QAbstractSocket::SocketState state = m_connection->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

void ipcClient::slt_error(int code) {
    // The toolkit may report inside connectToHost, and a socket is not ready
    // for a new attempt inside its own error signal.
    QTimer::singleShot(0, this, [this, code, attempt = m_attempt] {
        // The attempt captured when the error came must still be current, or a replaced socket's
        // error would be taken for the new one's.
        if (attempt == m_attempt)
            Q_EMIT sig_connectError(code);
    });
}

void ipcClient::slt_connectedToServer() {
    Q_EMIT sig_connectedToServer();
}

void ipcClient::slt_receivedData(QString& line) {
    Q_EMIT sig_receivedData(line);
}

void ipcClient::slt_closedConnection(ipcClientSocket* socket) {
    // A socket already replaced may still report its close; only the current one counts.
    if (socket == m_connection)
        Q_EMIT sig_closedConnection();
}

void ipcClient::sltBytesWritten(int) {
    if (m_connection && m_connection->bytesToWrite() == 0)
        Q_EMIT sigAllBytesWritten();
}
