#include "app/ipc/ipcHostLauncher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 5000;

// Answers start requests from a script and records them with the time on
// the test's clock.
class ScriptedStarter final : public ipcHostStarter {
public:
    struct Record {
        bool running = false;
        std::deque<bool> results; // empty: every start fails
        QStringList started;
        QList<qint64> startedAtMs;
        qint64 nowMs = 0; // the clock the launcher reads
    };
    explicit ScriptedStarter(Record& record) : m_record(record) {}

    bool isRunning() const override { return m_record.running; }
    bool start(const QString& program) override {
        m_record.started.append(program);
        m_record.startedAtMs.append(m_record.nowMs);
        if (m_record.results.empty())
            return false;
        const bool result = m_record.results.front();
        m_record.results.pop_front();
        m_record.running = result;
        return result;
    }

private:
    Record& m_record;
};

// A launcher whose clock stands still until the test moves it; its timer
// runs in real time and only asks the clock.
class LauncherUnderTest {
public:
    LauncherUnderTest(int firstMs, int longestMs) {
        launcher.setRetryDelays(firstMs, longestMs);
        launcher.setClock([this] { return record.nowMs; });
    }

    bool waitForStarts(qsizetype count) {
        return QTest::qWaitFor([&] { return record.started.size() >= count; }, kWaitMs);
    }
    // Moves the clock to just before `ms` and lets the retry timer run out
    // (it was set for no more than the time since the last start), then to
    // `ms`: the next start must come then and not before.
    void expectNextStartAt(qint64 ms) {
        const qsizetype before = record.started.size();
        const qint64 sinceLastStart = ms - record.startedAtMs.value(before - 1);
        record.nowMs = ms - 1;
        QTest::qWait(int(sinceLastStart) + 20);
        EXPECT_EQ(record.started.size(), before) << "started before " << ms;
        record.nowMs = ms;
        ASSERT_TRUE(waitForStarts(before + 1)) << "no start at " << ms;
        EXPECT_EQ(record.startedAtMs.last(), ms);
    }

    ScriptedStarter::Record record;
    ipcHostLauncher launcher{std::make_unique<ScriptedStarter>(record)};
    QSignalSpy started{&launcher, &ipcHostLauncher::sigStarted};
    QSignalSpy failed{&launcher, &ipcHostLauncher::sigStartFailed};
};

const QString kProgram = u"/opt/atlas/lexicon"_s;

TEST(IpcHostLauncher, TheHostProgramLiesInTheBaseDirectory) {
    EXPECT_EQ(ipcHostLauncher::programPath(u"/opt/atlas/"_s), u"/opt/atlas/lexicon"_s);
}

TEST(IpcHostLauncher, ARunningHostIsNotStartedAgain) {
    LauncherUnderTest test(40, 160);
    test.record.running = true;
    test.launcher.launch(kProgram);
    test.record.nowMs = 1000;
    test.launcher.launch(kProgram);
    QTest::qWait(60);
    EXPECT_TRUE(test.record.started.isEmpty());
    EXPECT_EQ(test.started.count() + test.failed.count(), 0);
}

TEST(IpcHostLauncher, TheFirstStartGoesAtOnceWithoutArguments) {
    LauncherUnderTest test(40, 160);
    test.record.results = {true};
    test.launcher.launch(kProgram);
    EXPECT_EQ(test.record.started, QStringList({kProgram}));
    EXPECT_EQ(test.started.count(), 1);
    EXPECT_EQ(test.failed.count(), 0);
}

