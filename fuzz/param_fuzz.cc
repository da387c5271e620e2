// Parameter parsing and the usage screen on arbitrary argument lists.
// fuzz-links: appv3
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "application/v3/application.h"
#include "fuzz/fuzz_args.h"

// The leading "prog" takes the place of the program path, so the fuzz bytes become the arguments
// after it: an input without NUL gives one argument, and an empty input gives one empty argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = fuzzing::SplitArguments(data, size, {"prog"});

  appv3::App app("fuzz", "0.1");
  std::ostringstream out;
  app.SetOutput(out);
  // The parameters include one with a child and one made only of empty strings, so that parsing
  // and the usage screen meet these shapes as well.
  app.Param.Add("init", "create new VERSION file with this value", "1.0.0", "n", "n");
  app.Param.Add("major", "bump major version", "n", "n", "y");
  app.Param.Add("need", "a required value", "", "y", "n");
  app.Param.Add("db", "use a database", "", "n", "y");
  app.Param.AddChild("db", "dsn", "database address", "", "y", "n");
  app.Param.Add("", "", "", "", "");
  app.Envvar.Add("FUZZ_UNSET_VARIABLE", "need");
  app.Envvar.Add("-", "");
  app.Example.Add("<appname> init 2.0.0 <appname>");
  app.Example.Add("-");

  // Usage, Info and Error run after every parse, whether it succeeded or failed; nothing is
  // checked, so only a crash counts as a failure.
  appv3::ParseResult result = app.ParseArgs(args);
  (void)result;
  app.Usage();
  app.Info(app.Param.String("init"), app.Param.Bool("major"));
  if (result.error) app.Error(*result.error);
  return 0;
}
