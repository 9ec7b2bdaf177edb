#pragma once

#include <QCursor>
#include <QGuiApplication>

// The application's wait cursor while the scope lasts.
class ozvWaitCursor {
public:
    ozvWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~ozvWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    ozvWaitCursor(const ozvWaitCursor&) = delete;
    ozvWaitCursor& operator=(const ozvWaitCursor&) = delete;
};
