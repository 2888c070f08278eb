/*
 * Pins down how values are read from and written to XML elements: the text forms of numbers,
 * booleans and strings, the lookups by tag and index, and the editing of new and loaded documents.
 * Parse and WithValue write a file and load it back, while Fresh starts an empty document and
 * returns a handle for writing. All of them put the document into m_File, so each call destroys
 * the file object before it, and handles from an earlier call must not be used afterwards.
 */
#include "appcommon/XmlNode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>

#include "appcommon/XmlFile.h"
#include "support/TempDir.h"

namespace {

using vek::app::CXmlFile;
using vek::app::CXmlNode;
using vek::app::CXmlWriteNode;

// Whether a handle type offers reading.
template <class T>
constexpr bool CanRead = requires(const T& node) { node.GetInt("V", 0); };

// A document loaded from text, as the readers see files.
class AppCommonXmlNode : public ::testing::Test {
 protected:
  // The text takes the way through the disk, and the stream is closed before Load runs. The check
  // is an EXPECT because the ASSERT macros work only in functions that return void.
  CXmlNode Parse(const std::string& text) {
    const std::string path = (m_Dir / "doc.xml").string();
    std::ofstream(path, std::ios::binary) << text;
    m_File = std::make_unique<CXmlFile>(path);
    EXPECT_TRUE(m_File->Load()) << text;
    return m_File->FindRoot("R");
  }

  // The root of a document with one child <V> holding text.
  CXmlNode WithValue(const std::string& text) { return Parse("<R><V>" + text + "</V></R>"); }

  // A new document with a root to write into.
  CXmlWriteNode Fresh() {
    // Nothing is saved to out.xml; the tests look at the result through ToText.
    m_File = std::make_unique<CXmlFile>((m_Dir / "out.xml").string());
    return m_File->CreateRoot("R");
  }

  vek::test::ScopedTempDir m_Temp{"xmlnode"};
  const std::filesystem::path& m_Dir = m_Temp.Path();
  std::unique_ptr<CXmlFile> m_File;
};

// The default of 77 is returned only when the element is missing; text without a number gives 0.
// Leading blanks and trailing letters are ignored, only a lower-case 0x starts a hexadecimal
// number ("0X1F" stops after the 0), and values too large for an int stop at its limits.
TEST_F(AppCommonXmlNode, IntegerTexts) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0x1F", 31},  {"0X1F", 0},      {" 12abc", 12},          {"abc", 0},
      {"", 0},       {"-7", -7},       {"+8", 8},               {"0x", 0},
      {"0xfFfF", 65535}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(WithValue(c.text).GetInt("V", 77), c.value) << '"' << c.text << '"';
  EXPECT_EQ(WithValue("5").GetInt("Missing", 77), 77);
  // A narrower default keeps its sign: -3 must not come back as 65533.
  EXPECT_EQ(WithValue("5").GetInt("Missing", std::int16_t{-3}), -3);
}

