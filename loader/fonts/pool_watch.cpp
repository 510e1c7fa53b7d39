#include "loader/fonts/pool_watch.h"

#include <windows.h>

#include <algorithm>

#include "loader/fonts/pool_candidates.h"

namespace dx::loader {

namespace {

// The walk starts where the old candidate walk did: nothing below is ever allocated.
constexpr uintptr_t kLowestAddress = 0x10000;

}  // namespace

PoolWatch::PoolWatch(uint64_t recordOffset, uint64_t walkEveryMs)
    : recordOffset_(recordOffset),
      walkEveryMs_(walkEveryMs),
      highest_(applicationSpace().highest) {}

std::optional<MemoryRegion> PoolWatch::query(uintptr_t address) {
    ++queries_;
    return queryRegion(address);
}

void PoolWatch::update(uint64_t now) {
    if (walkDue_ || now >= nextWalk_) {
        walkAll(now);
    } else {
        // From the highest index down, so that replacing a range keeps the lower indexes valid.
        const std::vector<size_t> large = largeFree_;
        for (auto index = large.rbegin(); index != large.rend(); ++index) {
            const Span& span = spans_[*index];
            const auto region = query(span.start);
            if (region && region->state == MEM_FREE && region->end == span.end)
                continue;
            if (!walkFreeRange(*index)) {
                walkAll(now);
                break;
            }
        }
    }
    promoteReservations();
}

std::optional<MemoryRegion> PoolWatch::recordRegionOf(uintptr_t base) {
    const auto first = query(base);
    if (!first || first->allocationBase != base) {
        lost_.push_back(base);
        return std::nullopt;
    }
    // Reserved but not yet committed at its base: not a candidate yet, but still the allocation.
    if (poolCandidateBase(*first, 0, highest_) != base)
        return std::nullopt;
    const auto records = query(base + recordOffset_);
    if (!records || records->allocationBase != base) {
        lost_.push_back(base);
        return std::nullopt;
    }
    return records;
}

void PoolWatch::forgetLostPools() {
    if (lost_.empty())
        return;
    for (const uintptr_t base : lost_)
        pools_.erase(std::remove(pools_.begin(), pools_.end(), base), pools_.end());
    lost_.clear();
    walkDue_ = true;
    searching_ = true;
}

void PoolWatch::walkAll(uint64_t now) {
    std::vector<Span> fresh;
    learn(kLowestAddress, highest_, spans_, fresh);
    spans_ = std::move(fresh);
    rebuildIndexes();
    walkDue_ = false;
    nextWalk_ = now + walkEveryMs_;
}

void PoolWatch::promoteReservations() {
    bool promoted = false;
    for (const size_t index : reservations_) {
        Span& span = spans_[index];
        const auto first = query(span.base);
        if (first && poolCandidateBase(*first, 0, highest_) == span.base) {
            span.role = Role::Pool;
            promoted = true;
        }
    }
    if (promoted)
        rebuildIndexes();
}

bool PoolWatch::walkFreeRange(size_t index) {
    const Span old = spans_[index];
    std::vector<Span> fresh;
    if (learn(old.start, old.end, {}, fresh) != old.end)
        return false;
    spans_.erase(spans_.begin() + static_cast<ptrdiff_t>(index));
    spans_.insert(spans_.begin() + static_cast<ptrdiff_t>(index), fresh.begin(), fresh.end());
    rebuildIndexes();
    return true;
}

uintptr_t PoolWatch::learn(uintptr_t address, uintptr_t to, const std::vector<Span>& known,
                           std::vector<Span>& out) {
    auto next = known.begin();
    while (address < to) {
        while (next != known.end() && next->start < address)
            ++next;
        if (next != known.end() && next->start == address && next->base != 0) {
            // Still an allocation with this base that reaches this span's last page: it holds the
            // whole span, as an allocation is one piece of address space. (Had it been reserved
            // again larger, the next query finds the rest as a span of the same allocation.)
            const auto last = query(next->end - 1);
            if (last && last->allocationBase == next->base) {
                out.push_back(*next);
                address = next->end;
                continue;
            }
        }
        const auto region = query(address);
        if (!region || region->end <= address)
            break;
        if (region->state == MEM_FREE) {
            out.push_back({address, region->end, 0, Role::None});
            address = region->end;
            continue;
        }
        const uintptr_t base = region->allocationBase;
        uintptr_t end = region->end;
        while (end < highest_) {
            const auto more = query(end);
            if (!more || more->allocationBase != base || more->end <= end)
                break;
            end = more->end;
        }
        // Judged from the allocation's first region, also for a span that begins inside it: only
        // private memory can be a pool, and only once that region is committed.
        Role role = Role::None;
        if (base + recordOffset_ > base && base + recordOffset_ < end) {
            const auto first = address == base ? region : query(base);
            if (first && first->allocationBase == base && first->type == MEM_PRIVATE) {
                if (poolCandidateBase(*first, 0, highest_) == base)
                    role = Role::Pool;
                else if (!first->committed())
                    role = Role::Reservation;
            }
        }
        out.push_back({address, end, base, role});
        address = end;
    }
    return address;
}

void PoolWatch::rebuildIndexes() {
    const std::vector<uintptr_t> before = std::move(pools_);
    pools_.clear();
    reservations_.clear();
    largeFree_.clear();
    for (size_t i = 0; i < spans_.size();) {
        if (spans_[i].base != 0) {
            if (spans_[i].role == Role::Pool &&
                std::find(pools_.begin(), pools_.end(), spans_[i].base) == pools_.end())
                pools_.push_back(spans_[i].base);
            if (spans_[i].role == Role::Reservation)
                reservations_.push_back(i);
            ++i;
            continue;
        }
        // A run of adjacent free spans (the system may report one free range in pieces): a pool
        // fits only when the run is longer than the record offset.
        size_t end = i + 1;
        while (end < spans_.size() && spans_[end].base == 0 &&
               spans_[end].start == spans_[end - 1].end)
            ++end;
        if (spans_[end - 1].end - spans_[i].start > recordOffset_)
            for (size_t j = i; j < end; ++j)
                largeFree_.push_back(j);
        i = end;
    }
    // A pool not known before ends a search; one that is no longer there begins it.
    const auto absentFrom = [](const std::vector<uintptr_t>& bases) {
        return [&bases](uintptr_t base) {
            return std::find(bases.begin(), bases.end(), base) == bases.end();
        };
    };
    if (std::any_of(pools_.begin(), pools_.end(), absentFrom(before)))
        searching_ = false;
    else if (std::any_of(before.begin(), before.end(), absentFrom(pools_)))
        searching_ = true;
}

}  // namespace dx::loader
