/*
 * Fetches one small document over WinHTTP and turns it into an offer for the pending slot.
 * checkForPatchUpdate drives the flow: the one-argument overload supplies the product website, the
 * other performs the request, readUpdateOffer judges the body, and a version that comes back is
 * deposited. Failure travels as an empty string, so a caller cannot tell a time-out from a refused
 * status or an empty 200 answer.
 */
#include "splash/update_check.h"

#include <windows.h>
#include <winhttp.h>

#include "common/winhttp_handle.h"
#include "splash/pending_update_slot.h"
#include "splash/update_offer.h"

namespace dx::splash {
std::string fetchUpdateDocument(const WebsiteAddress& website, std::string_view version,
                                const FetchLimits& limits) {
    // The version is appended unchanged: the shipped one needs no escaping.
    std::string path(kUpdatePathPrefix);
    path.append(version);
    // Widens byte by byte, which is correct only while the path is ASCII.
    const std::wstring widePath(path.begin(), path.end());

    InternetHandle session(WinHttpOpen(kUserAgent.data(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return {};
    const int timeout = static_cast<int>(limits.phaseTimeout.count());
    // One value bounds resolving, connecting, sending and receiving separately, so with the
    // default of 2000 ms the phases together can take longer than two seconds.
    if (!WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout))
        return {};
    // The receive time-out above does not bound the wait for the response headers on every
    // WinHTTP (Wine's); this option does.
    DWORD responseTimeout = static_cast<DWORD>(timeout);
    WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                     sizeof responseTimeout);

    InternetHandle connection(WinHttpConnect(session.get(), website.host.c_str(),
                                             static_cast<INTERNET_PORT>(website.port), 0));
    if (!connection)
        return {};
    InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", widePath.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              website.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request)
        return {};
    DWORD disabled =
        WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    // With redirects off, a 3xx answer arrives here as it is and fails the check for 200 below.
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof disabled))
        return {};
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return {};
    if (!WinHttpReceiveResponse(request.get(), nullptr))
        return {};

    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                             WINHTTP_NO_HEADER_INDEX) ||
        status != 200)
        return {};

    std::string body;
    char buffer[4096];
    // The clock is checked only between reads, so a blocked read can run past the deadline by up
    // to its own time-out.
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(limits.bodyDeadline.count());
    while (GetTickCount64() < deadline) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &read))
            return {};
        // A successful read of zero bytes marks the end; this is the only exit that returns a
        // body.
        if (read == 0)
            return body;
        // Tested before appending, so the body never exceeds the limit: 65000 + 536 bytes pass,
        // 65000 + 537 are refused.
        if (body.size() + read > kMaxUpdateBodyBytes)
            return {};
        body.append(buffer, read);
    }
    return {};  // the deadline passed before the body ended
}

std::string fetchUpdateDocument(std::string_view version) {
    const std::optional<WebsiteAddress>& website = productWebsite();
    if (!website)
        return {};
    return fetchUpdateDocument(*website, version);
}

void checkForPatchUpdate() {
    // Nothing may escape the worker thread: any failure means no offer.
    try {
        const std::string body = fetchUpdateDocument(kInstalledPatchVersion);
        if (body.empty())
            return;
        // The answer is read with our own JSON reader, which needs no COM apartment.
        const std::string latest = readUpdateOffer(body, kInstalledPatchVersion);
        // The website check guards the dereference below.
        if (latest.empty() || !productWebsite())
            return;
        pendingUpdateSlot().depositOffer(
            makeUpdateOffer(latest, patchPageAddress(*productWebsite())));
    } catch (...) {
    }
}

}  // namespace dx::splash
