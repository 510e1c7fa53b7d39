/*
 * Passes an update offer between threads through one mutex-guarded slot.
 */
#include "splash/pending_update_slot.h"

#include <utility>

namespace dx::splash {

void PendingUpdateSlot::depositOffer(UpdateOffer offer) {
    std::lock_guard lock(mutex_);
    // The flag, not the offer's content, marks the slot as full; both change under the same lock.
    offer_ = std::move(offer);
    present_ = true;
}

std::optional<UpdateOffer> PendingUpdateSlot::takeOffer() {
    std::lock_guard lock(mutex_);
    if (!present_)
        return std::nullopt;
    present_ = false;
    return std::exchange(offer_, UpdateOffer{});
}

PendingUpdateSlot& pendingUpdateSlot() {
    static PendingUpdateSlot slot;
    return slot;
}

}  // namespace dx::splash
