#pragma once

#include <QString>

// The engine's way of telling the user about a failure it cannot report
// through a return value (a map database without its data file). map/ does
// not link the widget library: the application installs a notifier that
// shows a message box, tests install a recorder. Without a notifier the
// message goes to the toolkit's warning log.
class gdrNotifier {
public:
    virtual ~gdrNotifier() = default;

    // A critical message with a single OK button, no parent window; caption
    // and text are shown as given (not translated).
    virtual void critical(const QString& caption, const QString& text) = 0;

    // The installed notifier, or null. The caller keeps ownership.
    static gdrNotifier* instance();
    static void install(gdrNotifier* notifier);

    // Passes the message to the installed notifier (or the warning log).
    static void showCritical(const QString& caption, const QString& text);
};
