#pragma once

#include "app/ipc/ipcClient.h"
#include "app/ipc/ipcServer.h"

#include <QObject>
#include <QString>

// The link to the host encyclopedia: two TCP connections on 127.0.0.1. The
// atlas listens on the server port (default 4242) for the host's commands
// and connects to the host's listener on the client port (default 4243)
// for its own messages and replies. Every message is one line ending with a
// line feed, written and read in the engine code page (gdrCodec).
//
// How the main window uses it:
// - Outgoing message: remember it as pending, then send(). A false result
//   means only "not written now": the link is (re)connecting, and the
//   outcome follows as sig_connected (send the pending message again) or
//   sig_notConnected (the host really refused). Handle an unreachable host
//   on sig_notConnected only, never on a false send, so an attempt that is
//   still under way is not taken for a refusal.
// - sig_allbyteswritten: every written byte has gone out; the pending
//   message can be forgotten. allBytesWritten() keeps that fact for the
//   shut-down wait, which clears it first with clearAllBytesWritten().
// - Lines the host writes on the connection the atlas opened are dropped.
class ipcSocket : public QObject {
    Q_OBJECT

public:
    // Values of state().
    static constexpr int kStateNormal = -1;
    // The last connection attempt was refused.
    static constexpr int kStateRefused = 0;
    // The host closed a connection to the listening side.
    static constexpr int kStateHostClosed = 6000;

    static constexpr quint16 kDefaultServerPort = 4242;
    static constexpr quint16 kDefaultClientPort = 4243;

    explicit ipcSocket(QObject* parent = nullptr);
    ~ipcSocket() override;

    // A server port of 0 listens on a free port (see listeningPort()).
    void setPorts(quint16 serverPort, quint16 clientPort);
    // Listens and starts connecting; the connection's outcome arrives later
    // from the event loop. False when the listening side could not bind
    // (the link still connects out; commands just cannot arrive).
    bool start();
    // Writes one line when the link is up (state normal, client connected)
    // and returns true. Otherwise returns false, sets the state to normal
    // and reconnects, unless an attempt is already under way.
    bool send(const QString& text);
    // Closes both sides and sets the state to normal.
    bool stop();
    // Sends one line on every connection the host opened.
    void broadcast(const QString& text);

    int state() const { return m_state; }
    bool isConnected() const;
    quint16 listeningPort() const { return m_server.serverPort(); }
    qsizetype hostConnectionCount() const { return m_server.connectionCount(); }

    bool allBytesWritten() const { return m_allBytesWritten; }
    void clearAllBytesWritten() { m_allBytesWritten = false; }

Q_SIGNALS:
    void sig_connected();
    void sig_notConnected();
    void sig_receive(QString& line);
    void sig_allbyteswritten();
    // The host opened a connection while the atlas had no link to it.
    void sig_hello();
    // The host closed a connection to the listening side.
    void sig_goodbye();

private Q_SLOTS:
    void slt_CLIENT_connectError(int code);
    // The host closed the atlas's connection: nothing to do until the next
    // message, which finds the link down and reconnects.
    void slt_CLIENT_closedConnection();
    void slt_CLIENT_connectedToServer();
    void slt_SERVER_connectedClient(ipcClientSocket* socket);
    void slt_SERVER_closedClient(ipcClientSocket* socket);
    void slt_SERVER_receivedData(QString& line);
    void sltAllBytesWritten();

private:
    // Starts a fresh attempt with the state normal, keeping one that runs.
    void reconnect();

    int m_state = kStateNormal;
    quint16 m_serverPort = kDefaultServerPort;
    quint16 m_clientPort = kDefaultClientPort;
    bool m_allBytesWritten = false;
    ipcServer m_server;
    ipcClient m_client;
};
