// The document in memory: instances, section and key arrays, removal, copy,
// print.
#include "Document.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cfs_test_util.h"

using cfstest::Outline;

namespace {

// Appends a named section with the given keys through AddSection, as the
// loader does.
void AddNamed(CConfig& cfg, const char* name, std::initializer_list<const char*> keys = {}) {
  // AddSection hands out a slot without counting it; the count goes up at the end, once the record
  // is filled. A failed ASSERT here leaves only this helper, not the test that called it.
  CConfig::tagSection* s = cfg.AddSection();
  ASSERT_NE(s, nullptr);
  s->m_strName = strdup(name);
  for (const char* key : keys) {
    // Starting from an empty section, the first key makes room for 5 and the sixth for 10. realloc
    // on a null array acts as malloc.
    if (s->m_nKeyCount == s->m_nKeyCapacity) {
      s->m_nKeyCapacity += 5;
      s->m_pKeyHead = static_cast<CConfig::tagKey*>(
          realloc(s->m_pKeyHead, s->m_nKeyCapacity * sizeof(CConfig::tagKey)));
    }
    // Names and values are heap copies because the section frees them when it is destroyed.
    s->m_pKeyHead[s->m_nKeyCount].m_strName = strdup(key);
    s->m_pKeyHead[s->m_nKeyCount].m_strValue = strdup("x");
    ++s->m_nKeyCount;
  }
  ++cfg.m_nSectionCount;
}

}  // namespace

TEST(Document, NewObjectIsEmpty) {
  CConfig cfg;
  EXPECT_EQ(cfg.m_strFileName, nullptr);
  EXPECT_EQ(cfg.m_pSectionHead, nullptr);
  EXPECT_EQ(cfg.m_nSectionCount, 0);
  EXPECT_EQ(cfg.m_nSectionCapacity, 0);
  EXPECT_EQ(cfg.m_bBakLocked, 0);
}

TEST(Document, SectionArrayGrowsFrom15By5) {
  CConfig cfg;
  // Capacity seen after adding the n-th section.
  const struct {
    // The rows sit on both sides of each growth: the 15th section still fits, the 16th makes the
    // capacity 20, the 21st makes it 25.
    int sections;
    int capacity;
  } kSteps[] = {{1, 15}, {15, 15}, {16, 20}, {20, 20}, {21, 25}, {26, 30}};
  int added = 0;
  // One document runs through all the rows; each step adds only the sections still lacking, so the
  // second adds 14.
  for (const auto& step : kSteps) {
    while (added < step.sections) AddNamed(cfg, ("s" + std::to_string(added++)).c_str());
    EXPECT_EQ(cfg.m_nSectionCapacity, step.capacity) << step.sections << " sections";
  }
  EXPECT_EQ(cfg.m_nSectionCount, 26);
  // The last record, at index 25, is readable after three growths of the array.
  EXPECT_STREQ(cfg.m_pSectionHead[25].m_strName, "s25");
}

TEST(Document, AddSectionFailureLeavesDocumentAsItWas) {
  CConfig cfg;
  // Fifteen sections fill the first array exactly, so the next AddSection has to allocate and
  // meets the failure.
  for (int i = 0; i < 15; ++i) AddNamed(cfg, "s");
  {
    cfstest::FailAllocation fail(0);
    EXPECT_EQ(cfg.AddSection(), nullptr);
  }
  EXPECT_EQ(cfg.m_nSectionCapacity, 15);
  EXPECT_EQ(cfg.m_nSectionCount, 15);
  // The same failure on the very first allocation, where there is no array yet to keep.
  CConfig empty;
  cfstest::FailAllocation fail(0);
  EXPECT_EQ(empty.AddSection(), nullptr);
  EXPECT_EQ(empty.m_pSectionHead, nullptr);
}

TEST(Document, InsertSectionGoesBeforeTheLast) {
  CConfig cfg;
  EXPECT_EQ(cfg.InsertSection(), nullptr);  // nothing to insert before
  AddNamed(cfg, "system", {"dvr"});
  AddNamed(cfg, "end", {"dvr"});
  // With two sections the new slot is index 1 and "end" moves to index 2. Until the caller raises
  // the count, "end" lies beyond the counted records.
  CConfig::tagSection* s = cfg.InsertSection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s - cfg.m_pSectionHead, 1);
  // The slot must not keep the pointers of the record moved out of it, or two sections would own
  // the same strings and keys.
  EXPECT_EQ(s->m_strName, nullptr);
  EXPECT_EQ(s->m_pKeyHead, nullptr);
  s->m_strName = strdup("net");
  ++cfg.m_nSectionCount;
  EXPECT_EQ(Outline(cfg), "[system]dvr=x;[net];[end]dvr=x");
}

