#pragma once
// The VISA resources both programs offer in their resource lists: every
// instrument resource the VISA library finds ("?*::INSTR": aliases, serial
// ports, USB instruments), and the stored resource's place among them.
#include <string>
#include <string_view>
#include <vector>

#include "com/comptr.h"
#include "visa/visacom.h"

namespace vek::app {

inline constexpr char16_t kInstrumentPattern[] = u"?*::INSTR";

// The VISA library's resource manager ("VISA.GlobalRM").
HRESULT CreateResourceManager(vek::com::ComPtr<IResourceManager>* manager);

// The resources of the search, sorted as the list shows them (letter case
// ignored). A missing manager or any failure of the search gives no
// resources, silently.
std::vector<std::u16string> FindInstrumentResources(IResourceManager* manager);

// The search through the VISA library's own resource manager (COM taken
// care of for the calling thread).
std::vector<std::u16string> SearchInstrumentResources();

// Why no resource can be searched for at all: the VISA library cannot be
// created (the state directory cannot be made, the library is not
// registered in it, or its registry cannot be used), with what to do; empty
// when it can be created. For a list that came back empty, not for each search.
std::u16string ResourceSearchProblem();

// The first resource that begins with `stored` (letter case ignored), as the
// list selects the stored resource; -1 when there is none or nothing is stored.
int FindResourceByPrefix(const std::vector<std::u16string>& resources, std::u16string_view stored);

}  // namespace vek::app
