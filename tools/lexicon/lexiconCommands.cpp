/*
 * Collects command lines from a script file, from standard input and from add() into one queue,
 * and after each addition calls run() to work through it in order. run() turns ordinary lines into
 * sigSend, skips empty lines and comments, pauses on "#sleep" by starting a single-shot timer
 * whose timeout calls run() again, and on "#quit" emits sigQuit and stops for good. Standard input
 * is read in chunks, and ipcLineReader cuts those chunks into whole lines.
 */
#include "tools/lexicon/lexiconCommands.h"

#include "tools/lexicon/lexiconConsole.h"

#include "core/gdrRegularFile.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {

// Scripts larger than 16 MiB are refused as if they could not be read.
constexpr qint64 kMaxScriptBytes = 16 * 1024 * 1024;
const QString kSleep = QStringLiteral("#sleep");
const QString kQuit = QStringLiteral("#quit");

} // namespace

lexiconCommands::lexiconCommands(QObject* parent) : QObject(parent) {
    m_sleep.setSingleShot(true);
    // When a sleep ends, the timeout resumes draining the queue where it stopped.
    connect(&m_sleep, &QTimer::timeout, this, &lexiconCommands::run);
}

lexiconCommands::~lexiconCommands() = default;

bool lexiconCommands::addScript(const QString& path) {
    QFile file;
    if (!gdrRegularFile::openRead(file, path) || file.size() > kMaxScriptBytes)
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Handles CRLF files. A final line feed leaves an empty last entry, which run() skips.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.append(QString::fromUtf8(line));
    }
    run();
    return true;
}

void lexiconCommands::add(const QString& line) {
    m_lines.append(line);
    run();
}

void lexiconCommands::watchStandardInput() {
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &lexiconCommands::readStandardInput);
}

void lexiconCommands::readStandardInput() {
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // These errors mean there is nothing to read yet; the notifier stays on and fires again.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    QList<QByteArray> lines;
    if (count <= 0) {
        // End of input: a last line without its line feed still counts.
        m_inputLines.feed("\n", lines);
        m_input->setEnabled(false);
    } else if (m_inputLines.feed(QByteArrayView(buffer, count), lines) > 0) {
        lexiconConsole::status(QStringLiteral("input line too long, dropped"));
    }
    for (const QByteArray& line : std::as_const(lines))
        m_lines.append(QString::fromUtf8(line));
    run();
}

void lexiconCommands::run() {
    while (!m_quit && !m_sleep.isActive() && !m_lines.isEmpty()) {
        const QString line = m_lines.takeFirst();
        if (line.isEmpty())
            continue;
        if (line.startsWith(kSleep)) {
            // "#sleep 250" waits 250 ms, clamped to 0 to 3600000. A missing or non-numeric value
            // gives 0, which still defers the remaining lines to the event loop.
            m_sleep.start(qBound(0, line.mid(kSleep.size()).trimmed().toInt(), 3600 * 1000));
        } else if (line.trimmed() == kQuit) {
            // Once set, the loop condition never passes again, so lines after "#quit" stay queued
            // unsent.
            m_quit = true;
            Q_EMIT sigQuit();
        } else if (!line.startsWith(QLatin1Char('#'))) {
            Q_EMIT sigSend(line);
        }
    }
}
