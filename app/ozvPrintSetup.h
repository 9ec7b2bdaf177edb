#pragma once

class QPrinter;
class QWidget;

// The printer set-up the user answers before a printout. Tests replace the
// toolkit's modal dialog with scripted answers.
class ozvPrintSetup {
public:
    virtual ~ozvPrintSetup() = default;
    // True when the user accepts; the printer then carries the choices made.
    virtual bool exec(QPrinter& printer, QWidget* parent) = 0;
};

// The toolkit's print dialog.
class ozvPrintDialogSetup : public ozvPrintSetup {
public:
    bool exec(QPrinter& printer, QWidget* parent) override;
};
