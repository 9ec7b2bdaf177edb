/*
 * Builds the top of the search panel: a borderless line edit capped at the key length, a GO button
 * and a row of three sort buttons, all over a background image on a dark blue shape. Each change
 * of the field's text goes to sltTextChanged. It enables GO while there is text, disables it
 * otherwise, and turns any text that differs from m_key into the new key before reporting it.
 * Return and the GO button both end in sigGOButtonPressed, Return only while GO is enabled. Sort
 * buttons are found by id through sortButton, selectSortButton and setSortButtonsEnabled.
 */
#include "app/ozvSearchControl.h"

#include "app/ozvButton.h"
#include "app/ozvColors.h"
#include "app/ozvInterfaceImage.h"

#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr QPoint kFieldPos{6, 26};
constexpr QSize kFieldSize{184, 20};
constexpr QPoint kGoPos{191, 26};
constexpr QPoint kFirstSortPos{65, 50};
constexpr int kCornerRadius = 12;
constexpr int kSquareTop = 16;
constexpr int kBottomGap = 2;

// Each row names the normal, pressed and disabled images; rows pair with kSortIds by position.
struct SortButtonDef {
    const char* objectName;
    const char* normal;
    const char* down;
    const char* disabled;
};
constexpr SortButtonDef kSortButtonDefs[] = {
    {"SortAlphabetic", "SearchNamef.bmp", "SearchNamed.bmp", "SearchNamex.bmp"},
    {"SortThematic", "SearchThemef.bmp", "SearchThemed.bmp", "SearchThemex.bmp"},
    {"SortPrio", "SearchPriof.bmp", "SearchPriod.bmp", "SearchPriox.bmp"},
};

QFont arial(int points, bool bold) {
    QFont font(u"Arial"_s, points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    return font;
}

} // namespace

ozvSearchControl::ozvSearchControl(QWidget* parent)
    : QWidget(parent), m_background(ozvInterfaceImage(u"SearchControl.bmp"_s)),
      m_field(new QLineEdit(this)), m_goButton(new ozvButton(kGoId, this)) {
    setObjectName(u"ozvSearchControl"_s);
    // With the image missing the widget is 68 + 4 = 72 pixels high.
    const int imageHeight = m_background.isNull() ? kDefaultImageHeight : m_background.height();
    setFixedHeight(imageHeight + 4);

    m_field->setFrame(false);
    m_field->setMaxLength(kMaxKeyLength);
    m_field->setGeometry(QRect(kFieldPos, kFieldSize));
    connect(m_field, &QLineEdit::textChanged, this, &ozvSearchControl::sltTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &ozvSearchControl::sltReturnPressed);

    m_goButton->setPixmaps(u"GOF.bmp"_s, u"GOU.bmp"_s, u"GOX.bmp"_s);
    m_goButton->move(kGoPos);
    // GO starts disabled because the field starts empty; sltTextChanged enables it with the first
    // character.
    m_goButton->disable();
    connect(m_goButton, &ozvButton::WasPressed, this, &ozvSearchControl::sltGOButtonPressed);

    int x = kFirstSortPos.x();
    for (size_t i = 0; i < kSortIds.size(); ++i) {
        const SortButtonDef& def = kSortButtonDefs[i];
        auto* button = new ozvButton(kSortIds[i], this, QLatin1String(def.objectName));
        button->setPixmaps(QLatin1String(def.normal), QLatin1String(def.down),
                           QLatin1String(def.disabled));
        button->move(x, kFirstSortPos.y());
        button->setUp();
        // The buttons sit side by side: each starts where the previous one's width ends.
        x += button->width();
        m_sortButtons[i] = button;
    }
}

QString ozvSearchControl::text() const {
    return m_field->text();
}

void ozvSearchControl::setText(const QString& text) {
    m_field->setText(text.left(kMaxKeyLength));
}

void ozvSearchControl::setKeyText(const QString& text) {
    // The key is set before the field, so the textChanged that follows finds text equal to the key
    // and reports no change. Cutting first keeps the key equal to what the field holds, since the
    // field has the same length limit.
    m_key = text.left(kMaxKeyLength);
    m_field->setText(m_key);
}

void ozvSearchControl::enableGoButton() {
    m_goButton->enable();
    m_goButton->repaint();
}

void ozvSearchControl::disableGoButton() {
    m_goButton->disable();
    m_goButton->repaint();
}

ozvButton* ozvSearchControl::sortButton(int32_t id) const {
    for (ozvButton* button : m_sortButtons) {
        if (button->id() == id)
            return button;
    }
    return nullptr;
}

void ozvSearchControl::selectSortButton(int32_t id) {
    for (ozvButton* button : m_sortButtons) {
        // An id that matches no button leaves all three up.
        if (button->id() == id)
            button->setDown();
        else
            button->setUp();
    }
}

void ozvSearchControl::setSortButtonsEnabled(bool enabled) {
    for (ozvButton* button : m_sortButtons) {
        if (enabled)
            button->enable();
        else
            button->disable();
    }
}

void ozvSearchControl::sltReturnPressed() {
    // Return acts like GO, and only while GO could be pressed.
    if (!m_goButton->isDisabled())
        Q_EMIT sigGOButtonPressed();
}

void ozvSearchControl::sltTextChanged(const QString& text) {
    if (text.isEmpty())
        disableGoButton();
    else
        enableGoButton();
    // Typing back the current key reports nothing.
    if (text != m_key) {
        m_key = text;
        Q_EMIT sigSearchKeyChanged();
    }
}

void ozvSearchControl::sltGOButtonPressed(ozvButton*) {
    Q_EMIT sigGOButtonPressed();
}

void ozvSearchControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ozvColors::darkBlue());
    const QRect area(0, 0, width(), height() - kBottomGap);
    painter.drawRoundedRect(area, kCornerRadius, kCornerRadius);
    // Only the lower right corner stays round.
    painter.drawRect(QRect(0, 0, area.width() / 2, area.height()));
    painter.drawRect(QRect(0, 0, area.width(), kSquareTop));
    // Drawn after the shape so that the image lies over it; the two titles go on top last.
    painter.drawImage(0, 0, m_background);
    painter.setPen(ozvColors::darkBlue());
    painter.setFont(arial(11, true));
    painter.drawText(10, 20, tr("Suche", "SEARCH_CONTROL"));
    painter.setFont(arial(9, false));
    painter.drawText(6, 60, tr("Sortieren:", "SEARCH_CONTROL"));
}
