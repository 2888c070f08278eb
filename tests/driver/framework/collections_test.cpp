/*
 * These tests pin down who owns an element of the fixed-capacity collections and how indexes,
 * names and refusals work. A list of Items takes over each pointer it accepts and deletes it on
 * removal, RemoveAll or its own destruction, while a refused pointer stays with the caller. Item
 * writes its name to a shared log when it dies, so that log has to be declared before the list
 * that may still delete into it. The COM variant holds references instead, which a destruction
 * counter makes visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/server.h"
#include "framework/collections.h"

VEK_DEFINE_COM_MODULE()

namespace {

// Records its own destruction so the tests see who deletes what.
struct Item {
  Item(std::string n, std::vector<std::string>* log) : name(std::move(n)), deleted(log) {}
  ~Item() { deleted->push_back(name); }
  const std::string& Name() const { return name; }
  std::string name;
  std::vector<std::string>* deleted;
};

template <int B>
using List = CNamedCollection<Item, 4, B>;

template <int B>
std::vector<std::string> Names(const List<B>& list) {
  std::vector<std::string> out;
  for (Item* i : list) out.push_back(i->name);
  return out;
}

// With base 1 and three elements the valid indexes are 1 to 3, so 0 and 4 are refused and 1
// removes "a". With base 0, removing index 0 from two elements leaves one, which puts index 1 past
// the end.
TEST(Collection, RemoveAtUsesTheIndexBase) {
  std::vector<std::string> deleted;
  List<1> one;
  for (auto n : {"a", "b", "c"}) ASSERT_TRUE(one.Add(new Item(n, &deleted)));
  EXPECT_FALSE(one.RemoveAt(0));
  EXPECT_FALSE(one.RemoveAt(4));
  EXPECT_TRUE(one.RemoveAt(1));
  EXPECT_EQ(Names(one), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"a"}));

  List<0> zero;
  for (auto n : {"x", "y"}) ASSERT_TRUE(zero.Add(new Item(n, &deleted)));
  EXPECT_TRUE(zero.RemoveAt(0));
  EXPECT_FALSE(zero.RemoveAt(1));
  EXPECT_EQ(Names(zero), (std::vector<std::string>{"y"}));
}

TEST(Collection, InsertAtPlacesAppendsAndRefusesNull) {
  std::vector<std::string> deleted;
  List<1> list;
  ASSERT_TRUE(list.Add(new Item("a", &deleted)));
  ASSERT_TRUE(list.Add(new Item("c", &deleted)));
  // Position 2 counts from the base of 1, so "b" lands before "c"; 99 lies past the end and
  // appends.
  EXPECT_TRUE(list.InsertAt(new Item("b", &deleted), 2));
  EXPECT_TRUE(list.InsertAt(new Item("z", &deleted), 99));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c", "z"}));
  EXPECT_FALSE(list.InsertAt(nullptr, 1));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_EQ(list.Count(), 4);
  // The refused element lives on the stack: had the list accepted it, it would later delete memory
  // that never came from new.
  Item negative("n", &deleted);
  EXPECT_FALSE(list.InsertAt(&negative, 0));
}

TEST(Collection, AFullListRefusesInsteadOfOverflowing) {
  std::vector<std::string> deleted;
  List<0> list;
  for (auto n : {"1", "2", "3", "4"}) ASSERT_TRUE(list.Add(new Item(n, &deleted)));
  Item extra("5", &deleted), inserted("6", &deleted);
  EXPECT_FALSE(list.Add(&extra));
  EXPECT_FALSE(list.InsertAt(&inserted, 0));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(Collection, RemoveAllAndDestructionDeleteEveryElementOnce) {
  std::vector<std::string> deleted;
  {
    List<1> list;
    for (auto n : {"a", "b"}) list.Add(new Item(n, &deleted));
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b"}));
    // "c" is left in the list on purpose, so that the destructor has something to delete after
    // RemoveAll has emptied it.
    list.Add(new Item("c", &deleted));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(NamedCollection, FindIgnoresLetterCaseAndTakesTheFirst) {
  std::vector<std::string> deleted;
  List<1> list;
  list.Add(new Item("CurrentLimit", &deleted));
  list.Add(new Item("NodeLock", &deleted));
  list.Add(new Item("nodelock", &deleted));
  // The match is the second element, so GetAt counts from zero here even though the list's index
  // base is 1.
  EXPECT_EQ(list.Find("nodelock"), list.GetAt(1));
  EXPECT_EQ(list.Find(std::u16string(u"NODELOCK")), list.GetAt(1));
  // The whole name has to match; a leading part such as "Node" finds nothing.
  EXPECT_EQ(list.Find("Node"), nullptr);
  EXPECT_EQ(list.Find(static_cast<const char*>(nullptr)), nullptr);
}

struct ICounted : IUnknown {
  VEK_INTERFACE_IID("{6E0D1A52-7C4B-4E59-9F3A-1D2C3B4A5F60}");
};

class Counted : public vek::com::ComObject<Counted, ICounted> {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(ComCollection, HoldsOneReferencePerElement) {
  int destroyed = 0;
  vek::com::ComPtr<Counted> kept = vek::com::MakeObject<Counted>(&destroyed);
  {
    CComCollection<Counted, 4, 1> list;
    {
      auto temporary = vek::com::MakeObject<Counted>(&destroyed);
      ASSERT_TRUE(list.Add(temporary.Get()));
    }
    // Inserting at the front moves the temporary to position 2, which is the one removed below.
    ASSERT_TRUE(list.InsertAt(kept.Get(), 1));
    EXPECT_EQ(destroyed, 0) << "the list keeps the temporary alive";
    EXPECT_TRUE(list.RemoveAt(2));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.Count(), 1);
  }
  EXPECT_EQ(destroyed, 1) << "an element a client still holds stays alive";
  // A count of 2 is the reference in kept plus this one, which proves that the destroyed list gave
  // its own back.
  EXPECT_EQ(kept->AddRef(), 2u);
  kept->Release();
  kept.Reset();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
