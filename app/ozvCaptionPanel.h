#pragma once

#include <QString>
#include <QWidget>

// A dark blue side-panel pane with rounded corners on its right side only
// and its caption in white in the top left corner; the legend view and the
// information display are such panes.
class ozvCaptionPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 12;

    explicit ozvCaptionPanel(const QString& caption, QWidget* parent = nullptr);

    const QString& caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};
