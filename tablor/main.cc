#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tablor/driver.h"

int main(int argc, char** argv) {
  // Generated texts reach standard output in large blocks; the driver flushes at every point
  // where a failure could otherwise lose them.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::vector<std::string> args(argv, argv + argc);
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  return tablor::RunTablor(args, std::cout, std::cerr, tablor::LocalNow, epoch ? epoch : "");
}
