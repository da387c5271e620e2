#include "stowlet/fatal.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace {

// Sets the time zone for one test and puts the old one back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

TEST(FatalLine, LocalDateTimeThenError) {
  {
    TimeZone tz("UTC0");
    EXPECT_EQ(stowlet::FatalLine("open x: permission denied", 0),
              "1970/01/01 00:00:00 open x: permission denied\n");
    EXPECT_EQ(stowlet::FatalLine("e", 1700000000), "2023/11/14 22:13:20 e\n");
  }
  {
    TimeZone tz("XYZ-9");  // nine hours east of UTC
    EXPECT_EQ(stowlet::FatalLine("e", 1700000000), "2023/11/15 07:13:20 e\n");
  }
}

}  // namespace
