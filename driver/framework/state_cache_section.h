#pragma once
// The shared section behind one cache entry. Every process maps this layout,
// so it is fixed; tests map it too, to stand in for another process's writer.
#include <pthread.h>

#include <cstdint>

struct CACHE_SECTION {
  std::uint64_t record[5];  // CACHE_RECORD
  // The record holds a value only while `stamp` equals `ticket`. Every store
  // begun and every invalidation advances the ticket first, so no reader
  // takes a value while a newer one is on its way to the instrument; a store
  // is completed only under the ticket it began with.
  std::uint64_t stamp;
  std::uint64_t ticket;
  std::uint32_t sequence;  // odd while a writer is inside record and stamp
  std::uint32_t reserved;
  // The writers' turn: a robust mutex shared between processes, so the
  // kernel hands it on when its holder dies, whatever its thread id.
  pthread_mutex_t turn;
};
