#pragma once

// How far a change has got towards the data file.
enum class SaveState {
    saved,  // in the file
    saving, // its write has not ended yet
    failed, // its write failed; kept in memory for the next write
};
