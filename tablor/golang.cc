#include "tablor/golang.h"

namespace tablor {

std::string ToGolang(const Table&) { return {}; }

}  // namespace tablor
