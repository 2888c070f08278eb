#pragma once
// CWaitCursor: the wait cursor for as long as the object lives. Work the user
// waits for (a file read, an instrument check, a transfer's set-up) runs
// inside one; an early return or an exception takes the cursor back with it.
// Scopes nest: each restores only the cursor it set.

namespace vek::app {

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

  // Gives the cursor back before the scope ends (before a message box, say);
  // a second call and the destructor then do nothing.
  void Restore();

 private:
  bool m_Active = true;
};

}  // namespace vek::app
