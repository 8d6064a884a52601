#pragma once

// How far a change has got towards the data file.
enum class SaveState {
    saved,  // in the file
    saving, // its write has not ended yet
    failed, // its write failed; kept in memory for the next write
};

// Picks a caller's own words for where its captures stand: a run kept only in
// memory never says "saved", whatever its writes do.
template <typename Text>
Text bySaveState(bool runsInMemory, SaveState state, Text inMemory, Text saving, Text failed, Text saved) {
    if (runsInMemory)
        return inMemory;
    switch (state) {
    case SaveState::saving: return saving;
    case SaveState::failed: return failed;
    case SaveState::saved: break;
    }
    return saved;
}
