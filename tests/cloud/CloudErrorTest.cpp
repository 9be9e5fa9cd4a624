// The messages of the service errors, word for word.
#include "cloud/CloudError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Compares whole messages, so any change of wording has to be made here too.
TEST(CloudErrorText, EveryCaseReadsAsTheUserSeesIt)
{
    // The two server rows show that the code goes into the message as given, be it a word or a
    // number. tooLong puts its argument in as minutes: 4 reads "до 4 мин".
    const std::pair<CloudError, const char*> rows[] = {
        {CloudError::server("bad_json"), "Сервер ответил ошибкой (bad_json)"},
        {CloudError::server("0"), "Сервер ответил ошибкой (0)"},
        {CloudError::tooLong(4), "На твоём тарифе запись до 4 мин — файл сохранён на компьютере"},
        {CloudError::notSignedIn(), "Нужно войти в Quobix"},
        {CloudError::badEmail(), "Похоже, в адресе почты опечатка"},
        {CloudError::rateLimit(), "Слишком много попыток входа — попробуй через час"},
        {CloudError::mailFailed(), "Не получилось отправить письмо, попробуй ещё раз"},
        {CloudError::expired(), "Ссылка для входа устарела — запроси новую"},
        {CloudError::tooBig(), "Снимок слишком большой для загрузки"},
        {CloudError::dayLimit(), "Дневной лимит загрузок исчерпан"},
        {CloudError::network(), "Нет связи с quobix.ru"},
        {CloudError::quotaVideos(), "В облаке уже максимум записей для твоего тарифа"},
        {CloudError::quotaStorage(), "Место в облаке закончилось"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong message.
    for (const auto& [error, message] : rows)
        EXPECT_EQ(error.message(), QString::fromUtf8(message));
}
