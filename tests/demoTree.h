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

inline bool isRequired() {
    return qEnvironmentVariableIsSet("ATLAS_DEMO_TREE_REQUIRED");
}

} // namespace demoTree

// In a test body or SetUp: skips (or, when required, fails) the test when
// the tree has no definition file.
#define DEMO_TREE_OR_SKIP()                                                                        \
    do {                                                                                           \
        if (!QFileInfo::exists(demoTree::path(QStringLiteral("appdef.txt")))) {                    \
            if (demoTree::isRequired())                                                            \
                FAIL() << "no demo tree at " << demoTree::base().toStdString();                    \
            GTEST_SKIP() << "no demo tree at " << demoTree::base().toStdString()                   \
                         << " (scripts/build-demo --reduced builds one)";                          \
        }                                                                                          \
    } while (false)
