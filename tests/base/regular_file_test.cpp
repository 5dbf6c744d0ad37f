#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RegularFileTest : public testing::Test {
 protected:
  // Opens on another thread: an open that waits fails the test instead of
  // hanging it, and is released by opening the pipe's other end.
  OpenedFile open_without_waiting(const std::string& name, FileAccess access) {
    std::promise<OpenedFile> opened;
    std::future<OpenedFile> result = opened.get_future();
    std::thread opener([&] { opened.set_value(open_regular_file(name, access)); });
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << name << " kept the open waiting";
      const int release = ::open(name.c_str(), O_RDWR | O_NONBLOCK);
      opener.join();
      if (release >= 0) ::close(release);
    } else {
      opener.join();
    }
    return result.get();
  }

  ScratchWorkingDirectory scratch_{"ormolith_regular_file_"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(RegularFileTest, ReadsSeeksAndAppendsRegularFiles) {
  const fs::path path = dir_ / "file.txt";
  std::ofstream(path, std::ios::binary) << "first\nsecond\n";
  {
    OpenedFile file = open_regular_file(path.string(), FileAccess::ReadBinary);
    ASSERT_TRUE(file.buffer) << file.refusal;
    EXPECT_EQ(file.refusal, "");
    std::istream in(file.buffer.get());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "first");
    EXPECT_EQ(in.tellg(), 6);  // bytes read ahead are not counted as read
    in.seekg(0, std::ios::end);
    EXPECT_EQ(in.tellg(), 13);
    in.seekg(8, std::ios::beg);
    char bytes[3] = {};
    ASSERT_TRUE(in.read(bytes, 2));
    EXPECT_EQ(std::string(bytes), "co");
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "nd");
    EXPECT_FALSE(std::getline(in, line));
  }
  for (const char* more : {"third\n", "fourth\n"}) {
    OpenedFile file = open_regular_file(path.string(), FileAccess::AppendText);
    ASSERT_TRUE(file.buffer) << file.refusal;
    std::ostream(file.buffer.get()) << more;  // written when the buffer goes
  }
  EXPECT_EQ(read_all(path), "first\nsecond\nthird\nfourth\n");

  // A missing file is created for appending, and flushing writes at once.
  const fs::path fresh = dir_ / "fresh.txt";
  OpenedFile file = open_regular_file(fresh.string(), FileAccess::AppendText);
  ASSERT_TRUE(file.buffer) << file.refusal;
  std::ostream out(file.buffer.get());
  out << "new" << std::flush;
  EXPECT_TRUE(out.good());
  EXPECT_TRUE(fs::is_regular_file(fresh));
  EXPECT_EQ(read_all(fresh), "new");
}

// Every name that is no regular file is refused at once, with its reason, for
// reading and for appending; a named pipe with no program at its other end (the
// open would wait for one) as much as one held open (reads or writes would wait).
TEST_F(RegularFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  const std::string pipe = (dir_ / "pipe").string(), held = (dir_ / "held").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
  const int other_end = ::open(held.c_str(), O_RDWR | O_NONBLOCK);  // reader and writer at once
  ASSERT_GE(other_end, 0);
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string name;
    FileAccess access;
    const char* refusal;
  };
  const Case cases[] = {
      {pipe, FileAccess::ReadBinary, "it is a named pipe"},
      {pipe, FileAccess::ReadText, "it is a named pipe"},
      {pipe, FileAccess::AppendText, "it is a named pipe"},
      {held, FileAccess::ReadBinary, "it is a named pipe"},
      {held, FileAccess::AppendText, "it is a named pipe"},
      {(dir_ / "folder").string(), FileAccess::ReadText, "it is a directory"},
      {(dir_ / "folder").string(), FileAccess::AppendText, "it is a directory"},
      {"/dev/null", FileAccess::ReadBinary, "it is a device"},
      {"/dev/null", FileAccess::AppendText, "it is a device"},
      {(dir_ / "missing").string(), FileAccess::ReadText, "it does not exist"},
      {(dir_ / "missing" / "log.txt").string(), FileAccess::AppendText, "its folder does not exist"},
      {"", FileAccess::ReadText, "no file is named"},
      {"", FileAccess::AppendText, "no file is named"},
  };
  for (const Case& c : cases) {
    const OpenedFile file = open_without_waiting(c.name, c.access);
    EXPECT_FALSE(file.buffer) << c.name;
    EXPECT_EQ(file.refusal, c.refusal) << c.name << " (access " << int(c.access) << ")";
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  char byte;
  EXPECT_EQ(::read(other_end, &byte, 1), -1);  // nothing was written into the held pipe
  ::close(other_end);
}

}  // namespace
