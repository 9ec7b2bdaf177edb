#include "app/ipc/ipcClientSocket.h"

#include "core/gdrCodec.h"

#include <QPointer>

#include <cerrno>
#include <sys/socket.h>

ipcClientSocket::ipcClientSocket(QObject* parent) : QTcpSocket(parent) {
    // Bounds what the toolkit buffers ahead of the line reader.
    setReadBufferSize(ipcLineReader::kMaxLineBytes);
    connect(this, &QTcpSocket::connected, this, &ipcClientSocket::slt_connected);
    connect(this, &QTcpSocket::readyRead, this, &ipcClientSocket::slt_receivedData);
    connect(this, &QTcpSocket::disconnected, this, &ipcClientSocket::slt_closed);
}

ipcClientSocket::~ipcClientSocket() {
    // The toolkit closes an open connection in its own destructor; this part
    // is gone by then and must not hear of it.
    disconnect(this, nullptr, this, nullptr);
}

QByteArray ipcClientSocket::encodeLine(const QString& text) {
    QString single = text;
    single.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return gdrCodec::fromUnicode(single).append('\n');
}

bool ipcClientSocket::sendLine(const QString& text) {
    if (state() != ConnectedState)
        return false;
    const QByteArray line = encodeLine(text);
    if (bytesToWrite() + line.size() > kMaxQueuedBytes) {
        m_backlogged = true;
        return false;
    }
    return write(line) == line.size();
}

void ipcClientSocket::slt_receivedData() {
    // A receiver may close this socket; its signals then stop at once.
    const QPointer<ipcClientSocket> alive(this);
    QList<QByteArray> lines;
    while (bytesAvailable() > 0) {
        const QByteArray chunk = read(ipcLineReader::kMaxLineBytes);
        if (chunk.isEmpty())
            break;
        lines.clear();
        if (const qsizetype dropped = m_reader.feed(chunk, lines))
            qWarning("ipcClientSocket: dropped %lld line(s) longer than %lld bytes",
                     static_cast<long long>(dropped),
                     static_cast<long long>(ipcLineReader::kMaxLineBytes));
        for (const QByteArray& bytes : std::as_const(lines)) {
            qDebug("Data=%s.", bytes.constData());
            QString line = gdrCodec::toUnicode(bytes);
            Q_EMIT sig_receivedData(line);
            if (!alive || !isOpen())
                return;
        }
    }
}

bool ipcClientSocket::peerHasHungUp() const {
    const qintptr descriptor = socketDescriptor();
    if (descriptor < 0)
        return true;
    char byte = 0;
    const ssize_t peeked = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return peeked == 0;
}

void ipcClientSocket::finishClosed() {
    slt_closed();
}

void ipcClientSocket::slt_closed() {
    // Lines that arrived together with the peer's close still count.
    const QPointer<ipcClientSocket> alive(this);
    slt_receivedData();
    if (alive)
        Q_EMIT sig_closed(this);
}

void ipcClientSocket::slt_connected() {
    Q_EMIT sig_connected();
}