// Text without a number reads as NaN and not as the default 1.0, so a caller can tell a bad value
// from a missing one.
TEST_F(AppCommonXmlNode, FloatTexts) {
  for (const char* text : {"NAN", "abc", "", "-", "."})
    EXPECT_TRUE(std::isnan(WithValue(text).GetFloat("V", 1.0f))) << '"' << text << '"';
  EXPECT_FLOAT_EQ(WithValue("1.5e2").GetFloat("V", 0.0f), 150.0f);
  EXPECT_FLOAT_EQ(WithValue(" -2.25x").GetFloat("V", 0.0f), -2.25f);
  EXPECT_FLOAT_EQ(WithValue(".5").GetFloat("V", 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(WithValue("1.5").GetFloat("Missing", 0.001f), 0.001f);
}

// Each loop passes the opposite of the expected result as default, so a pass cannot come from the
// default.
TEST_F(AppCommonXmlNode, BooleanTexts) {
  for (const char* text : {"yes", "On", "TRUE", "Online", "2", "-1", " 3"})
    EXPECT_TRUE(WithValue(text).GetBool("V", false)) << '"' << text << '"';
  for (const char* text : {"NO", "OFF", "FALSE", "0", "", "abc"})
    EXPECT_FALSE(WithValue(text).GetBool("V", true)) << '"' << text << '"';
  EXPECT_TRUE(WithValue("NO").GetBool("Missing", true));
}

TEST_F(AppCommonXmlNode, WrittenTexts) {
  CXmlWriteNode root = Fresh();
  root.SetFloat("F", 0.1f, 4);
  root.SetFloat("F", 0.00002f, 4);
  root.SetFloat("F", NAN, 4);
  // With no decimals, 2.5 lies exactly between 2 and 3 and is written as the even 2.
  root.SetFloat("F", 2.5f, 0);
  // 40000 and -25536 share their low 16 bits, so both come out right only if values are not cut to
  // 16 bits.
  root.SetInt("I", 40000);
  root.SetInt("I", -25536);
  // Hexadecimal output has at least four digits: 31 gives 0x001f, while -1 needs all eight.
  root.SetInt("I", 31, true);
  root.SetInt("I", -1, true);
  // Styles 0 to 3 each have their own pair of words; style 4 is past them and writes empty
  // elements.
  for (int style = 0; style < 5; ++style) {
    root.SetBool("B", true, style);
    root.SetBool("B", false, style);
  }
  EXPECT_EQ(m_File->ToText(),
            "<R><F>0.1000</F><F>0.0000</F><F>NAN</F><F>2</F>"
            "<I>40000</I><I>-25536</I><I>0x001f</I><I>0xffffffff</I>"
            "<B>1</B><B>0</B><B>ON</B><B>OFF</B><B>YES</B><B>NO</B><B>TRUE</B><B>FALSE</B>"
            "<B></B><B></B></R>");
  EXPECT_EQ(Parse(m_File->ToText()).GetInt("I", 0), 40000) << "setting a tag twice: the first is read";
}

TEST_F(AppCommonXmlNode, LoadedAndWrittenDocumentsTakeValuesInTheSameForms) {
  // A generic lambda, because Fresh and Parse return different handle types and both must accept
  // the same calls.
  const auto fill = [](auto node) {
    node.SetFloat("F", -0.00005f, 4);
    node.SetFloat("F", NAN, 2);
    node.SetInt("I", -7);
    node.SetInt("I", 300, true);
    node.SetBool("B", true, 2);
    node.SetBool("B", false, 9);
    node.SetString("S", u"a\r\n<b>\u00E9");
    node.SetText("T", "x&y");
  };
  fill(Fresh());
  // The text has to be copied here, since the Parse below replaces m_File.
  const std::string written = m_File->ToText();
  fill(Parse("<R></R>"));
  EXPECT_EQ(m_File->ToText(), written);
}

TEST_F(AppCommonXmlNode, LineBreaksOfStrings) {
  CXmlWriteNode root = Fresh();
  // Only the pair CR LF becomes a backslash and an n. A CR or LF standing alone is written
  // unchanged, as the second string shows.
  root.SetString("S", u"A\r\nB");
  root.SetString("S", u"C\rD\nE");
  EXPECT_EQ(m_File->ToText(), "<R><S>A\\nB</S><S>C\rD\nE</S></R>");
  EXPECT_EQ(Parse(m_File->ToText()).GetString("S"), u"A\r\nB");

  // The file holds x\ny\\n. A backslash does not escape another one, so the first of the last two
  // stays and the second forms a line break with the n.
  EXPECT_EQ(WithValue("x\\ny\\\\n").GetString("V"), u"x\r\ny\\\r\n")
      << "a typed backslash-n reads as a line break";
  EXPECT_EQ(WithValue("\xCE\xA9 \xC2\xB5").GetString("V"), u"\u03A9 \u00B5");
  EXPECT_EQ(WithValue("   ").GetString("V"), u"   ");
  EXPECT_EQ(WithValue("x").GetString("Missing"), u"");
}

TEST_F(AppCommonXmlNode, IndexedLookup) {
  // The attribute is compared as a number, not as text, so each of these spellings matches 3.
  for (const char* index : {"3", " 3", "3x", "+3"}) {
    CXmlNode root = Parse(std::string("<R><P Index=\"1\"/><P Index=\"") + index + "\"><V>9</V></P></R>");
    EXPECT_EQ(root.FindChild("P", 3).GetInt("V", 0), 9) << index;
  }
  CXmlNode root = Parse("<R><P><V>1</V></P><P Index=\"3\"><V>3</V></P><P Index=\"3\"><V>4</V></P></R>");
  EXPECT_TRUE(root.FindChild("P", 3).IsNull()) << "an element without Index ends the search";
  // Index -1 takes the first P, whether or not it has an Index.
  EXPECT_EQ(root.FindChild("P", -1).GetInt("V", 0), 1);
  // Asks for the indexes 2, 3 and 4 and gets one slot for each, null where nothing matches. With
  // true as the last argument the search passes over the P without Index that stopped FindChild
  // above.
  const auto skipping = root.FindIndexedChildren("P", 2, 3, true);
  ASSERT_EQ(skipping.size(), 3u);
  EXPECT_TRUE(skipping[0].IsNull());
  EXPECT_EQ(skipping[1].GetInt("V", 0), 3) << "the first element with the index wins";
  EXPECT_TRUE(skipping[2].IsNull());
  EXPECT_EQ(Parse("<R><P Index=\"abc\"/></R>").FindChild("P", 0).IsNull(), false)
      << "an index text without digits reads 0";
}

TEST_F(AppCommonXmlNode, LookupsSearchEveryDepthInDocumentOrder) {
  CXmlNode root = Parse("<R><A><V>1</V><S>x</S></A><V>2</V><S>y</S><B><S>z</S></B></R>");
  // The V inside A stands earlier in the text than the direct child with 2, so it wins although it
  // lies deeper.
  EXPECT_EQ(root.GetInt("V", 0), 1);
  EXPECT_EQ(root.CountChildren("S"), 3);
  std::vector<std::u16string> texts;
  EXPECT_EQ(root.GetChildTexts("S", texts), 3);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"x", u"y", u"z"}));
  EXPECT_EQ(root.CountChildren("None"), 0);
  CXmlNode escaped = Parse("<R><S>a\\nb</S></R>");
  // The vector still holds x, y and z from the call above; the new text must replace them, not
  // follow them.
  EXPECT_EQ(escaped.GetChildTexts("S", texts), 1);
  EXPECT_EQ(texts.front(), u"a\\nb") << "child texts are copied as they stand";
  EXPECT_EQ(escaped.GetString("S"), u"a\r\nb");
  EXPECT_EQ(Parse("<R><V>1<![CDATA[2]]><i>3</i></V></R>").GetInt("V", 0), 123)
      << "the text of an element is all its character data";
}

