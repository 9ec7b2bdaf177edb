#pragma once

#include "reliefFixture.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// An installation tree of the atlas in a temporary directory: "bin/",
// "atlas/", "search/" and "gui/" below the base, the string pool
// "search/atlas.pool" and map views that show a small relief (written by
// the renderer tests' relief fixture and copied into "atlas/").
class AtlasTestTree {
public:
    AtlasTestTree();

    bool isValid() const { return m_valid; }
    // The base directory without a trailing slash.
    QString base() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // "appdef.txt": the block "stringpool" followed by body.
    bool writeAppDef(const QByteArray& body) const;
    // The relief as the view description "atlas/<name>.rns".
    bool writeView(const QString& name) const;
    bool remove(const QString& name) const;
    bool writeFile(const QString& name, const QByteArray& bytes) const;

    // Two views: the start view "ozvtopo.rns" (id 100, shadeable) and
    // "relief2.rns" (id 101) in the submenu "Weitere".
    static const QByteArray kTwoViews;

private:
    QTemporaryDir m_dir;
    ReliefFixture m_relief;
    QByteArray m_description;
    bool m_valid = false;
};
