#pragma once

#include <QLineEdit>

// A setting field: the operator can type or paste digits only, and no more
// than the typing limit; the text is aligned right. Text set by the program is
// shown whole, whatever it holds and however long it is, and the operator can
// still delete from it.
class DigitField : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitField(QWidget* parent = nullptr);

    // Largest number of characters the operator can type (0: no limit).
    void setTypingLimit(int characters);
    int typingLimit() const { return typingLimit_; }

    // Sets the text as the program does: never cut or refused. Emits
    // textChanged when the text differs, as QLineEdit::setText does.
    void setProgramText(const QString& text);

private:
    class OperatorValidator;
    friend class OperatorValidator;

    bool acceptsEdit(const QString& edited) const;

    int typingLimit_ = 0;
    bool programSetting_ = false;
    // The text before the operator's current edit; the validator compares the
    // edited text with it to see what was inserted.
    QString acceptedText_;
};
