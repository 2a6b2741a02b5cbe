#include "KvTraceEventWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvLocalFile.h"
#include "KvRxRuntime.h"
#include "KvString.h"
#include "KvTimelineTracer.h"

namespace kvtraceeventwritertest {

namespace fs = std::filesystem;

// A fresh folder made current for one test, removed with everything in it afterwards.
class TraceFolder {
 public:
  TraceFolder() : previous_(fs::current_path()) {
    static int serial = 0;
    path_ = fs::temp_directory_path() / ("kvtrace-test-" + std::to_string(std::random_device()()) +
                                         "-" + std::to_string(++serial));
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~TraceFolder() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Python's strict reader (no NaN or Infinity) decodes the file; each event becomes one line
// "ph|name|tid|args as sorted JSON", or the line "INVALID" when the file is not strict JSON.
std::vector<std::string> eventsReadByPython(const fs::path& file) {
  const fs::path out = file.parent_path() / "events.txt";
  const std::string script =
      "import json,sys\n"
      "def refuse(c): raise ValueError(c)\n"
      "try:\n"
      "  events=json.load(open(sys.argv[1],encoding='utf-8'),parse_constant=refuse)\n"
      "  lines=['%s|%s|%d|%s'%(e['ph'],e.get('name','-'),e['tid'],"
      "json.dumps(e.get('args'),sort_keys=True)) for e in events]\n"
      "  assert all(set(e)-{'ts','pid','tid','ph','name','args'}==set() for e in events)\n"
      "  assert all(e['pid']==0 and isinstance(e['ts'],float) for e in events)\n"
      "except Exception:\n"
      "  lines=['INVALID']\n"
      "open(sys.argv[2],'w').write('\\n'.join(lines)+'\\n')\n";
  const fs::path scriptPath = file.parent_path() / "read.py";
  std::ofstream(scriptPath) << script;
  const std::string command =
      "python3 '" + scriptPath.string() + "' '" + file.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {"NO PYTHON"};
  std::vector<std::string> lines;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class EnvironmentServices : public KvFakeSystemServices {
 public:
  bool set = false;
  KvString value;
  KvResult getEnvVar(const KvString& name, KvString& out) override {
    if (!set || !(name == u"KV_TRACE_ENABLED")) return eKeyNotFound;
    out = value;
    return eOk;
  }
};

TEST(KvTraceEventWriter, TheEnvironmentSwitchesTheFileOn) {
  EXPECT_FALSE(KvTraceEventWriter::enabledByEnvironment());  // no system services
  EnvironmentServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  struct Case {
    bool set;
    const char16_t* value;
    bool writes;
  };
  const Case cases[] = {{true, u"TrUe", true},   {true, u"1", true},  {true, u"true", true},
                        {true, u"yes", false},   {true, u"0", false}, {true, u"", false},
                        {true, u"TRUE ", false}, {false, u"1", false}};
  for (const Case& c : cases) {
    services.set = c.set;
    services.value = c.value;
    TraceFolder folder;
    {
      KvTraceEventWriter writer(KvTraceEventWriter::enabledByEnvironment());
      TimelineScope scope("switched");
    }
    EXPECT_EQ(fs::exists(folder.path() / "kvtrace.json"), c.writes) << KvString(c.value).toAnsi();
    // Off again: a scope finds no buffer.
    EXPECT_EQ(TimelineTracer::currentThreadBuffer(), nullptr);
  }
  kvrxStopRuntime();
}

TEST(KvTraceEventWriter, NoScopeNoFile) {
  TraceFolder folder;
  { KvTraceEventWriter writer(true); }
  EXPECT_FALSE(fs::exists(folder.path() / "kvtrace.json"));
}

TEST(KvTraceEventWriter, WritesStrictTraceEventsEndingWithTheEndEvent) {
  TraceFolder folder;
  {
    KvTraceEventWriter writer(true);
    {
      TimelineScope outer("boolean \"a/b\"");
      outer.note("mode=1, oper=2");
      outer.note("retcode=0");
      TimelineTracer::Buffer* buffer = TimelineTracer::currentThreadBuffer();
      ASSERT_NE(buffer, nullptr);
      const uint32_t instant = buffer->writeInstant("");
      buffer->writeNote(instant, "a");
      buffer->writeNote(instant, "b");
      TimelineScope inner("graph");
      inner.note("tab\there");
    }
  }
  const std::string text = fileText(folder.path() / "kvtrace.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 2), "[\n");
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 2), "]\n");
  EXPECT_NE(text.find("\"name\": \"boolean \\\"a\\/b\\\"\""), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"a\\\\nb\""), std::string::npos);
  const std::vector<std::string> expected = {
      "B|boolean \"a/b\"|1|{\"_0\": \"mode=1, oper=2\", \"_1\": \"retcode=0\"}",
      "i|a\\nb|1|null",
      "B|graph|1|{\"_0\": \"tab\\there\"}",
      "E|-|1|null",
      "E|-|1|null",
      "i|[END]|-1|null",
  };
  EXPECT_EQ(eventsReadByPython(folder.path() / "kvtrace.json"), expected);
}

TEST(KvTraceEventWriter, BuffersOfSeveralThreadsMergeByTime) {
  TraceFolder folder;
  {
    KvTraceEventWriter writer(true);
    TimelineTracer::Buffer* first = writer.createThreadBuffer();
    TimelineTracer::Buffer* second = writer.createThreadBuffer();
    for (int i = 0; i < 6; ++i)
      (i % 3 == 0 ? second : first)->writeInstant(i % 3 ? "one" : "two");
    const std::vector<KvTraceEventWriter::Event> events = writer.takeEvents();
    ASSERT_EQ(events.size(), 6u);
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].thread, i % 3 == 0 ? 2 : 1) << i;
      EXPECT_EQ(events[i].name, i % 3 ? "one" : "two");
      if (i) EXPECT_LE(events[i - 1].microseconds, events[i].microseconds);
    }
  }
  // The events were taken before the end: the file holds the end event alone.
  EXPECT_EQ(eventsReadByPython(folder.path() / "kvtrace.json"),
            std::vector<std::string>{"i|[END]|-1|null"});
}

