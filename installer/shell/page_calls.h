// The page's calls and the messages back to it, across a reload of the page.
//
// A page numbers its calls from 1 again after a reload, so an answer to a call of the page before
// it would be taken by the new page as the answer to its own call of that number. When the page
// is given up (its render process failed), the calls it left unanswered become orphans: their
// answers are dropped, and the new page's calls are held until no orphan is left. An install the
// old page started goes on in the service, and the new page's status check must read the folder
// it leaves, not one half written.
//
// Any thread may answer; the messages for the page are taken on the window's thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "installer/platform/json_decode.h"

namespace dx {

class PageCalls {
  public:
    // Whether the page's message `text` waits for the orphans to answer; if not, it may go to the
    // service now (after noteCall).
    bool hold(const std::string& text);
    // Notes a call of the page that goes to the service as waiting for its answer.
    void noteCall(const std::string& text);
    // The oldest held message once no orphan is left; none while one is, or when none is held.
    std::optional<std::string> nextHeld();

    enum class Outgoing {
        queued,          // a message for the page shown, to be sent on the window's thread
        dropped,         // an orphan's answer
        lastOrphanGone,  // the last orphan's answer: the held messages may go on
    };
    // A message of the service for the page: an answer, or an event.
    Outgoing toPage(const Json& message);
    // The messages queued for the page, oldest first, leaving none.
    std::deque<std::wstring> takeOutgoing();

    // The page is given up: its unanswered calls become orphans, its unsent messages are dropped.
    void orphanAll();

  private:
    std::mutex mutex_;                   // guards the four members below
    std::deque<std::wstring> outgoing_;  // messages for the page, sent on the window's thread
    // The calls of the page shown that have not answered yet, by their id's JSON text.
    std::multiset<std::string> pending_;
    // Those of a page that was given up.
    std::multiset<std::string> orphaned_;
    // The page's messages held until no orphan is left.
    std::deque<std::string> held_;
};

}  // namespace dx
