#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QWidget;
class ozvMessageBoxes;

// The roots of the drives where the data medium may sit, each ending in "/".
class ozvDriveRoots {
public:
    virtual ~ozvDriveRoots() = default;
    virtual QStringList roots() const = 0;
};

// The mounted volumes on local and removable block devices (no network or
// pseudo file systems), sorted by their root path for a fixed order.
class ozvMountedDriveRoots : public ozvDriveRoots {
public:
    QStringList roots() const override;
};

// Finds a data file that is missing where the definition file puts it: in
// the folder "atlas/" of every drive root, asking the user to insert the
// medium until it is found or the user gives up. A hit moves the data
// directory to that drive. Giving up is final for the whole run.
class ozvDataLocator {
    Q_DECLARE_TR_FUNCTIONS(ozvDataLocator)

public:
    ozvDataLocator(const ozvDriveRoots& roots, ozvMessageBoxes& boxes,
                   QWidget* promptParent = nullptr);

    // True when the file exists, with path set to the file found (absolute,
    // '/' separated); false when the user gave up, now or before.
    bool locate(QString& path);
    bool wasCancelled() const { return m_cancelled; }
    // Asks the user to insert the medium; "Abbruch" gives up every search
    // of this run.
    void promptForMedium();

private:
    bool findOnDrives(QString& path) const;

    const ozvDriveRoots& m_roots;
    ozvMessageBoxes& m_boxes;
    QWidget* m_promptParent;
    bool m_cancelled = false;
};
