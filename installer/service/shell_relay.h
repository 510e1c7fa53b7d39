// The Shell the service is created with before any window host exists: it passes every request
// on to the host attached to it, and acts as "no application" while none is.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "installer/service/appservice.h"

namespace dx {

class ShellRelay : public Shell {
  public:
    // `host` (may be null) receives the requests from now on; it must stay alive until it is
    // replaced.
    void attach(Shell* host) {
        const std::unique_lock<std::shared_mutex> hold(mutex_);
        host_ = host;
    }

    bool hasApplication() const override {
        const std::shared_lock<std::shared_mutex> hold(mutex_);
        return host_ && host_->hasApplication();
    }
    Result<std::string> chooseFolder(const std::string& title) override {
        const std::shared_lock<std::shared_mutex> hold(mutex_);
        if (!host_)
            return fail(Error("uygulama penceresi bulunamadı"));
        return host_->chooseFolder(title);
    }
    void emit(std::string_view event, const Json& data) override {
        const std::shared_lock<std::shared_mutex> hold(mutex_);
        if (host_)
            host_->emit(event, data);
    }
    void minimize() override {
        const std::shared_lock<std::shared_mutex> hold(mutex_);
        if (host_)
            host_->minimize();
    }
    void close() override {
        const std::shared_lock<std::shared_mutex> hold(mutex_);
        if (host_)
            host_->close();
    }

  private:
    mutable std::shared_mutex mutex_;
    Shell* host_ = nullptr;
};

}  // namespace dx
