/*
 * Checks the message texts, the scripted prompt and the error wrapper that other tests build on.
 * QueuedPrompt takes its answers beforehand and logs the boxes it is asked to show, so a test
 * queues answers, runs the code and then compares asked(). reportErrors shows a DbError through
 * that prompt and tells its caller whether the step finished.
 */
#include "cards/prompt.h"
#include "data/database.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace parkora;
using cards::QueuedPrompt;

namespace {

TEST(PromptTest, MessageTexts) {
    EXPECT_EQ(cards::savedMessage("Üye Bilgileri"), "Üye Bilgileri Kayıt Edildi");
    // An empty subject must also drop the separating space, so the text starts directly with
    // "Kayıt".
    EXPECT_EQ(cards::savedMessage(""), "Kayıt Edildi");
    EXPECT_STREQ(cards::kDeleteQuestion, "Bu Kayıt Silinecektir.\nDevam Etmek İsiyor musunuz ?");
}

TEST(PromptTest, QueuedPromptRecordsBoxesAndAnswersInOrder) {
    QueuedPrompt prompt;
    prompt.queueAnswer(true);
    prompt.queueAnswer(false);
    prompt.information("bilgi");
    EXPECT_TRUE(prompt.confirm("birinci"));
    EXPECT_FALSE(prompt.confirm("ikinci"));
    prompt.error("hata");
    const std::vector<QueuedPrompt::Asked> expected = {{QueuedPrompt::Kind::Information, "bilgi"},
                                                       {QueuedPrompt::Kind::Confirm, "birinci"},
                                                       {QueuedPrompt::Kind::Confirm, "ikinci"},
                                                       {QueuedPrompt::Kind::Error, "hata"}};
    EXPECT_EQ(prompt.asked(), expected);
    // A question nobody prepared an answer for is a fault of the test, not a silent "No".
    EXPECT_THROW(prompt.confirm("üçüncü"), std::logic_error);
}

TEST(PromptTest, ReportErrorsShowsTheDatabaseTextAndStopsTheStep) {
    QueuedPrompt prompt;
    EXPECT_FALSE(cards::reportErrors(prompt, [] { throw data::DbError("Sunucu metni"); }));
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0], (QueuedPrompt::Asked{QueuedPrompt::Kind::Error, "Sunucu metni"}));

    bool ran = false;
    EXPECT_TRUE(cards::reportErrors(prompt, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    // Still one box, the one from the failed step above: a step that succeeds shows nothing.
    EXPECT_EQ(prompt.asked().size(), 1u);
    // Faults of the program itself are not turned into operator messages.
    EXPECT_THROW(cards::reportErrors(prompt, [] { throw std::logic_error("bug"); }), std::logic_error);
}

} // namespace
