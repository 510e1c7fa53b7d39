/*
 * Lets the page call AppService by method name and turns each outcome into JSON. A table pairs
 * every callable name with its argument kinds and a lambda, and a call runs only after its
 * arguments match that row. receive parses a message and queues a Task, a worker moves it to
 * running_ while it executes, and answer passes the outcome to deliver. mutex_ guards the queue,
 * the running calls and the quit flag; sendMutex_ covers only sending, so a slow send does not
 * hold up queueing. The service must outlive the dispatcher, whose destructor waits for workers
 * still using it.
 */
#include "installer/service/bridge_dispatcher.h"

#include <chrono>
#include <exception>
#include <initializer_list>
#include <optional>

#include "installer/platform/installer_log.h"

namespace dx {
namespace {

// A folder is a text that the log may show (the game root); other texts of the page are not
// logged.
enum class ArgKind { text, folder, flag };

// What the page passes to a method, and how its answer becomes JSON.
struct Method {
    std::string_view name;
    // Does not own its elements; they stay valid because the table initialised with them has
    // static storage.
    std::initializer_list<ArgKind> args;
    // Called only after checkArgs accepted `args`, so the lambdas index it without tests of their
    // own.
    Result<Json> (*run)(AppService& service, const Json& args, std::stop_token stop);
};

// Drops the strings a successful call returned: the page gets [] whatever the list held.
Json emptyList(const std::vector<std::string>&) {
    return Json::array();
}

// Hands an error on unchanged and calls `convert` only on success, so the converters need no
// failure case.
template <class T, class Convert>
Result<Json> toPage(Result<T> result, Convert convert) {
    if (!result)
        return fail(std::move(result.error()));
    return convert(*result);
}

// Success without a value becomes JSON null, which still reaches the page as a result and not as
// an error.
Result<Json> toPage(Status status) {
    if (!status)
        return fail(std::move(status.error()));
    return Json(nullptr);
}

// Needs arguments that checkArgs has accepted: index `i` must exist and hold a string.
std::string text(const Json& args, size_t i) {
    return args[i].get<std::string>();
}

bool flag(const Json& args, size_t i) {
    return args[i].get<bool>();
}

constexpr ArgKind kText = ArgKind::text;
constexpr ArgKind kFolder = ArgKind::folder;
constexpr ArgKind kFlag = ArgKind::flag;

// A name without a row here is answered as unknown. The kinds and the indexes in a lambda must
// change together: InstallWithOptions accepts ["D:\Game", true, false, true] and reads indexes 0
// to 3, so a kind removed from its row would let index 3 be read past the end.
const Method kMethods[] = {
    {"DetectGame",
     {},
     [](AppService& s, const Json&, std::stop_token) {
         return toPage(s.DetectGame(), [](const std::string& root) { return Json(root); });
     }},
    {"BrowseFolder",
     {},
     [](AppService& s, const Json&, std::stop_token) {
         return toPage(s.BrowseFolder(), [](const std::string& folder) { return Json(folder); });
     }},
    {"CheckStatus",
     {kFolder},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.CheckStatus(text(a, 0)),
                       [](const StatusReport& report) { return toJson(report); });
     }},
    {"Install",
     {kFolder},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.Install(text(a, 0)), emptyList);
     }},
    {"InstallWithOptions",
     {kFolder, kFlag, kFlag, kFlag},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.InstallWithOptions(text(a, 0), flag(a, 1), flag(a, 2), flag(a, 3)),
                       emptyList);
     }},
    {"Uninstall",
     {kFolder},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.Uninstall(text(a, 0)), emptyList);
     }},
    {"LaunchGame",
     {kFolder},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.LaunchGame(text(a, 0)));
     }},
    {"CheckPatchUpdate",
     {},
     [](AppService& s, const Json&, std::stop_token stop) {
         // The one row that hands the stop token on, so abandoning any other call does not shorten
         // it. A check that finds no update succeeds with null.
         return toPage(s.CheckPatchUpdate(stop), [](const std::optional<PatchUpdate>& update) {
             return update ? toJson(*update) : Json(nullptr);
         });
     }},
    {"OpenURL",
     {kText},
     [](AppService& s, const Json& a, std::stop_token) { return toPage(s.OpenURL(text(a, 0))); }},
    {"OpenWebsite",
     {},
     [](AppService& s, const Json&, std::stop_token) -> Result<Json> {
         // No result is taken from the service here, so the lambda makes the null answer itself.
         // The explicit return type is needed: a lambda deduced to return Json would not convert
         // to the `run` pointer.
         s.OpenWebsite();
         return Json(nullptr);
     }},
    {"CreateSupportBundle",
     {kFolder},
     [](AppService& s, const Json& a, std::stop_token) {
         return toPage(s.CreateSupportBundle(text(a, 0)),
                       [](const SupportBundleResult& result) { return toJson(result); });
     }},
    {"ShowSupportBundle",
     {},
     [](AppService& s, const Json&, std::stop_token) { return toPage(s.ShowSupportBundle()); }},
    {"MinimizeApp",
     {},
     [](AppService& s, const Json&, std::stop_token) -> Result<Json> {
         s.MinimizeApp();
         return Json(nullptr);
     }},
    {"CloseApp",
     {},
     [](AppService& s, const Json&, std::stop_token) -> Result<Json> {
         s.CloseApp();
         return Json(nullptr);
     }},
};

