#include "app/ozvMarkerEdit.h"

#include "app/ozvColors.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

ozvMarkerEdit::ozvMarkerEdit(QWidget* parent) : QTextEdit(parent) {
    setObjectName(u"MarkerEdit"_s);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ozvColors::darkBlue());
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setTextColor(Qt::white);
    // A label is one line: no line breaks, no rich text pasted in.
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
}

void ozvMarkerEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // An empty text makes no marker: the page only closes the editor.
        clear();
        Q_EMIT returnPressed();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT returnPressed();
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}

void ozvMarkerEdit::focusOutEvent(QFocusEvent*) {}
