#pragma once

#include "app/ipc/ipcLineReader.h"

#include <QString>
#include <QTcpSocket>

// One TCP connection of the host link, connecting out or accepted by the
// listening side. It reads whole lines in the engine code page and writes
// one line per message. Owners close it and delete it later, never inside
// one of its own signals.
class ipcClientSocket : public QTcpSocket {
    Q_OBJECT

public:
    explicit ipcClientSocket(QObject* parent = nullptr);
    ~ipcClientSocket() override;

    // The most bytes a connection holds for a peer that does not read them.
    static constexpr qint64 kMaxQueuedBytes = qint64(4) << 20;

    // Writes `text` and a line feed; a carriage return or line feed inside
    // the text becomes a blank, so the message stays one line. True when the
    // bytes went into the write buffer of an open connection; false also
    // when they would take it past kMaxQueuedBytes (see isBacklogged).
    bool sendLine(const QString& text);
    // The peer has let kMaxQueuedBytes or nearly as many wait unread: a line
    // was refused for want of room.
    bool isBacklogged() const { return m_backlogged; }

    // The line as it goes onto the wire.
    static QByteArray encodeLine(const QString& text);

    // The peer closed the connection, though the event loop may not have
    // told yet.
    bool peerHasHungUp() const;
    // Passes on the lines still buffered, then reports the close at once.
    void finishClosed();

Q_SIGNALS:
    void sig_receivedData(QString& line);
    void sig_closed(ipcClientSocket* socket);
    void sig_connected();

private Q_SLOTS:
    void slt_receivedData();
    void slt_closed();
    void slt_connected();

private:
    ipcLineReader m_reader;
    bool m_backlogged = false;
};
