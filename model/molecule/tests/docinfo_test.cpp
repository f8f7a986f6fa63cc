// Document records: kinds without an initialiser, empty slots, failing slots and the handler list.
#include <gtest/gtest.h>

#include <vector>

#include "qv/molecule/docinfo.h"

using qv::molecule::DisposeDocument;
using qv::molecule::DocInfo;
using qv::molecule::DocumentKinds;
using qv::molecule::fourCC;
using qv::molecule::kErrUnknownKind;

using namespace qv;

namespace {

// Succeeds without setting a slot, so the record keeps the empty ones it was made with.
int plainKind(DocInfo*, const void*) { return 0; }
// The initialiser itself succeeds. The failure comes only later, when the record is disposed of.
int failingFreeKind(DocInfo* d, const void*) {
  d->Free = [](DocInfo*) { return -61; };
  return 0;
}
int failingWriteKind(DocInfo* d, const void*) {
  d->Write = [](DocInfo*) { return 414; };
  return 0;
}

TEST(DocInfo, UnknownKindIsAnErrorAndTheRecordIsStillHandedOut) {
  DocumentKinds kinds;
  DocInfo* d = nullptr;
  // The record exists in spite of the error, so the caller still has to dispose of it.
  EXPECT_EQ(NewDocument(kinds, &d, fourCC("zzzz")), kErrUnknownKind);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, fourCC("zzzz"));
  EXPECT_EQ(DisposeDocument(&d), 0);
  EXPECT_EQ(d, nullptr);
}

TEST(DocInfo, NullRecordsAreAcceptedByDispose) {
  DocInfo* d = nullptr;
  EXPECT_EQ(DisposeDocument(&d), 0);
  // Both levels may be null: the record pointer and the pointer to it.
  EXPECT_EQ(DisposeDocument(nullptr), 0);
}

TEST(DocInfo, EmptySlotsSucceedAndWritingClearsDirty) {
  DocumentKinds kinds;
  kinds.add(fourCC("tst1"), plainKind);
  DocInfo* d = nullptr;
  ASSERT_EQ(NewDocument(kinds, &d, fourCC("tst1")), 0);
  d->dirty = true;
  EXPECT_EQ(DoReadDocument(d), 0);
  // With no slot set, nothing looks at the path, so a directory that does not exist is no error.
  EXPECT_EQ(DoCreateFileObjectsForDocument(d, "/nonexistent", "x"), 0);
  EXPECT_EQ(DoWriteDocument(d), 0);
  EXPECT_FALSE(d->dirty);
  DisposeDocument(&d);
}

TEST(DocInfo, AFailingWriteKeepsDirtyAndClosesTheFile) {
  DocumentKinds kinds;
  kinds.add(fourCC("tst3"), failingWriteKind);
  DocInfo* d = nullptr;
  ASSERT_EQ(NewDocument(kinds, &d, fourCC("tst3")), 0);
  d->dirty = true;
  // A real open file, handed over to the record. DoWriteDocument must close it and clear the
  // pointer even though the slot fails.
  d->file = std::tmpfile();
  // The slot's own code is passed on unchanged.
  EXPECT_EQ(DoWriteDocument(d), 414);
  EXPECT_TRUE(d->dirty);
  EXPECT_EQ(d->file, nullptr);
  DisposeDocument(&d);
}

TEST(DocInfo, AFailingFreeStillFreesTheRecordAndReleasesItsHandlers) {
  DocumentKinds kinds;
  kinds.add(fourCC("tst2"), failingFreeKind);
  DocInfo* d = nullptr;
  ASSERT_EQ(NewDocument(kinds, &d, fourCC("tst2")), 0);
  // The handlers capture this by reference, so it has to outlive the dispose call that runs them.
  int released = 0;
  NewEHUPP(d, [&] { ++released; });
  NewEHUPP(d, [&] { ++released; });
  // The slot's error is kept and returned, but it must not stop the handlers from being released
  // or the pointer from being cleared.
  EXPECT_EQ(DisposeDocument(&d), -61);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(released, 2);
}

TEST(DocInfo, RemovingTheFrontHandlerKeepsTheOthers) {
  DocumentKinds kinds;
  kinds.add(fourCC("tst1"), plainKind);
  DocInfo* d = nullptr;
  ASSERT_EQ(NewDocument(kinds, &d, fourCC("tst1")), 0);
  std::vector<int> released;
  const auto a = NewEHUPP(d, [&] { released.push_back(1); });
  const auto b = NewEHUPP(d, [&] { released.push_back(2); });
  const auto c = NewEHUPP(d, [&] { released.push_back(3); });
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(d->handlerProcs.front().id, c);  // newest first
  FreeEHUPP(c, d);
  FreeEHUPP(12345678, d);  // unknown: ignored
  EXPECT_EQ(released, (std::vector<int>{3}));
  ASSERT_EQ(d->handlerProcs.size(), 2u);
  EXPECT_EQ(d->handlerProcs.front().id, b);
  DisposeDocument(&d);
  // Disposal walks the list from the front, so the rest go newest first: 2, then 1.
  EXPECT_EQ(released, (std::vector<int>{3, 2, 1}));
}

}  // namespace
