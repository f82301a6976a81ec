#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace parkora::cards {

// The question a record screen asks before it deletes the current row (Yes / No).
inline constexpr const char* kDeleteQuestion = "Bu Kayıt Silinecektir.\nDevam Etmek İsiyor musunuz ?";

// The information a record screen shows after a row is stored: "<prefix> Kayıt Edildi".
std::string savedMessage(std::string_view prefix);

// The one place where screens ask the operator something. The program's implementation shows
// modal message boxes; tests queue the answers.
class Prompt {
public:
    virtual ~Prompt() = default;
    // A box with a single Yes button.
    virtual void information(const std::string& text) = 0;
    // A box with Yes and No; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // An error box, for instance with the database server's text.
    virtual void error(const std::string& text) = 0;
};

// Runs one step of a screen. A database error stops the step and reaches the operator through
// `prompt` with the server's text; returns false then. Work committed before the error stays.
bool reportErrors(Prompt& prompt, const std::function<void()>& step);

// A prompt for tests: records every box and answers questions from a queue.
class QueuedPrompt : public Prompt {
public:
    enum class Kind { Information, Confirm, Error };
    struct Asked {
        Kind kind;
        std::string text;
        bool operator==(const Asked&) const = default;
    };

    // The answer to the next confirm(); a confirm() with nothing queued is a fault of the test
    // and throws std::logic_error.
    void queueAnswer(bool yes) { answers_.push_back(yes); }
    const std::vector<Asked>& asked() const { return asked_; }
    std::size_t pendingAnswers() const { return answers_.size(); }
    void clear();

    void information(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void error(const std::string& text) override;

private:
    std::vector<Asked> asked_;
    std::deque<bool> answers_;
};

} // namespace parkora::cards