// Null when `args` fits `method`; otherwise the error the page gets.
std::optional<Error> checkArgs(const Method& method, const Json& args) {
    if (!args.is_array())
        return errorf("%s: bağımsız değişkenler liste olmalı, %s verildi", method.name,
                      jsonKind(args));
    // Must come before the loop, which indexes `args` by the number of expected kinds.
    if (args.size() != method.args.size())
        return errorf("%s: %d bağımsız değişken beklenir, %d verildi", method.name,
                      method.args.size(), args.size());
    size_t i = 0;
    for (ArgKind kind : method.args) {
        // `i` moves on before the messages use it, so they count from 1: a bad value at index 1 is
        // reported as argument 2.
        const Json& arg = args[i++];
        if ((kind == ArgKind::text || kind == ArgKind::folder) && !arg.is_string())
            return errorf("%s: %d. bağımsız değişken metin olmalı, %s verildi", method.name, i,
                          jsonKind(arg));
        if (kind == ArgKind::flag && !arg.is_boolean())
            return errorf("%s: %d. bağımsız değişken true/false olmalı, %s verildi", method.name, i,
                          jsonKind(arg));
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Turns exceptions into errors as well, because one that left a worker's thread function would end
// the whole program.
Result<Json> runServiceMethod(AppService& service, std::string_view name, const Json& args,
                              std::stop_token stop) {
    try {
        for (const Method& method : kMethods) {
            if (method.name != name)
                continue;
            // Null arguments count as an empty list, here and in the run below: null fits
            // DetectGame, while Install reports 0 arguments where 1 is expected.
            if (std::optional<Error> error =
                    checkArgs(method, args.is_null() ? Json::array() : args))
                return fail(*error);
            return method.run(service, args.is_null() ? Json::array() : args, stop);
        }
        return fail(errorf("bilinmeyen yöntem: %q", name));
    } catch (const std::exception& e) {
        return fail(errorf("%s: iç hata: %s", name, e.what()));
    } catch (...) {
        return fail(errorf("%s: iç hata", name));
    }
}

// The folder argument of a call, for its log line; empty when it has none.
std::string folderArgument(std::string_view name, const Json& args) {
    // Also runs for calls that checkArgs refused, so it tests the shape of `args` again. OpenURL's
    // argument has the kind text and therefore yields nothing.
    for (const Method& method : kMethods)
        if (method.name == name && method.args.size() > 0 &&
            *method.args.begin() == ArgKind::folder && args.is_array() && !args.empty() &&
            args[0].is_string())
            return args[0].get<std::string>();
    return {};
}

}  // namespace

Result<Json> callServiceMethod(AppService& service, std::string_view name, const Json& args,
                               std::stop_token stop) {
    // A steady clock, so a change of the system time cannot distort the duration. Time spent
    // waiting in the queue is not included.
    const auto start = std::chrono::steady_clock::now();
    Result<Json> result = runServiceMethod(service, name, args, stop);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::string detail = format("method=%s", {name});
    if (const std::string folder = folderArgument(name, args); !folder.empty())
        detail += " root=" + quote(folder);
    detail += format(" ms=%d", {static_cast<int64_t>(ms)});
    // The line is written once the method is over; a call still running has none yet.
    if (result)
        logEvent("service_call", detail + " result=ok");
    else
        logEvent("service_call", detail + " result=error message=" + quote(result.error().text()));
    return result;
}

BridgeDispatcher::BridgeDispatcher(AppService& service, Send send, size_t workers)
    : service_(service), send_(std::move(send)) {
    // The threads start in the body, when every member they use has been constructed. With 0
    // workers, calls would queue and never run.
    for (size_t i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

BridgeDispatcher::~BridgeDispatcher() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        queue_.clear();
        for (auto& [id, stop] : running_)
            stop.request_stop();
        // Set under the mutex, so a worker cannot test the flag, miss the change and then sleep
        // through the wake-up.
        quitting_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which a finishing worker needs to remove its entry. Running
    // calls still answer here, so `send_` must work until the destructor returns, and a method
    // that ignores its token delays it.
    for (std::thread& worker : workers_)
        worker.join();
}

void BridgeDispatcher::call(const Json& id, std::string_view method, const Json& args) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // The task holds its own copies, so the caller's arguments may go away at once, and gets a
        // stop source of its own.
        queue_.push_back(Task{id, std::string(method), args, {}});
    }
    wake_.notify_one();
}

