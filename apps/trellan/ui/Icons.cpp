/*
 * Fills a static hash on demand from the application's style, so icons already cached outlive a
 * later style change.
 */
#include "Icons.h"

#include <QApplication>
#include <QHash>

namespace vek::trellan {

QIcon StandardIcon(QStyle::StandardPixmap which) {
  static QHash<int, QIcon> cache;
  auto it = cache.find(which);
  if (it == cache.end()) it = cache.insert(which, QApplication::style()->standardIcon(which));
  return *it;
}

}  // namespace vek::trellan
