#include "app/ipc/ipcHostLauncher.h"

#include <QElapsedTimer>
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

// Answers start requests from a script and records them.
class ScriptedStarter final : public ipcHostStarter {
public:
    struct Record {
        bool running = false;
        std::deque<bool> results; // empty: every start fails
        QStringList started;
        QList<qint64> startedAtMs;
        QElapsedTimer clock;
    };
    explicit ScriptedStarter(Record& record) : m_record(record) { m_record.clock.start(); }

    bool isRunning() const override { return m_record.running; }
    bool start(const QString& program) override {
        m_record.started.append(program);
        m_record.startedAtMs.append(m_record.clock.elapsed());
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

class HostLauncherTest : public ::testing::Test {
protected:
    HostLauncherTest() { launcher.setRetryDelays(40, 160); }

    bool waitForStarts(qsizetype count) {
        return QTest::qWaitFor([&] { return record.started.size() >= count; }, kWaitMs);
    }

    ScriptedStarter::Record record;
    ipcHostLauncher launcher{std::make_unique<ScriptedStarter>(record)};
    QSignalSpy started{&launcher, &ipcHostLauncher::sigStarted};
    QSignalSpy failed{&launcher, &ipcHostLauncher::sigStartFailed};
    const QString program = u"/opt/atlas/lexicon"_s;
};

TEST(IpcHostLauncher, TheHostProgramLiesInTheBaseDirectory) {
    EXPECT_EQ(ipcHostLauncher::programPath(u"/opt/atlas/"_s), u"/opt/atlas/lexicon"_s);
}

TEST_F(HostLauncherTest, ARunningHostIsNotStartedAgain) {
    record.running = true;
    launcher.launch(program);
    QTest::qWait(60);
    EXPECT_TRUE(record.started.isEmpty());
    EXPECT_EQ(started.count() + failed.count(), 0);
}

TEST_F(HostLauncherTest, TheFirstStartGoesAtOnceWithoutArguments) {
    record.results = {true};
    launcher.launch(program);
    EXPECT_EQ(record.started, QStringList({program}));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(HostLauncherTest, FailedStartsAreSpacedByGrowingDelays) {
    launcher.launch(program);
    ASSERT_EQ(failed.count(), 1);
    // The caller answers every failure by sending again, which is refused
    // at once and asks for the next start: no tight loop.
    QObject::connect(&launcher, &ipcHostLauncher::sigStartFailed, &launcher,
                     [&] { launcher.launch(program); });
    launcher.launch(program);
    EXPECT_TRUE(launcher.isWaiting());
    launcher.launch(program); // joins the waiting attempt
    ASSERT_TRUE(waitForStarts(5));
    const QList<qint64>& at = record.startedAtMs;
    EXPECT_GE(at[1] - at[0], 40);
    EXPECT_GE(at[2] - at[1], 80);
    EXPECT_GE(at[3] - at[2], 160);
    EXPECT_GE(at[4] - at[3], 160); // the longest delay
    QObject::disconnect(&launcher, &ipcHostLauncher::sigStartFailed, &launcher, nullptr);
}

TEST_F(HostLauncherTest, AfterAQuietSpellTheSpacingStartsAgain) {
    launcher.setRetryDelays(40, 4000);
    launcher.launch(program);
    launcher.launch(program);
    ASSERT_TRUE(waitForStarts(2));
    // The next start would wait 160 ms; after that and one more such delay
    // without a request, it goes at once and the spacing starts at 40 ms.
    QTest::qWait(400);
    launcher.launch(program);
    EXPECT_EQ(record.started.size(), 3);
    launcher.launch(program);
    ASSERT_TRUE(waitForStarts(4));
    const qint64 gap = record.startedAtMs[3] - record.startedAtMs[2];
    EXPECT_GE(gap, 40);
    EXPECT_LT(gap, 160);
}

TEST_F(HostLauncherTest, AWaitingStartIsDroppedWhenTheHostRunsMeanwhile) {
    launcher.launch(program);
    launcher.launch(u"/elsewhere/lexicon"_s);
    ASSERT_TRUE(launcher.isWaiting());
    record.running = true; // started by someone else
    QTest::qWait(100);
    EXPECT_EQ(record.started.size(), 1);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(started.count(), 0);

    record.running = false;
    record.results = {true};
    QTest::qWait(100);
    launcher.launch(u"/elsewhere/lexicon"_s);
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(record.started.last(), u"/elsewhere/lexicon"_s);
    EXPECT_EQ(started.count(), 1);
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
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(starter.start(path));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GT(starter.processId(), 0);
    EXPECT_TRUE(starter.isRunning());
    // No arguments, and standard input is empty rather than the atlas's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents("ran").endsWith('\n'); }, kWaitMs));
    EXPECT_EQ(contents("ran"), "0 \n");

    ASSERT_EQ(::kill(static_cast<pid_t>(starter.processId()), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !starter.isRunning(); }, kWaitMs));
}

} // namespace
