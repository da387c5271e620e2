// The tablor program as a function: command line in, texts on the given streams, status out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tablor/clock.h"

namespace tablor {

// Runs tablor with `args` (argument zero first). Generated texts and the header go to `out`,
// flag messages, the usage screen, each table's warnings (just before its text) and the fatal
// log line to `err`. Returns the exit status: 0 on success or when there is nothing to do (with
// or without warnings), 1 after a fatal error, 2 after a flag error or help. Once a write to
// `out` fails, no further table is built.
int RunTablor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LocalClock& clock = LocalNow);

}  // namespace tablor
