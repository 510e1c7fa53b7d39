// The splash's one question to the product website: is there a newer patch for this game?
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "splash/website.h"

namespace dx::splash {

// Largest answer body the splash reads.
inline constexpr size_t kMaxUpdateBodyBytes = 65536;

// Limits of one fetch: each WinHTTP phase, and the whole body read.
struct FetchLimits {
    std::chrono::milliseconds phaseTimeout{2000};
    std::chrono::milliseconds bodyDeadline{2000};
};

// GET of the update document for `version` from `website`: the body of a 200 answer, or empty on
// any failure (no connection, time-out, another status, a redirect, a body over 64 KiB or not
// complete within the body deadline). Cookies, redirects and authentication are off; the system's
// proxy and certificate checks apply.
std::string fetchUpdateDocument(const WebsiteAddress& website, std::string_view version,
                                const FetchLimits& limits = {});

// The same against this build's product website.
std::string fetchUpdateDocument(std::string_view version);

// Asks the website and deposits an offer into the pending slot when it reports one. Silent: every
// failure means no offer. Runs on the update-check thread.
void checkForPatchUpdate();

}  // namespace dx::splash
