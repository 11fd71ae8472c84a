#include "uisupport/OperatorInput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace operatorinput {

void typeInto(QWidget* field, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(field);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromStdString(text));
    ASSERT_EQ(edit->text().toStdString(), text) << edit->objectName().toStdString();
}

void click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void choose(QComboBox* combo, int index) {
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
    ASSERT_TRUE(index >= 0 && index < combo->count());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace operatorinput
