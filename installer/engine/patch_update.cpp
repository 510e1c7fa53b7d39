#include "installer/engine/patch_update.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/utf.h"
#include "common/winhttp_handle.h"
#include "installer/platform/blanks.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

// What one asynchronous step of a request reports back from WinHTTP's threads. Shared between
// the calling thread and the status callback: the callback's reference (the request's context
// value) goes with the request handle's last notification, so an abandoned request may finish
// after its caller has returned.
struct Exchange {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool done = false;
    DWORD error = 0;
    DWORD bytesRead = 0;
    std::array<char, 16384> buffer;
};

using ExchangeRef = std::shared_ptr<Exchange>;

void CALLBACK onRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                              DWORD length) {
    if (context == 0)
        return;  // the connection handle, or the request before its context was set
    auto* ref = reinterpret_cast<ExchangeRef*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete ref;  // the handle's last notification
        return;
    }
    DWORD error = 0;
    DWORD bytesRead = 0;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            bytesRead = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            error = static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError;
            if (error == 0)
                error = ERROR_WINHTTP_INTERNAL_ERROR;
            break;
        default:
            return;
    }
    Exchange& exchange = **ref;
    {
        const std::lock_guard lock(exchange.mutex);
        exchange.done = true;
        exchange.error = error;
        exchange.bytesRead = bytesRead;
    }
    exchange.changed.notify_all();
}

// The text of a Windows or WinHTTP error code (WinHTTP keeps its texts in its own module).
std::string httpMessage(uint32_t code) {
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        wchar_t* raw = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                               FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
        std::wstring_view text(raw, raw ? length : 0);
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
            text.remove_suffix(1);
        std::string message = fromWide(text);
        if (raw)
            LocalFree(raw);
        if (!message.empty())
            return message;
    }
    return systemMessage(code);
}

// "GET <address>: <message>", keeping the code for the class tests.
Error httpError(uint32_t code, std::string_view address) {
    return Error::system(code, "GET " + std::string(address) + ": " + httpMessage(code));
}

// `text` percent-encoded with upper-case hex digits; bytes that `keep` accepts stay as they are,
// and a blank becomes "+" when `blankAsPlus` says so.
template <class Keep>
std::string percentEncode(std::string_view text, Keep keep, bool blankAsPlus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            out += c;
        } else if (blankAsPlus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// One path segment: everything but the unreserved characters is escaped, "/" included.
std::string escapePathSegment(std::string_view text) {
    return percentEncode(text, isUnreserved, false);
}

// A form-encoded query value: unreserved characters stay, a blank is "+".
std::string escapeQueryValue(std::string_view text) {
    return percentEncode(text, isUnreserved, true);
}

}  // namespace

bool isHttpTimeout(const Error& error) {
    return findInChain(error, [](const Error& e) {
               return e.systemCode() == kErrorHttpTimeout || e.systemCode() == kErrorSocketTimeout;
           }) != nullptr;
}

bool isHttpCancelled(const Error& error) {
    return findInChain(error, [](const Error& e) {
               return e.systemCode() == kErrorHttpCancelled;
           }) != nullptr;
}

HttpClient::HttpClient(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {
    // No user agent: the client sends no header of its own. The automatic proxy (Windows 8.1 and
    // later) also reads the proxy script; older systems take the system's static proxy setting.
    InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                       WINHTTP_FLAG_ASYNC));
    if (!session)
        session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) {
        openError_ = GetLastError();
        return;
    }
    // Child handles take the callback over from the session.
    if (WinHttpSetStatusCallback(
            session.get(), onRequestStatus,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        openError_ = GetLastError();
        return;
    }
    session_ = std::move(session);
}

namespace {

// One request in flight: the exchange its notifications fill, its handles, and what bounds every
// wait for it. Members go in reverse order: the request is closed before its connection, and the
// exchange outlives both (the callback holds a reference of its own).
struct PendingRequest {
    std::shared_ptr<Exchange> exchange = std::make_shared<Exchange>();
    InternetHandle connection;
    InternetHandle request;
    DWORD_PTR context = 0;  // the callback's reference, as the request's context value
    std::stop_token stop;
    std::chrono::steady_clock::time_point deadline;
    std::string address;  // for the error texts
};

// Opens the connection to `site` and the GET request of `target` on it.
Status openRequest(HINTERNET session, const WebsiteAddress& site, std::string_view target,
                   PendingRequest& pending) {
    pending.connection.reset(
        WinHttpConnect(session, site.host.c_str(), static_cast<INTERNET_PORT>(site.port), 0));
    if (!pending.connection)
        return fail(httpError(GetLastError(), pending.address));
    // The target is escaped already: WinHTTP sends it as it is.
    pending.request.reset(
        WinHttpOpenRequest(pending.connection.get(), L"GET", toWide(target).c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                           WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                               (site.secure ? WINHTTP_FLAG_SECURE : 0)));
    if (!pending.request)
        return fail(httpError(GetLastError(), pending.address));
    return {};
}

// Gives the callback its reference to the exchange, then sets the request's time limits and turns
// off cookies, redirects and authentication.
Status configureRequest(PendingRequest& pending, std::chrono::milliseconds timeLimit) {
    const HINTERNET request = pending.request.get();
    auto* callbackRef = new ExchangeRef(pending.exchange);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(callbackRef);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        const DWORD error = GetLastError();
        delete callbackRef;
        return fail(httpError(error, pending.address));
    }
    // From here on the callback owns callbackRef.
    pending.context = context;

