// stowlet: packs every file below the "-d" folders into a Go asset source and a manifest.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "application/application.h"
#include "stowlet/args.h"
#include "stowlet/fatal.h"
#include "stowlet/pack.h"
#include "stowlet/paths.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // An empty argv still gives a program name to BaseName and UsageLine.
  if (arguments.empty()) arguments.emplace_back("stowlet");
  const appv1::App app = appv1::New(stowlet::BaseName(arguments[0]), "[n.n.n]", "[yyyy.mm.dd]",
                                    {stowlet::UsageLine(arguments[0])}, true);

  stowlet::Args args = stowlet::ParseArgs(arguments);
  // The usage screen ends the run with status 0, even for a malformed command line.
  if (args.action == stowlet::Action::kUsage) {
    app.Usage();
    return 0;
  }
  // Pack calls this once for the asset source and then once for its manifest, each after that file
  // is committed.
  auto error = stowlet::Pack(args.dirs, args.outfile,
                             [&app](const std::string& name) { app.Info("created", name); });
  if (error) {
    // A failure goes to stderr as a timestamped line with status 1. "complete!" is printed only
    // when both files were written.
    std::string line = stowlet::FatalLine(*error, std::time(nullptr));
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  app.Out("complete!");
  return 0;
}
