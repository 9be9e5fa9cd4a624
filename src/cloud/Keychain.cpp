/*
 * Keeps the sign-in token in the system keyring with a copy in memory in front of it. Keyring
 * calls pass through one queue and run one at a time, each answer starting the next step. Once the
 * copy is known, reads are served from it, while set() changes it at once and lets the keyring
 * follow. Callbacks carry the generation or epoch they began with, so late answers can be told
 * from current ones. The state has no lock, so all calls must come from one thread.
 */
#include "cloud/Keychain.h"

#include "platform/SecretStore.h"
#include "platform/SleepAwareDelay.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <qcorofuture.h>

#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;
using TokenRead = Result<std::optional<QString>>;

constexpr int kReadAttempts = 3;
constexpr auto kReadRetryWait = 1s;

const QString kUnreadable = QStringLiteral(
    "Не получилось прочитать вход в Quobix из хранилища паролей — проверь, что оно разблокировано, и попробуй ещё раз");

// One step of keyring work; calls `next` once the keyring has answered.
using Step = std::function<void(std::function<void()> next)>;

struct State {
    // `absent` is a known answer, "no token", and is served without reading again; `unread` means
    // the keyring still has to be asked.
    enum class Cache { unread, absent, present };

    SecretStore* store = nullptr;
    Cache cache = Cache::unread;
    QString value;
    // Counts `set` calls, so a read that was overtaken by one never overwrites the copy.
    quint64 generation = 0;

    std::deque<Step> steps;
    // True while a step is waiting for its answer; enqueue then only appends.
    bool running = false;
    // Changes when tests put another keyring in place: answers of the old one are dropped.
    quint64 epoch = 0;

    // Stays true through the retries and the waits between them, until finishRead.
    bool reading = false;
    std::vector<std::function<void(const TokenRead&)>> readers;

    SecretStore& keyring() { return store ? *store : SecretStore::system(); }
    TokenRead cached() const
    {
        return cache == Cache::present ? TokenRead(std::optional<QString>(value)) : TokenRead(std::optional<QString>());
    }
};

State& state()
{
    static State instance;
    return instance;
}

void runNext()
{
    State& s = state();
    if (s.steps.empty()) {
        s.running = false;
        return;
    }
    s.running = true;
    // Taken off the queue before it is called, because a step that answers at once re-enters
    // runNext.
    Step step = std::move(s.steps.front());
    s.steps.pop_front();
    step([epoch = s.epoch] {
        if (state().epoch == epoch)
            runNext();
    });
}

void enqueue(Step step)
{
    State& s = state();
    s.steps.push_back(std::move(step));
    if (!s.running)
        runNext();
}

void finishRead(const TokenRead& result)
{
    State& s = state();
    s.reading = false;
    // The list is moved out before the calls, since a reader may ask again and add to s.readers
    // during the loop.
    const auto readers = std::move(s.readers);
    s.readers.clear();
    for (const auto& reader : readers)
        reader(result);
}

Step readStep(quint64 generation, int attempt);

// A read that failed: asks again after a short wait, unless a `set` has answered meanwhile.
void retryRead(quint64 generation, int attempt)
{
    SleepAwareDelay::after(kReadRetryWait, QCoreApplication::instance(), [generation, attempt, epoch = state().epoch] {
        State& s = state();
        if (s.epoch != epoch)
            return;
        if (s.generation != generation)
            finishRead(s.cached());
        else
            enqueue(readStep(generation, attempt));
    });
}

void readAnswered(const SecretStore::Answer& answer, quint64 generation, int attempt)
{
    State& s = state();
    if (s.generation != generation) {
        // A `set` came in while the keyring was being read: its value is the answer.
        finishRead(s.cached());
    } else if (answer.outcome == SecretStore::Outcome::Done) {
        s.cache = State::Cache::present;
        s.value = answer.secret;
        finishRead(s.cached());
    } else if (answer.outcome == SecretStore::Outcome::NotFound) {
        s.cache = State::Cache::absent;
        s.value.clear();
        finishRead(s.cached());
    } else if (attempt < kReadAttempts) {
        retryRead(generation, attempt + 1);
    } else {
        // The copy stays `unread`, so the failure is not remembered and the next request asks the
        // keyring afresh.
        finishRead(Failure {kUnreadable});
    }
}

Step readStep(quint64 generation, int attempt)
{
    return [generation, attempt](std::function<void()> next) {
        state().keyring().read(QLatin1String(Keychain::service), QLatin1String(Keychain::key),
            [next, generation, attempt, epoch = state().epoch](const SecretStore::Answer& answer) {
                if (state().epoch != epoch)
                    return;
                // Releases the queue first, so other steps need not wait for this read's retries.
                next();
                readAnswered(answer, generation, attempt);
            });
    };
}

// Asks for the token; `done` runs at once when the copy is known, else after the read. Calls
// that come while a read is under way share it.
void ask(std::function<void(const TokenRead&)> done)
{
    State& s = state();
    if (s.cache != State::Cache::unread) {
        done(s.cached());
        return;
    }
    s.readers.push_back(std::move(done));
    if (s.reading)
        return;
    s.reading = true;
    enqueue(readStep(s.generation, 1));
}

} // namespace

namespace Keychain {

QCoro::Task<Result<std::optional<QString>>> token()
{
    QPromise<TokenRead> promise;
    QFuture<TokenRead> future = promise.future();
    promise.start();
    // Shared because `done` must be copyable and QPromise is not. The future keeps the result, so
    // an answer given before the co_await below is not lost.
    auto shared = std::make_shared<QPromise<TokenRead>>(std::move(promise));
    ask([shared](const TokenRead& result) {
        shared->addResult(result);
        shared->finish();
    });
    co_return co_await future;
}

void set(const std::optional<QString>& value, std::function<void(bool stored)> stored)
{
    State& s = state();
    // Makes a read already under way give its readers this new value instead of what the keyring
    // returns.
    ++s.generation;
    // Changed before the keyring answers, so token() gives the new value at once, even if the
    // write fails later. A caller that cares must act on `stored` being false.
    s.cache = value ? State::Cache::present : State::Cache::absent;
    s.value = value.value_or(QString());
    enqueue([value, stored = std::move(stored)](std::function<void()> next) {
        auto answered = [next, stored](const SecretStore::Answer& answer) {
            // The queue moves on before the caller is told, so `stored` may itself call set().
            next();
            if (stored)
                stored(answer.outcome == SecretStore::Outcome::Done);
        };
        SecretStore& keyring = state().keyring();
        if (value)
            keyring.write(QLatin1String(service), QLatin1String(key), *value, answered);
        else
            keyring.remove(QLatin1String(service), QLatin1String(key), answered);
    });
}

void useStore(SecretStore* store)
{
    State& s = state();
    s.store = store;
    s.cache = State::Cache::unread;
    s.value.clear();
    ++s.generation;
    ++s.epoch;
    s.steps.clear();
    // Reset by hand: the old step's answer is now ignored and would never call runNext, so the new
    // queue would otherwise stay blocked.
    s.running = false;
    s.reading = false;
    s.readers.clear();
}

} // namespace Keychain
