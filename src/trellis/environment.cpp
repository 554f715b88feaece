#include "trellis/environment.h"

#include <cstdlib>
#include <map>
#include <string_view>

extern char** environ;

namespace trellis {

namespace {

std::map<std::string, std::string> as_map(const std::vector<std::string>& entries) {
  std::map<std::string, std::string> variables;
  for (const auto& entry : entries) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    variables.emplace(entry.substr(0, eq), entry.substr(eq + 1));  // the first one wins, as getenv
  }
  return variables;
}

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

void EnvironmentSnapshot::restore() const {
  const auto wanted = as_map(entries_);
  const auto now = as_map(current_entries());
  for (const auto& [name, value] : now) {
    if (wanted.find(name) == wanted.end()) ::unsetenv(name.c_str());
  }
  for (const auto& [name, value] : wanted) {
    const auto it = now.find(name);
    if (it == now.end() || it->second != value) ::setenv(name.c_str(), value.c_str(), 1);
  }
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
