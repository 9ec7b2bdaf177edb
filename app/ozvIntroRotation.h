#pragma once

#include <QObject>
#include <QTimer>

// The globe turning by itself after start-up until the user takes over. It
// ticks every 20 ms from start() and stops for good at the first mouse
// button or key event anywhere in the application (it watches the
// application object itself) or at stop(); it never starts again.
class ozvIntroRotation : public QObject {
    Q_OBJECT

public:
    static constexpr int kInterval = 20;         // ms
    static constexpr double kStepDegrees = -1.3; // longitude per tick

    explicit ozvIntroRotation(QObject* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

Q_SIGNALS:
    void tick();
    // Once, when a running rotation stops.
    void stopped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer{this};
    bool m_stopped = false;
};
