// version: keeps the project's version number in ./VERSION and bumps it by mode.
#include "application/v3/application.h"
#include "dev/version/run.h"

int main(int argc, char** argv) {
  appv3::App app = appv3::New(std::string(versiontool::appname), std::string(versiontool::version));
  return versiontool::Run(app, std::vector<std::string>(argv, argv + argc));
}
