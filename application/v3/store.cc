/*
 * Get and Set each hold the mutex for their whole map access; an absent key reads as the empty
 * text.
 */
#include "application/v3/store.h"

namespace appv3 {

std::string Store::Get(const std::string& key) const {
  std::lock_guard lock(mutex);
  auto it = data.find(key);
  return it == data.end() ? std::string() : it->second;
}

void Store::Set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex);
  data[key] = value;
}

}  // namespace appv3