TEST(KvTraceEventWriter, EqualTimesPutTheLowerThreadFirst) {
  using Event = KvTraceEventWriter::Event;
  struct Case {
    std::vector<std::vector<double>> times;
  };
  const Case cases[] = {
      {{{1, 2, 2, 5}, {2, 2, 3}, {0, 2}}}, {{{}, {4, 4}, {4}}}, {{{7}, {}, {1, 7, 7}}}};
  for (const Case& c : cases) {
    std::vector<std::vector<Event>> lists;
    std::vector<std::pair<double, std::pair<int32_t, size_t>>> expected;
    for (size_t t = 0; t < c.times.size(); ++t) {
      lists.emplace_back();
      for (size_t k = 0; k < c.times[t].size(); ++k) {
        lists.back().push_back({'i', std::to_string(k), c.times[t][k], int32_t(t + 1), {}});
        expected.push_back({c.times[t][k], {int32_t(t + 1), k}});
      }
    }
    // Sorting by (time, thread, position) gives the order the merge must give.
    std::sort(expected.begin(), expected.end());
    const std::vector<Event> merged = KvTraceEventWriter::mergeByTime(lists);
    ASSERT_EQ(merged.size(), expected.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i].microseconds, expected[i].first);
      EXPECT_EQ(merged[i].thread, expected[i].second.first);
      EXPECT_EQ(merged[i].name, std::to_string(expected[i].second.second));
    }
  }
}

TEST(KvTraceEventWriter, ChunksStartExactlyWhenARecordWouldPassTheEnd) {
  const size_t chunk = TimelineTracer::Buffer::kChunkBytes;
  const size_t begin = 4 + 4 + 8 + sizeof(void*);
  const size_t end = 4 + 4 + 8;
  struct Case {
    size_t offset;  // reached by one note first
    bool isBegin;
  };
  const Case cases[] = {{chunk - begin, true}, {chunk - begin + 1, true},
                        {chunk - end, false},  {chunk - end + 1, false},
                        {chunk, false},        {64, true}};
  for (const Case& c : cases) {
    TimelineTracer::Buffer buffer;
    // A note of n characters takes tag, id, the text and its zero.
    buffer.writeNote(0, std::string(c.offset - 9, 'x').c_str());
    ASSERT_EQ(buffer.writeOffset(), c.offset);
    if (c.isBegin)
      buffer.writeBegin("s");
    else
      buffer.writeEnd(1);
    const size_t size = c.isBegin ? begin : end;
    const bool fits = c.offset + size <= chunk;
    EXPECT_EQ(buffer.chunkCount(), fits ? 1u : 2u) << c.offset;
    EXPECT_EQ(buffer.writeOffset(), fits ? c.offset + size : size) << c.offset;
    ASSERT_EQ(buffer.records().size(), 2u);
    EXPECT_EQ(buffer.records()[1].tag,
              c.isBegin ? TimelineTracer::Buffer::kBeginTag : TimelineTracer::Buffer::kEndTag);
  }
  TimelineTracer::Buffer buffer;
  const std::string huge(3 * chunk, 'n');
  buffer.writeEnd(1);
  buffer.writeNote(1, huge.c_str());
  ASSERT_EQ(buffer.records().size(), 2u);
  EXPECT_EQ(buffer.records()[1].text, huge.substr(0, chunk - 9));
  EXPECT_EQ(buffer.chunkCount(), 2u);
  EXPECT_EQ(buffer.writeOffset(), chunk);
}

