// A small key-value store that an application can share between its threads.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace appv3 {

// Texts by key, guarded by a lock so that concurrent Get and Set calls are safe.
class Store {
 public:
  // The value stored under `key`, or the empty text.
  std::string Get(const std::string& key) const;
  // Stores `value` under `key`, replacing any earlier value.
  void Set(const std::string& key, const std::string& value);

 private:
  std::map<std::string, std::string> data;
  mutable std::mutex mutex;
};

}  // namespace appv3
