#pragma once
// The shared section behind one cache entry. Every process maps this layout,
// so it is fixed; tests map it too, to stand in for another process's writer.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct CACHE_SECTION {
  // Stores that can be under way at once with a slot of their own; more than
  // this many are counted in `unslotted`.
  static constexpr std::size_t kStoreSlots = 16;

  std::uint64_t record[5];  // CACHE_RECORD
  // Bit 0: a writer is inside the record. Bit 1: the record holds no value
  // (set, without the writers' turn, by every store begun and every
  // invalidation, so no reader takes a value while a newer one is on its way
  // to the instrument). The rest counts the writes.
  std::uint32_t sequence;
  // Stores under way that found every slot taken. While any is, no value read
  // from the instrument is kept (one whose process dies leaves the count up,
  // which costs caching only).
  std::uint32_t unslotted;
  // Advanced by every store begun or ended, every value kept and every
  // invalidation; a value is kept only under the ticket its store or read
  // began with, so a value sent or read before someone else's never stays as
  // the current one.
  std::uint64_t ticket;
  // The writers' turn: a robust mutex shared between processes, so the
  // kernel hands it on when its holder dies, whatever its thread id.
  pthread_mutex_t turn;
  // A store under way holds one of these (robust too) from its begin to its
  // end: a value read from the instrument is kept only while none is held,
  // and the slot of a store whose process died comes free with its death.
  pthread_mutex_t stores[kStoreSlots];
};
