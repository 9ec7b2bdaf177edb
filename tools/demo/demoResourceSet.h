#pragma once

#include <QImage>
#include <QString>

#include <vector>

class demoReliefGrid;

// Every interface file of the installation tree, drawn at the size its
// place in the interface implies: "gui/" (buttons, backgrounds, scroll-bar
// and slider parts, splash screen, window icon, overview image, printed
// legend), "gui/cursors/", "gui/list_icons/", "gui/dialogs/", the legend's
// symbols in "gui/legende/" and the map icons in "atlas/icons/".
class demoResourceSet {
public:
    struct File {
        QString path; // relative to the base directory; the extension sets the format
        QImage image;
    };

    explicit demoResourceSet(const demoReliefGrid& relief);

    // The size of the views' overview images (the overview map's area).
    static QSize overviewMapSize();

    const std::vector<File>& files() const { return m_files; }
    int fileCount() const { return int(m_files.size()); }
    // Writes every file below baseDir; false with a message at the first failure.
    bool writeAll(const QString& baseDir, QString* error = nullptr) const;

private:
    void add(const QString& path, const QImage& image);
    void addToolButtons();
    void addSearchPanel();
    void addZoomControl();
    void addStyleParts();
    void addOverviewMap(const demoReliefGrid& relief);
    void addCursors();
    void addDialogs();
    void addSymbols();
    void addSplashAndIcon(const demoReliefGrid& relief);
    void addPrintedLegend();

    std::vector<File> m_files;
};
