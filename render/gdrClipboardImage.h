#pragma once

#include <QByteArray>

class QImage;

// The system clipboard as far as this program's own map images go. The copy
// command places its image through place(); creating and releasing render
// targets call releaseOwn(), which empties the clipboard only while it still
// holds that image, so what other programs put there is never destroyed.
// Without an installed instance (tests, tools) both do nothing.
class gdrClipboardImage {
public:
    virtual ~gdrClipboardImage() = default;
    virtual void place(const QImage& image) = 0;
    virtual void releaseOwn() = 0;

    // The installed instance, or null; the caller keeps ownership.
    static gdrClipboardImage* instance();
    static void install(gdrClipboardImage* clipboard);
    // releaseOwn of the installed instance, if any.
    static void releaseInstalled();
};

// The real clipboard of the toolkit (needs the GUI application object). Each
// placed image carries a token of its own in a private format; the clipboard
// still holds our image exactly when it still offers that token.
class gdrSystemClipboardImage : public gdrClipboardImage {
public:
    void place(const QImage& image) override;
    void releaseOwn() override;

private:
    QByteArray m_token;
    quint64 m_placed = 0;
};
