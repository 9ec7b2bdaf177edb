/*
 * Builds help file paths, maps the host's context ids to topic names and opens the atlas screen's
 * help through a replaceable opener. topicName reads a fixed table of topics, one per ten ids.
 * helpFilePath feeds the stored directory, subdirectory and name through helpPath.
 */
#include "app/ozvContextHelp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The host's screens: context ids 262144 + 10 k, the atlas at 262274.
constexpr int32_t kFirstContextId = 262144;
constexpr int32_t kContextIdStep = 10;

// Function-local static, built on first use; entry k belongs to context id 262144 + 10 k.
const std::array<QStringView, ozvContextHelp::kTopicCount>& topics() {
    static const std::array<QStringView, ozvContextHelp::kTopicCount> names = {
        u"Startseite",     u"Artikel",       u"Stichwortsuche", u"Volltextsuche", u"Themenwelten",
        u"Biografien",     u"Zeitleiste",    u"Bilder",         u"Videos",        u"Tondokumente",
        u"Animationen",    u"Tabellen",      u"Karten",         u"Atlas",         u"Länderfakten",
        u"Wörterbuch",     u"Fremdwörter",   u"Übersetzer",     u"Rechner",       u"Einheiten",
        u"Periodensystem", u"Sternenhimmel", u"Panoramen",      u"Quiz",          u"Lesezeichen",
        u"Verlauf",        u"Notizen",       u"Drucken",        u"Export",        u"Einstellungen",
        u"Aktualisierung", u"Hilfe",         u"Impressum"};
    return names;
}

bool endsInSeparator(const QString& path) {
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

// A separator goes in only between two parts, so a leading part gets no "/" in front, and a "/" or
// "\" already there is kept.
void appendPart(QString& path, const QString& part) {
    if (part.isEmpty())
        return;
    if (!path.isEmpty() && !endsInSeparator(path))
        path += u'/';
    path += part;
}

} // namespace

// Command, context id and owner are ignored: the desktop only opens the file as a local URL.
bool ozvDesktopHelpOpener::open(const QString& path, int32_t, int32_t, QWidget*) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// m_desktop is a member, so the default opener lives exactly as long as this object.
ozvContextHelp::ozvContextHelp(ozvHelpOpener* opener) : m_opener(opener ? opener : &m_desktop) {}

// Example: "C:\Help", "de", "atlas", "chm" give "C:\Help/de/atlas", then ".chm", and the final
// replace yields "C:/Help/de/atlas.chm".
QString ozvContextHelp::helpPath(const QString& directory, const QString& subdirectory,
                                 const QString& name, const QString& extension) {
    QString path;
    appendPart(path, directory);
    appendPart(path, subdirectory);
    appendPart(path, name);
    if (!extension.isEmpty()) {
        if (!extension.startsWith(u'.'))
            path += u'.';
        path += extension;
    }
    return path.replace(u'\\', u'/');
}

QString ozvContextHelp::helpFilePath() const {
    return helpPath(m_directory, m_subdirectory, m_fileName, u"chm"_s);
}

QString ozvContextHelp::topicName(int32_t contextId) {
    // Computed in 64 bits so that subtracting from an id near the int32 minimum cannot overflow.
    // Example: 262274 gives offset 130 and index 13, "Atlas". Both 262145 (not a multiple of ten)
    // and 262474 (index 33) fall back to "Startseite".
    const int64_t offset = int64_t(contextId) - kFirstContextId;
    const int64_t index = offset / kContextIdStep;
    const bool inTable = offset >= 0 && offset % kContextIdStep == 0 && index < kTopicCount;
    return (inTable ? topics()[size_t(index)] : topics()[0]).toString();
}

bool ozvContextHelp::showAtlasHelp() const {
    return m_opener->open(helpFilePath(), kContextCommand, kAtlasContextId,
                          QApplication::focusWidget());
}
