#pragma once
// A window's control found as a user-facing test finds it: by its object
// name, so windows keep no getters for tests.
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace vek::test {

// The child of `parent` of type T named `name`; a missing one fails the test.
template <class T>
T* Child(const QObject* parent, const char* name) {
  T* child = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  if (!child) throw std::runtime_error(std::string("no child control named ") + name);
  return child;
}

}  // namespace vek::test
