#include "scene/model_file_guard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Room for the importer's recursion: a node level takes a few kilobytes of it at most,
// and a deep JSON file never gets this far.
constexpr size_t kDeepStackBytes = size_t(1) << 30;

uint32_t LittleEndian32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string ReadBytes(std::ifstream& in, uint64_t at, uint64_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  in.seekg(static_cast<std::streamoff>(at));
  in.read(out.data(), static_cast<std::streamsize>(count));
  out.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return out;
}

// The JSON part of a binary glTF: after a 12-byte header, a chunk headed by its length and
// type (version 2), or a length and format word (version 1).
std::optional<std::string> GlbJson(std::ifstream& in, uint64_t fileSize) {
  unsigned char head[20];
  in.seekg(0);
  if (fileSize < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  const uint32_t version = LittleEndian32(head + 4), length = LittleEndian32(head + 12);
  const bool json = version == 1 ? LittleEndian32(head + 16) == 0 : std::memcmp(head + 16, "JSON", 4) == 0;
  if (!json || length > fileSize - sizeof head) return std::nullopt;
  return ReadBytes(in, sizeof head, length);
}

// The file's JSON when it is a binary glTF or starts (past a byte-order mark and blanks)
// with an object; nothing otherwise.
std::optional<std::string> ModelJson(const fs::path& path) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return std::nullopt;
  const std::string start = ReadBytes(in, 0, std::min<uint64_t>(size, 4096));
  if (start.compare(0, 4, "glTF") == 0) return GlbJson(in, size);
  size_t first = start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  first = start.find_first_not_of(" \t\r\n", first);
  if (first == std::string::npos || start[first] != '{') return std::nullopt;
  return ReadBytes(in, 0, size);
}

// Deepest nesting of arrays and objects in text, counted until it passes limit.
int JsonNesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Children of each node by index. Nodes are an array whose children are indices (glTF 2),
// or an object whose children are the other nodes' keys (glTF 1). Children that name no
// node are left to the importer.
std::vector<std::vector<size_t>> ChildLists(const nlohmann::json& nodes) {
  std::vector<const nlohmann::json*> list;
  std::unordered_map<std::string, size_t> byKey;
  if (nodes.is_array()) {
    for (const nlohmann::json& n : nodes) list.push_back(&n);
  } else {
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
      byKey.emplace(it.key(), list.size());
      list.push_back(&it.value());
    }
  }
  std::vector<std::vector<size_t>> children(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]->is_object()) continue;
    auto kids = list[i]->find("children");
    if (kids == list[i]->end() || !kids->is_array()) continue;
    for (const nlohmann::json& k : *kids) {
      if (k.is_number_unsigned() && k.get<uint64_t>() < list.size()) children[i].push_back(k.get<size_t>());
      if (k.is_string() && byKey.count(k.get<std::string>())) children[i].push_back(byKey[k.get<std::string>()]);
    }
  }
  return children;
}

// The nodes must form trees (each node the child of one node at most, none its own
// ancestor) no deeper than the limit; walked with a list of pending nodes, not recursion.
std::optional<std::string> NodeTreeRefusal(const nlohmann::json& doc) {
  auto nodes = doc.find("nodes");
  if (nodes == doc.end() || !nodes->is_structured()) return std::nullopt;
  const std::vector<std::vector<size_t>> children = ChildLists(*nodes);
  std::vector<char> hasParent(children.size(), 0);
  for (size_t i = 0; i < children.size(); ++i)
    for (size_t c : children[i]) {
      if (hasParent[c]) return "node " + std::to_string(c) + " is the child of more than one node";
      hasParent[c] = 1;
    }
  std::vector<std::pair<size_t, int>> pending;
  for (size_t i = 0; i < children.size(); ++i)
    if (!hasParent[i]) pending.emplace_back(i, 1);
  size_t reached = 0;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    ++reached;
    if (depth > kMaxModelNodeDepth)
      return "its nodes are nested deeper than " + std::to_string(kMaxModelNodeDepth) + " levels";
    for (size_t c : children[node]) pending.emplace_back(c, depth + 1);
  }
  if (reached < children.size()) return "its nodes form a loop (a node is its own ancestor)";
  return std::nullopt;
}

// The importer copies the values under "extras" and "extensions" twice at every level
// as it turns them into metadata, so its time doubles with each level of their arrays and
// objects.
std::optional<std::string> ExtrasRefusal(const nlohmann::json& doc) {
  // Values still to look at, each with its level under the extras or extensions holding it (0: none).
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&doc, 0}};
  while (!pending.empty()) {
    const auto [value, level] = pending.back();
    pending.pop_back();
    if (level > kMaxModelExtrasNesting && value->is_structured())
      return "its extras or extensions are nested deeper than " + std::to_string(kMaxModelExtrasNesting) + " levels";
    if (value->is_array()) {
      for (const nlohmann::json& item : *value) pending.emplace_back(&item, level > 0 ? level + 1 : 0);
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        const bool opens = level == 0 && (it.key() == "extras" || it.key() == "extensions");
        pending.emplace_back(&it.value(), opens ? 1 : (level > 0 ? level + 1 : 0));
      }
    }
  }
  return std::nullopt;
}

struct DeepWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* RunDeepWork(void* arg) {
  auto* job = static_cast<DeepWork*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> ModelFileRefusal(const fs::path& path) {
  const std::optional<std::string> json = ModelJson(path);
  if (!json) return std::nullopt;
  if (JsonNesting(*json, kMaxModelJsonNesting) > kMaxModelJsonNesting)
    return "its JSON is nested deeper than " + std::to_string(kMaxModelJsonNesting) + " levels";
  // Shallow from here on, so the parse and the tree of values it makes are small in depth.
  nlohmann::json doc = nlohmann::json::parse(*json, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  if (std::optional<std::string> refusal = ExtrasRefusal(doc)) return refusal;
  return NodeTreeRefusal(doc);
}

bool RunOnDeepStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  DeepWork job{&work, nullptr};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kDeepStackBytes) == 0 &&
                       pthread_create(&thread, &attr, RunDeepWork, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}
