#pragma once

#include <QString>
#include <QStringList>

struct demoColorScheme;

// The text files of the installation tree: "appdef.txt", the height-colour
// schemes in "atlas/hcm/", the topographic view's legend in "gui/" and the
// list of sources and licences.
class demoTextFiles {
public:
    static bool writeAll(const QString& baseDir, QString* error = nullptr);

    static bool writeAppDef(const QString& path);
    static bool writeColorScheme(const demoColorScheme& scheme, const QString& path);
    // Switches for the layer groups the view has (viewGroups), the user's
    // markers and the relief colours.
    static bool writeLegend(const QString& path, const QStringList& viewGroups);
    static bool writeAttribution(const QString& path);

    // Legend symbols, relative to the legend file's directory.
    static QString legendImage(const char* name);
};
