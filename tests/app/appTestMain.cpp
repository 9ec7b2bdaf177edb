#include "eventLoopCheck.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A test must leave the application as it found it: a quit request it left
// set would end every event loop of the tests after it at once.
class QuitRequestCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        if (eventLoopsRun())
            return;
        ADD_FAILURE() << "the test left a quit request set; later event loops would end at once";
        clearQuitRequest();
    }
};

} // namespace

// Widgets need the application object (on the offscreen platform).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window keeps user markers in the home directory: tests
    // write theirs into a directory of their own.
    const QTemporaryDir home;
    if (home.isValid())
        qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Appended last, it runs first at a test's end: before the result is
    // printed.
    testing::UnitTest::GetInstance()->listeners().Append(new QuitRequestCheck);
    return RUN_ALL_TESTS();
}
