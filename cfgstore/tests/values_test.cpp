// Value access: text and integer getters and setters.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;
using cfstest::Outline;

namespace {

const char kPath[] = "/usr/local/etc/Orvik.cfg";

// A loaded document: [system] [net] [end].
class Values : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sb::WriteFile(kPath, cfstest::Framed("[net]\nip=10.0.0.2\nip=dup\nport=80\n")));
    ASSERT_EQ(cfg.LoadFile(kPath), 0);
  }

  std::string Get(const char* section, const char* key, const char* def, int size = 64) {
    char buf[300];
    const char* r = cfg.GetValue(section, key, def, buf, size);
    return r ? std::string(r) : "<null>";
  }

  CConfig cfg;
  const std::string kOriginal =
      "[system]dvr=plexa9000;[net]ip=10.0.0.2,ip=dup,port=80;[end]dvr=plexa9000";
};

// The value GetValue answers, or "<null>".
std::string Get(CConfig& cfg, const std::string& section, const std::string& key,
                const std::string& def = "") {
  char buf[300];
  const char* r = cfg.GetValue(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf);
  return r ? std::string(r) : "<null>";
}

}  // namespace

TEST_F(Values, GetFindsStoredValuesAndIgnoresTheDefault) {
  EXPECT_EQ(Get("net", "ip", "zzz"), "10.0.0.2");
  EXPECT_EQ(Get("net", "port", nullptr), "80");
  // Also a default that could not be stored: it would count only for a key
  // that has to be added.
  for (const std::string& def : std::vector<std::string>{"a\nb", "a\rb", std::string(256, 'v')}) {
    EXPECT_EQ(Get("net", "port", def.c_str()), "80");
  }
  EXPECT_EQ(Get("net", "mask", "a\nb"), "<null>");
  EXPECT_EQ(Outline(cfg), kOriginal);
}

TEST_F(Values, GetOfAMissingKeyAddsItWithTheDefault) {
  EXPECT_EQ(Get("net", "mask", "255.0.0.0"), "255.0.0.0");
  EXPECT_EQ(Get("net", "mask", "other"), "255.0.0.0");
  EXPECT_EQ(Get("net", "gw", nullptr), "");
  EXPECT_EQ(Outline(cfg),
            "[system]dvr=plexa9000;[net]ip=10.0.0.2,ip=dup,port=80,mask=255.0.0.0,gw=;"
            "[end]dvr=plexa9000");
}

TEST_F(Values, GetOfAMissingSectionCreatesItBeforeTheLast) {
  EXPECT_EQ(Get("video", "fps", "25"), "25");
  EXPECT_EQ(Get("osd", "on", "1"), "1");
  EXPECT_EQ(Outline(cfg),
            "[system]dvr=plexa9000;[net]ip=10.0.0.2,ip=dup,port=80;[video]fps=25;[osd]on=1;"
            "[end]dvr=plexa9000");
}

TEST_F(Values, GetArgumentsThatFail) {
  char buf[8];
  EXPECT_EQ(cfg.GetValue(nullptr, "k", "d", buf, 8), nullptr);
  EXPECT_EQ(cfg.GetValue("net", nullptr, "d", buf, 8), nullptr);
  EXPECT_EQ(cfg.GetValue("", "k", "d", buf, 8), nullptr);
  EXPECT_EQ(cfg.GetValue("net", "", "d", buf, 8), nullptr);
  EXPECT_EQ(cfg.GetValue("net", "k", "d", nullptr, 8), nullptr);
  EXPECT_EQ(cfg.GetValue("net", "k", "d", buf, 0), nullptr);
  EXPECT_EQ(cfg.GetValue("net", "k", "d", buf, -1), nullptr);
  EXPECT_EQ(Outline(cfg), kOriginal);
}

