/*
 * Drives the start-up globe spin with a timer and an application-wide event filter. start()
 * installs the filter and starts the timer. stop(), or any mouse-button or key event, latches
 * m_stopped, halts the timer, removes the filter and emits stopped().
 */
#include "app/ozvIntroRotation.h"

#include <QCoreApplication>
#include <QEvent>

ozvIntroRotation::ozvIntroRotation(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, &ozvIntroRotation::tick);
}

void ozvIntroRotation::start() {
    if (m_stopped || m_timer.isActive())
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_timer.start();
}

void ozvIntroRotation::stop() {
    m_stopped = true;
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    Q_EMIT stopped();
}

bool ozvIntroRotation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        stop();
        break;
    default:
        break;
    }
    // The event is passed on and not consumed, so the click that stops the rotation still reaches
    // its widget.
    return QObject::eventFilter(watched, event);
}
