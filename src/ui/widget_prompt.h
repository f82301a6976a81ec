#pragma once

#include "cards/prompt.h"

class QWidget;

namespace parkora::ui {

// The program's prompt: modal message boxes over `parent`, Turkish buttons ("Evet", "Hayır").
class WidgetPrompt final : public cards::Prompt {
public:
    explicit WidgetPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void information(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void error(const std::string& text) override;

private:
    QWidget* parent_;
};

} // namespace parkora::ui
