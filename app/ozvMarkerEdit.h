#pragma once

#include <QPoint>
#include <QString>
#include <QTextEdit>

// The one-line editor in which the user types a marker's label: white on
// dark blue, hidden until the map page opens it. Return (and Escape, which
// empties the text first) reports returnPressed, on which the page closes
// it; losing the focus leaves it open.
class ozvMarkerEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit ozvMarkerEdit(QWidget* parent = nullptr);

    // Where the marker tool was pressed, in global coordinates.
    void setGlobalPosition(const QPoint& position) { m_globalPosition = position; }
    QPoint globalPosition() const { return m_globalPosition; }

Q_SIGNALS:
    // Declared for the page's wiring; the editor never emits it.
    void sigClosing(QString& text);
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPoint m_globalPosition;
};
