#pragma once

#include <QMessageBox>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

// Records every QMessageBox the application shows and closes it with OK as
// soon as its modal loop runs, so a handler that opens one returns and the
// test can assert what the operator was told. Create one before the code
// under test runs (WindowFixture has one: messageBoxes).
//
//     ASSERT_EQ(messageBoxes.boxes().size(), 1u);
//     EXPECT_EQ(messageBoxes.boxes()[0].title, "Invalid configuration");
class MessageBoxRecorder : public QObject {
    Q_OBJECT
public:
    struct Box {
        std::string title; // UTF-8
        std::string text;  // UTF-8
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* owner = nullptr; // the box's parent window
        bool modal = false;
        // The button Enter would press; NoButton where the box has none.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    // Installs itself as an application event filter until destroyed.
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

    // Runs inside each box's modal loop, before the box is closed: for
    // example to deliver timer ticks while the operator has not answered.
    void setWhileOpen(std::function<void(QMessageBox&)> action) { whileOpen_ = std::move(action); }
    // The button a box that asks (Yes and No) is closed with; No unless set.
    void answerQuestionsWith(QMessageBox::StandardButton button) { answer_ = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<Box> boxes_;
    std::function<void(QMessageBox&)> whileOpen_;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};
