/*
 * Joins the saved text, guards screen steps against database errors, and keeps a scripted prompt
 * that logs each box before answering it.
 */
#include "cards/prompt.h"

#include "data/database.h"

#include <stdexcept>

namespace parkora::cards {

// An empty prefix gives the bare text; "Kart" and "Kart " both give "Kart Kayıt Edildi".
std::string savedMessage(std::string_view prefix) {
    std::string text(prefix);
    if (!text.empty() && text.back() != ' ') {
        text += ' ';
    }
    return text + "Kayıt Edildi";
}

// Only data::DbError is turned into a box; an exception of another type passes through to the
// caller.
bool reportErrors(Prompt& prompt, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const data::DbError& e) {
        prompt.error(e.what());
        return false;
    }
}

void QueuedPrompt::clear() {
    asked_.clear();
    answers_.clear();
}

void QueuedPrompt::information(const std::string& text) {
    asked_.push_back({Kind::Information, text});
}

bool QueuedPrompt::confirm(const std::string& text) {
    asked_.push_back({Kind::Confirm, text});
    if (answers_.empty()) {
        throw std::logic_error("No answer queued for the question: " + text);
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

void QueuedPrompt::error(const std::string& text) {
    asked_.push_back({Kind::Error, text});
}

} // namespace parkora::cards
