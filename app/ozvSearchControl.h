#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;
class ozvButton;

// The top of the search panel: the search field with the stored search
// key, the GO button and the three sort buttons over a background image.
// Every change of the field's text that differs from the key becomes the
// new key and is reported; Return and GO ask for the similarity search.
class ozvSearchControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int32_t kGoId = 1010;
    static constexpr int32_t kSortAlphabeticId = 1200;
    static constexpr int32_t kSortThematicId = 1201;
    static constexpr int32_t kSortPrioId = 1202;
    static constexpr std::array<int32_t, 3> kSortIds = {kSortAlphabeticId, kSortThematicId,
                                                        kSortPrioId};
    // The longest search key in characters: no place name comes near it,
    // and a host's key of any length is cut here before it is searched.
    static constexpr int kMaxKeyLength = 255;
    // The layout's height when the background image is missing.
    static constexpr int kDefaultImageHeight = 68;

    explicit ozvSearchControl(QWidget* parent = nullptr);

    QString text() const;
    // Puts the text into the search field, cut to kMaxKeyLength; a text
    // other than the key starts a search as typing would.
    void setText(const QString& text);
    const QString& key() const { return m_key; }
    // Makes the text the key and shows it, so no search starts.
    void setKeyText(const QString& text);
    // Forgets the key: the field's text, even unchanged, becomes the key
    // again at its next change.
    void clearKey() { m_key.clear(); }

    // Both repaint the button.
    void enableGoButton();
    void disableGoButton();
    // The sort button with the id down, the others up.
    void selectSortButton(int32_t id);
    void setSortButtonsEnabled(bool enabled);

    QLineEdit* searchField() const { return m_field; }
    ozvButton* goButton() const { return m_goButton; }
    // None for an id that is no sort button.
    ozvButton* sortButton(int32_t id) const;

Q_SIGNALS:
    // Declared for the panel's wiring; Return in the field reports
    // sigGOButtonPressed instead.
    void sigReturnPressed();
    void sigSearchKeyChanged();
    void sigGOButtonPressed();

public Q_SLOTS:
    void sltReturnPressed();
    void sltTextChanged(const QString& text);
    void sltGOButtonPressed(ozvButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_background;
    QLineEdit* m_field;
    QString m_key;
    ozvButton* m_goButton;
    std::array<ozvButton*, 3> m_sortButtons = {};
};
