/*
 * Checks how a pointer container behaves on insertion, removal, growth and swapping, in its owning
 * form and its borrowing form. Except in the growth test, the elements are objects that count how
 * many of their kind are alive, so a test sees deletions through that counter. The fixture zeroes
 * the counter before a test and expects zero again afterwards, when the test's containers and
 * locals are gone, so a leaked element fails the test that made it.
 */
#include "appcommon/AnyContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vek::app::CAnyContainer;

struct Counted {
  static inline int Live = 0;
  Counted() { ++Live; }
  ~Counted() { --Live; }
};

class AppCommonAnyContainer : public ::testing::Test {
 protected:
  void SetUp() override { Counted::Live = 0; }
  void TearDown() override { EXPECT_EQ(Counted::Live, 0); }
};

TEST_F(AppCommonAnyContainer, InsertAtTakesTheElementOnlyAtAValidIndex) {
  CAnyContainer<Counted, 4, true> items;
  // The raw pointer goes in while spare still owns the object: a refused InsertAt takes nothing,
  // and release() follows the one that succeeds, so the object has a single owner at the end.
  auto spare = std::make_unique<Counted>();
  EXPECT_FALSE(items.InsertAt(spare.get(), 0)) << "index 0 of an empty container";
  Counted* a = new Counted;
  Counted* b = new Counted;
  items.Add(a);
  items.Add(b);
  EXPECT_FALSE(items.InsertAt(spare.get(), 2)) << "index Count";
  EXPECT_FALSE(items.InsertAt(spare.get(), -1));
  EXPECT_EQ(items.GetCount(), 2);
  ASSERT_TRUE(items.InsertAt(spare.get(), 1));
  Counted* c = spare.release();
  EXPECT_EQ(items.GetAt(0), a);
  EXPECT_EQ(items.GetAt(1), c);
  EXPECT_EQ(items.GetAt(2), b);
}

TEST_F(AppCommonAnyContainer, InvalidIndicesAndForeignPointersChangeNothing) {
  CAnyContainer<Counted, 4, true> items;
  EXPECT_EQ(items.Find(nullptr), -1);
  items.Add(std::make_unique<Counted>());
  items.Add(std::make_unique<Counted>());
  // Lives on the stack, so a Remove that deleted a pointer it had not found would be destroying a
  // local.
  Counted outsider;
  items.RemoveAt(-1);
  items.RemoveAt(2);
  items.Remove(&outsider);
  EXPECT_EQ(items.GetCount(), 2);
  EXPECT_EQ(items.GetAt(-1), nullptr);
  EXPECT_EQ(items.GetAt(2), nullptr);
  EXPECT_EQ(items.ElementAt(2), nullptr);
  EXPECT_EQ(items.Find(&outsider), -1);
}

TEST_F(AppCommonAnyContainer, RemovingDeletesOnlyWhenOwning) {
  {
    CAnyContainer<Counted, 2, true> owning;
    for (int i = 0; i < 5; ++i) owning.Add(std::make_unique<Counted>());
    Counted* second = owning.GetAt(1);
    Counted* third = owning.GetAt(2);
    owning.Remove(second);
    EXPECT_EQ(Counted::Live, 4);
    EXPECT_EQ(owning.GetAt(1), third) << "later elements move down";
    owning.RemoveAt(0);
    EXPECT_EQ(Counted::Live, 3);
  }
  EXPECT_EQ(Counted::Live, 0) << "the destructor deletes the rest";

  // The count is 1 from here on: neither RemoveAll nor the destructor may delete an element when
  // the third argument is false.
  Counted kept;
  {
    CAnyContainer<Counted, 2, false> borrowing;
    borrowing.Add(&kept);
    borrowing.RemoveAll();
    borrowing.Add(&kept);
  }
  EXPECT_EQ(Counted::Live, 1);
}

TEST_F(AppCommonAnyContainer, RemoveAllKeepsTheCapacity) {
  CAnyContainer<Counted, 11, true> items;
  for (int i = 0; i < 11; ++i) items.Add(std::make_unique<Counted>());
  EXPECT_EQ(items.GetCapacity(), 11);
  items.RemoveAll();
  EXPECT_EQ(items.GetCount(), 0);
  EXPECT_EQ(Counted::Live, 0);
  EXPECT_EQ(items.GetCapacity(), 11);
  for (int i = 0; i < 11; ++i) items.Add(std::make_unique<Counted>());
  EXPECT_EQ(items.GetCapacity(), 11);
  items.Add(std::make_unique<Counted>());
  EXPECT_EQ(items.GetCapacity(), 22);
}

TEST_F(AppCommonAnyContainer, GrowingNeverMovesTheElements) {
  CAnyContainer<int, 1024, true> steps;
  for (int i = 0; i < 1024; ++i) steps.Add(std::make_unique<int>(i));
  // The first 1024 fit exactly; the 1025th raises the capacity to 2048, and an address taken
  // before that must still name element 0.
  EXPECT_EQ(steps.GetCapacity(), 1024);
  int* first = steps.GetAt(0);
  steps.Add(std::make_unique<int>(1024));
  EXPECT_EQ(steps.GetCapacity(), 2048);
  EXPECT_EQ(steps.GetAt(0), first);
  EXPECT_EQ(*steps.GetAt(1024), 1024);
}

TEST_F(AppCommonAnyContainer, SwapExchangesWholeSets) {
  CAnyContainer<Counted, 4, true> left, right;
  left.Add(std::make_unique<Counted>());
  Counted* only = left.GetAt(0);
  for (int i = 0; i < 3; ++i) right.Add(std::make_unique<Counted>());
  left.Swap(right);
  EXPECT_EQ(left.GetCount(), 3);
  ASSERT_EQ(right.GetCount(), 1);
  EXPECT_EQ(right.GetAt(0), only);
}

}  // namespace
