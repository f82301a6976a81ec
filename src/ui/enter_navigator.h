#pragma once

#include <QObject>

class QWidget;

namespace parkora::ui {

// The data-entry convention: Enter (or the keypad's Enter) moves the focus to the next field in
// tab order; the key still reaches the field. Install on a screen with install(screen); it
// watches every child widget.
class EnterNavigator final : public QObject {
public:
    static EnterNavigator* install(QWidget* screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterNavigator(QWidget* screen);
    QWidget* screen_;
};

} // namespace parkora::ui
