#pragma once

#include <QString>

#include <cstdint>

class QWidget;

// Shows a help file at a context id. The desktop's handler for the file by
// default; tests record the call instead.
class ozvHelpOpener {
public:
    virtual ~ozvHelpOpener() = default;
    // command is the help viewer's command (15: show the topic of a context
    // id); owner the window the help belongs to. True when it was shown.
    virtual bool open(const QString& path, int32_t command, int32_t contextId, QWidget* owner) = 0;
};

// Hands the file to the desktop's handler, which knows no context ids.
class ozvDesktopHelpOpener : public ozvHelpOpener {
public:
    bool open(const QString& path, int32_t command, int32_t contextId, QWidget* owner) override;
};

// The context help of the host application's screens: the help file's
// directory, subdirectory and name, the help paths built from them, the
// topic names of the host's context ids, and the atlas screen's help.
class ozvContextHelp {
public:
    // The atlas screen's context id and the viewer command that shows the
    // topic of a context id.
    static constexpr int32_t kAtlasContextId = 262274;
    static constexpr int32_t kContextCommand = 15;
    static constexpr int32_t kTopicCount = 33;

    // The opener is borrowed; the desktop's handler when none is given.
    explicit ozvContextHelp(ozvHelpOpener* opener = nullptr);

    void setHelpDirectory(const QString& directory) { m_directory = directory; }
    void setHelpSubdirectory(const QString& subdirectory) { m_subdirectory = subdirectory; }
    void setHelpFileName(const QString& name) { m_fileName = name; }

    // directory/subdirectory/name.extension: a "/" put in where a part does
    // not end in one, a "." before the extension where it has none, and
    // every backslash turned into "/". Empty parts are left out.
    static QString helpPath(const QString& directory, const QString& subdirectory,
                            const QString& name, const QString& extension);
    // The help file's path from the three texts, extension "chm".
    QString helpFilePath() const;
    // The topic of a host screen's context id; the main screen's topic for
    // an id outside the table.
    static QString topicName(int32_t contextId);
    // Opens the help file at the atlas screen's topic, owned by the window
    // that has the keyboard focus.
    bool showAtlasHelp() const;
    // Called when the atlas ends: the help holds nothing to release.
    static void shutDown() {}

private:
    ozvDesktopHelpOpener m_desktop;
    ozvHelpOpener* m_opener;
    QString m_directory;
    QString m_subdirectory;
    QString m_fileName;
};