TEST(IpcHostLauncher, FailedStartsAreSpacedByGrowingDelays) {
    LauncherUnderTest test(40, 160);
    test.launcher.launch(kProgram);
    ASSERT_EQ(test.failed.count(), 1);
    // The caller answers every failure by sending again, which is refused
    // at once and asks for the next start: no tight loop.
    QObject::connect(&test.launcher, &ipcHostLauncher::sigStartFailed, &test.launcher,
                     [&] { test.launcher.launch(kProgram); });
    test.launcher.launch(kProgram);
    EXPECT_TRUE(test.launcher.isWaiting());
    test.launcher.launch(kProgram); // joins the waiting attempt
    // Delays 40, 80, 160, then the longest, 160, again.
    for (const qint64 at : {40, 120, 280, 440})
        test.expectNextStartAt(at);
    EXPECT_EQ(test.record.started.size(), 5);
}

TEST(IpcHostLauncher, AfterAQuietSpellTheSpacingStartsAgain) {
    // Starts at 0 and 40 leave the next one allowed from 120 with a delay
    // of 160: a request from 280 on finds a quiet spell of one more delay.
    struct Case {
        qint64 requestAt;
        qint64 nextGap; // between the start that request brings and the one after
    };
    const Case cases[] = {{279, 160}, {280, 40}, {1000, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestAt);
        LauncherUnderTest test(40, 4000);
        test.launcher.launch(kProgram);
        test.launcher.launch(kProgram);
        test.expectNextStartAt(40);

        test.record.nowMs = c.requestAt;
        test.launcher.launch(kProgram);
        ASSERT_EQ(test.record.started.size(), 3) << "the request goes at once";
        EXPECT_EQ(test.record.startedAtMs.last(), c.requestAt);
        test.launcher.launch(kProgram);
        EXPECT_TRUE(test.launcher.isWaiting());
        test.expectNextStartAt(c.requestAt + c.nextGap);
    }
}

TEST(IpcHostLauncher, AWaitingStartIsDroppedWhenTheHostRunsMeanwhile) {
    LauncherUnderTest test(40, 160);
    test.launcher.launch(kProgram);
    test.launcher.launch(u"/elsewhere/lexicon"_s);
    ASSERT_TRUE(test.launcher.isWaiting());
    test.record.running = true; // started by someone else
    test.record.nowMs = 40;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test.launcher.isWaiting(); }, kWaitMs));
    EXPECT_EQ(test.record.started.size(), 1);
    EXPECT_EQ(test.failed.count(), 1);
    EXPECT_EQ(test.started.count(), 0);

    test.record.running = false;
    test.record.results = {true};
    test.launcher.launch(u"/elsewhere/lexicon"_s);
    ASSERT_EQ(test.record.started.size(), 2);
    EXPECT_EQ(test.record.started.last(), u"/elsewhere/lexicon"_s);
    EXPECT_EQ(test.started.count(), 1);
}

class DetachedStarterTest : public ::testing::Test {
protected:
    ~DetachedStarterTest() override {
        if (starter.isRunning())
            ::kill(static_cast<pid_t>(starter.processId()), SIGKILL);
    }
    QString script(const char* name, const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QByteArray contents(const char* name) const {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    ipcDetachedHostStarter starter;
};

TEST_F(DetachedStarterTest, AMissingProgramFailsToStart) {
    EXPECT_FALSE(starter.start(dir.filePath(u"lexicon"_s)));
    EXPECT_FALSE(starter.isRunning());
}

TEST_F(DetachedStarterTest, TheProgramRunsOnItsOwnWithoutArgumentsOrInput) {
    const QString path =
        script("lexicon", "echo \"$# $(cat)\" > \"$(dirname \"$0\")/ran\"\nexec sleep 30\n");
    // The program sleeps on: a start that waited for it to end would find
    // it ended.
    ASSERT_TRUE(starter.start(path));
    EXPECT_GT(starter.processId(), 0);
    EXPECT_TRUE(starter.isRunning());
    // No arguments, and standard input is empty rather than the atlas's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents("ran").endsWith('\n'); }, kWaitMs));
    EXPECT_EQ(contents("ran"), "0 \n");

    ASSERT_EQ(::kill(static_cast<pid_t>(starter.processId()), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !starter.isRunning(); }, kWaitMs));
}

} // namespace