void BridgeDispatcher::receive(std::string_view message) {
    // Declared outside the try block so the handler can still answer with the id if something
    // throws after it was read.
    Json id = nullptr;
    try {
        Result<Json> parsed = parseJson(message);
        if (!parsed) {
            deliver(Json{{"id", nullptr}, {"error", "geçersiz çağrı: " + parsed.error().text()}});
            return;
        }
        const Json& call = *parsed;
        // Read before the method is checked, so {"id": 7} without a method is answered with an
        // error for 7.
        if (call.is_object() && call.contains("id"))
            id = call["id"];
        if (!call.is_object() || !call.contains("method") || !call["method"].is_string()) {
            deliver(Json{{"id", id}, {"error", "geçersiz çağrı: yöntem adı yok"}});
            return;
        }
        // `this->` is needed because the local `call` hides the method. Arguments of a wrong type
        // are not refused here but by checkArgs on the worker.
        this->call(id, call["method"].get<std::string>(),
                   call.contains("args") ? call["args"] : Json::array());
    } catch (const std::exception& e) {
        deliver(Json{{"id", id}, {"error", std::string("geçersiz çağrı: ") + e.what()}});
    }
}

// Sends on the caller's own thread and does not pass through the task queue.
void BridgeDispatcher::emit(std::string_view event, const Json& data) {
    deliver(Json{{"event", event}, {"data", data}});
}

// A waiting task stays in the queue and later runs with its stop already requested, so it still
// gets an answer.
void BridgeDispatcher::abandon(const Json& id) {
    const std::string key = id.dump();
    const std::lock_guard<std::mutex> hold(mutex_);
    for (Task& task : queue_)
        if (task.id == id)
            task.stop.request_stop();
    // A range, because the page may have several calls running under the same id.
    for (auto [at, end] = running_.equal_range(key); at != end; ++at)
        at->second.request_stop();
}

void BridgeDispatcher::abandonAll() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (Task& task : queue_)
        task.stop.request_stop();
    for (auto& [id, stop] : running_)
        stop.request_stop();
}

void BridgeDispatcher::work() {
    for (;;) {
        Task task;
        std::multimap<std::string, std::stop_source>::iterator entry;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // Quitting is tested before the queue is touched, so a worker that wakes for the
            // shutdown takes no further task.
            wake_.wait(hold, [this] { return quitting_ || !queue_.empty(); });
            if (quitting_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
            // Done under the same lock as the removal from the queue, so abandon finds the call in
            // one place or the other. The copied stop source shares its state with the task's.
            entry = running_.emplace(task.id.dump(), task.stop);
        }
        Result<Json> result =
            callServiceMethod(service_, task.method, task.args, task.stop.get_token());
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            // Erased by iterator, which removes this call alone when others share its id; changes
            // to other multimap entries leave the iterator valid. It goes before the answer, so an
            // id reused afterwards meets no old entry.
            running_.erase(entry);
        }
        answer(task, std::move(result));
    }
}

void BridgeDispatcher::answer(const Task& task, Result<Json> result) {
    Json message = Json::object();
    message["id"] = task.id;
    if (result)
        message["result"] = std::move(*result);
    else
        message["error"] = result.error().text();
    deliver(message);
}

void BridgeDispatcher::deliver(const Json& message) {
    // Held while `send_` runs, so `send_` must not call emit on the same thread: the mutex is not
    // recursive.
    const std::lock_guard<std::mutex> hold(sendMutex_);
    try {
        send_(message);
    } catch (...) {
        // A transport that fails loses this message only; the page may have gone.
    }
}

}  // namespace dx
