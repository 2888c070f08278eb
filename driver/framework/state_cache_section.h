#pragma once
// The shared section behind one cache entry. Every process maps this layout,
// so it is fixed; tests map it too, to stand in for another process's writer.
#include <pthread.h>

#include <cstdint>

struct CACHE_SECTION {
  std::uint64_t record[5];  // CACHE_RECORD
  // Bit 0: a writer is inside the record. Bit 1: the record holds no value
  // (set, without the writers' turn, by every store begun and every
  // invalidation, so no reader takes a value while a newer one is on its way
  // to the instrument). The rest counts the writes.
  std::uint32_t sequence;
  std::uint32_t reserved;
  // Advanced by every store begun and every invalidation; a store completes
  // only under the ticket it began with, so a value sent or read before
  // someone else's never stays as the current one.
  std::uint64_t ticket;
  // The writers' turn: a robust mutex shared between processes, so the
  // kernel hands it on when its holder dies, whatever its thread id.
  pthread_mutex_t turn;
};