TEST(Document, InsertSectionGrowsAFullArray) {
  CConfig cfg;
  // The array is full at 15, so the insertion has to grow it and also move s14 from index 14 to
  // 15.
  for (int i = 0; i < 15; ++i) AddNamed(cfg, ("s" + std::to_string(i)).c_str());
  CConfig::tagSection* s = cfg.InsertSection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cfg.m_nSectionCapacity, 20);
  s->m_strName = strdup("new");
  ++cfg.m_nSectionCount;
  EXPECT_STREQ(cfg.m_pSectionHead[14].m_strName, "new");
  EXPECT_STREQ(cfg.m_pSectionHead[15].m_strName, "s14");
}

TEST(Document, SearchSectionIsExactAndFirstMatch) {
  CConfig cfg;
  // A search in a document without a section array answers null.
  EXPECT_EQ(cfg.SearchSection("net"), nullptr);
  AddNamed(cfg, "net", {"a"});
  AddNamed(cfg, "net", {"b"});
  EXPECT_EQ(cfg.SearchSection(nullptr), nullptr);
  EXPECT_EQ(cfg.SearchSection("NET"), nullptr);
  EXPECT_EQ(cfg.SearchSection("ne"), nullptr);
  // Of two sections with the same name the one at the lower index is found; the second is reached
  // only through the array.
  EXPECT_EQ(cfg.SearchSection("net"), &cfg.m_pSectionHead[0]);
}

// cfgtool's del: a removed record is released (the sanitizers would see a
// leak or a double free), those after it move up, the slot left behind is
// empty, and a key array emptied so takes keys again.
TEST(Document, RemovedRecordsCloseTheirGap) {
  CConfig cfg;
  AddNamed(cfg, "a", {"k1", "k2", "k3"});
  AddNamed(cfg, "b", {"k"});
  AddNamed(cfg, "c");
  // This reference into the array stays usable because no section is added later in the test, so
  // the array does not have to grow and move.
  CConfig::tagSection& a = cfg.m_pSectionHead[0];
  cfs::RemoveKey(a, 1);
  EXPECT_EQ(Outline(cfg), "[a]k1=x,k3=x;[b]k=x;[c]");
  // k3 moved from index 2 to 1; had its old slot kept the pointers, the same strings would be held
  // twice.
  EXPECT_EQ(a.m_pKeyHead[2].m_strName, nullptr);
  // Two keys are left, k1 and k3, so index 1 is now the end of the array and nothing has to move
  // up.
  cfs::RemoveKey(a, 1);  // the last one
  cfs::RemoveKey(a, 0);
  EXPECT_EQ(a.m_nKeyCount, 0);
  // Both strings are handed over to the section; nothing in this test frees them.
  ASSERT_TRUE(cfs::AppendKey(a, strdup("n"), strdup("v")));
  cfs::RemoveSection(cfg, 1);
  EXPECT_EQ(Outline(cfg), "[a]n=v;[c]");
  // Removal lowers the count but keeps the room: "c" moves to index 1 and index 2 is cleared.
  EXPECT_EQ(cfg.m_nSectionCapacity, 15);
  EXPECT_EQ(cfg.m_pSectionHead[2].m_strName, nullptr);
  EXPECT_EQ(cfg.m_pSectionHead[2].m_pKeyHead, nullptr);
  cfs::RemoveSection(cfg, 1);  // the last one
  EXPECT_EQ(Outline(cfg), "[a]n=v");
}

TEST(Document, PrintWritesSectionsAndKeys) {
  CConfig cfg;
  EXPECT_EQ(cfstest::CaptureStdout([&] { cfg.Print(); }), "");
  AddNamed(cfg, "system", {"device"});
  // The line break comes before each heading, so output starts with an empty line even for the
  // first section.
  EXPECT_EQ(cfstest::CaptureStdout([&] { cfg.Print(); }), "\n[system]\ndevice=x\n");
}

