#pragma once

#include "app/ozvDialog.h"

#include <QPixmap>

// The about box: the splash picture between the two bars, the dialog fixed
// to the picture's size. Without the picture it keeps its minimum size and
// shows only the bars. The main window runs it modally.
class ozvDLGAbout : public ozvDialog {
    Q_OBJECT

public:
    static constexpr int32_t kCommandId = 301;
    static constexpr QSize kMinimumSize{100, 100};

    explicit ozvDLGAbout(QWidget* parent = nullptr);

    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitToPicture();

    QPixmap m_picture;
};
