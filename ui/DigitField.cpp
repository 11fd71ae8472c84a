#include "ui/DigitField.h"

#include <QValidator>
#include <algorithm>

// Judges each edit by what it inserts rather than by the whole result: text
// the program set may hold anything, and deleting from it must stay possible.
class DigitField::OperatorValidator : public QValidator {
public:
    explicit OperatorValidator(DigitField* field) : QValidator(field), field_(field) {}

    State validate(QString& input, int&) const override {
        return field_->acceptsEdit(input) ? Acceptable : Invalid;
    }

private:
    DigitField* field_;
};

DigitField::DigitField(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new OperatorValidator(this));
    // Connected before anyone else, so the accepted text is current when
    // other receivers of textChanged run.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { acceptedText_ = text; });
}

void DigitField::setTypingLimit(int characters) {
    typingLimit_ = std::max(0, characters);
}

void DigitField::setProgramText(const QString& text) {
    programSetting_ = true;
    setText(text);
    programSetting_ = false;
    // QLineEdit does not emit textChanged for an unchanged text, so keep the
    // record in step here too.
    acceptedText_ = text;
}

bool DigitField::acceptsEdit(const QString& edited) const {
    if (programSetting_) {
        return true;
    }
    const QString& before = acceptedText_;
    // The inserted part lies between the common prefix and the common suffix.
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), edited.size());
    while (prefix < shorter && before[prefix] == edited[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == edited[edited.size() - 1 - suffix]) {
        ++suffix;
    }
    const QStringView inserted = QStringView(edited).mid(prefix, edited.size() - prefix - suffix);
    if (inserted.isEmpty()) {
        return true; // only deleted: always allowed, even from an over-long text
    }
    const bool digitsOnly = std::all_of(inserted.begin(), inserted.end(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digitsOnly && (typingLimit_ == 0 || edited.size() <= typingLimit_);
}
