#include "trellis/environment.h"

#include <cstdlib>

extern char** environ;

namespace trellis {

namespace {

struct KeptEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;  // into entries, then a null
};

KeptEnvironment* kept = nullptr;  // set once, before the program's threads start; never freed

std::vector<std::string> current_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace

EnvironmentSnapshot EnvironmentSnapshot::capture() {
  EnvironmentSnapshot snapshot;
  snapshot.entries_ = current_entries();
  return snapshot;
}

char* const* program_environment() {
  return kept != nullptr ? kept->pointers.data() : environ;
}

void keep_program_environment(const EnvironmentSnapshot& snapshot) {
  auto* copy = new KeptEnvironment{snapshot.entries(), {}};
  for (auto& entry : copy->entries) copy->pointers.push_back(entry.data());
  copy->pointers.push_back(nullptr);
  kept = copy;  // an earlier copy stays: a thread may still hold its pointers
}

}  // namespace trellis
