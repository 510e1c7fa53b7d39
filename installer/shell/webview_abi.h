// Our own declarations of the few web-view runtime (WebView2) interfaces the window host uses,
// written from their published slot order. Every interface lists every slot up to the last one we
// call, in order; slots we never call are declared as placeholders (`slotN`), which keeps the
// layout without naming their parameters. All methods return HRESULT with the Windows x64
// calling convention; strings the runtime returns are freed with CoTaskMemFree.
#pragma once

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace dx::webview {

// Filled in by the add_ methods to name a registration for later removal. The runtime writes 64
// bits through the pointer, so the size is fixed.
struct EventToken {
    int64_t value;
};
// Byte order A, R, G, B in memory.
struct Color {
    // The order of the members is the layout the runtime reads, so braces take alpha first: {255,
    // r, g, b} is opaque.
    BYTE a, r, g, b;
};
// Both types cross the binary boundary, Color by value and EventToken through a pointer; a changed
// size would corrupt the call without a compile error.
static_assert(sizeof(EventToken) == 8 && sizeof(Color) == 4);

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL.
inline constexpr int kResourceContextAll = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC.
inline constexpr int kMoveFocusProgrammatic = 0;
// COREWEBVIEW2_PROCESS_FAILED_KIND: the values the host tells apart.
inline constexpr int kBrowserProcessExited = 0;
inline constexpr int kRenderProcessExited = 1;
inline constexpr int kRenderProcessUnresponsive = 2;

// Takes up one entry of the virtual table. The number is the entry's zero-based index, and
// IUnknown fills 0 to 2, so an interface's own methods start at 3. A placeholder must not be
// called, since its parameters are not declared; to use one, replace it in place by the full
// signature.
#define DX_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot##n() = 0

// Declared ahead because the handler interfaces below take pointers to interfaces defined after
// them.
struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct WebMessageArgs;
struct ResourceRequestArgs;
struct ResourceRequest;
struct ResourceResponse;
struct NavigationCompletedArgs;
struct ProcessFailedArgs;

// The handler interfaces down to ProcessFailed run the other way: this program implements them and
// the runtime calls Invoke, which must be the single method after IUnknown. The object passed in
// is borrowed for the call, so an implementation that keeps it has to add a reference.
struct EnvironmentCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, Environment* created) = 0;
};
// The outcome of CreateCoreWebView2Controller; `created` is of use only when `error` is a success
// code.
struct ControllerCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, Controller* created) = 0;
};
struct WebMessageReceived : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, WebMessageArgs* args) = 0;
};
// Called while the runtime waits for an answer to a request; the answer is given through `args`
// before returning.
struct ResourceRequested : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, ResourceRequestArgs* args) = 0;
};
struct NavigationCompleted : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, NavigationCompletedArgs* args) = 0;
};
struct ProcessFailed : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, ProcessFailedArgs* args) = 0;
};

struct Environment : IUnknown {
    // Slot 3. Returns before the controller exists; a success code only means that the request was
    // taken, and the outcome comes through `done`.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                                   ControllerCompleted* done) = 0;
    // Slot 4. `content` may be null for an answer without a body, and several headers in the one
    // text are separated by a carriage return and line feed.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                                LPCWSTR reason, LPCWSTR headers,
                                                                ResourceResponse** response) = 0;
};

// Hosts the view inside a parent window. Declared methods and placeholders together must run from
// 3 to 25 without a gap, because Controller2 continues from there.
struct Controller : IUnknown {
    DX_SLOT(3);
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    DX_SLOT(5);
    // Slot 6. The rectangle is in client coordinates of the parent window and is passed by value.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    DX_SLOT(7);
    DX_SLOT(8);
    DX_SLOT(9);
    DX_SLOT(10);
    DX_SLOT(11);
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
    DX_SLOT(13);
    DX_SLOT(14);
    DX_SLOT(15);
    DX_SLOT(16);
    DX_SLOT(17);
    DX_SLOT(18);
    DX_SLOT(19);
    DX_SLOT(20);
    DX_SLOT(21);
    DX_SLOT(22);
    // Slot 23, after the ten placeholders 13 to 22.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Slot 25, the last of the base interface. The view comes back with a reference that the
    // caller owns.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** webView) = 0;
};

