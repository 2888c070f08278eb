/*
 * Copies the non-null entries of an error container, in their order, so that the exception holds
 * its own list.
 */
#include "cobbet/ScpiErrors.h"

#include "cobbet/ComError.h"
#include "com/errorinfo.h"

namespace vek::cobbet {

CScpiException::CScpiException(const CScpiErrorContainer& errors) {
  m_Errors.reserve(static_cast<std::size_t>(errors.GetCount()));
  for (int i = 0; i < errors.GetCount(); ++i)
    if (const SYSTERR* entry = errors.GetAt(i)) m_Errors.push_back(*entry);
}

}  // namespace vek::cobbet
