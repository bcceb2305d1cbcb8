// Value access: text and integer getters and setters.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>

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

}  // namespace

TEST_F(Values, GetFindsStoredValuesAndIgnoresTheDefault) {
  EXPECT_EQ(Get("net", "ip", "zzz"), "10.0.0.2");
  EXPECT_EQ(Get("net", "port", nullptr), "80");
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
      {"ne\rt", "k", "1"},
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
