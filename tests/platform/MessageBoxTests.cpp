// The message box as a display shows it, on the offscreen screen: a long
// path or name wraps inside the box, the box fits the screen, and the whole
// text is there to read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <memory>
#include <string>

#include "platform/api/MessageBox.h"
#include "support/TestApplication.h"

namespace {

const QChar kZeroWidthSpace(0x200B);

std::string RuleName() {
    std::string name;
    for (int i = 0; name.size() < 300; ++i) name += i % 7 == 0 ? static_cast<char>('a' + i % 26) : 'R';
    return name;
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Each break stands between two whole characters: never inside a surrogate
// pair or before a combining mark.
bool BreaksOnlyBetweenCharacters(const QString& text) {
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text.at(i) != kZeroWidthSpace) continue;
        if (text.at(i - 1).isHighSurrogate() || text.at(i + 1).isLowSurrogate() || text.at(i + 1).isMark()) return false;
    }
    return true;
}

struct LongText {
    const char* name;
    std::string prompt;
};

const LongText kLongTexts[] = {
    {"PathInASentence",
     "The rule file C:\\Program Files\\Quarnel\\Rules\\" + RuleName() + ".DAT could not be read."},
    {"BarePath", "C:\\Program Files\\Quarnel\\Rules\\" + RuleName() + ".DAT"},
    // A letter and a combining diaeresis: one character that is never split.
    {"DecomposedLetters", "Regel " + Repeated("U\xcc\x88" "berwachungo\xcc\x88", 25) + ".DAT"},
    // Letters outside the first plane, each a pair of UTF-16 units.
    {"SurrogatePairs", "C:\\Rules\\" + Repeated("\xf0\x9d\x90\x91\xf0\x9d\x90\x9e", 90) + ".DAT"},
};

void PrintTo(const LongText& text, std::ostream* out) { *out << text.name; }

class LongMessage : public ::testing::TestWithParam<LongText> {
protected:
    void SetUp() override { testsupport::TestApplication(); }
};

TEST_P(LongMessage, WrapsInsideABoxThatFitsTheScreen) {
    const std::string& prompt = GetParam().prompt;
    const std::unique_ptr<QMessageBox> box = platform::MakeMessageBox(prompt, vb::vbCritical, "Quarnel");
    box->show();
    QCoreApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << "box " << box->frameGeometry().width() << " wide";

    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(QString(label->text()).remove(kZeroWidthSpace).toStdString(), prompt);
    EXPECT_TRUE(BreaksOnlyBetweenCharacters(label->text()));
    EXPECT_TRUE(box->rect().contains(label->geometry()));
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
}

INSTANTIATE_TEST_SUITE_P(Texts, LongMessage, ::testing::ValuesIn(kLongTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShortMessage, KeepsItsTextAsGivenAndAnswersTheButtonClicked) {
    testsupport::TestApplication();
    const std::string prompt = "Delete the rule C:\\Program Files\\Quarnel\\Rules\\Service Stopped.DAT?";
    const int buttons = vb::vbYesNoCancel + vb::vbQuestion + vb::vbDefaultButton2;
    const std::unique_ptr<QMessageBox> box = platform::MakeMessageBox(prompt, buttons, "Quarnel Config");
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), prompt);
    EXPECT_EQ(box->windowTitle().toStdString(), "Quarnel Config");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
    box->show();
    box->button(QMessageBox::Yes)->click();
    EXPECT_EQ(platform::AnswerOf(*box, buttons), vb::vbYes);
}

}  // namespace
