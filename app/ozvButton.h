#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

// A button drawn from three bitmaps of the interface directory: normal,
// down and disabled. It reports a mouse release (wherever the pointer is)
// and never changes its image by itself: its owner sets it down or up.
class ozvButton : public QWidget {
    Q_OBJECT

public:
    ozvButton(int32_t id, QWidget* parent = nullptr, const QString& objectName = {});

    // Loads the three images from the interface directory in the order
    // normal, down, disabled; false at the first that fails (the images
    // loaded before stay). On success the button takes the normal image's
    // size, fixed. Nothing is shown until one of the four operations below.
    bool setPixmaps(const QString& normal, const QString& down, const QString& disabled);

    // Down and up show their image unless the button is disabled; the down
    // flag follows in any case.
    void setDown();
    void setUp();
    // Shows the down or the normal image by the down flag.
    void enable();
    void disable();

    bool isDown() const { return m_down; }
    // The pictures loaded: the button has its size.
    bool hasImages() const { return !m_normalImage.isNull(); }
    bool isDisabled() const { return m_disabled; }
    int32_t id() const { return m_id; }

Q_SIGNALS:
    void WasPressed(ozvButton* button);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showImage(const QPixmap& image);

    QPixmap m_downImage;
    QPixmap m_normalImage;
    QPixmap m_disabledImage;
    bool m_down = false;
    bool m_disabled = false;
    int32_t m_id;
};

// A painted panel holding a row of image buttons; reports the one pressed.
class ozvButtonStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int32_t kFirstX = 8;
    static constexpr int32_t kButtonY = 26;
    static constexpr int32_t kGap = 2;

    explicit ozvButtonStrip(QWidget* parent = nullptr, const QString& objectName = {});

    // A new button of the strip with its images, set up, placed behind the
    // others.
    ozvButton* addButton(int32_t id, const QString& normal, const QString& down,
                         const QString& disabled);
    // Places every button from left to right, the first at (x, y), each next
    // one kGap pixels right of the previous one.
    void placeButtons(int32_t x, int32_t y);
    // The width that shows every placed button that has its pictures, with
    // the margin of the first on both sides.
    int32_t requiredWidth() const;

    // The first button with that id, or none; the operations below act on it
    // and do nothing without one.
    ozvButton* button(int32_t id) const;
    void setButtonDown(int32_t id);
    void setButtonUp(int32_t id);
    void disableButton(int32_t id);
    void enableButton(int32_t id);
    bool isButtonDown(int32_t id) const;

Q_SIGNALS:
    void ButtonWasPressed(ozvButton* button);

public Q_SLOTS:
    void eventButtonPressed(ozvButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ozvButton*> m_buttons;
};
