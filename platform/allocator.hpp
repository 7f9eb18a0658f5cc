// Tuning of the C library's memory allocator for the scan's pattern of work.
#pragma once

namespace quenvo::platform {

// Every photo allocates and frees buffers of a few megabytes. By default glibc serves those with
// fresh mappings and hands them back to the system at once, so each photo pays again for page
// faults on memory it just released. Keeping them in the heap lets the next photo reuse them.
// Call once at start-up, before any thread starts.
void tune_allocator_for_scans();

// One heap for every thread of the process. A photo worker lives under an address-space limit,
// and each thread a decoder starts (libheif's HEVC decoder does) would otherwise reserve a heap
// of its own of 64 MB of address space: a 45-megapixel 10-bit HEIF then no longer fits.
void share_one_heap();

}  // namespace quenvo::platform
