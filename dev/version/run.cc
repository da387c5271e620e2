/*
 * Drives one run of the version tool. It registers the mode parameters, parses the arguments, and
 * picks a mode from them or from a numbered menu. Then, only if the VERSION file exists, it locks,
 * reads, parses, bumps and rewrites it. Each failure is printed through app.Error and ends with
 * status 1. An exit asked for by the framework ends with 0 before the title is printed.
 */
#include "dev/version/run.h"

#include "dev/version/modes.h"
#include "dev/version/number.h"
#include "dev/version/version_file.h"
#include "toolbox/output_file.h"
#include "toolbox/toolbox.h"

namespace versiontool {

namespace {

// Shows the numbered menu and reads the chosen mode; any integer is accepted.
ParsedInt AskMode(appv3::App& app) {
  app.Out();
  const char* entries[] = {"%v) Development", "%v) Initialize", "%v) Major", "%v) Minor",
                           "%v) Maintenance"};
  int number = 1;
  // Sprintf puts the running number into %v, so the entries read 1) to 5), the same numbers the
  // modes table gives dvlp, init, major, minor and maint.
  for (const char* entry : entries) app.Out(appv3::Sprintf(entry, number++));
  app.Out();
  return ParseInt(app.Prompt("Option: "));
}

}  // namespace

int Run(appv3::App& app, const std::vector<std::string>& args, const std::string& path) {
  RegisterParams(app.Param);
  appv3::ParseResult parsed = app.ParseArgs(args);
  if (parsed.next == appv3::ParseResult::Next::kExit) return 0;
  if (parsed.error) {
    app.Error(*parsed.error);
    return 1;
  }

  int64_t mode = getMode(app.Param);
  app.Out(appname, version);
  if (mode == 0) {
    ParsedInt answer = AskMode(app);
    if (answer.error) {
      app.Error(*answer.error);
      return 1;
    }
    mode = answer.value;
  }

  // A missing file ends the run with success, after the menu may already have been answered; no
  // file is created, not even by init.
  if (!toolbox::FileExists(path)) return 0;
  // The lock is taken before the read and lives until Run returns, across the read, the bump and
  // the write.
  FileLock lock;
  if (auto err = lock.Acquire(path)) {
    app.Error(*err);
    return 1;
  }
  FileContent file = ReadWholeFile(path);
  if (file.error) {
    app.Error(*file.error);
    return 1;
  }
  ParsedVersion current = ParseVersion(file.content);
  if (current.error) {
    app.Error(*current.error);
    return 1;
  }
  // Mode may be any integer from the menu, not only 1 to 5; Bump gets it as it is.
  BumpResult bumped = Bump(current.number, mode);
  if (bumped.error) {
    app.Error(*bumped.error);
    return 1;
  }
  // A failed write leaves the old number in place.
  if (auto err = toolbox::WriteOutputFile(path, FormatVersion(bumped.number))) {
    app.Error(*err);
    return 1;
  }
  return 0;
}

}  // namespace versiontool
