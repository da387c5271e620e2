// The tablor program as a function: command line in, texts on the given streams, status out.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tablor/clock.h"

namespace tablor {

// Runs tablor with `args` (argument zero first). Generated texts and the header go to `out`,
// flag messages, the usage screen, each table's warnings (just before its text) and the fatal
// log line to `err`. Returns the exit status: 0 on success or when there is nothing to do (with
// or without warnings), 1 after a fatal error, 2 after a flag error or help. Once a write to
// `out` fails, no further table is built. The header shows the time of `source_date_epoch`
// (SOURCE_DATE_EPOCH's value; empty when unset) when it is not empty, else `clock`'s; a
// malformed value is a fatal error before anything is written to `out`.
int RunTablor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const LocalClock& clock = LocalNow, std::string_view source_date_epoch = {});

}  // namespace tablor
