/*
 * Matches answers to the page's calls by id. A page message goes through hold() and, if not held,
 * noteCall(); its answer passes toPage(), which settles the id and queues the text for
 * takeOutgoing(). orphanAll() turns pending ids into orphans, and once toPage() has dropped the
 * last of them, nextHeld() releases the waiting messages in order. One mutex guards all this
 * state.
 */
#include "installer/shell/page_calls.h"

#include "common/utf.h"

namespace dx {
namespace {

// The id of a call or of an answer as JSON text; none for an event or a message without one.
std::optional<std::string> messageId(const Json& message) {
    if (!message.is_object())
        return std::nullopt;
    const auto id = message.find("id");
    if (id == message.end())
        return std::nullopt;
    // The JSON text keeps the number 1 and the string "1" apart as ids.
    return id->dump();
}

}  // namespace

bool PageCalls::hold(const std::string& text) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Messages still held also make a new one wait, so it cannot overtake them.
    if (orphaned_.empty() && held_.empty())
        return false;
    held_.push_back(text);
    return true;
}

void PageCalls::noteCall(const std::string& text) {
    if (Result<Json> message = parseJson(text))
        if (std::optional<std::string> id = messageId(*message)) {
            const std::lock_guard<std::mutex> hold(mutex_);
            pending_.insert(std::move(*id));
        }
}

std::optional<std::string> PageCalls::nextHeld() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (held_.empty() || !orphaned_.empty())
        return std::nullopt;
    std::string text = std::move(held_.front());
    held_.pop_front();
    return text;
}

PageCalls::Outgoing PageCalls::toPage(const Json& message) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const std::optional<std::string> id = messageId(message)) {
        // Erasing by iterator removes one entry, so an id orphaned twice awaits two answers.
        if (const auto orphan = orphaned_.find(*id); orphan != orphaned_.end()) {
            orphaned_.erase(orphan);
            return orphaned_.empty() ? Outgoing::lastOrphanGone : Outgoing::dropped;
        }
        if (const auto call = pending_.find(*id); call != pending_.end())
            pending_.erase(call);
    }
    // Invalid UTF-8 is replaced here, where the default dump would throw.
    outgoing_.push_back(toWide(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
    return Outgoing::queued;
}

std::deque<std::wstring> PageCalls::takeOutgoing() {
    std::deque<std::wstring> batch;
    const std::lock_guard<std::mutex> hold(mutex_);
    batch.swap(outgoing_);
    return batch;
}

void PageCalls::orphanAll() {
    const std::lock_guard<std::mutex> hold(mutex_);
    orphaned_.insert(pending_.begin(), pending_.end());
    pending_.clear();
    outgoing_.clear();
}

}  // namespace dx
