#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The file and colour dialogs of the engine's value types. core/ does not link
// the widget library: the application installs a provider over the toolkit's
// static dialog functions, tests install a scripted one. Without a provider
// every dialog reports that the user cancelled.
class gdrDialogProvider {
public:
    virtual ~gdrDialogProvider() = default;
    virtual std::optional<QString> openFileName(const QString& caption, const QString& start,
                                                const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(const QString& caption, const QString& start,
                                                const QString& filter) = 0;
    virtual std::optional<QString> existingDirectory(const QString& caption,
                                                     const QString& start) = 0;
    // 0xAARRGGBB in and out; the dialog's object name is "Select a color".
    virtual std::optional<uint32_t> color(uint32_t initial) = 0;

    // The installed provider, or null. The caller keeps ownership.
    static gdrDialogProvider* instance();
    static void install(gdrDialogProvider* provider);
};
