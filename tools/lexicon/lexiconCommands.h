#pragma once

#include "app/ipc/ipcLineReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// The lines a person gives the stand-in host, from a script file and from
// standard input, run in order. A line is a message for the atlas, except:
//   #sleep N   waits N milliseconds before the next line
//   #quit      ends the host once everything before it is sent
//   #...       any other line beginning with "#" is a comment
// Empty lines are skipped. The end of standard input ends nothing.
class lexiconCommands : public QObject {
    Q_OBJECT

public:
    explicit lexiconCommands(QObject* parent = nullptr);
    ~lexiconCommands() override;

    // Queues the lines of a UTF-8 text file; false when it cannot be read.
    bool addScript(const QString& path);
    void watchStandardInput();
    void add(const QString& line);

Q_SIGNALS:
    void sigSend(const QString& line);
    void sigQuit();

private:
    void run();
    void readStandardInput();

    QList<QString> m_lines;
    QTimer m_sleep;
    bool m_quit = false;
    std::unique_ptr<QSocketNotifier> m_input;
    ipcLineReader m_inputLines;
};
