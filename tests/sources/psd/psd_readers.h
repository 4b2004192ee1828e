// Opens written PSD files in two independent readers: psd-tools (through the system
// Python, which carries Debian's modules) and ImageMagick's identify.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace psd_readers {

inline const char* kSystemPython = "/usr/bin/python3";
inline const char* kIdentify = "/usr/bin/identify";

struct CommandResult {
  int exitCode = -1;
  std::string out;
};

inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline CommandResult Run(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool HavePsdTools() {
  static const bool have = Run(std::string(kSystemPython) + " -c 'import psd_tools'").exitCode == 0;
  return have;
}

inline bool HaveIdentify() {
  static const bool have = std::filesystem::exists(kIdentify) && Run(std::string(kIdentify) + " -version").exitCode == 0;
  return have;
}

inline std::filesystem::path ProbeScript() {
  return std::filesystem::path(BVN_SOURCE_DIR) / "tests" / "sources" / "psd" / "psd_probe.py";
}

// psd-tools' view of the file: size, depth, layers (name, bbox, channel ids and
// compression, samples) and the composite; samples are integers for 8/16 bits.
inline nlohmann::json ReadWithPsdTools(const std::filesystem::path& file) {
  const CommandResult r = Run(std::string(kSystemPython) + " " + Quoted(ProbeScript().string()) + " " + Quoted(file.string()));
  EXPECT_EQ(r.exitCode, 0) << "psd-tools could not read " << file;
  if (r.exitCode != 0) return {};
  return nlohmann::json::parse(r.out);
}

struct IdentifiedImage {
  std::string label;
  int width = 0, height = 0, depth = 0;
};

// identify's view: the composite first, then one entry per layer.
inline std::vector<IdentifiedImage> ReadWithIdentify(const std::filesystem::path& file) {
  const CommandResult r =
      Run(std::string(kIdentify) + " -format '%l|%w|%h|%z\\n' " + Quoted(file.string()));
  EXPECT_EQ(r.exitCode, 0) << "identify could not read " << file;
  std::vector<IdentifiedImage> images;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(start, end - start);
    start = end + 1;
    IdentifiedImage img;
    // The label may hold '|' itself; the three numbers after it never do.
    size_t cut = line.size();
    for (int i = 0; i < 3 && cut != std::string::npos; ++i) cut = cut ? line.rfind('|', cut - 1) : std::string::npos;
    if (cut == std::string::npos) continue;
    img.label = line.substr(0, cut);
    if (std::sscanf(line.c_str() + cut + 1, "%d|%d|%d", &img.width, &img.height, &img.depth) != 3) continue;
    images.push_back(img);
  }
  return images;
}

}  // namespace psd_readers

#define SKIP_WITHOUT_PSD_READERS()                                                        \
  do {                                                                                    \
    if (!psd_readers::HavePsdTools()) GTEST_SKIP() << "python3-psd-tools is not installed"; \
    if (!psd_readers::HaveIdentify()) GTEST_SKIP() << "ImageMagick identify is not installed"; \
  } while (0)
