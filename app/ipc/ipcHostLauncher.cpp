/*
 * Starts the host program when asked and spaces out repeated attempts by a doubling delay, without
 * blocking. launch decides whether to start now, wait on the single-shot timer, or join a wait
 * already under way. retry re-checks the clock when the timer ends. attempt fixes the next allowed
 * time and doubles the delay before it calls the starter. The starter is swappable, and so is the
 * clock.
 */
#include "app/ipc/ipcHostLauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

// Milliseconds since the clock was made.
ipcMonotonicClock steadyClock() {
    QElapsedTimer started;
    started.start();
    return [started] { return started.elapsed(); };
}

} // namespace

bool ipcDetachedHostStarter::isRunning() const {
    if (m_pid <= 0)
        return false;
    // Signal 0 only probes the process; EPERM means it exists under another user, so it still
    // counts as running.
    if (::kill(static_cast<pid_t>(m_pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that ended but was not reaped yet (no init in a container)
    // still answers; its state letter is 'Z'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    // An unreadable stat file leaves the probe's answer standing: running.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(512);
    // The name in parentheses may itself hold ')', so the last one ends it; the state letter
    // follows one blank, as in "42 (lexicon) Z".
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
    : QObject(parent), m_starter(std::move(starter)), m_clock(steadyClock()) {
    if (!m_starter)
        m_starter = std::make_unique<ipcDetachedHostStarter>();
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ipcHostLauncher::retry);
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

void ipcHostLauncher::setClock(ipcMonotonicClock clock) {
    m_clock = std::move(clock);
    // The spacing restarts from the new clock's present, so the first launch on it goes at once.
    m_nextAllowedMs = m_clock();
}

void ipcHostLauncher::launch(const QString& program) {
    m_program = program;
    // The program is stored before the early returns, so a waiting retry starts the one asked for
    // last.
    if (m_retryTimer.isActive() || m_starter->isRunning())
        return;
    const qint64 now = m_clock();
    if (now < m_nextAllowedMs) {
        m_retryTimer.start(static_cast<int>(m_nextAllowedMs - now));
        return;
    }
    // A quiet spell of one more delay resets the spacing: with a first delay of 1000 ms, an
    // attempt at 0 sets next to 1000 and the delay to 2000; one at 1000 sets next to 3000 and the
    // delay to 4000; a launch at 7000 or later starts again from 1000.
    if (now >= m_nextAllowedMs + m_delayMs)
        m_delayMs = m_firstDelayMs;
    attempt();
}

void ipcHostLauncher::retry() {
    // A timer may end early; the clock decides.
    const qint64 now = m_clock();
    if (now < m_nextAllowedMs) {
        m_retryTimer.start(static_cast<int>(m_nextAllowedMs - now));
        return;
    }
    attempt();
}

void ipcHostLauncher::attempt() {
    // The host may have come up while the timer ran.
    if (m_starter->isRunning())
        return;
    m_nextAllowedMs = m_clock() + m_delayMs;
    // Doubled in 64 bits, then capped, so a large longest delay cannot overflow int; 16000 ms
    // gives 32000 ms, and 32000 ms stays at 32000 ms.
    m_delayMs = static_cast<int>(std::min<qint64>(qint64(m_delayMs) * 2, m_longestDelayMs));
    if (m_starter->start(m_program))
        Q_EMIT sigStarted();
    else
        Q_EMIT sigStartFailed();
}
