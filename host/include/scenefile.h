// The headless host's scene files: the whole scene (nodes, objects, modifier stacks with
// their per-object data, parameter blocks, materials, units and time) in this host's own
// chunked format, described in docs/scene-file.md.
//
// Saving writes a temporary file and renames it over the target. Loading reads the file
// whole (bounded), checks it, and builds the new scene beside the current one: only when
// every part of it has been read does it replace the current scene; otherwise the current
// scene stays as it was and the error says why.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The format version this host writes; files of a later version are refused. Version 2
// stores the host SDK's own values of super class ids and mesh flags; version 1 files,
// written with this host's earlier values, are read through a translation of them.
constexpr uint32_t kSceneFileVersion = 2;
// What a scene file name ends with; a name without an extension gets it.
#define HOST_SCENE_EXTENSION ".bvnscene"
// Larger files are refused before they are read.
constexpr size_t kSceneFileMaxBytes = size_t(1) << 32;

// The current scene as the bytes of a scene file.
bool HostSaveScene(std::vector<uint8_t>& bytes, std::string& error);
bool HostSaveSceneFile(const std::string& path, std::string& error);

// Replaces the current scene by the one in the bytes. beforeReplace runs once the new scene
// is built, right before the current one is cleared (the listener forgets its nodes then).
bool HostLoadScene(const uint8_t* data, size_t size, std::string& error,
                   const std::function<void()>& beforeReplace = {});
bool HostLoadSceneFile(const std::string& path, std::string& error,
                       const std::function<void()>& beforeReplace = {});

// Whether the file starts as a scene file does (so the host can tell scenes from scripts).
bool HostIsSceneFile(const std::string& path);
