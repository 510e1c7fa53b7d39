// The one-entry hand-over of an update offer from the update-check thread to the UI thread.
#pragma once

#include <mutex>
#include <optional>

#include "splash/update_offer.h"

namespace dx::splash {

class PendingUpdateSlot {
  public:
    // Stores the offer, replacing one that is still there.
    void depositOffer(UpdateOffer offer);
    // Moves the stored offer out and leaves the slot empty; none when it is empty.
    std::optional<UpdateOffer> takeOffer();

  private:
    std::mutex mutex_;
    bool present_ = false;
    UpdateOffer offer_;
};

// The process's slot: filled at most once by the update check, emptied by whichever of the splash
// window's timer and the main flow takes it first.
PendingUpdateSlot& pendingUpdateSlot();

}  // namespace dx::splash
