#include "ui/HistoryDialog.h"

#include "window/WindowModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(const WindowModel& model, const PortHistory& history, QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("IDD_HISTORY"));
    setWindowTitle(QStringLiteral("%1 – COM%2")
                       .arg(QString::fromUtf8(model.text(TXT_HISTORY_TITLE)))
                       .arg(model.context().appState.portNumber));
    const TextId headings[] = {TXT_HISTORY_TIME,   TXT_HISTORY_USER,   TXT_HISTORY_PROGRAM,
                               TXT_HISTORY_ACTION, TXT_HISTORY_RESULT, TXT_HISTORY_CHANGES};
    auto* table = new QTableWidget(static_cast<int>(history.rows.size()),
                                   static_cast<int>(std::size(headings)), this);
    table->setObjectName(QStringLiteral("IDC_HISTORY_LIST"));
    QStringList labels;
    for (const TextId heading : headings) {
        labels << QString::fromUtf8(model.text(heading));
    }
    table->setHorizontalHeaderLabels(labels);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (size_t row = 0; row < history.rows.size(); ++row) {
        const HistoryRow& entry = history.rows[row];
        const QString cells[] = {entry.time,   entry.user,   entry.program,
                                 entry.action, entry.result, entry.changes};
        for (size_t column = 0; column < std::size(cells); ++column) {
            table->setItem(static_cast<int>(row), static_cast<int>(column),
                           new QTableWidgetItem(cells[column]));
        }
    }
    table->resizeColumnsToContents();
    table->scrollToBottom();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    QString note = history.problem;
    if (note.isEmpty() && history.skipped > 0) {
        note = QString::fromUtf8(model.text(TXT_HISTORY_SKIPPED))
                   .replace(QStringLiteral("{count}"), QString::number(history.skipped));
    }
    if (!note.isEmpty()) {
        auto* label = new QLabel(note, this);
        label->setObjectName(QStringLiteral("IDC_HISTORY_NOTE"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt's own word would follow a loaded Qt translation; the window's
    // language is its own.
    buttons->button(QDialogButtonBox::Close)
        ->setText(QString::fromUtf8(model.text(TXT_HISTORY_CLOSE)));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 420);
}
