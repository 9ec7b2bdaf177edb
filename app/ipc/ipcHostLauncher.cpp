#include "app/ipc/ipcHostLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {
constexpr qint64 kNsPerMs = 1000 * 1000;
}

bool ipcDetachedHostStarter::isRunning() const {
    if (m_pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(m_pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that ended but was not reaped yet (no init in a container)
    // still answers; its state letter is 'Z'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(512);
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || line.size() < nameEnd + 3 || line.at(nameEnd + 2) != 'Z';
}

bool ipcDetachedHostStarter::start(const QString& program) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return false;
    m_pid = pid;
    return true;
}

ipcHostLauncher::ipcHostLauncher(std::unique_ptr<ipcHostStarter> starter, QObject* parent)
    : QObject(parent), m_starter(std::move(starter)) {
    if (!m_starter)
        m_starter = std::make_unique<ipcDetachedHostStarter>();
    m_retryTimer.setSingleShot(true);
    // A coarse timer may fire early, which would shorten the spacing.
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &ipcHostLauncher::attempt);
    m_clock.start();
}

ipcHostLauncher::~ipcHostLauncher() = default;

QString ipcHostLauncher::programPath(const QString& baseDirectory) {
    return QCoreApplication::translate("AppMainWidget", "%1lexicon", "LEXICON_APP_NAME")
        .arg(baseDirectory);
}

void ipcHostLauncher::setRetryDelays(int firstMs, int longestMs) {
    m_firstDelayMs = std::max(firstMs, 0);
    m_longestDelayMs = std::max(longestMs, m_firstDelayMs);
    m_delayMs = m_firstDelayMs;
}

void ipcHostLauncher::launch(const QString& program) {
    m_program = program;
    if (m_retryTimer.isActive() || m_starter->isRunning())
        return;
    const qint64 now = m_clock.nsecsElapsed();
    if (now < m_nextAllowedNs) {
        const qint64 waitMs = (m_nextAllowedNs - now + kNsPerMs - 1) / kNsPerMs;
        m_retryTimer.start(static_cast<int>(waitMs));
        return;
    }
    if (now >= m_nextAllowedNs + m_delayMs * kNsPerMs)
        m_delayMs = m_firstDelayMs;
    attempt();
}

void ipcHostLauncher::attempt() {
    if (m_starter->isRunning())
        return;
    m_nextAllowedNs = m_clock.nsecsElapsed() + m_delayMs * kNsPerMs;
    m_delayMs = static_cast<int>(std::min<qint64>(qint64(m_delayMs) * 2, m_longestDelayMs));
    if (m_starter->start(m_program))
        Q_EMIT sigStarted();
    else
        Q_EMIT sigStartFailed();
}
