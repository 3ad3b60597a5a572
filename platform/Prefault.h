// Faulting in, ahead of a writer, the pages it is about to fill: a few background threads of the
// process populate them (the kernel zero-fills a fresh page on its first touch, which would
// otherwise be the writer's cost). The writer never waits for them while it writes; it only
// waits, for at most one piece in flight, before the range it asked for moves or shrinks.
#pragma once

#include <cstddef>

namespace vantrel::platform {

// Asks that the pages of [base + from, base + to) be made present and writable in the
// background, replacing any earlier ask. Pages already present cost little. mayRead: pages of
// a file that may have to be read from the disk first (they are taken in smaller pieces). Does
// nothing where the system cannot populate pages ahead (then the writer's own first touch
// faults them in).
void PrefaultAhead(char* base, std::size_t from, std::size_t to, bool mayRead = false);

// Drops any ask for the range based at `base`, and what is known of its pages, and returns once
// no thread touches it any more: call it before that memory is moved, shrunk, unmapped or freed.
void StopPrefault(const char* base);

// Whether the background population is on (false where the system lacks it or a thread could
// not be had).
bool PrefaultWorks();

}  // namespace vantrel::platform
