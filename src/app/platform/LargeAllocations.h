#pragma once

// Keeps large memory blocks mapped on their own, so that a long list grows
// by remapping its pages rather than by a copy of it. Call once, early in
// main(). glibc raises its threshold for such blocks each time one is
// freed (up to 32 MiB), after which a list of 100,000 records lives on the
// heap, and each growth copies it whole and touches every new page: tens of
// milliseconds on the main thread for one appended record.
void keepLargeAllocationsMapped();
