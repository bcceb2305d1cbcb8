// Several threads loading, copying and searching documents at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

const int kThreads = 4;
const int kRounds = 150;

const char* const kFiles[2] = {"/usr/local/etc/a.cfg", "/usr/local/etc/b.cfg"};

// Gives the sections s0 to s19 one key each, holding the tag. The texts for 'a' and 'b' thus
// differ in all twenty, and a document mixed from both matches neither outline.
std::string Body(char tag) {
  std::string middle;
  for (int i = 0; i < 20; ++i) middle += "[s" + std::to_string(i) + "]\nk=" + tag + "\n";
  return cfstest::Framed(middle);
}

}  // namespace

// The threads spin until go is set, so that their calls to GetInstance() fall close together. Each
// writes only its own element of seen, which therefore needs no lock.
TEST(Concurrency, FirstGetInstanceFromManyThreads) {
  std::atomic<bool> go{false};
  std::vector<CConfig*> seen(kThreads * 2, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      seen[i] = CConfig::GetInstance();
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  for (CConfig* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

// The outlines of both files, taken before any thread starts, are the only two that a copy may
// show. The threads then reload the shared document under each other's copies; torn counts the
// mixtures, failed the calls that went wrong.
TEST(Concurrency, LoadCopyAndSearchAtOnce) {
  ASSERT_TRUE(sb::WriteFile(kFiles[0], Body('a')));
  ASSERT_TRUE(sb::WriteFile(kFiles[1], Body('b')));
  std::string outlines[2];
  for (int f = 0; f < 2; ++f) {
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kFiles[f]), 0);
    outlines[f] = cfstest::Outline(cfg);
  }
  CConfig* shared = CConfig::GetInstance();
  ASSERT_EQ(shared->LoadFile(kFiles[0]), 0);

  std::atomic<int> torn{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CConfig own;
      CConfig copy;
      for (int r = 0; r < kRounds; ++r) {
        // Thread 1 takes b.cfg in round 0 and a.cfg in round 3, so its loads of the shared
        // document, made every third round, alternate between the files too.
        const char* path = kFiles[(t + r) % 2];
        // Loads of the shared document and of a private one.
        if (r % 3 == 0 && shared->LoadFile(path) != 0) ++failed;
        if (own.LoadFileRO(path) != 0) ++failed;
        // A copy is always one whole document, never a mix.
        shared->Copy(copy);
        std::string outline = cfstest::Outline(copy);
        if (outline != outlines[0] && outline != outlines[1]) ++torn;
        {
          // Other threads may be reloading the shared document, so it is searched with the class's
          // mutex held. The private one belongs to this thread and is searched without it.
          pthread_mutex_lock(&CConfig::m_mtxConfig);
          if (shared->SearchSection("s7") == nullptr) ++failed;
          pthread_mutex_unlock(&CConfig::m_mtxConfig);
        }
        if (own.SearchSection("s19") == nullptr) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

// Lookups through the name index of large documents: the shared one under
// its lock, and more private ones (used without the lock, each by one
// thread) than the process has index slots for, reloaded now and then.
TEST(Concurrency, LargeDocumentsLookedUpAtOnce) {
  const char kLarge[] = "/usr/local/etc/large.cfg";
  std::string middle;
  for (int i = 0; i < 40; ++i) {
    middle += "[s" + std::to_string(i) + "]\n";
    // Sections s0, s10, s20 and s30 get 80 keys, the others 4. As k stays below 100, each value i
    // * 100 + k is unique and a lookup that lands on a wrong entry shows: k5 of s10 holds 1005.
    for (int k = 0; k < (i % 10 == 0 ? 80 : 4); ++k) {
      middle += "k" + std::to_string(k) + "=" + std::to_string(i * 100 + k) + "\n";
    }
  }
  ASSERT_TRUE(sb::WriteFile(kLarge, cfstest::Framed(middle)));
  CConfig* shared = CConfig::GetInstance();
  ASSERT_EQ(shared->LoadFile(kLarge), 0);

  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Three documents in each of four threads make twelve private ones alive at once.
      CConfig own[3];
      for (CConfig& cfg : own) {
        if (cfg.LoadFileRO(kLarge) != 0) ++failed;
      }
      char buf[32];
      for (int r = 0; r < kRounds; ++r) {
        // 7 and 40 have no common factor, so 40 rounds visit all 40 sections. For t = 1 and r = 2,
        // i is 15 and k is 2, which makes the expected value 1502.
        int i = (r * 7 + t) % 40;
        int k = (i % 10 == 0) ? r % 80 : r % 4;
        std::string section = "s" + std::to_string(i);
        std::string key = "k" + std::to_string(k);
        std::string expected = std::to_string(i * 100 + k);
        CConfig& mine = own[r % 3];
        if (mine.InternalGetValue(section.c_str(), key.c_str(), "", buf, sizeof buf) == nullptr ||
            expected != buf) {
          ++failed;
        }
        // The added keys start with t and the keys looked up with k, so adding them never changes
        // an expected value.
        if (mine.InternalSetValue(section.c_str(), ("t" + std::to_string(t)).c_str(), "x") != 0) {
          ++failed;
        }
        if (shared->GetValue(section.c_str(), key.c_str(), "", buf, sizeof buf) == nullptr) {
          ++failed;
        }
        if (shared->SetValue(section.c_str(), ("t" + std::to_string(t)).c_str(), r) != 0) {
          ++failed;
        }
        // Rounds 49, 99 and 149 reload own[1], own[0] and own[2], so each private document is
        // reloaded once. Thread 0 alone reloads the shared one, in rounds 59 and 119.
        if (r % 50 == 49 && mine.LoadFileRO(kLarge) != 0) ++failed;
        if (t == 0 && r % 60 == 59 && shared->LoadFile(kLarge) != 0) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
}

// Five threads read, change, save, copy out and merge into one instance at the same time. The
// files are loaded for checking only after the joins, when nothing writes them any more.
TEST(Concurrency, ValuesSavesAndUpdatesOnTheSharedInstance) {
  const char kMain[] = "/usr/local/etc/Orvik.cfg";
  const char kUpdate[] = "/usr/local/etc/update.cfg";
  ASSERT_TRUE(sb::WriteFile(kMain, Body('m')));
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[s3]\nk=u\n[extra]\nx=1\n")));
  CConfig* shared = CConfig::GetInstance();
  ASSERT_EQ(shared->LoadFile(kMain), 0);

  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    char buf[64];
    for (int r = 0; r < kRounds * 4; ++r) {
      if (shared->GetValue("s1", "k", "d", buf, sizeof buf) == nullptr) ++failed;
      // Body() writes no key n, so this get takes the way of a missing key while the other threads
      // save and merge.
      shared->GetValue("s2", "n", 5);
    }
  });
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds * 4; ++r) {
      if (shared->SetValue("s1", "k", r) != 0) ++failed;
      if (shared->SetValue("new", "v", "text") != 0) ++failed;
    }
  });
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds / 3; ++r) {
      if (shared->SaveFile() != 0) ++failed;
    }
  });
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds / 3; ++r) {
      // Four names for 50 rounds mean that each copy is written over a dozen times, not just
      // created.
      std::string path = "/tmp/copy" + std::to_string(r % 4) + ".cfg";
      if (shared->SaveAsFile(path.c_str()) != 0) ++failed;
    }
  });
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds / 5; ++r) {
      if (shared->UpdateCfg(kUpdate, nullptr) != 0) ++failed;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  // Every file written loads.
  for (std::string path : {std::string(kMain), std::string(kMain) + "-bak",
                           std::string("/tmp/copy0.cfg"), std::string("/tmp/copy3.cfg")}) {
    CConfig check;
    EXPECT_EQ(check.LoadFile(path.c_str()), 0) << path;
  }
  char buf[8];
  // The key x comes from the update file alone, so its value shows that a merge reached the shared
  // document.
  EXPECT_STREQ(shared->GetValue("extra", "x", nullptr, buf, sizeof buf), "1");
}

