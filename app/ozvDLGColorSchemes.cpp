/*
 * A dialog of radio-style image buttons, one row per colour scheme of the current view, each row
 * with a yellow label. All rows are built once and start hidden. setView shows as many rows as the
 * view has schemes, up to the row count, and marks the default one. A click leaves only the
 * pressed button down, stores that scheme as the view's default and signals its colour map file.
 */
#include "app/ozvDLGColorSchemes.h"

#include "app/ozvButton.h"
#include "app/ozvViewList.h"

#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int32_t kMargin = 16;
constexpr int32_t kRowGap = 8;
constexpr int32_t kLabelGap = 24;
constexpr int32_t kLabelWidth = 100;

} // namespace

ozvDLGColorSchemes::ozvDLGColorSchemes(QWidget* parent)
    : ozvDialog(kCommandId, parent, u"DLGColorSchemes"_s, false) {
    const QFont font = dialogFont(9);
    setFont(font);
    setWindowTitle(tr("FARBSCHEMA WÄHLEN", "COLOR_SCHEMES_DIALOG"));
    setFixedSize(kSize);

    for (int32_t i = 0; i < kSchemeCount; ++i) {
        auto* label = new QLabel(u"Scheme #%1"_s.arg(i + 1), this);
        QPalette colors = label->palette();
        colors.setColor(QPalette::Window, labelYellow());
        colors.setColor(QPalette::WindowText, textBrown());
        label->setPalette(colors);
        label->setAutoFillBackground(true);
        label->setFont(font);
        label->hide();
        m_labels[size_t(i)] = label;
    }
    for (int32_t i = 0; i < kSchemeCount; ++i) {
        ozvButton* radio = createRadioButton(kFirstRadioId + i);
        radio->setUp();
        radio->hide();
        connect(radio, &ozvButton::WasPressed, this, &ozvDLGColorSchemes::sltBTNClicked);
        m_radios[size_t(i)] = radio;
    }

    // Example: a 20x20 radio puts the first row's button at x 16 and its label at x 44, with each
    // next row 28 pixels lower.
    int32_t y = kCaptionBarHeight + kMargin;
    for (int32_t i = 0; i < kSchemeCount; ++i) {
        ozvButton* radio = m_radios[size_t(i)];
        radio->move(kMargin, y);
        m_labels[size_t(i)]->move(radio->width() + kLabelGap, y);
        m_labels[size_t(i)]->setFixedSize(kLabelWidth, radio->height());
        y += radio->height() + kRowGap;
    }
}

void ozvDLGColorSchemes::setView(ozvViewDef* view) {
    m_view = view;
    // The dialog is hidden for a view that cannot be shaded, but its rows are still filled in
    // below.
    if (view && !view->isShadeable())
        hide();
    for (int32_t i = 0; i < kSchemeCount; ++i) {
        m_radios[size_t(i)]->hide();
        m_labels[size_t(i)]->hide();
    }
    if (!view)
        return;
    const auto& schemes = view->colorSchemes();
    // A view with more schemes than rows shows only the first kSchemeCount of them.
    const size_t shown = std::min(schemes.size(), size_t(kSchemeCount));
    for (size_t i = 0; i < shown; ++i) {
        m_labels[i]->setText(schemes[i]->name);
        if (schemes[i].get() == view->defaultColorScheme())
            m_radios[i]->setDown();
        else
            m_radios[i]->setUp();
        m_radios[i]->show();
        m_labels[i]->show();
    }
}

void ozvDLGColorSchemes::sltBTNClicked(ozvButton* button) {
    // Starts past the end, meaning that no listed button matched.
    size_t chosen = m_radios.size();
    for (size_t i = 0; i < m_radios.size(); ++i) {
        if (m_radios[i] == button) {
            m_radios[i]->setDown();
            chosen = i;
        } else {
            m_radios[i]->setUp();
        }
        m_radios[i]->update();
    }
    // Only the buttons of the view's schemes are shown, but a slot may be
    // called with any button.
    if (!m_view || chosen >= m_view->colorSchemes().size())
        return;
    // The view's default moves to the chosen scheme, so a later setView marks this row as down.
    m_view->setDefaultColorSchemeAt(chosen);
    QString hcmFile = m_view->colorSchemes()[chosen]->hcmFile;
    Q_EMIT changed(hcmFile);
}
