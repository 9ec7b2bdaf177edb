#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// The modal message boxes of the application. Start-up and the data-medium
// search talk to the user only through this interface, so that tests can
// answer with a script in place of a person.
class ozvMessageBoxes {
public:
    enum class Icon { Information, Warning, Critical, Question };

    virtual ~ozvMessageBoxes() = default;

    // Shows a box with the given buttons (the first is the default one) and
    // returns the index of the button chosen; a box closed without a button
    // counts as its last button. Without buttons nothing is shown: -1.
    virtual int32_t show(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                         const QStringList& buttons) = 0;
};

// The real boxes: QMessageBox run in a nested event loop.
class ozvWidgetMessageBoxes : public ozvMessageBoxes {
public:
    int32_t show(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                 const QStringList& buttons) override;
};
