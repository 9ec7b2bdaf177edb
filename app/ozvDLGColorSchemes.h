#pragma once

#include "app/ozvDialog.h"

#include <QString>

#include <array>

class QLabel;
class ozvViewDef;

// Chooses one of the current view's height-colour schemes (at most four) by
// radio buttons; reports the chosen scheme's file name and makes it the
// view's default scheme. It never touches the map.
class ozvDLGColorSchemes : public ozvDialog {
    Q_OBJECT

public:
    static constexpr int32_t kCommandId = 203;
    static constexpr int32_t kFirstRadioId = 901;
    static constexpr int32_t kSchemeCount = 4;
    static constexpr QSize kSize{200, 200};

    explicit ozvDLGColorSchemes(QWidget* parent = nullptr);

    // Shows the view's first four schemes with the default one chosen; a
    // view that is not shadeable hides the dialog. No view hides the
    // choices.
    void setView(ozvViewDef* view);
    ozvViewDef* view() const { return m_view; }

    ozvButton* radioButton(int32_t position) const { return m_radios[size_t(position)]; }
    QLabel* label(int32_t position) const { return m_labels[size_t(position)]; }

Q_SIGNALS:
    // The height-colour file of the chosen scheme.
    void changed(QString& hcmFile);

public Q_SLOTS:
    void sltBTNClicked(ozvButton* button);

private:
    ozvViewDef* m_view = nullptr;
    std::array<ozvButton*, kSchemeCount> m_radios{};
    std::array<QLabel*, kSchemeCount> m_labels{};
};
