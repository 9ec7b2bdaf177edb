#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// The demo atlas's installation tree for the tests that check it: the
// directory named by ATLAS_DEMO_TREE, else the reduced tree that
// "scripts/build-demo --reduced" builds in the source tree. A developer's
// quick run without the tree skips these tests; with ATLAS_DEMO_TREE_REQUIRED
// set (scripts/test) a missing tree fails them.
namespace demoTree {

inline QString base() {
    QString dir = qEnvironmentVariable("ATLAS_DEMO_TREE");
#ifdef ATLAS_DEMO_TREE_DEFAULT
    if (dir.isEmpty())
        dir = QStringLiteral(ATLAS_DEMO_TREE_DEFAULT);
#endif
    return QDir::cleanPath(dir);
}

inline QString path(const QString& name) {
    return base() + u'/' + name;
}

// The compiler's sources (relief grids, tables) that scripts/build-demo keeps
// in "work" beside the tree.
inline QString workPath(const QString& name) {
    return QDir::cleanPath(base() + QStringLiteral("/../work/") + name);
}

inline bool isRequired() {
    return qEnvironmentVariableIsSet("ATLAS_DEMO_TREE_REQUIRED");
}

} // namespace demoTree

// In a test body or SetUp: skips (or, when required, fails) the test when
// the file of the tree (or of its work directory) is missing.
#define DEMO_FILE_OR_SKIP(file)                                                                    \
    do {                                                                                           \
        const QString demoFile = (file);                                                           \
        if (!QFileInfo::exists(demoFile)) {                                                        \
            if (demoTree::isRequired())                                                            \
                FAIL() << "no demo file " << demoFile.toStdString();                               \
            GTEST_SKIP() << "no demo file " << demoFile.toStdString()                              \
                         << " (scripts/build-demo --reduced builds the tree)";                     \
        }                                                                                          \
    } while (false)

// Likewise for the tree's definition file.
#define DEMO_TREE_OR_SKIP() DEMO_FILE_OR_SKIP(demoTree::path(QStringLiteral("appdef.txt")))
