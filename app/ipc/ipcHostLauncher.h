#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Starts the host program. The application uses ipcDetachedHostStarter;
// tests install a scripted one.
class ipcHostStarter {
public:
    virtual ~ipcHostStarter() = default;
    // The program started last is still running.
    virtual bool isRunning() const = 0;
    // Starts `program` without arguments; true once it runs.
    virtual bool start(const QString& program) = 0;
};

// Starts the host as a detached process: the atlas never ends the host,
// not even when it quits itself. Standard input is the null device, so the
// host does not compete for the atlas's terminal.
class ipcDetachedHostStarter final : public ipcHostStarter {
public:
    bool isRunning() const override;
    bool start(const QString& program) override;
    qint64 processId() const { return m_pid; }

private:
    qint64 m_pid = 0;
};

// Milliseconds on a clock that never goes back. Tests install one they move
// by hand.
using ipcMonotonicClock = std::function<qint64()>;

// Starts the host program when the link to it is lost, without blocking the
// event loop. Attempts that follow one another closely are spaced by a
// delay that doubles from the first to the longest retry delay; after a
// quiet spell of one more delay the next attempt goes at once and the
// spacing starts again. Requests while an attempt waits join it. The
// spacing is measured on the launcher's clock, whatever its timer does.
class ipcHostLauncher : public QObject {
    Q_OBJECT

public:
    static constexpr int kFirstRetryDelayMs = 1000;
    static constexpr int kLongestRetryDelayMs = 32000;

    // Without a starter the launcher uses ipcDetachedHostStarter.
    explicit ipcHostLauncher(std::unique_ptr<ipcHostStarter> starter = nullptr,
                             QObject* parent = nullptr);
    ~ipcHostLauncher() override;

    // The host program "%1lexicon" with the base directory (ending in "/")
    // for %1, translated in the main window's context.
    static QString programPath(const QString& baseDirectory);

    void setRetryDelays(int firstMs, int longestMs);
    // Replaces the clock the spacing is measured on (a steady clock unless
    // told); set before the first launch.
    void setClock(ipcMonotonicClock clock);

    // Starts `program` unless the host runs: now, or when the current delay
    // has passed. Each attempt ends in sigStarted or sigStartFailed.
    void launch(const QString& program);

    // Drops a waiting attempt: the host is back, or nothing waits for it.
    void cancel() { m_retryTimer.stop(); }

    bool isWaiting() const { return m_retryTimer.isActive(); }

Q_SIGNALS:
    // The host runs; it connects to the listening side on its own.
    void sigStarted();
    // The program could not be started; the caller sends its pending message
    // again, and a refusal of that brings the next, later attempt.
    void sigStartFailed();

private:
    // The retry timer's end: an attempt once the clock allows it.
    void retry();
    void attempt();

    std::unique_ptr<ipcHostStarter> m_starter;
    ipcMonotonicClock m_clock;
    QString m_program;
    QTimer m_retryTimer;
    qint64 m_nextAllowedMs = 0;
    int m_firstDelayMs = kFirstRetryDelayMs;
    int m_longestDelayMs = kLongestRetryDelayMs;
    int m_delayMs = kFirstRetryDelayMs;
};
