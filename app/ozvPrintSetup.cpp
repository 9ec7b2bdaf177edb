/*
 * Shows the toolkit's modal print dialog over the printer and reports whether the user accepted
 * it.
 */
#include "app/ozvPrintSetup.h"

#include <QPrintDialog>
#include <QPrinter>

bool ozvPrintDialogSetup::exec(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
