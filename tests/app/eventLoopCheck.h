#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// False while a quit request of the application is still set: every event
// loop started then returns at once.
inline bool eventLoopsRun() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 1;
}

// Clears a quit request that no running application loop took (code that
// ends the application ran inside a test's own loop): the application loop
// runs once and is ended at once, and leaving it clears the request.
inline void clearQuitRequest() {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
