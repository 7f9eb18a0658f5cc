// Tuning of the C library's memory allocator for the scan's pattern of work.
#pragma once

namespace quenvo::platform {

// Every photo allocates and frees buffers of a few megabytes. By default glibc serves those with
// fresh mappings and hands them back to the system at once, so each photo pays again for page
// faults on memory it just released. Keeping them in the heap lets the next photo reuse them.
// Call once at start-up, before any thread starts.
void tune_allocator_for_scans();

}  // namespace quenvo::platform
