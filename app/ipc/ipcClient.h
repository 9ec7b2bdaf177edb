#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class ipcClientSocket;

// The connecting side of the host link: at most one connection to the
// host's listener on 127.0.0.1. Connection errors are reported from the
// event loop, never from inside connectToServer, and only for the attempt
// that is still current.
class ipcClient : public QObject {
    Q_OBJECT

public:
    explicit ipcClient(QObject* parent = nullptr);
    ~ipcClient() override;

    // Drops the current connection (closed and deleted later) and starts a
    // new attempt; the outcome arrives as sig_connectedToServer or
    // sig_connectError.
    void connectToServer(quint16 port);
    void close();
    // Writes one line; false without an open connection. A host that has
    // left the connection full (ipcClientSocket::kMaxQueuedBytes unread)
    // loses it: the line is not written, a new attempt starts as after a
    // loss, and the first such loss is reported.
    bool send(const QString& text);

    bool isConnected() const;
    // An attempt is under way and has not been answered yet.
    bool isConnecting() const;

Q_SIGNALS:
    void sig_connectedToServer();
    void sig_receivedData(QString& line);
    void sig_closedConnection();
    // QAbstractSocket::SocketError; 0 means the host refused the connection.
    void sig_connectError(int code);
    // Every byte written so far has gone to the operating system.
    void sigAllBytesWritten();

private Q_SLOTS:
    void slt_error(int code);
    void slt_connectedToServer();
    void slt_receivedData(QString& line);
    void slt_closedConnection(ipcClientSocket* socket);
    void sltBytesWritten(int bytes);

private:
    void dropConnection();

    QHostAddress m_host{QHostAddress::LocalHost};
    quint16 m_port = 0;
    QPointer<ipcClientSocket> m_connection;
    // Counts attempts, so that a late error report of a replaced one is dropped.
    quint64 m_attempt = 0;
    bool m_backlogReported = false;
};
