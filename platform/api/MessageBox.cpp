/*
 * Routes MsgBox and modal Show through one of three paths. Queued test answers or actions come
 * first, then a real Qt dialog when a display exists, and otherwise a default answer or an
 * unattended show-and-close. Both queues are process-wide deques consumed from the front and
 * emptied by ClearMessageBoxQueue. MakeMessageBox and AnswerOf translate VB button flags to Qt
 * standard buttons and back. EscapeAnswer and DefaultMessageBoxAnswer decide what a box closed
 * without a click returns.
 */
#include "platform/api/MessageBox.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <deque>
#include <vector>

#include "platform/api/DebugOutput.h"
#include "platform/api/Program.h"
#include "platform/host/QtPlatform.h"

namespace platform {

namespace {

std::deque<int>& QueuedAnswers() {
    static std::deque<int> answers;
    return answers;
}

std::deque<std::function<void(QWidget*)>>& QueuedModalActions() {
    static std::deque<std::function<void(QWidget*)>> actions;
    return actions;
}

std::vector<int> ButtonsOf(int buttons) {
    // The low three bits pick the button set. vbOKOnly and the unlisted values 6 and 7 give a
    // single OK.
    switch (buttons & 0x7) {
        case vb::vbOKCancel: return {vb::vbOK, vb::vbCancel};
        case vb::vbAbortRetryIgnore: return {vb::vbAbort, vb::vbRetry, vb::vbIgnore};
        case vb::vbYesNoCancel: return {vb::vbYes, vb::vbNo, vb::vbCancel};
        case vb::vbYesNo: return {vb::vbYes, vb::vbNo};
        case vb::vbRetryCancel: return {vb::vbRetry, vb::vbCancel};
        default: return {vb::vbOK};
    }
}

const char* AnswerName(int answer) {
    switch (answer) {
        case vb::vbOK: return "OK";
        case vb::vbCancel: return "Cancel";
        case vb::vbAbort: return "Abort";
        case vb::vbRetry: return "Retry";
        case vb::vbIgnore: return "Ignore";
        case vb::vbYes: return "Yes";
        case vb::vbNo: return "No";
        default: return "?";
    }
}

QMessageBox::StandardButton StandardButtonOf(int answer) {
    switch (answer) {
        case vb::vbCancel: return QMessageBox::Cancel;
        case vb::vbAbort: return QMessageBox::Abort;
        case vb::vbRetry: return QMessageBox::Retry;
        case vb::vbIgnore: return QMessageBox::Ignore;
        case vb::vbYes: return QMessageBox::Yes;
        case vb::vbNo: return QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(int buttons) {
    // Bits 4 to 6 pick the icon, and combinations outside the four styles, such as 80, show no
    // icon.
    switch (buttons & 0x70) {
        case vb::vbCritical: return QMessageBox::Critical;
        case vb::vbQuestion: return QMessageBox::Question;
        case vb::vbExclamation: return QMessageBox::Warning;
        case vb::vbInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// The answer when the box is closed with its close box or Escape, as Windows
// gives it: Cancel where there is one, OK for a single OK button.
int EscapeAnswer(const std::vector<int>& answers) {
    for (int answer : answers)
        if (answer == vb::vbCancel) return answer;
    // A box without Cancel and with several buttons, such as Yes/No or Abort/Retry/Ignore, returns
    // 0, so no escape button is set.
    return answers.size() == 1 ? answers.front() : 0;
}

constexpr QChar kZeroWidthSpace(0x200B);

QString WithBreaksBetweenCharacters(const QString& word) {
    QString broken;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
    // Walks grapheme boundaries, so a zero-width space never splits a surrogate pair or separates
    // a base character from its combining marks.
    for (qsizetype at = 0; at < word.size();) {
        const qsizetype next = characters.toNextBoundary();
        if (at > 0) broken += kZeroWidthSpace;
        broken += word.mid(at, next - at);
        at = next;
    }
    return broken;
}

// Qt breaks a line only between words, so a word longer than the box's line
// would run past its edge. A word of more than kLongWord characters gets a
// zero-width space between its characters, where Qt may break it.
QString WithBreaksInLongWords(const QString& text) {
    constexpr qsizetype kLongWord = 40;
    QString broken;
    // Splits the text into alternating runs of blank and non-blank characters and rebuilds it run
    // by run.
    for (qsizetype at = 0; at < text.size();) {
        const bool blank = text.at(at).isSpace();
        // The run ends where isSpace flips. For example, a 45-character path gets 44 zero-width
        // spaces, while a 40-character word gets none.
        qsizetype end = at;
        while (end < text.size() && text.at(end).isSpace() == blank) ++end;
        const QString piece = text.mid(at, end - at);
        broken += blank || piece.size() <= kLongWord ? piece : WithBreaksBetweenCharacters(piece);
        at = end;
    }
    return broken;
}

int AnswerOfStandardButton(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok: return vb::vbOK;
        case QMessageBox::Cancel: return vb::vbCancel;
        case QMessageBox::Abort: return vb::vbAbort;
        case QMessageBox::Retry: return vb::vbRetry;
        case QMessageBox::Ignore: return vb::vbIgnore;
        case QMessageBox::Yes: return vb::vbYes;
        case QMessageBox::No: return vb::vbNo;
        default: return 0;
    }
}

int ShowQtMessageBox(const std::string& prompt, int buttons, const std::string& title) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(prompt, buttons, title);
    box->exec();
    // AnswerOf reads the clicked button after exec returns and falls back when the box closed
    // without one.
    return AnswerOf(*box, buttons);
}

std::string WindowText(QWidget* window) {
    return "\"" + window->windowTitle().toStdString() + "\" (" + window->objectName().toStdString() + ")";
}

int ResultOf(QWidget* window) {
    auto* dialog = qobject_cast<QDialog*>(window);
    return dialog ? dialog->result() : 0;
}

int RunWithoutUser(QWidget* window, const std::function<void(QWidget*)>& action) {
    // The QPointer notices if the action or the close deletes the window. The window is then not
    // touched again and 0 is returned.
    QPointer<QWidget> guard(window);
    win::OutputDebugStringA("\tShowModal " + WindowText(window) + (action ? " driven by a test" : " without a display"));
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    if (action) action(window);
    // Closes the window only if the action left it visible, as its close box would. An action that
    // already closed it is left alone.
    if (guard && guard->isVisible()) {
        win::OutputDebugStringA("\tShowModal " + WindowText(guard) + " closed");
        guard->close();
    }
    return guard ? ResultOf(guard) : 0;
}

class CloseWatcher : public QObject {
public:
    // Parented to the window, so the filter is deleted along with it.
    CloseWatcher(QWidget* window, QEventLoop* loop) : QObject(window), loop_(loop) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Hide, not Close, ends the wait, so hiding the form also returns from Show. The event
        // itself is passed on unfiltered.
        if (event->type() == QEvent::Hide) loop_->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop* loop_;
};

int RunModalWithUser(QWidget* window) {
    // A QDialog runs its own modal loop and returns its result code.
    if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    // Also quits the loop when the window is deleted while it is shown.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    new CloseWatcher(window, &loop);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // Enters the loop only if the window is still alive and visible after show(). Otherwise no
    // Hide would arrive to end the loop.
    if (guard && guard->isVisible()) loop.exec();
    return 0;
}

std::function<void(QWidget*)> TakeModalAction() {
    auto& actions = QueuedModalActions();
    if (actions.empty()) return {};
    auto action = std::move(actions.front());
    actions.pop_front();
    return action;
}

}  // namespace

void QueueMessageBoxAnswer(int answer) { QueuedAnswers().push_back(answer); }

void QueueModalAction(std::function<void(QWidget*)> action) {
    QueuedModalActions().push_back(std::move(action));
}

void ClearMessageBoxQueue() {
    QueuedAnswers().clear();
    QueuedModalActions().clear();
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& prompt, int buttons, const std::string& title) {
    auto box = std::make_unique<QMessageBox>(IconOf(buttons), QString::fromStdString(title),
                                             WithBreaksInLongWords(QString::fromStdString(prompt)));
    const std::vector<int> answers = ButtonsOf(buttons);
    const int defaultAnswer = DefaultMessageBoxAnswer(buttons);
    const int escapeAnswer = EscapeAnswer(answers);
    for (int answer : answers) {
        QPushButton* button = box->addButton(StandardButtonOf(answer));
        if (answer == defaultAnswer) box->setDefaultButton(button);
        if (answer == escapeAnswer) box->setEscapeButton(button);
    }
    return box;
}

int AnswerOf(const QMessageBox& box, int buttons) {
    // A clicked standard button maps straight back to its answer. With none, for example after the
    // title bar's close box, the escape answer is used, and failing that the default.
    if (const int answer = AnswerOfStandardButton(box.standardButton(box.clickedButton()))) return answer;
    const int escapeAnswer = EscapeAnswer(ButtonsOf(buttons));
    return escapeAnswer ? escapeAnswer : DefaultMessageBoxAnswer(buttons);
}

int DefaultMessageBoxAnswer(int buttons) {
    const std::vector<int> answers = ButtonsOf(buttons);
    // Bits 8 and 9 index the button list. For example, vbYesNo + vbDefaultButton2 (4 + 256) gives
    // index 1, which answers vbNo.
    const std::size_t index = static_cast<std::size_t>((buttons >> 8) & 0x3);
    // An index past the buttons falls back to the first, so vbDefaultButton3 on a two-button box
    // answers its first button.
    return index < answers.size() ? answers[index] : answers.front();
}

}  // namespace platform

namespace vb {

int Show(QWidget* form, FormShowConstants modal) {
    if (!form) return 0;
    if (modal == vbModeless) {
        form->show();
        return 0;
    }
    // A queued action is taken even when a display exists, so a test drives the form the same way
    // everywhere. Each modal Show consumes at most one action.
    auto action = platform::TakeModalAction();
    if (action || !platform::HasDisplay()) return platform::RunWithoutUser(form, action);
    return platform::RunModalWithUser(form);
}

int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    const std::string shownTitle = title.empty() ? App::Title() : title;
    auto& queued = platform::QueuedAnswers();
    int answer = 0;
    // A queued answer wins even with a display. It is returned as given and is not checked against
    // the box's buttons.
    if (!queued.empty()) {
        answer = queued.front();
        queued.pop_front();
    } else if (platform::HasDisplay()) {
        answer = platform::ShowQtMessageBox(prompt, buttons, shownTitle);
    } else {
        answer = platform::DefaultMessageBoxAnswer(buttons);
    }
    win::OutputDebugStringA("\tMsgBox \"" + shownTitle + "\": " + prompt + " -> " + platform::AnswerName(answer));
    return answer;
}

}  // namespace vb
