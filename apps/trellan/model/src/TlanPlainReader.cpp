#include <cstring>
#include <memory>

#include "ProgramFields.h"
#include "appcommon/XmlText.h"
#include "text/number_text.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {
namespace {

using namespace detail;

// A cursor over the text that only moves forward over what it expects.
class CPlainCursor {
 public:
  explicit CPlainCursor(std::string_view text) : m_Pos(text.data()), m_End(text.data() + text.size()) {}

  bool AtEnd() const { return m_Pos == m_End; }

  bool Skip(std::string_view expected) {
    if (static_cast<std::size_t>(m_End - m_Pos) < expected.size() ||
        std::memcmp(m_Pos, expected.data(), expected.size()) != 0)
      return false;
    m_Pos += expected.size();
    return true;
  }

  // "<tag>", the text, "</tag>". The text must carry exactly its value: no
  // reference, no line break or other control character (the XML reading
  // would convert or drop them) and no markup.
  bool Element(std::string_view tag, std::string_view& text) {
    return Open(tag) && Text(text) && Close(tag);
  }

  // The text up to the next markup, checked as for Element.
  bool Text(std::string_view& text) {
    const char* start = m_Pos;
    for (;; ++m_Pos) {
      if (m_Pos == m_End) return false;
      const auto c = static_cast<unsigned char>(*m_Pos);
      if (c == '<') break;
      if (c < 0x20 || c == '&' || c == '>') return false;
    }
    text = std::string_view(start, static_cast<std::size_t>(m_Pos - start));
    return true;
  }

  // A step of the writer's form read in place, ending its element.
  bool PlainStep(bool fast, STEPDATA& step) {
    std::size_t used = 0;
    const std::string_view rest(m_Pos, static_cast<std::size_t>(m_End - m_Pos));
    if (!ScanPlainStep(rest, fast, step, used)) return false;
    const char* const start = m_Pos;
    m_Pos += used;
    if (Skip("</Step>")) return true;
    m_Pos = start;
    return false;
  }

  bool Open(std::string_view tag) { return Skip("<") && Rest(tag); }
  bool Close(std::string_view tag) { return Skip("</") && Rest(tag); }

 private:
  // The tag and the '>' that ends it.
  bool Rest(std::string_view tag) {
    if (!Skip(tag) || m_Pos == m_End || *m_Pos != '>') return false;
    ++m_Pos;
    return true;
  }

  const char* m_Pos;
  const char* m_End;
};

bool ReadPlainProgram(CPlainCursor& cursor, int number, CProgramContainer& programs, TLANREADNOTES* notes) {
  char digits[24];
  const char* digitsEnd = text::FormatDecimalTo(digits, number);
  if (!cursor.Skip("<Program Index=\"") ||
      !cursor.Skip(std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits))) ||
      !cursor.Skip("\">"))
    return false;
  auto program = std::make_unique<CProgram>();
  program->Number = number;
  std::string_view text;
  for (const PROGRAMFIELD& field : kProgramFields) {
    if (!cursor.Element(field.Tag, text)) return false;
    ReadFieldText(field, text, *program);
  }
  if (!cursor.Open(kStepsTag)) return false;
  const bool fast = number == kFastProgram;
  while (!cursor.Skip("</Steps>")) {
    if (!cursor.Open(kStepTag)) return false;
    auto step = std::make_unique<STEPDATA>();
    if (!cursor.PlainStep(fast, *step)) {
      // Any other step text is read as ScanStep reads it.
      if (!cursor.Text(text) || !cursor.Close(kStepTag)) return false;
      bool valueRead = true;
      *step = ScanStep(text, fast, &valueRead);
      if (!valueRead && notes) notes->UnreadableSteps.push_back({number, program->Steps.GetCount() + 1});
    }
    program->Steps.Add(std::move(step));
  }
  if (!cursor.Close(kProgramTag)) return false;
  programs.Add(std::move(program));
  return true;
}

}  // namespace

bool ReadTlanPlain(std::string_view text, CProgramContainer& programs, TLANREADNOTES* notes) {
  // A text the tree reader refuses is not taken here either: it says why.
  std::size_t offset = 0;
  std::string what;
  if (app::FindUnreadableText(text, offset, what)) return false;
  CPlainCursor cursor(text);
  if (!cursor.Open(kRootTag)) return false;
  for (int n = 1; n <= kProgramCount; ++n)
    if (!ReadPlainProgram(cursor, n, programs, notes)) return false;
  return cursor.Close(kRootTag) && cursor.AtEnd();
}

}  // namespace vek::trellan
