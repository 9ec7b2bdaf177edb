/*
 * Tests ozvContextHelp's pure helpers helpPath and topicName against tables of inputs, then its
 * showAtlasHelp path through an ozvHelpOpener. RecordingOpener takes the place of the opener and
 * stores each request's path, command, context id and owner, so the test sees exactly what
 * ozvContextHelp asks for without opening anything. The owner checked is the widget holding the
 * focus at the call, or nullptr when none has it.
 */
#include "app/ozvContextHelp.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Records every call instead of starting a viewer.
class RecordingOpener : public ozvHelpOpener {
public:
    struct Call {
        QString path;
        int32_t command;
        int32_t contextId;
        QWidget* owner;
    };
    // Always reports success and keeps the call in order of arrival.
    bool open(const QString& path, int32_t command, int32_t contextId, QWidget* owner) override {
        calls.push_back({path, command, contextId, owner});
        return true;
    }
    std::vector<Call> calls;
};

TEST(ozvContextHelp, HelpPathsGetTheirSeparatorsAndForwardSlashes) {
    struct Case {
        const char* what;
        QString directory;
        QString subdirectory;
        QString name;
        QString extension;
        QString path;
    };
    // A '/' is appended to the directory and subdirectory when missing, backslashes become '/',
    // and an extension gets a '.' unless it already has one; empty parts add nothing. For example,
    // "C:\\hilfe", "de", "atlas" and "chm" give "C:/hilfe/de/atlas.chm".
    const Case cases[] = {
        {"no subdirectory", u"C:/hilfe"_s, u""_s, u"atlas"_s, u"chm"_s, u"C:/hilfe/atlas.chm"_s},
        {"a subdirectory", u"C:/hilfe/"_s, u"de"_s, u"atlas"_s, u"chm"_s,
         u"C:/hilfe/de/atlas.chm"_s},
        {"backslashes", u"C:\\Programme\\hilfe\\"_s, u"de\\"_s, u"atlas"_s, u"chm"_s,
         u"C:/Programme/hilfe/de/atlas.chm"_s},
        {"missing separators after backslashed parts", u"C:\\hilfe"_s, u"de"_s, u"atlas"_s,
         u"chm"_s, u"C:/hilfe/de/atlas.chm"_s},
        {"an extension with its dot", u"hilfe/"_s, u""_s, u"atlas"_s, u".chm"_s,
         u"hilfe/atlas.chm"_s},
        {"no extension", u"hilfe"_s, u""_s, u"atlas"_s, u""_s, u"hilfe/atlas"_s},
        {"no directory", u""_s, u""_s, u"atlas"_s, u"chm"_s, u"atlas.chm"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ozvContextHelp::helpPath(c.directory, c.subdirectory, c.name, c.extension),
                  c.path)
            << c.what;
}

TEST(ozvContextHelp, ContextIdsNameTheHostsScreens) {
    struct Case {
        int32_t contextId;
        QString topic;
    };
    // Screen ids start at 262144 and step by 10, as 262154 and 262274 show. 262275 (off the step),
    // 262474 (one step past 262464), 262143, zero, negatives and the int32 limits all fall back to
    // the start page's topic.
    const Case cases[] = {
        {262144, u"Startseite"_s},    {262274, u"Atlas"_s},         {262154, u"Artikel"_s},
        {262464, u"Impressum"_s},     {262474, u"Startseite"_s},    {262275, u"Startseite"_s},
        {262143, u"Startseite"_s},    {0, u"Startseite"_s},         {-262144, u"Startseite"_s},
        {INT32_MAX, u"Startseite"_s}, {INT32_MIN, u"Startseite"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ozvContextHelp::topicName(c.contextId), c.topic) << c.contextId;
    // Every id 262144 + 10 * i below kTopicCount must give a distinct name, so no two screens
    // share a topic.
    std::set<QString> topics;
    for (int32_t i = 0; i < ozvContextHelp::kTopicCount; ++i)
        topics.insert(ozvContextHelp::topicName(262144 + 10 * i));
    EXPECT_EQ(topics.size(), size_t(ozvContextHelp::kTopicCount)) << "one topic per screen";
}

// Asks twice: first with no widget focused, then with a shown and activated line edit holding the
// focus. Both requests carry the configured directory, subdirectory and file name with backslashes
// turned into '/' and ".chm" added, command 15 and context 262274.
TEST(ozvContextHelp, TheAtlasHelpOpensTheHelpFileAtTheAtlasContext) {
    RecordingOpener opener;
    ozvContextHelp help(&opener);
    help.setHelpDirectory(u"C:\\Programme\\zentravis"_s);
    help.setHelpSubdirectory(u"hilfe"_s);
    help.setHelpFileName(u"zentravis"_s);
    // Checked first so that the nullptr owner expected later comes from an empty focus.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(help.showAtlasHelp());

    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    ASSERT_TRUE(help.showAtlasHelp());

    ASSERT_EQ(opener.calls.size(), 2u);
    EXPECT_EQ(opener.calls[0].owner, nullptr) << "no window has the focus";
    EXPECT_EQ(opener.calls[1].owner, &field);
    for (const RecordingOpener::Call& call : opener.calls) {
        EXPECT_EQ(call.path, u"C:/Programme/zentravis/hilfe/zentravis.chm"_s);
        EXPECT_EQ(call.command, 15);
        EXPECT_EQ(call.contextId, 262274);
    }
}

} // namespace
