// The bridge between the page and the service, free of any transport.
//
// The page sends calls {id, method, args}; each runs as the AppService method of that name on a
// worker of a small pool, so calls overlap (an install runs while CheckStatus answers). The answer
// is {id, result} or {id, error} with the service's own text. Events from the service go to the
// page as {event, data}. Every outgoing message passes through one ordered `send`, and an event
// is sent from the worker of the call that emits it before that call answers: the page sees the
// 8th of 8 progress events before the install's result.
//
// No exception leaves the dispatcher: a failing call answers with an error.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "installer/platform/json_decode.h"
#include "installer/service/appservice.h"

namespace dx {

class BridgeDispatcher {
  public:
    // Receives each outgoing message in order; called from the workers and from emit, one at a
    // time.
    using Send = std::function<void(const Json& message)>;

    // Workers run the calls; a call that finds every worker busy waits for one.
    BridgeDispatcher(AppService& service, Send send, size_t workers = 4);
    // Abandons every running call, drops the waiting ones unanswered and joins the workers.
    ~BridgeDispatcher();
    BridgeDispatcher(const BridgeDispatcher&) = delete;
    BridgeDispatcher& operator=(const BridgeDispatcher&) = delete;

    // Starts the call `method` with the JSON list `args`; the answer carries `id`.
    void call(const Json& id, std::string_view method, const Json& args);
    // A page message {id, method, args} as text; a message that is not one is answered with an
    // error (with the id when it has one).
    void receive(std::string_view message);
    // Sends an event to the page.
    void emit(std::string_view event, const Json& data);
    // The page no longer waits for the call(s) with `id`, or for any call: their stop tokens are
    // requested (CheckPatchUpdate gives up at once), and they still answer.
    void abandon(const Json& id);
    void abandonAll();

  private:
    struct Task {
        Json id;
        std::string method;
        Json args;
        std::stop_source stop;
    };
    void work();
    void answer(const Task& task, Result<Json> result);
    void deliver(const Json& message);

    AppService& service_;
    Send send_;
    std::mutex sendMutex_;  // keeps the outgoing messages in order

    std::mutex mutex_;
    // A plain condition variable and a flag set under the mutex: the stop-token wait of
    // std::condition_variable_any with std::jthread lost the destructor's wake-up now and then
    // under Wine (mingw-w64's threads), and the destructor waited for its workers for ever.
    std::condition_variable wake_;
    bool quitting_ = false;
    std::deque<Task> queue_;
    std::multimap<std::string, std::stop_source> running_;  // by the id's JSON text
    std::vector<std::thread> workers_;
};

// Runs `method` of `service` with `args` (a JSON list): the result as the page receives it, or
// the error of the method, of an unknown method or of wrong arguments. `stop` reaches
// CheckPatchUpdate. Never throws.
Result<Json> callServiceMethod(AppService& service, std::string_view method, const Json& args,
                               std::stop_token stop);

}  // namespace dx