TEST_F(Values, BufferSizeCutsAndPads) {
  char buf[12];
  memset(buf, 'X', sizeof buf);
  ASSERT_EQ(cfg.GetValue("net", "ip", nullptr, buf, 5), buf);
  EXPECT_EQ(std::string(buf, 6), std::string("10.0\0X", 6));
  memset(buf, 'X', sizeof buf);
  ASSERT_EQ(cfg.GetValue("net", "port", nullptr, buf, 10), buf);
  EXPECT_EQ(std::string(buf, 11), std::string("80\0\0\0\0\0\0\0\0X", 11));  // every byte written
  EXPECT_EQ(Get("net", "ip", nullptr, 1), "");
}

TEST(ValuesOnEmptyDocument, EverythingFailsAndNothingIsAdded) {
  CConfig cfg;
  char buf[8];
  EXPECT_EQ(cfg.GetValue("net", "ip", "x", buf, 8), nullptr);
  EXPECT_EQ(cfg.SetValue("net", "ip", "x"), 12);
  EXPECT_EQ(cfg.GetValue("net", "port", 7), 7);
  EXPECT_EQ(cfg.GetValueLong("net", "port", 9LL), 9LL);
  EXPECT_EQ(cfg.m_nSectionCount, 0);
}

TEST_F(Values, IntegerGetterReadsLikeStrtolBase0) {
  const struct {
    const char* stored;
    int result;
  } kCases[] = {
      {"010", 8},         {"0x1F", 31},       {"0X10", 16},         {"08", 0},
      {"12abc", 12},      {"abc", 0},         {"", 0},              {"  -5", -5},
      {"+7", 7},          {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"2147483648", -99}, {"-2147483649", -99}, {"99999999999999999999", -99},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(cfg.SetValue("net", "n", c.stored), 0);
    EXPECT_EQ(cfg.GetValue("net", "n", -99), c.result);
  }
}