    // WinHTTP's own time-outs end the work of an abandoned request as well. Its receive time-out
    // does not bound the wait for the response headers everywhere (Wine's WinHTTP): the
    // response time-out does.
    const int limit = static_cast<int>(timeLimit.count());
    DWORD responseLimit = static_cast<DWORD>(limit);
    DWORD disabled =
        WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    if (!WinHttpSetTimeouts(request, limit, limit, limit, limit) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseLimit,
                          sizeof responseLimit) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled))
        return fail(httpError(GetLastError(), pending.address));
    return {};
}

// Starts one asynchronous step and waits for its notification, the deadline or a stop request,
// whichever comes first. Leaving early closes the request (its owner), which abandons the step.
template <class Start>
Status awaitStep(PendingRequest& pending, Start start) {
    Exchange& exchange = *pending.exchange;
    {
        const std::lock_guard lock(exchange.mutex);
        exchange.done = false;
    }
    // The notification may come on this thread before `start` returns: no lock held here.
    if (!start())
        return fail(httpError(GetLastError(), pending.address));
    std::unique_lock lock(exchange.mutex);
    if (!exchange.changed.wait_until(lock, pending.stop, pending.deadline,
                                     [&] { return exchange.done; }))
        return fail(
            httpError(pending.stop.stop_requested() ? kErrorHttpCancelled : kErrorHttpTimeout,
                      pending.address));
    if (exchange.error != 0)
        return fail(httpError(exchange.error, pending.address));
    return {};
}

// Sends the request and waits for the response headers.
Status sendRequest(PendingRequest& pending) {
    if (Status sent = awaitStep(pending,
                                [&] {
                                    return WinHttpSendRequest(
                                        pending.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                        WINHTTP_NO_REQUEST_DATA, 0, 0, pending.context);
                                });
        !sent)
        return sent;
    return awaitStep(pending,
                     [&] { return WinHttpReceiveResponse(pending.request.get(), nullptr); });
}

Result<uint32_t> responseStatus(const PendingRequest& pending) {
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(
            pending.request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
        return fail(httpError(GetLastError(), pending.address));
    return uint32_t{status};
}

// The body up to `readLimit` bytes.
Result<std::string> readBody(PendingRequest& pending, size_t readLimit) {
    Exchange& exchange = *pending.exchange;
    std::string body;
    while (body.size() < readLimit) {
        const DWORD wanted =
            static_cast<DWORD>(std::min(exchange.buffer.size(), readLimit - body.size()));
        if (Status read = awaitStep(pending,
                                    [&] {
                                        return WinHttpReadData(pending.request.get(),
                                                               exchange.buffer.data(), wanted,
                                                               nullptr);
                                    });
            !read)
            return fail(std::move(read.error()));
        if (exchange.bytesRead == 0)
            break;  // the end of the body
        body.append(exchange.buffer.data(), exchange.bytesRead);
    }
    return body;
}

}  // namespace

Result<HttpResponse> HttpClient::get(std::stop_token stop, const WebsiteAddress& site,
                                     std::string_view target, size_t readLimit) {
    PendingRequest pending;
    pending.address = fromWide(site.base) + std::string(target);
    if (!session_)
        return fail(httpError(openError_, pending.address));
    if (stop.stop_requested())
        return fail(httpError(kErrorHttpCancelled, pending.address));
    pending.stop = std::move(stop);
    pending.deadline = std::chrono::steady_clock::now() + timeLimit_;

    if (Status opened = openRequest(session_.get(), site, target, pending); !opened)
        return fail(std::move(opened.error()));
    if (Status configured = configureRequest(pending, timeLimit_); !configured)
        return fail(std::move(configured.error()));
    if (Status sent = sendRequest(pending); !sent)
        return fail(std::move(sent.error()));
    Result<uint32_t> status = responseStatus(pending);
    if (!status)
        return fail(std::move(status.error()));
    HttpResponse response;
    response.status = *status;
    if (response.status != 200)
        return response;
    Result<std::string> body = readBody(pending, readLimit);
    if (!body)
        return fail(std::move(body.error()));
    response.body = std::move(*body);
    return response;
}

HttpClient& processHttpClient() {
    static HttpClient client;
    return client;
}

Result<std::optional<PatchUpdate>> checkPatchUpdate(std::stop_token stop, HttpClient& client,
                                                    std::string_view baseAddress,
                                                    const GameManifest& profile) {
    const std::optional<WebsiteAddress> site = parseWebsiteAddress(toWide(baseAddress));
    if (!site)
        return fail(errorf("ürün sitesi adresi geçersiz: %q", baseAddress));
    return checkPatchUpdate(std::move(stop), client, *site, profile);
}

Result<std::optional<PatchUpdate>> checkPatchUpdate(std::stop_token stop, HttpClient& client,
                                                    const WebsiteAddress& site,
                                                    const GameManifest& profile) {
    const std::string_view version = trimBlanks(profile.version);
    if (profile.updateSlug.empty() || version.empty())
        return std::optional<PatchUpdate>();

    const bool listing = !profile.productId.empty();
    const std::string slug = escapePathSegment(profile.updateSlug);
    const std::string target = listing ? "/api/v1/games/" + slug
                                       : "/api/v1/patches/" + slug +
                                             "/update?current_version=" + escapeQueryValue(version);
    const size_t limit = listing ? kProductListingBodyLimit : kPatchUpdateBodyLimit;

    Result<HttpResponse> response = client.get(std::move(stop), site, target, limit + 1);
    if (!response)
        return fail(std::move(response.error()));
    if (response->status == 404)
        return std::optional<PatchUpdate>();
    if (response->status != 200)
        return fail(errorf("yama sürümü sorgusu: HTTP %d", response->status));
    if (listing)
        return readProductListing(response->body, profile.productId, version);
    return readPatchUpdate(response->body, profile.updateSlug, version);
}

}  // namespace dx
