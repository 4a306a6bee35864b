#pragma once
// Marks of a start-up, for the start-up bench: while MARLIX_STARTUP_TRACE names a file (a FIFO
// the bench reads), each first mark of a name writes "<name> <monotonic ns>" to it, so the
// bench can tell what a start waits on, and the loop watch writes the main thread's longer
// turns. Without the variable a mark costs one load.

namespace marlix {

namespace StartupTrace {

// Writes the mark once per name (later calls of the same name are ignored). Thread-safe.
void mark(const char* name);

// Writes the mark at every call (the chart's frames, for the drag-rate bench). Thread-safe.
void markEach(const char* name);

// Whether marks are written at all (the variable was set when the first mark was asked).
bool enabled();

// From now on, writes "gap <begin ns> <end ns>" for every stretch longer than 10 ms in which
// the calling thread's event loop did not come round (a 5-ms timer that fired late): what a
// user at the window feels as a freeze. The first turn after a mark is written whatever its
// length, so a gap line that ends after a mark says every longer turn before it was reported.
// Call it on the main thread once its loop runs; nothing happens when marks are not written.
void watchEventLoop();

} // namespace StartupTrace

} // namespace marlix
