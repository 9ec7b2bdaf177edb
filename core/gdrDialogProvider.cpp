/*
 * Keeps the single process-wide dialog provider pointer, which is null until install sets it.
 */
#include "core/gdrDialogProvider.h"

namespace {
gdrDialogProvider* g_provider = nullptr;
}

gdrDialogProvider* gdrDialogProvider::instance() {
    return g_provider;
}

void gdrDialogProvider::install(gdrDialogProvider* provider) {
    g_provider = provider;
}