TEST(Document, CopyConstructorPrintsAndCopiesNothing) {
  CConfig cfg;
  AddNamed(cfg, "system", {"device"});
  std::string out = cfstest::CaptureStdout([&] {
    // The new object shares no records with cfg, so both can be destroyed without freeing the same
    // memory twice. Duplicating a document takes Copy.
    CConfig other(cfg);
    EXPECT_EQ(other.m_nSectionCount, 0);
    EXPECT_EQ(other.m_pSectionHead, nullptr);
  });
  EXPECT_EQ(out, "\n[system]\ndevice=x\n");
}

TEST(Document, CopyIsDeepAndKeepsTargetFields) {
  CConfig src;
  // Sixteen sections are one more than the first array holds, which is why the copy is expected to
  // have a capacity of 20.
  for (int i = 0; i < 16; ++i) AddNamed(src, ("s" + std::to_string(i)).c_str(), {"a", "b"});
  CConfig target;
  AddNamed(target, "old", {"k"});
  // These fields are set before the copy so that it can be seen to replace the sections alone.
  target.m_strFileName = strdup("/target/path");
  target.m_nFileType = 1;
  target.m_bBakLocked = 1;
  EXPECT_EQ(src.Copy(target), 0);
  EXPECT_EQ(Outline(target), Outline(src));
  EXPECT_EQ(target.m_nSectionCapacity, 20);
  EXPECT_EQ(target.m_pSectionHead[0].m_nKeyCapacity, 5);
  // Compares the pointers, not the text: each document needs a string of its own to free.
  EXPECT_NE(target.m_pSectionHead[0].m_strName, src.m_pSectionHead[0].m_strName);
  EXPECT_STREQ(target.m_strFileName, "/target/path");
  EXPECT_EQ(target.m_nFileType, 1);
  EXPECT_EQ(target.m_bBakLocked, 1);

  // Copying an empty document clears the target's sections, yet its file name stays.
  CConfig empty;
  EXPECT_EQ(empty.Copy(target), 0);
  EXPECT_EQ(target.m_nSectionCount, 0);
  EXPECT_EQ(target.m_pSectionHead, nullptr);
  EXPECT_STREQ(target.m_strFileName, "/target/path");
}

TEST(Document, CopyOntoItselfKeepsTheDocument) {
  CConfig cfg;
  AddNamed(cfg, "a", {"k"});
  // Releasing the target's sections before reading the source would lose everything here, since
  // both are the same object.
  EXPECT_EQ(cfg.Copy(cfg), 0);
  EXPECT_EQ(Outline(cfg), "[a]k=x");
}

TEST(Document, CopyOutOfMemoryLeavesTargetValidAndEmpty) {
  CConfig src;
  // The array is 1 block; "a" takes 6 (key array, two names, two values, its own name) and "b"
  // takes 4, which makes 11.
  AddNamed(src, "a", {"k1", "k2"});
  AddNamed(src, "b", {"k"});
  // A copy allocates 11 blocks: the array, then per section its key array,
  // each key's name and value, and the section name.
  for (int nth = 0; nth < 11; ++nth) {
    // The target is made and filled before the failure is armed, so its own allocations do not
    // shift the count.
    CConfig target;
    AddNamed(target, "old");
    {
      cfstest::FailAllocation fail(nth);
      EXPECT_EQ(src.Copy(target), 12) << "allocation " << nth;
    }
    // The old section is gone after a failure too: a caller gets an empty document, neither the
    // former content nor half of the new.
    EXPECT_EQ(target.m_nSectionCount, 0);
    EXPECT_EQ(target.m_pSectionHead, nullptr);
  }
  CConfig target;
  // The index counts from 0, so the copy's blocks are 0 to 10 and number 11 is not reached by it.
  cfstest::FailAllocation fail(11);  // one past the last allocation
  EXPECT_EQ(src.Copy(target), 0);
  EXPECT_EQ(Outline(target), "[a]k1=x,k2=x;[b]k=x");
}

TEST(Document, UnloadFileAndFreeMemory) {
  CConfig cfg;
  AddNamed(cfg, "a", {"k"});
  EXPECT_EQ(cfg.UnloadFile(), -1);  // no file name: nothing changes
  EXPECT_EQ(cfg.m_nSectionCount, 1);
  cfg.m_strFileName = strdup("/x.cfg");
  // FreeMemory drops the sections but keeps the file name, so the document can be filled again;
  // UnloadFile drops both.
  EXPECT_EQ(cfg.FreeMemory(), 0);
  EXPECT_EQ(cfg.m_nSectionCount, 0);
  EXPECT_EQ(cfg.m_pSectionHead, nullptr);
  EXPECT_STREQ(cfg.m_strFileName, "/x.cfg");
  AddNamed(cfg, "a", {"k"});
  EXPECT_EQ(cfg.UnloadFile(), 0);
  EXPECT_EQ(cfg.m_strFileName, nullptr);
  EXPECT_EQ(cfg.m_nSectionCount, 0);
  // The first unload took the name away, so a second one is refused like the call at the start.
  EXPECT_EQ(cfg.UnloadFile(), -1);
}

