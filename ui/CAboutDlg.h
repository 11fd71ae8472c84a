#pragma once

#include <QDialog>

// The About box: application icon, name and version, the legal notice and
// an OK button. Closed by OK, Enter, Esc or its close box.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* owner = nullptr);

    static constexpr const char kCaption[] = "Info über Nolvane Configuration Tool";
    static constexpr const char kVersionLine[] =
        "Nolvane Configuration Tool, Version " NOLVANE_VERSION;
    static constexpr const char kLegalNotice[] = "Copyright © 2026 Nolvane";
};
