#include "ui/enter_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace parkora::ui {

EnterNavigator::EnterNavigator(QWidget* screen) : QObject(screen), screen_(screen) {}

EnterNavigator* EnterNavigator::install(QWidget* screen) {
    auto* nav = new EnterNavigator(screen);
    qApp->installEventFilter(nav);
    return nav;
}

bool EnterNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        key->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    auto* field = qobject_cast<QWidget*>(watched);
    // Only the fields of this screen (check boxes included), not buttons or multi-line text,
    // where Enter means something of its own.
    if (!field || field->window() != screen_->window() || !screen_->isAncestorOf(field) ||
        qobject_cast<QPushButton*>(field) || qobject_cast<QToolButton*>(field) ||
        qobject_cast<QTextEdit*>(field) || qobject_cast<QPlainTextEdit*>(field)) {
        return false;
    }
    // The field gets the key first, then the focus moves on.
    QMetaObject::invokeMethod(
        screen_,
        [field] {
            if (!field->hasFocus()) {
                return;
            }
            for (QWidget* w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
                    w->window() == field->window()) {
                    w->setFocus(Qt::TabFocusReason);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace parkora::ui