TEST(Document, InstancesAndRelease) {
  CConfig* shared = CConfig::GetInstance();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(CConfig::GetInstance(), shared);
  EXPECT_EQ(CConfig::m_pOrvikCfg, shared);
  CConfig* a = CConfig::NewInstance();
  CConfig* b = CConfig::NewInstance();
  EXPECT_NE(a, b);
  EXPECT_NE(a, shared);
  // One instance is released with sections and a file name, the other empty, and null is accepted
  // as well. The shared one is not released, as m_pOrvikCfg still points to it.
  AddNamed(*a, "a", {"k"});
  a->m_strFileName = strdup("/a.cfg");
  CConfig::ReleaseInstance(a);
  CConfig::ReleaseInstance(b);
  CConfig::ReleaseInstance(nullptr);
}

TEST(Document, InstancesAnswerNullWhenMemoryRunsOut) {
  {
    cfstest::FailAllocation fail(0);
    EXPECT_EQ(CConfig::NewInstance(), nullptr);
  }
  // As before the first GetInstance of the process.
  CConfig* earlier = CConfig::m_pOrvikCfg;
  // With the shared pointer hidden, GetInstance has to allocate, whether or not an earlier test
  // already made the instance.
  CConfig::m_pOrvikCfg = nullptr;
  {
    cfstest::FailAllocation fail(0);
    EXPECT_EQ(CConfig::GetInstance(), nullptr);
    EXPECT_EQ(CConfig::m_pOrvikCfg, nullptr);
  }
  CConfig* shared = CConfig::GetInstance();  // with memory, the next call makes it
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(CConfig::m_pOrvikCfg, shared);
  EXPECT_EQ(shared->m_nSectionCount, 0);
  // The earlier pointer goes back before the release, so that m_pOrvikCfg does not name the object
  // about to be freed.
  CConfig::m_pOrvikCfg = earlier;
  CConfig::ReleaseInstance(shared);
}

TEST(Document, LockBakFileSetsTheFlag) {
  CConfig cfg;
  EXPECT_EQ(cfg.LockBakFile(), 0);
  EXPECT_EQ(cfg.m_bBakLocked, 1);
}

// There is no expectation to fail here: the destructor runs at the end of the test, and a leak or
// double free would show under the sanitizers. Only one of the five key slots is filled, so
// m_nKeyCount has to be 1.
TEST(Document, ScratchSectionReleasesItself) {
  // The loader's working record: its destructor frees whatever it holds.
  CConfig::tagSection s = {strdup("scratch"), nullptr, 0, 0};
  s.m_pKeyHead = static_cast<CConfig::tagKey*>(malloc(5 * sizeof(CConfig::tagKey)));
  s.m_pKeyHead[0] = {strdup("k"), strdup("v")};
  s.m_nKeyCount = 1;
  s.m_nKeyCapacity = 5;
}

TEST(Document, VersionText) {
  EXPECT_STREQ(Ovinta_Hi3516EV100_version_CFS, "BuildHi3516EV100-1_0_0-333-svn111");
}

TEST(Document, RecordLayout) {
  EXPECT_EQ(offsetof(CConfig, m_strFileName), 0u);
  // Offsets are written in pointer sizes to hold for 32-bit and 64-bit builds: 2 * 4 + 16 = 24 on
  // the first, 2 * 8 + 16 = 32 on the second.
  EXPECT_EQ(offsetof(CConfig, m_bBakLocked), 2 * sizeof(void*) + 16);
  EXPECT_EQ(sizeof(CConfig::tagKey), 2 * sizeof(void*));
  EXPECT_EQ(sizeof(CConfig::tagSection), 2 * sizeof(void*) + 8);
#if defined(__arm__)
  // The 24 bytes before m_bBakLocked and 4 from there on make 28.
  EXPECT_EQ(sizeof(CConfig), 28u);
#endif
}
