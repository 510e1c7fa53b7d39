// The completion and event handlers the web-view session gives the runtime: each forwards the
// runtime's call to a function of the session.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "installer/shell/webview_abi.h"

namespace dx::webview {

// A completion or event handler of ours: real reference counts, and an answer to
// QueryInterface for IUnknown and its own interface only. No exception leaves Invoke.
template <class Interface, const GUID& kIid, class... Args>
class Handler final : public Interface {
  public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return invoke_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    std::function<HRESULT(Args...)> invoke_;
    std::atomic<ULONG> references_{1};
};

using EnvironmentHandler =
    Handler<EnvironmentCompleted, kIidEnvironmentCompleted, HRESULT, Environment*>;
using ControllerHandler =
    Handler<ControllerCompleted, kIidControllerCompleted, HRESULT, Controller*>;
using MessageHandler =
    Handler<WebMessageReceived, kIidWebMessageReceived, WebView*, WebMessageArgs*>;
using ResourceHandler =
    Handler<ResourceRequested, kIidResourceRequested, WebView*, ResourceRequestArgs*>;
using NavigationHandler =
    Handler<NavigationCompleted, kIidNavigationCompleted, WebView*, NavigationCompletedArgs*>;
using FailureHandler = Handler<ProcessFailed, kIidProcessFailed, WebView*, ProcessFailedArgs*>;

}  // namespace dx::webview
