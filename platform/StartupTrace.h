#pragma once
// Marks of a start-up, for the start-up bench: while MARLIX_STARTUP_TRACE names a file (a FIFO
// the bench reads), each first mark of a name writes "<name> <monotonic ns>" to it, so the
// bench can tell what a first start waits on. Without the variable a mark costs one load.

namespace marlix {

namespace StartupTrace {

// Writes the mark once per name (later calls of the same name are ignored). Thread-safe.
void mark(const char* name);

// Writes the mark at every call (the chart's frames, for the drag-rate bench). Thread-safe.
void markEach(const char* name);

// Whether marks are written at all (the variable was set when the first mark was asked).
bool enabled();

} // namespace StartupTrace

} // namespace marlix