TEST_F(Values, LongGetterReadsLikeStrtollBase0) {
  const struct {
    const char* stored;
    long long result;
  } kCases[] = {
      {"2147483648", 2147483648LL},
      {"-2147483649", -2147483649LL},
      {"0x7fffffffffffffff", LLONG_MAX},
      {"-9223372036854775808", LLONG_MIN},
      {"9223372036854775808", -1},
      {"017", 15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(cfg.SetValue("net", "n", c.stored), 0);
    EXPECT_EQ(cfg.GetValueLong("net", "n", -1), c.result);
  }
}

TEST_F(Values, IntegerGettersStoreTheirDefaultAndReadAt49Characters) {
  EXPECT_EQ(cfg.GetValue("net", "a", -1), -1);
  EXPECT_EQ(Get("net", "a", nullptr), "-1");
  EXPECT_EQ(cfg.GetValueLong("net", "b", -5000000000LL), -5000000000LL);
  EXPECT_EQ(Get("net", "b", nullptr), "-5000000000");
  // Only 49 characters take part: 48 zeros and a 1, the 9 is cut off.
  ASSERT_EQ(cfg.SetValue("net", "c", (std::string(48, '0') + "19").c_str()), 0);
  EXPECT_EQ(cfg.GetValue("net", "c", 0), 1);
}

TEST_F(Values, SetterResults) {
  EXPECT_EQ(cfg.SetValue("net", "port", "8080"), 0);
  EXPECT_EQ(cfg.SetValue("net", "ip", "10.0.0.9"), 0);  // first occurrence only
  EXPECT_EQ(cfg.SetValue("net", "empty", ""), 0);
  EXPECT_EQ(cfg.SetValue("video", "fps", 30), 0);
  EXPECT_EQ(cfg.SetValueLong("video", "bits", LLONG_MIN), 0);
  EXPECT_EQ(cfg.SetValue("net", "", "x"), 2);
  EXPECT_EQ(cfg.SetValue("", "k", "x"), 2);
  EXPECT_EQ(cfg.SetValue("net", "k", nullptr), 2);
  EXPECT_EQ(cfg.SetValue(nullptr, "k", "x"), 2);
  EXPECT_EQ(cfg.SetValue("net", nullptr, "x"), 2);
  EXPECT_EQ(Outline(cfg),
            "[system]dvr=plexa9000;[net]ip=10.0.0.9,ip=dup,port=8080,empty=;"
            "[video]fps=30,bits=-9223372036854775808;[end]dvr=plexa9000");
}

TEST_F(Values, SetterOnDuplicateSectionsChangesTheFirst) {
  ASSERT_TRUE(sb::WriteFile(kPath, cfstest::Framed("[a]\nk=1\n[a]\nk=2\n")));
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(cfg.SetValue("a", "k", "x"), 0);
  EXPECT_EQ(Outline(cfg), "[system]dvr=plexa9000;[a]k=x;[a]k=2;[end]dvr=plexa9000");
}

// Names and values the reader would refuse, or read back differently, would
// make the next load refuse the whole file (or forge sections): refused.
TEST_F(Values, UnstorableNamesAndValuesAreRefused) {
  const std::string k49(49, 'k');
  const std::string v256(256, 'v');
  const struct {
    std::string section, key, value;
  } kCases[] = {
      {"net", "k", "x\n[end]\ndvr=plexa9000"},
      {"net", "k", "a\rb"},
      {"net", "k", v256},
      {"net", "a=b", "1"},
      {"net", "a;b", "1"},
      {"net", "a#b", "1"},
      {"net", "[k", "1"},
      {"net", " k", "1"},
      {"net", "\tk", "1"},
      {"net", "k ", "1"},
      {"net", "k\t", "1"},
      {"net", "a\nb", "1"},
      {"net", k49, "1"},
      {"a]b", "k", "1"},
      {"a;b", "k", "1"},
      {"a#b", "k", "1"},
      {" net", "k", "1"},
      {"\tnet", "k", "1"},
      {"ne\nt", "k", "1"},
      {std::string(49, 's'), "k", "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
    EXPECT_EQ(cfg.SetValue(c.section.c_str(), c.key.c_str(), c.value.c_str()), 2);
    char buf[8];
    EXPECT_EQ(cfg.GetValue(c.section.c_str(), c.key.c_str(), c.value.c_str(), buf, 8), nullptr);
  }
  EXPECT_EQ(Outline(cfg), kOriginal);
}

// Whatever a load gives can be reached by its name: the reader keeps a CR
// inside a section name, and so do the getters and setters.
TEST_F(Values, SectionsOfALoadedFileAreReachable) {
  ASSERT_TRUE(sb::WriteFile(kPath, cfstest::Framed("[cam\rA]\nk=1\n")));
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(Get("cam\rA", "k", "d"), "1");
  EXPECT_EQ(cfg.SetValue("cam\rA", "k", "2"), 0);
  EXPECT_EQ(cfg.SetValue("cam\rA", "j", "3"), 0);
  ASSERT_EQ(cfg.SaveFile(), 0);
  CConfig again;
  ASSERT_EQ(again.LoadFile(kPath), 0);
  EXPECT_EQ(Outline(again), "[system]dvr=plexa9000;[cam\rA]k=2,j=3;[end]dvr=plexa9000");
}

TEST_F(Values, EveryStorableTextSurvivesSaveAndLoad) {
  const std::string k48(48, 'k');
  const std::string v255(255, 'v');
  const struct {
    std::string section, key, value;
  } kCases[] = {
      {"net", "url", "a=b;c#d"},   {"net", "pad", "  both sides  "},
      {"net", k48, v255},          {"net ", "k", "1"},
      {"[x", "k", "1"},            {"a b\tc", "in ner", "x"},
      {"net", "k[", "]"},          {std::string(48, 's'), "k", ""},
      {"ne\rt", "k", "1"},         {"\rnet\r", "k", "1"},  // a section name keeps its CRs
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(cfg.SetValue(c.section.c_str(), c.key.c_str(), c.value.c_str()), 0) << c.key;
  }
  ASSERT_EQ(cfg.SaveFile(), 0);
  CConfig again;
  ASSERT_EQ(again.LoadFile(kPath), 0);
  EXPECT_EQ(Outline(again), Outline(cfg));
}

TEST_F(Values, OutOfMemoryLeavesTheDocumentAsItWas) {
  {
    cfstest::FailAllocation fail(0);  // the new section's name
    EXPECT_EQ(cfg.SetValue("video", "fps", "25"), 12);
  }
  {
    cfstest::FailAllocation fail(0);  // the replacing value
    EXPECT_EQ(cfg.SetValue("net", "port", "81"), 12);
  }
  {
    cfstest::FailAllocation fail(1);  // the appended key's value
    EXPECT_EQ(cfg.SetValue("net", "gw", "1"), 12);
  }
  EXPECT_EQ(Outline(cfg), kOriginal);
  {
    // A key array full at 5 slots cannot grow.
    ASSERT_EQ(cfg.SetValue("net", "k4", "4"), 0);
    ASSERT_EQ(cfg.SetValue("net", "k5", "5"), 0);
    cfstest::FailAllocation fail(2);
    EXPECT_EQ(cfg.SetValue("net", "k6", "6"), 12);
  }
  EXPECT_EQ(cfg.SearchSection("net")->m_nKeyCount, 5);
  {
    // The section is created, then its key cannot be: the section stays.
    cfstest::FailAllocation fail(1);
    char buf[8];
    EXPECT_EQ(cfg.GetValue("video", "fps", "25", buf, 8), nullptr);
  }
  ASSERT_NE(cfg.SearchSection("video"), nullptr);
  EXPECT_EQ(cfg.SearchSection("video")->m_nKeyCount, 0);
}

TEST_F(Values, LockedFormsNestInsideAHeldLock) {
  pthread_mutex_lock(&CConfig::m_mtxConfig);
  EXPECT_EQ(cfg.SetValue("net", "port", 81), 0);
  EXPECT_EQ(cfg.GetValue("net", "port", 0), 81);
  pthread_mutex_unlock(&CConfig::m_mtxConfig);
}

// ---- The signature keys -------------------------------------------------------
// The first key of the first and of the last section is what the loader tests;
// no getter or setter may leave a value there that the loader refuses.

namespace {

// A document read section by section, without the loader's signature tests:
// also documents that no file could give.
void ReadUnchecked(CConfig& cfg, const std::string& text) {
  FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(fp, nullptr);
  for (;;) {
    CConfig::tagSection* slot = cfg.AddSection();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(cfg.ReadIniSection(fp, slot), 0);
    if (slot->m_strName == nullptr) break;
    ++cfg.m_nSectionCount;
  }
  fclose(fp);
}

// What the next load answers for the document as it is now.
int NextLoad(CConfig& cfg) {
  const char kCopy[] = "/tmp/next-load.cfg";
  EXPECT_EQ(cfg.SaveAsFile(kCopy), 0);
  CConfig again;
  return again.LoadFile(kCopy);
}

// "section/key=value" of the first key of the section at index, or "".
std::string FirstKey(const CConfig& cfg, int index) {
  if (index < 0 || index >= cfg.m_nSectionCount) return "";
  const CConfig::tagSection& s = cfg.m_pSectionHead[index];
  if (s.m_nKeyCount == 0) return "";
  return std::string(s.m_strName) + "/" + s.m_pKeyHead[0].m_strName + "=" +
         s.m_pKeyHead[0].m_strValue;
}

}  // namespace

TEST_F(Values, SettersRefuseToChangeASignatureKey) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    int result;
  } kCases[] = {
      {"system", "dvr", "foo", 2},    {"system", "dvr", "", 2},
      {"end", "dvr", "plexa9001", 2}, {"system", "dvr", "plexa9000", 0},
      {"end", "dvr", "plexa9000", 0}, {"system", "model", "x", 0},
      {"end", "other", "x", 0},       {"tail", "device", "x", 0},
      {"oxlen", "device", "x", 0},    {"net", "dvr", "x", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
    ASSERT_EQ(cfg.LoadFile(kPath), 0);
    const std::string before = Outline(cfg);
    EXPECT_EQ(cfg.SetValue(c.section, c.key, c.value), c.result);
    if (c.result != 0) {
      EXPECT_EQ(Outline(cfg), before);
    }
    EXPECT_EQ(NextLoad(cfg), 0);
  }
  // The typed setters and the unlocked one go the same way.
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(cfg.SetValue("system", "dvr", 5), 2);
  EXPECT_EQ(cfg.SetValueLong("end", "dvr", 5LL), 2);
  EXPECT_EQ(cfg.InternalSetValue("end", "dvr", "x"), 2);
  EXPECT_EQ(Outline(cfg), kOriginal);
}

// Whatever the document, no getter or setter call makes the next load
// refuse a file that loaded, and a refused call changes nothing.
TEST(SignatureKeys, NoValueAccessMakesTheNextLoadRefuseTheFile) {
  const struct {
    const char* what;
    std::string text;
    int load;  // what the next load answers before any call
  } kDocuments[] = {
      {"system..end", cfstest::Framed("[net]\nip=1\n"), 0},
      {"oxlen..tail", "[oxlen]\ndevice=oxlentech\nx=1\n[net]\nip=1\n[tail]\ndevice=oxlentech\n", 0},
      {"system..tail", "[system]\ndvr=plexa9000\n[tail]\ndevice=oxlentech\n", 0},
      // Sections of the signature names in the middle: setters find those
      // first, which the loader does not test.
      {"signature names twice",
       "[system]\ndvr=plexa9000\n[end]\ndvr=x\n[system]\ndvr=y\n[end]\ndvr=plexa9000\n", 0},
      {"signature key twice", "[system]\ndvr=plexa9000\ndvr=2\n[end]\ndvr=plexa9000\ndvr=3\n", 0},
      {"skeleton", "[oxlen]\ndevice=oxlentech\n[tail]\ndevice=oxlentech\n", 0},
      // No file gives these; a call may complete them, never keep them broken.
      {"last section without keys", "[system]\ndvr=plexa9000\n[end]\n", 9005},
      {"first section without keys", "[system]\n[end]\ndvr=plexa9000\n", 9005},
      {"one section", "[end]\ndvr=plexa9000\n", 9005},
  };
  const char* const kSections[] = {"system", "end", "oxlen", "tail", "net", "new"};
  const char* const kKeys[] = {"dvr", "device", "x"};
  const char* const kValues[] = {"plexa9000", "oxlentech", "foo"};
  for (const auto& d : kDocuments) {
    for (const char* section : kSections) {
      for (const char* key : kKeys) {
        for (const char* value : kValues) {
          for (bool set : {true, false}) {
            SCOPED_TRACE(std::string(d.what) + (set ? ": set " : ": get ") + section + "/" + key +
                         "=" + value);
            CConfig cfg;
            ReadUnchecked(cfg, d.text);
            ASSERT_EQ(NextLoad(cfg), d.load);
            const std::string before = Outline(cfg);
            const std::string first = FirstKey(cfg, 0);
            const std::string last = FirstKey(cfg, cfg.m_nSectionCount - 1);
            char buf[32];
            bool refused = set ? cfg.SetValue(section, key, value) != 0
                               : cfg.GetValue(section, key, value, buf, sizeof buf) == nullptr;
            if (refused) {
              EXPECT_EQ(Outline(cfg), before);
            }
            if (d.load == 0) {
              EXPECT_EQ(NextLoad(cfg), 0);
            }
            // Where the document holds a first key of its first or last
            // section that it did not hold before, the loader takes it.
            if (FirstKey(cfg, 0) != first) {
              EXPECT_TRUE(FirstKey(cfg, 0) == "system/dvr=plexa9000" ||
                          FirstKey(cfg, 0) == "oxlen/device=oxlentech")
                  << Outline(cfg);
            }
            if (FirstKey(cfg, cfg.m_nSectionCount - 1) != last) {
              EXPECT_TRUE(FirstKey(cfg, cfg.m_nSectionCount - 1) == "end/dvr=plexa9000" ||
                          FirstKey(cfg, cfg.m_nSectionCount - 1) == "tail/device=oxlentech")
                  << Outline(cfg);
            }
          }
        }
      }
    }
  }
}

TEST(SignatureKeys, AKeylessEndSectionTakesOnlyItsSignatureAsFirstKey) {
  CConfig cfg;
  ReadUnchecked(cfg, "[system]\ndvr=plexa9000\n[end]\n");
  char buf[16];
  EXPECT_EQ(cfg.GetValue("end", "x", "1", buf, sizeof buf), nullptr);
  EXPECT_EQ(cfg.SetValue("end", "dvr", "foo"), 2);
  EXPECT_EQ(Outline(cfg), "[system]dvr=plexa9000;[end]");
  EXPECT_STREQ(cfg.GetValue("end", "dvr", "plexa9000", buf, sizeof buf), "plexa9000");
  EXPECT_EQ(cfg.SetValue("end", "x", "1"), 0);  // no longer the first key
  EXPECT_EQ(NextLoad(cfg), 0);
}

// ---- Large documents ------------------------------------------------------------
// A document with many sections, or a section with many keys, is looked up
// through an index beside the public records. It must answer as a scan of
// the records does: the first section and key of a name, also after the
// store's own additions and after a caller's direct edits of the arrays
// (all but one kind: records moved or renamed in place so that a name comes
// before its first record, src/NameIndex.h).

namespace {

// The document as a scan sees it.
struct ModelSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};
typedef std::vector<ModelSection> Model;

std::string OutlineOf(const Model& model) {
  std::string out;
  for (size_t i = 0; i < model.size(); ++i) {
    out += std::string(i ? ";" : "") + "[" + model[i].name + "]";
    for (size_t k = 0; k < model[i].keys.size(); ++k) {
      out += (k ? "," : "") + model[i].keys[k].first + "=" + model[i].keys[k].second;
    }
  }
  return out;
}

// GetValue or SetValue as the scan answers them: the value the key has
// afterwards (a missing key is added, in a missing section before the
// last).
std::string ModelAccess(Model& model, const std::string& section, const std::string& key,
                        const std::string& value, bool set) {
  auto s = std::find_if(model.begin(), model.end(),
                        [&](const ModelSection& m) { return m.name == section; });
  if (s == model.end()) s = model.insert(model.end() - 1, ModelSection{section, {}});
  for (auto& k : s->keys) {
    if (k.first != key) continue;
    if (set) k.second = value;
    return k.second;
  }
  s->keys.emplace_back(key, value);
  return value;
}

// 40 sections, four of them named "dup"; every fifth section holds 70 keys
// (one name twice), the others 3.
std::string LargeText(Model* model) {
  std::string text;
  model->clear();
  for (int i = 0; i < 40; ++i) {
    ModelSection s;
    s.name = i == 0 ? "system" : i == 39 ? "end" : i % 9 == 4 ? "dup" : "sec" + std::to_string(i);
    if (i == 0 || i == 39) {
      s.keys.emplace_back("dvr", "plexa9000");
    } else {
      int n = i % 5 == 1 ? 70 : 3;
      for (int k = 0; k < n; ++k) {
        s.keys.emplace_back("k" + std::to_string(k % 69),
                            std::to_string(i) + "." + std::to_string(k));
      }
    }
    text += "[" + s.name + "]\n";
    for (const auto& k : s.keys) text += k.first + "=" + k.second + "\n";
    model->push_back(s);
  }
  return text;
}

}  // namespace

