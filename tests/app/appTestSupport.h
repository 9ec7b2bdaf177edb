#pragma once

#include "app/ipc/ipcHostLauncher.h"
#include "app/ozvAtlasMain.h"
#include "app/ozvDataMedium.h"
#include "app/ozvMessageBoxes.h"
#include "app/ozvPrintSetup.h"
#include "eventLoopCheck.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Answers message boxes from a script and records every box shown. Each
// answer may act first (insert the data medium) and returns the index of the
// button chosen; with the script used up, the last button is chosen.
class ScriptedMessageBoxes : public ozvMessageBoxes {
public:
    struct Shown {
        Icon icon;
        QString caption;
        QString text;
        QStringList buttons;
    };

    int32_t show(QWidget*, Icon icon, const QString& caption, const QString& text,
                 const QStringList& buttons) override {
        shown.push_back({icon, caption, text, buttons});
        if (script.empty())
            return int32_t(buttons.size()) - 1;
        const std::function<int32_t()> answer = script.front();
        script.pop_front();
        return answer();
    }

    QStringList captions() const {
        QStringList out;
        for (const Shown& box : shown)
            out.append(box.caption);
        return out;
    }

    std::deque<std::function<int32_t()>> script;
    std::vector<Shown> shown;
};

// Drive roots given by the test.
class FixedDriveRoots : public ozvDriveRoots {
public:
    QStringList roots() const override { return list; }
    QStringList list;
};

// Writes an image of one colour (format by the file's extension).
inline bool writeSolidImage(const QString& path, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

// Answers the printer set-up: an A4 portrait page printed into a PDF file.
class ScriptedPrintSetup : public ozvPrintSetup {
public:
    ScriptedPrintSetup(bool accept, QString file) : m_accept(accept), m_file(std::move(file)) {}
    bool exec(QPrinter& printer, QWidget* parent) override {
        ++calls;
        parentGiven = parent;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return m_accept;
    }
    int calls = 0;
    QWidget* parentGiven = nullptr;

private:
    bool m_accept;
    QString m_file;
};

// The one box of an atlas started without its host, with the catalogue of
// German texts installed.
inline void expectGermanBoxOfAStartWithoutHost(const ScriptedMessageBoxes& boxes) {
    ASSERT_EQ(boxes.shown.size(), 1u) << boxes.captions().join(u", ").toStdString();
    const ScriptedMessageBoxes::Shown& box = boxes.shown[0];
    EXPECT_EQ(box.icon, ozvMessageBoxes::Icon::Information);
    EXPECT_EQ(box.caption.toStdString(), "Atlas ohne Lexikon gestartet!");
    EXPECT_EQ(box.text.toStdString(),
              "Der Atlas ist Teil des Lexikons und kann nicht allein gestartet werden.\n"
              "Bitte starten Sie das Lexikon und öffnen Sie den Atlas von seiner Startseite aus.");
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
}

// A host program that is never running and cannot be started.
class NoHostStarter : public ipcHostStarter {
public:
    bool isRunning() const override { return false; }
    bool start(const QString&) override { return false; }
};

// Runs the atlas as its main does; its exit code, or 99 when a safety timer
// had to end it.
inline int runAtlasWithSafetyTimer(ozvAtlasStartOptions startOptions) {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(20000);
    return ozvRunAtlas(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                       std::move(startOptions));
}
