#pragma once

#include "app/ipc/ipcClient.h"
#include "app/ipc/ipcServer.h"

#include <QList>
#include <QObject>
#include <QString>

// The host's side of the link: listens where the atlas connects to, and
// connects to the atlas's listener for the commands. Every line that
// arrives is printed; commands typed before the atlas is reachable wait
// and go out, in order, once it is.
class lexiconHost : public QObject {
    Q_OBJECT

public:
    lexiconHost(quint16 listenPort, quint16 atlasPort, QObject* parent = nullptr);

    bool start();
    void send(const QString& line);
    // Quits the application once every queued command has been written,
    // or after a second at the latest.
    void quitWhenSent();

private:
    void connectToAtlas();
    void flush();
    void printReceived(const QString& line) const;
    void quitIfSent();

    quint16 m_listenPort;
    quint16 m_atlasPort;
    ipcServer m_server;
    ipcClient m_client;
    QList<QString> m_queue;
    // Lines are in the socket's write buffer.
    bool m_writing = false;
    bool m_quitting = false;
};
