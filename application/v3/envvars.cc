/*
 * Records a variable under its registration position and its parameter under its name.
 */
#include "application/v3/envvars.h"

namespace appv3 {

void Envvar::Add(const std::string& name, const std::string& param) {
  auto idx = static_cast<int64_t>(_idx.size());
  _idx.push_back(idx);
  _name[idx] = name;
  _descr[name] = param;
}

}  // namespace appv3
