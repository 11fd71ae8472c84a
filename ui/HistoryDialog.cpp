#include "ui/HistoryDialog.h"

#include "window/WindowModel.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog's least width, for the note below the table, and its height.
constexpr int kMinimumWidth = 520;
constexpr int kHeight = 420;

} // namespace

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
    // A row is as tall as its changes, a line each, and a column as wide as
    // its longest text: nothing is cut off or wrapped mid-word, and a table
    // wider than the dialog scrolls.
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideNone);
    // Rows of several lines and wide columns scroll smoothly, and the last
    // column's edge can be reached.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (size_t row = 0; row < history.rows.size(); ++row) {
        const HistoryRow& entry = history.rows[row];
        const QString cells[] = {entry.time,   entry.user,   entry.program,
                                 entry.action, entry.result, entry.changes};
        for (size_t column = 0; column < std::size(cells); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // A row of several changes reads from its top line.
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            table->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->scrollToBottom();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    QStringList notes;
    if (!history.problem.isEmpty()) {
        notes << history.problem;
    }
    if (history.older > 0) {
        notes << QString::fromUtf8(model.text(TXT_HISTORY_OLDER))
                     .replace(QStringLiteral("{shown}"), QString::number(kShownHistoryRows))
                     .replace(QStringLiteral("{count}"), QString::number(history.older))
                     .replace(QStringLiteral("{port}"),
                              QStringLiteral("COM%1").arg(model.context().appState.portNumber));
    }
    if (history.skipped > 0) {
        notes << QString::fromUtf8(model.text(TXT_HISTORY_SKIPPED))
                     .replace(QStringLiteral("{count}"), QString::number(history.skipped));
    }
    const QString note = notes.join(u'\n');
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
    // Wide enough for every column where the screen allows it.
    const QMargins margins = layout->contentsMargins();
    const int tableWidth = table->horizontalHeader()->length() + 2 * table->frameWidth() +
                           table->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::clamp(tableWidth + margins.left() + margins.right(), kMinimumWidth,
                      std::max(kMinimumWidth, available.width() * 9 / 10)),
           std::min(kHeight, available.height() * 9 / 10));
}
