/*
 * Records one example line under the next registration position.
 */
#include "application/v3/example.h"

namespace appv3 {

void Example::Add(const std::string& example) {
  auto idx = static_cast<int64_t>(_idx.size());
  _idx.push_back(idx);
  _name[idx] = example;
}

}  // namespace appv3
