/*
 * Places map images on the system clipboard tagged with a private token, and later clears the
 * clipboard only while it still offers that token. One installed instance is kept in a file-level
 * pointer for static access.
 */
#include "render/gdrClipboardImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

gdrClipboardImage* g_installed = nullptr;

const QString& tokenFormat() {
    static const QString format = QStringLiteral("application/x-atlas-map-image");
    return format;
}

// The clipboard of the GUI application; none under a plain core application.
QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

gdrClipboardImage* gdrClipboardImage::instance() {
    return g_installed;
}

void gdrClipboardImage::install(gdrClipboardImage* clipboard) {
    g_installed = clipboard;
}

void gdrClipboardImage::releaseInstalled() {
    if (g_installed)
        g_installed->releaseOwn();
}

void gdrSystemClipboardImage::place(const QImage& image) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    // The token joins the process id and a per-instance counter, so every image placed gets a
    // token of its own.
    m_token = QByteArray::number(QCoreApplication::applicationPid()) + '-' +
              QByteArray::number(++m_placed);
    auto* data = new QMimeData();
    data->setImageData(image);
    data->setData(tokenFormat(), m_token);
    clipboard->setMimeData(data); // the clipboard owns the data
}

void gdrSystemClipboardImage::releaseOwn() {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || m_token.isEmpty())
        return;
    const QMimeData* data = clipboard->mimeData();
    // Clearing only on a matching token leaves alone whatever another program placed afterwards.
    if (data && data->hasFormat(tokenFormat()) && data->data(tokenFormat()) == m_token)
        clipboard->clear();
    m_token.clear();
}