// ICoreWebView2Controller2: the controller's slots, then the background colour.
struct Controller2 : Controller {
    // Numbering goes on from the base, whose last slot is 25. Inserting or dropping a line in
    // Controller would shift this and make the colour call land on another method.
    DX_SLOT(26);
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// The slots run from 3 to 57. When a placeholder becomes a real method, the numbers on both sides
// show whether the count still holds: add_NavigationCompleted stands between 14 and 16, so it is
// 15.
struct WebView : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) = 0;
    DX_SLOT(4);
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    DX_SLOT(6);
    DX_SLOT(7);
    DX_SLOT(8);
    DX_SLOT(9);
    DX_SLOT(10);
    DX_SLOT(11);
    DX_SLOT(12);
    DX_SLOT(13);
    DX_SLOT(14);
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(NavigationCompleted* handler,
                                                              EventToken* token) = 0;
    DX_SLOT(16);
    DX_SLOT(17);
    DX_SLOT(18);
    DX_SLOT(19);
    DX_SLOT(20);
    DX_SLOT(21);
    DX_SLOT(22);
    DX_SLOT(23);
    DX_SLOT(24);
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailed* handler,
                                                        EventToken* token) = 0;
    DX_SLOT(26);
    // Slot 27. `done` is typed as plain IUnknown, which is enough for a caller that passes null
    // and does not wait for the script's registration.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                          IUnknown* done) = 0;
    DX_SLOT(28);
    DX_SLOT(29);
    DX_SLOT(30);
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    // Slot 32. The text must be valid JSON; the page receives the parsed value.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    DX_SLOT(33);
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceived* handler,
                                                             EventToken* token) = 0;
    DX_SLOT(35);
    DX_SLOT(36);
    DX_SLOT(37);
    DX_SLOT(38);
    DX_SLOT(39);
    DX_SLOT(40);
    DX_SLOT(41);
    DX_SLOT(42);
    DX_SLOT(43);
    DX_SLOT(44);
    DX_SLOT(45);
    DX_SLOT(46);
    DX_SLOT(47);
    DX_SLOT(48);
    DX_SLOT(49);
    DX_SLOT(50);
    DX_SLOT(51);
    DX_SLOT(52);
    DX_SLOT(53);
    DX_SLOT(54);
    // Slot 55. The event is raised only for requests that match a filter, so a handler needs
    // AddWebResourceRequestedFilter as well.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ResourceRequested* handler,
                                                               EventToken* token) = 0;
    DX_SLOT(56);
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) = 0;
};

// Getters and setters alternate here: each placeholder with an odd number is the getter of the
// setter after it, from slot 4 for scripts up to slot 20 for the error page.
struct Settings : IUnknown {
    DX_SLOT(3);
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) = 0;
    DX_SLOT(5);
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) = 0;
    DX_SLOT(7);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL on) = 0;
    DX_SLOT(9);
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) = 0;
    DX_SLOT(11);
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) = 0;
    DX_SLOT(13);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) = 0;
    DX_SLOT(15);
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) = 0;
    DX_SLOT(17);
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) = 0;
    DX_SLOT(19);
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) = 0;
};

// ICoreWebView2Settings2 adds the user agent (21, 22); ICoreWebView2Settings3 after it the
// browser's own accelerator keys (F5, Ctrl+R, Ctrl+P, Ctrl+F, the developer tools' keys).
struct Settings3 : Settings {
    // Goes on from slot 20 of the base. Slots 21 and 22 belong to the second interface, 23 and 24
    // to the third, which is why its identity has to be asked for before this setter is called.
    DX_SLOT(21);
    DX_SLOT(22);
    DX_SLOT(23);
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) = 0;
};

// Each getter hands out a newly allocated string that the caller frees.
struct WebMessageArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Fails when the page posted something other than a string, which lets a caller fall back to
    // get_WebMessageAsJson.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};

struct ResourceRequestArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ResourceRequest** request) = 0;
    DX_SLOT(4);
    // Slot 5. A request that gets no response here is carried on by the runtime as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ResourceResponse* response) = 0;
};

struct ResourceRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    DX_SLOT(4);
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
};

// Has no methods declared because the host only passes it from CreateWebResourceResponse to
// put_Response; IUnknown is enough to release it.
struct ResourceResponse : IUnknown {};

struct NavigationCompletedArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
    // COREWEBVIEW2_WEB_ERROR_STATUS.
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* status) = 0;
};

// The kind is written as a plain int and compares with the process constants above.
struct ProcessFailedArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* kind) = 0;
};

#undef DX_SLOT

// Interface identities.
inline constexpr GUID kIidEnvironmentCompleted = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
// Handler takes the identity of its interface as a template argument and answers QueryInterface
// for it, so each one has to be paired with the right interface.
inline constexpr GUID kIidControllerCompleted = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr GUID kIidWebMessageReceived = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr GUID kIidResourceRequested = {
    0xAB00B74C, 0x15F1, 0x4646, {0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71}};
// Asked of a controller at run time; a runtime without the interface refuses, and the caller goes
// on without the colour.
inline constexpr GUID kIidController2 = {
    0xC979903E, 0xD4CA, 0x4228, {0x92, 0xEB, 0x47, 0xEE, 0x3F, 0xA9, 0x6E, 0xAB}};
inline constexpr GUID kIidNavigationCompleted = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
inline constexpr GUID kIidProcessFailed = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
// Asked of the settings object; a refusal means the runtime has no switch for the accelerator
// keys.
inline constexpr GUID kIidSettings3 = {
    0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
inline constexpr GUID kIidEnvironment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};

// The client library's entry: (true, 0 = installed runtime, user data folder, options (null),
// completion handler).
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(BOOL, int, LPCWSTR, IUnknown*,
                                                              EnvironmentCompleted*);

}  // namespace dx::webview
