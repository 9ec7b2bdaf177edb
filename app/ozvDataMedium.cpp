/*
 * Finds data files on removable media. ozvMountedDriveRoots lists block-device volume roots.
 * ozvDataLocator::locate normalises the path and checks it. If the file is missing, it looks for
 * the file name under "atlas/" on each root, then prompts the user and tries again. A hit on a
 * drive also moves the application's data directory there. Cancelling sets a flag that ends this
 * call and every later one.
 */
#include "app/ozvDataMedium.h"

#include "app/ozvAppDirs.h"
#include "app/ozvMessageBoxes.h"
#include "core/gdrPathResolver.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>

namespace {

bool fileExists(const QString& path) {
    return QFileInfo(gdrPathResolver::resolve(path)).isFile();
}

QString fileNameOf(const QString& path) {
    // When there is no '/', lastIndexOf gives -1, so the whole string is kept.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QStringList ozvMountedDriveRoots::roots() const {
    QStringList result;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Local and removable disks are block devices; network and pseudo
        // file systems name no device below /dev. Bind-mounted single files
        // are no drives either.
        if (!volume.isValid() || !volume.isReady() || !volume.device().startsWith("/dev/") ||
            !QFileInfo(volume.rootPath()).isDir())
            continue;
        QString root = volume.rootPath();
        // The trailing '/' lets callers append "atlas/" directly; "/" stays as it is.
        if (!root.endsWith(u'/'))
            root += u'/';
        result.append(root);
    }
    // Sorting first also puts equal roots next to each other, and removeDuplicates then drops the
    // repeated ones.
    result.sort();
    result.removeDuplicates();
    return result;
}

ozvDataLocator::ozvDataLocator(const ozvDriveRoots& roots, ozvMessageBoxes& boxes,
                               QWidget* promptParent)
    : m_roots(roots), m_boxes(boxes), m_promptParent(promptParent) {}

bool ozvDataLocator::locate(QString& path) {
    // Backslashes become '/' before resolving. A relative "data\x.dat" becomes "<current
    // dir>/data/x.dat".
    QString wanted = QFileInfo(QString(path).replace(u'\\', u'/')).absoluteFilePath();
    // Once cancelled, later calls return false at once without prompting.
    while (!m_cancelled) {
        if (fileExists(wanted) || findOnDrives(wanted)) {
            path = wanted;
            return true;
        }
        promptForMedium();
    }
    return false;
}

bool ozvDataLocator::findOnDrives(QString& path) const {
    const QString name = fileNameOf(path);
    // Roots are listed again on each pass, so a medium mounted after a prompt is found. Only the
    // file name is kept; subfolders of the original path are dropped.
    for (const QString& root : m_roots.roots()) {
        const QString candidate = root + QStringLiteral("atlas/") + name;
        if (fileExists(candidate)) {
            ozvAppDirs::setData(root + QStringLiteral("atlas/"));
            path = candidate;
            return true;
        }
    }
    return false;
}

void ozvDataLocator::promptForMedium() {
    // The wait cursor of start-up would hide that the atlas waits for the user.
    QGuiApplication::restoreOverrideCursor();
    const int32_t chosen = m_boxes.show(
        m_promptParent, ozvMessageBoxes::Icon::Critical,
        tr("Atlasdaten nicht gefunden!", "MAINWINDOW"),
        tr("Bitte legen Sie die QUILLMAR zentravis 2006 DVD ein.", "MEDIA_MESSAGEBOXTEXT"),
        {tr("OK", "MAINWINDOW"), tr("Abbruch", "MAINWINDOW")});
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Any answer other than the first button, "OK", counts as giving up.
    if (chosen != 0)
        m_cancelled = true;
}