TEST_F(AppCommonXmlNode, AddChildAndNullHandles) {
  CXmlWriteNode root = Fresh();
  // A negative index writes no Index attribute, whereas 0 is a real index and is written.
  root.AddChild("P", -1);
  root.AddChild("P", 0).SetString("Memo", u"m");
  EXPECT_EQ(m_File->ToText(), "<R><P></P><P Index=\"0\"><Memo>m</Memo></P></R>");

  // On a null handle the getters return their defaults, setters do nothing and lookups give
  // another null handle, so chained calls need no check in between.
  CXmlNode none;
  EXPECT_EQ(none.GetInt("V", 5), 5);
  EXPECT_FLOAT_EQ(none.GetFloat("V", 1.5f), 1.5f);
  EXPECT_TRUE(none.GetBool("V", true));
  EXPECT_EQ(none.GetString("V"), u"");
  EXPECT_TRUE(none.FindChild("V", 1).IsNull());
  none.SetInt("V", 1);
  EXPECT_TRUE(none.AddChild("V", 1).IsNull());
}

TEST_F(AppCommonXmlNode, WrittenDocumentsFollowDocumentOrder) {
  CXmlWriteNode root = Fresh();
  CXmlWriteNode a = root.AddChild("A", 1);
  // Starting B closes A, because a new document is written front to back. The later calls on a
  // therefore leave no trace in the text.
  CXmlWriteNode b = root.AddChild("B", -1);
  a.SetInt("Late", 1);
  EXPECT_TRUE(a.AddChild("C", 2).IsNull()) << "a closed element takes nothing";
  // The NUL is added as a single character because a string built from a literal pointer would end
  // there. It is dropped on writing, while U+0001 survives as a character reference.
  b.SetString("T", std::u16string(u"x<y & z>\x01") + u'\0' + u"w\u00E9");
  static_assert(!CanRead<CXmlWriteNode>, "a node being written is not read");
  EXPECT_EQ(m_File->ToText(),
            "<R><A Index=\"1\"></A><B><T>x&lt;y &amp; z&gt;&#1;w\xC3\xA9</T></B></R>");
  EXPECT_EQ(Parse(m_File->ToText()).GetString("T"), u"x<y & z>\x01w\u00E9");
}

TEST_F(AppCommonXmlNode, LoadedDocumentsAreEditedInPlace) {
  CXmlNode root = Parse("<R><A>1</A><A>x<b>y</b>z</A></R>");
  // Unlike a document being written, a loaded one can be changed and read in turn: the new B is
  // found at once, without another load.
  root.AddChild("B", 2).SetInt("V", 3);
  EXPECT_EQ(root.GetString("A"), u"1");
  EXPECT_EQ(root.FindChild("B", 2).GetInt("V", 0), 3);
  EXPECT_EQ(m_File->ToText(), "<R><A>1</A><A>x<b>y</b>z</A><B Index=\"2\"><V>3</V></B></R>");
  std::vector<std::u16string> texts;
  root.GetChildTexts("A", texts);
  // The text of the nested b is joined in at its place: x, y and z give xyz.
  EXPECT_EQ(texts.back(), u"xyz");
}

}  // namespace
