#pragma once

#include <QColor>

// The colours of the atlas's own look.
namespace ozvColors {

inline QColor darkBlue() {
    return {8, 33, 90};
}
inline QColor lightBlue() {
    return {182, 198, 223};
}
// Message boxes and tool dialogs.
inline QColor dialogYellow() {
    return {252, 227, 126};
}
inline QColor dialogText() {
    return {63, 57, 32};
}

} // namespace ozvColors