TEST(LargeDocuments, AnswerAsAScanThroughAdditionsAndDirectEdits) {
  Model model;
  ASSERT_TRUE(sb::WriteFile(kPath, LargeText(&model)));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  ASSERT_EQ(Outline(cfg), OutlineOf(model));

  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % n;
  };
  int fresh = 0;
  auto middle = [&] { return 1 + static_cast<int>(next(static_cast<uint32_t>(model.size() - 2))); };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    uint32_t op = next(100);
    if (op < 80) {
      // A get or a set: of a key the section has, of one another section has,
      // of a new key, or in a new section.
      const ModelSection& s = model[static_cast<size_t>(middle())];
      std::string section = s.name;
      std::string key;
      if (op < 50 && !s.keys.empty()) {
        key = s.keys[next(static_cast<uint32_t>(s.keys.size()))].first;
      } else if (op < 70) {
        key = "k" + std::to_string(next(80));
      } else {
        section = "new" + std::to_string(next(30));
        key = "k" + std::to_string(next(4));
      }
      bool set = op % 3 == 0;
      std::string value = "v" + std::to_string(step);
      std::string expected = ModelAccess(model, section, key, value, set);
      if (set) {
        ASSERT_EQ(cfg.SetValue(section.c_str(), key.c_str(), value.c_str()), 0);
        ASSERT_EQ(Get(cfg, section, key), expected);
      } else {
        ASSERT_EQ(Get(cfg, section, key, value), expected);
      }
      continue;
    }
    // A direct edit of the public records, as a caller may make.
    int a = middle();
    CConfig::tagSection* head = cfg.m_pSectionHead;
    switch (op % 5) {
      case 0: {  // two sections of names no other section has change places
        int b = middle();
        auto once = [&](int i) {
          return std::count_if(model.begin(), model.end(), [&](const ModelSection& m) {
                   return m.name == model[static_cast<size_t>(i)].name;
                 }) == 1;
        };
        if (!once(a) || !once(b)) break;
        // Field by field: a tagSection of its own would release them.
        std::swap(head[a].m_strName, head[b].m_strName);
        std::swap(head[a].m_pKeyHead, head[b].m_pKeyHead);
        std::swap(head[a].m_nKeyCount, head[b].m_nKeyCount);
        std::swap(head[a].m_nKeyCapacity, head[b].m_nKeyCapacity);
        std::swap(model[static_cast<size_t>(a)], model[static_cast<size_t>(b)]);
        break;
      }
      case 1: {  // a section takes a new name
        std::string name = "renamed" + std::to_string(fresh++);
        free(head[a].m_strName);
        head[a].m_strName = strdup(name.c_str());
        model[static_cast<size_t>(a)].name = name;
        break;
      }
      case 2: {  // a key takes a new name
        if (head[a].m_nKeyCount == 0) break;
        int k = static_cast<int>(next(static_cast<uint32_t>(head[a].m_nKeyCount)));
        std::string name = "rk" + std::to_string(fresh++);
        free(head[a].m_pKeyHead[k].m_strName);
        head[a].m_pKeyHead[k].m_strName = strdup(name.c_str());
        model[static_cast<size_t>(a)].keys[static_cast<size_t>(k)].first = name;
        break;
      }
      case 3: {  // a section goes, its records freed and the rest moved down
        if (model.size() <= 3) break;
        CConfig::tagSection& s = head[a];
        for (int k = 0; k < s.m_nKeyCount; ++k) {
          free(s.m_pKeyHead[k].m_strName);
          free(s.m_pKeyHead[k].m_strValue);
        }
        free(s.m_pKeyHead);
        free(s.m_strName);
        for (int i = a; i + 1 < cfg.m_nSectionCount; ++i) head[i] = head[i + 1];
        --cfg.m_nSectionCount;
        model.erase(model.begin() + a);
        break;
      }
      case 4: {  // a section comes, through InsertSection
        std::string name = "inserted" + std::to_string(fresh++);
        CConfig::tagSection* slot = cfg.InsertSection();
        ASSERT_NE(slot, nullptr);
        slot->m_strName = strdup(name.c_str());
        ++cfg.m_nSectionCount;
        model.insert(model.end() - 1, ModelSection{name, {}});
        break;
      }
    }
  }
  EXPECT_EQ(Outline(cfg), OutlineOf(model));
}

TEST(LargeDocuments, NoMemoryForTheIndexChangesNoAnswer) {
  Model model;
  ASSERT_TRUE(sb::WriteFile(kPath, LargeText(&model)));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  cfstest::FailAllocation fail(0, true);
  for (const ModelSection& s : model) {
    // Keys of a later section of a repeated name are not reached: a get
    // would add them to the first.
    if (&s != &*std::find_if(model.begin(), model.end(),
                             [&](const ModelSection& m) { return m.name == s.name; })) {
      continue;
    }
    for (const auto& k : s.keys) {
      Model copy = model;
      ASSERT_EQ(Get(cfg, s.name, k.first), ModelAccess(copy, s.name, k.first, "", false))
          << s.name << "/" << k.first;
    }
  }
  EXPECT_EQ(Outline(cfg), OutlineOf(model));
}