// Saves and backups of one path run against each other. The directory listing is compared whole at
// the end, so a leftover temporary file fails the test just as a missing backup does.
TEST(Concurrency, ThreadsSavingAtOnceLeaveOnlyTheFileAndItsBackup) {
  const std::string dir = "/usr/local/etc";
  const std::string path = dir + "/Orvik.cfg";
  // The new mount hides what other tests left in this directory, which would spoil the listing.
  ASSERT_TRUE(sb::MountTmpfs(dir));
  ASSERT_TRUE(sb::WriteFile(path, Body('m')));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Documents of their own, and the shared one.
      CConfig own;
      // Threads 0 and 2 save separate documents and threads 1 and 3 the shared one, so the saves
      // collide both between objects and within one.
      CConfig* cfg = t % 2 == 0 ? &own : CConfig::GetInstance();
      if (cfg->LoadFile(path.c_str()) != 0) ++failed;
      for (int r = 0; r < kRounds / 3; ++r) {
        // A new value each round gives the saves something to write, as unchanged text is not
        // written again.
        cfg->SetValue("s1", "k", r);
        // Backups on their own too, as the merges make them.
        int result = r % 3 == 0   ? CConfig::BackupFile(path.c_str())
                     : r % 3 == 1 ? cfg->SaveFile()
                                  : cfg->SaveAsFile(path.c_str());
        if (result != 0) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(cfstest::ListDir(dir), (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
}

namespace {

// Where a thread's call stops while it holds a lock of the library: in an
// allocation (under m_mtxConfig) or a write (under m_mtxSaveFile).
sb::CallGate g_gate;
// The gate comes before the real malloc(), so the stopped thread holds the store's lock but is not
// inside the allocator.
void* GatedMalloc(size_t n) {
  g_gate.Pass();
  return malloc(n);
}
ssize_t GatedWrite(int fd, const void* data, size_t n) {
  g_gate.Pass();
  return write(fd, data, n);
}

}  // namespace

// A process forks while another of its threads is inside a call that holds
// a lock of the library: the child's first calls do not wait for ever.
TEST(Concurrency, AChildForkedDuringACallCanUseTheStore) {
  const std::string kFile = "/usr/local/etc/fork.cfg";
  ASSERT_TRUE(sb::WriteFile(kFile, cfstest::Framed("[net]\nip=1\n")));
  const struct {
    const char* what;
    const char* call;
    cfs::SysFunction gated;
  } kCases[] = {
      {"a get that adds a key, under m_mtxConfig", "malloc", cfstest::SysFunctionOf(GatedMalloc)},
      {"a save, under m_mtxSaveFile", "write", cfstest::SysFunctionOf(GatedWrite)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kFile.c_str()), 0);
    // A save onto a file that holds its text already writes nothing.
    unlink("/usr/local/etc/saved.cfg");
    // Replaced after the load, so that nothing the load does can stop at the gate.
    cfstest::ReplaceSysCall(c.call, c.gated);
    int status = sb::ForkDuringCall(
        g_gate,
        [&] {
          char buf[8];
          // The file has no gw, so this get adds the key and allocates. Both cases run the same
          // two calls; the replaced function decides in which of them the thread stops.
          cfg.GetValue("net", "gw", "1", buf, sizeof buf);
          cfg.SaveAsFile("/usr/local/etc/saved.cfg");
        },
        [&] {
          // The child's document is new, but the mutexes belong to the class, so a lock copied by
          // the fork in its held state would block these calls. Load, set and save use both locks.
          CConfig child;
          return child.LoadFile(kFile.c_str()) == 0 && child.SetValue("net", "ip", "2") == 0 &&
                         child.SaveAsFile("/usr/local/etc/child.cfg") == 0
                     ? 0
                     : 1;
        });
    cfs::ResetSysCalls();
    EXPECT_EQ(status, 0);
    // The parent reads the file itself, so the test rests on what was written and not only on the
    // child's result codes.
    EXPECT_NE(sb::ReadFileOr("/usr/local/etc/child.cfg").find("\nip=2\n"), std::string::npos);
    // Removed so that the second case cannot pass on the first one's file.
    unlink("/usr/local/etc/child.cfg");
  }
}
