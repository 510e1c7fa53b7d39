// The installer's question to the product website: has a newer patch than the one it carries been
// released?
//
// One HTTP client serves the whole installer process: a WinHTTP session in asynchronous mode, so
// that a call can be abandoned at once (its cancellation token, or the time limit of the whole
// exchange) without waiting for the network. Redirects are not followed, there is no cookie store,
// no automatic authentication and no header of our own (not even a User-Agent); the system's proxy
// settings and certificate checks apply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/website_address.h"
#include "common/winhttp_handle.h"
#include "installer/engine/patch_update_answer.h"
#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// Windows codes of the client's own failures, for the class tests below.
inline constexpr uint32_t kErrorHttpTimeout = 12002;    // ERROR_WINHTTP_TIMEOUT
inline constexpr uint32_t kErrorHttpCancelled = 12017;  // ERROR_WINHTTP_OPERATION_CANCELLED
inline constexpr uint32_t kErrorSocketTimeout = 10060;  // WSAETIMEDOUT: Wine's WinHTTP time-out

// The time limit of one exchange: connecting, sending, the response headers and the body.
inline constexpr std::chrono::milliseconds kHttpTimeLimit{4000};

// True when the chain holds a time-out (12002, or 10060 as Wine's WinHTTP reports it).
bool isHttpTimeout(const Error& error);
// True when the chain holds the cancellation of the call through its stop token.
bool isHttpCancelled(const Error& error);

struct HttpResponse {
    uint32_t status = 0;
    // The body of a 200 answer, at most the read limit of the call; empty for every other status.
    std::string body;
};

class HttpClient {
  public:
    explicit HttpClient(std::chrono::milliseconds timeLimit = kHttpTimeLimit);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET of `target` (path and query, already escaped; sent unchanged) on `site`. The body of a
    // 200 answer is read up to `readLimit` bytes; a caller that passes its limit + 1 sees an
    // oversized body by its length. Transport failures, the time limit and cancellation through
    // `stop` are system errors (Error::systemCode): see isHttpTimeout and isHttpCancelled. Safe
    // to call from several threads at once.
    Result<HttpResponse> get(std::stop_token stop, const WebsiteAddress& site,
                             std::string_view target, size_t readLimit);

  private:
    InternetHandle session_;  // empty when the session could not be opened
    uint32_t openError_ = 0;
    std::chrono::milliseconds timeLimit_;
};

// The client shared by the installer process, opened on first use.
HttpClient& processHttpClient();

// Asks the website at `baseAddress` (scheme, host, optional port: the DORVEX_WEBSITE build
// setting) for the latest release of `profile`'s patch: the patch endpoint, or the product
// listing when the profile names a product. None ("no information") when the profile has no
// update identity, nothing is published (404) or no listed product qualifies; an error for a
// transport failure, the time limit, cancellation through `stop`, another status ("yama sürümü
// sorgusu: HTTP %d") or an answer that breaks the rules ("yama sürümü yanıtı geçersiz", "ürün
// sürümü yanıtı geçersiz"). Keeps no state and takes no lock.
Result<std::optional<PatchUpdate>> checkPatchUpdate(std::stop_token stop, HttpClient& client,
                                                    std::string_view baseAddress,
                                                    const GameManifest& profile);
Result<std::optional<PatchUpdate>> checkPatchUpdate(std::stop_token stop, HttpClient& client,
                                                    const WebsiteAddress& site,
                                                    const GameManifest& profile);

}  // namespace dx
