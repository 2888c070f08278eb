/*
 * Sets one member of a CProgram through the member pointer that the field's Kind selects, either
 * from an element's text or from the row's default. The pointer for that Kind must not be null.
 */
#include "ProgramFields.h"

#include "appcommon/XmlNode.h"

namespace vek::trellan::detail {

using app::CXmlNode;

void ReadFieldText(const PROGRAMFIELD& field, std::string_view text, CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: program.*field.Text = CXmlNode::StringFromText(text); break;
    case EKind::kByte: program.*field.Byte = static_cast<std::uint8_t>(CXmlNode::IntFromText(text)); break;
    // A flag has no pointer of its own: it shares Byte and is stored as 1 or 0.
    case EKind::kFlag: program.*field.Byte = CXmlNode::BoolFromText(text) ? 1 : 0; break;
    // The cast keeps the low 16 bits, so an int of 65537 would become 1.
    case EKind::kWord: program.*field.Word = static_cast<std::uint16_t>(CXmlNode::IntFromText(text)); break;
    case EKind::kFloat: program.*field.Number = CXmlNode::FloatFromText(text); break;
  }
}

void ReadFieldDefault(const PROGRAMFIELD& field, CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: (program.*field.Text).clear(); break;
    case EKind::kByte: program.*field.Byte = static_cast<std::uint8_t>(field.IntDefault); break;
    case EKind::kFlag: program.*field.Byte = 0; break;
    case EKind::kWord: program.*field.Word = static_cast<std::uint16_t>(field.IntDefault); break;
    case EKind::kFloat: program.*field.Number = field.FloatDefault; break;
  }
}

}  // namespace vek::trellan::detail
