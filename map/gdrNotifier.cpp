/*
 * Holds one global notifier pointer set by install; showCritical forwards messages to it, or logs
 * them as warnings when none is installed.
 */
#include "map/gdrNotifier.h"

#include <QtGlobal>

namespace {
gdrNotifier* g_notifier = nullptr;
} // namespace

gdrNotifier* gdrNotifier::instance() {
    return g_notifier;
}

void gdrNotifier::install(gdrNotifier* notifier) {
    g_notifier = notifier;
}

void gdrNotifier::showCritical(const QString& caption, const QString& text) {
    if (g_notifier)
        g_notifier->critical(caption, text);
    else
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
}
