// The harvest texts of the stand-in game (harvest_texts.h), laid out in the world's pool
// allocation like its other entries: one entry page in the entry window, keys and texts in a far
// region of two committed pages whose last text runs to the end of the region without a zero byte.
// No game thread reads them.
#pragma once

#include "tests/standin/game_memory.h"

namespace dx::standin {

// After startGameWorld: false when the world is not there.
bool layOutHarvestTexts(const PoolLayout& layout);

}  // namespace dx::standin
