#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include <cstdint>

class ozvButton;

// The base of the atlas's tool dialogs: a grey bar at the top and at the
// bottom of the window, a close button centred in the bottom bar, and the
// menu command id that shows and hides the dialog. The application style
// draws every dialog of this class yellow with brown text.
class ozvDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int32_t kCaptionBarHeight = 28;
    static constexpr int32_t kCloseButtonId = 900;

    static QColor barGrey() { return {74, 74, 74}; }
    static QColor textBrown() { return {63, 57, 32}; }
    static QColor labelYellow() { return {252, 227, 126}; }
    // "Arial" demi-bold (weight 63 of the old toolkit's scale) of that size.
    static QFont dialogFont(int pointSize);

    ozvDialog(int32_t commandId, QWidget* parent, const QString& objectName, bool modal);

    // The menu command that shows and hides the dialog; its entry loses its
    // check mark when the dialog hides.
    int32_t commandId() const { return m_commandId; }
    ozvButton* closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // The dialog was hidden, by its close button, its window's close box or
    // the main window.
    void wasHidden(ozvDialog* dialog);

public Q_SLOTS:
    // The close button: hides the dialog.
    void sltBTNClicked(ozvButton* button);

protected:
    // A radio button of the dialogs' look, a child of the dialog, not yet
    // set up or down.
    ozvButton* createRadioButton(int32_t id);
    // The two bars; derived dialogs paint over the rest after this.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int32_t m_commandId;
    ozvButton* m_closeButton;
};