TEST(KvTraceEventWriter, TheByteLimitDropsRecordsAndTheFileIsStillComplete) {
  TraceFolder folder;
  const size_t chunk = TimelineTracer::Buffer::kChunkBytes;
  const size_t previous = TimelineTracer::setChunkByteLimit(3 * chunk);
  uint64_t dropped = 0;
  {
    KvTraceEventWriter writer(true);
    TimelineTracer::Buffer* a = writer.createThreadBuffer();
    TimelineTracer::Buffer* b = writer.createThreadBuffer();
    for (int i = 0; i < 4000; ++i) {
      a->writeEnd(0);
      b->writeInstant("x");
    }
    EXPECT_LE(a->chunkCount() + b->chunkCount(), 3u);
    dropped = a->droppedRecords() + b->droppedRecords();
    // Three chunks hold this many of the 16- and 24-byte records at most.
    EXPECT_GE(dropped, 8000u - 3 * chunk / 16);
  }
  TimelineTracer::setChunkByteLimit(previous);
  const std::vector<std::string> events = eventsReadByPython(folder.path() / "kvtrace.json");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "i|[END]|-1|null");
  EXPECT_EQ(events.size(), 8000u - dropped + 1);
}

TEST(KvTraceEventWriter, AFileThatCannotBeMadeChangesNothingElse) {
  TraceFolder folder;
  // A folder of that name, then a link of that name to a file elsewhere.
  for (const bool link : {false, true}) {
    const fs::path target = folder.path() / "elsewhere.txt";
    std::ofstream(target) << "kept";
    if (link)
      fs::create_symlink(target, folder.path() / "kvtrace.json");
    else
      fs::create_directory(folder.path() / "kvtrace.json");
    {
      KvTraceEventWriter writer(true);
      TimelineScope scope("refused");
    }
    EXPECT_EQ(fileText(target), "kept");
    EXPECT_EQ(TimelineTracer::currentThreadBuffer(), nullptr);
    fs::remove_all(folder.path() / "kvtrace.json");
  }
}

// The process may not make files longer than a limit while it lives: a medium that fills.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    ok_ = getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
  bool ok_ = false;
};

TEST(KvTraceEventWriter, AWriteFailingPartwayStillEndsAndClosesTheFile) {
  TraceFolder folder;
  // Lines of roughly 60 bytes: the limit falls inside the events, well inside a line or not.
  for (const rlim_t limit : {rlim_t(1000), rlim_t(1037), rlim_t(3001)}) {
    {
      // The buffer keeps the names' addresses: they live until the file is written.
      std::vector<std::string> names;
      for (int i = 0; i < 400; ++i)
        names.push_back("event " + std::to_string(i));
      KvTraceEventWriter writer(true);
      TimelineTracer::Buffer* buffer = writer.createThreadBuffer();
      for (const std::string& name : names)
        buffer->writeInstant(name.c_str());
      FileSizeLimit full(limit);
      ASSERT_TRUE(full.ok());
      writer.writeEndEvent();
      // Closed: the writer holds nothing open, so the file can be replaced at once.
    }
    const fs::path path = folder.path() / "kvtrace.json";
    const std::string text = fileText(path);
    EXPECT_LE(text.size(), size_t(limit));
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 2), "]\n") << limit;
    const std::vector<std::string> events = eventsReadByPython(path);
    ASSERT_GE(events.size(), 2u) << limit;
    EXPECT_EQ(events.back(), "i|[END]|-1|null");
    // What stayed are the first events, whole and in order.
    for (size_t i = 0; i + 1 < events.size(); ++i)
      EXPECT_EQ(events[i], "i|event " + std::to_string(i) + "|1|null") << limit;
    // And no more were dropped than the ending needed: one more line would not have fitted.
    const size_t eventLine = text.find("},\n") + 3;
    EXPECT_GT(text.size() + eventLine, size_t(limit) - 20) << limit;
    fs::remove(path);
    fs::remove(folder.path() / "events.txt");
  }
}

TEST(KvLocalFile, CutDropsTheTailAndWritesGoThere) {
  TraceFolder folder;
  KvLocalFile file;
  EXPECT_FALSE(file.cutTo(0));
  ASSERT_TRUE(file.create("cut.txt"));
  ASSERT_TRUE(file.write("abcdef", 6));
  ASSERT_TRUE(file.cutTo(2));
  ASSERT_TRUE(file.write("XY", 2));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(fileText(folder.path() / "cut.txt"), "abXY");
}

TEST(KvLocalFile, OnlyNamesOfTheCurrentFolder) {
  TraceFolder folder;
  struct Case {
    const char* name;
    bool made;
  };
  const Case cases[] = {{"plain.replay", true}, {"a/b", false}, {"..", false},
                        {".", false},           {"", false},    {"/tmp/x", false},
                        {"../up", false}};
  for (const Case& c : cases) {
    KvLocalFile file;
    EXPECT_EQ(file.create(c.name), c.made) << c.name;
    if (c.made) {
      EXPECT_TRUE(file.write("abc", 3));
      EXPECT_TRUE(file.close());
      EXPECT_EQ(fileText(folder.path() / c.name), "abc");
    }
  }
  EXPECT_FALSE(KvLocalFile::isLocalName(nullptr));
}

}  // namespace kvtraceeventwritertest
