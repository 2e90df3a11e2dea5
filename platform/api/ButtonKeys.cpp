/*
 * Adds Windows Enter behavior to Qt push buttons through one event filter on the application.
 * Return or Enter, with no modifier except the keypad one, clicks an enabled focused push button
 * and consumes the key. Every other event passes on unchanged. UseWindowsButtonKeys installs the
 * filter once per application instance, with the application as its parent.
 */
#include "platform/api/ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace platform {

namespace {

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad modifier is masked out, so keypad Enter counts, while Ctrl+Enter or
        // Shift+Enter pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(target);
        if (!button || !button->isEnabled()) return false;
        // Repeats are consumed without clicking, so holding Enter down presses the button once.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

}  // namespace

void UseWindowsButtonKeys() {
    static QCoreApplication* usedBy = nullptr;
    QCoreApplication* application = QCoreApplication::instance();
    // The static remembers the application that has the filter, so a second call adds none, while
    // a new application instance gets its own.
    if (!application || application == usedBy) return;
    usedBy = application;
    application->installEventFilter(new ButtonKeys(application));
}

}  // namespace platform
