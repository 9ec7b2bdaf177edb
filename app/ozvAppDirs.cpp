/*
 * Holds the application's directory prefixes in one function-local static, created on first use,
 * and builds every prefix with a trailing separator and a length of at most kMaxLength characters.
 * setBase derives the data, search and interface prefixes from the base, so setData must come
 * after it to keep a moved data directory. The home prefix is set on its own and is untouched by
 * setBase.
 */
#include "app/ozvAppDirs.h"

namespace {

struct Prefixes {
    QString base;
    QString data;
    QString search;
    QString gui;
    QString home;
};

Prefixes& prefixes() {
    static Prefixes instance;
    return instance;
}

QString withSlash(const QString& dir) {
    const bool ends = dir.endsWith(u'/') || dir.endsWith(u'\\');
    // A slash or backslash already at the end is kept: "/opt/ozv" becomes "/opt/ozv/", "D:\atlas\"
    // stays as it is.
    return (ends ? dir : dir + u'/').left(ozvAppDirs::kMaxLength);
}

} // namespace

void ozvAppDirs::setBase(const QString& base) {
    Prefixes& p = prefixes();
    p.base = withSlash(base);
    // The derived prefixes are capped again, since base plus subdirectory can exceed the limit
    // even when the base alone does not.
    p.data = (p.base + QStringLiteral("atlas/")).left(kMaxLength);
    p.search = (p.base + QStringLiteral("search/")).left(kMaxLength);
    p.gui = (p.base + QStringLiteral("gui/")).left(kMaxLength);
}

void ozvAppDirs::setData(const QString& data) {
    prefixes().data = withSlash(data);
}

void ozvAppDirs::setHome(const QString& home) {
    prefixes().home = withSlash(home);
}

const QString& ozvAppDirs::base() {
    return prefixes().base;
}
const QString& ozvAppDirs::data() {
    return prefixes().data;
}
const QString& ozvAppDirs::search() {
    return prefixes().search;
}
const QString& ozvAppDirs::gui() {
    return prefixes().gui;
}
const QString& ozvAppDirs::home() {
    return prefixes().home;
}
