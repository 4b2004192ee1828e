// bvnhost: the headless host. Loads bvn_2024.dlm from its own folder and runs
// scripts of the listener language from a file, from -e, or at a prompt.
#include <unistd.h>

#include <csignal>

#include <CLI/CLI.hpp>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app_session.h"
#include "prompt.h"
#include "scene/skp_glb.h"
#include "listener/interpreter.h"
#include "listener/lexer.h"
#include "listener/parser.h"
#include "maxapi.h"
#include "plugapi.h"
#include "scene/scene_functions.h"
#include "scenefile.h"
#include "win/process.h"
#include "win/resources.h"

namespace fs = std::filesystem;

namespace {

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

enum class ReadResult { Read, CannotOpen, Folder, OutOfMemory };

// Reads a stream to its end into bytes, growing it as it goes; a stream too large for
// the memory left is told apart from one that cannot be read.
ReadResult ReadAllOf(std::istream& in, std::string& bytes) {
  try {
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<size_t>(in.gcount()));
    return ReadResult::Read;
  } catch (const std::bad_alloc&) {
    std::string().swap(bytes);
    return ReadResult::OutOfMemory;
  }
}

// A script file read in one allocation of its own size, not through a growing copy.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return ReadResult::Folder;  // it would "open", and read as nothing
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return ReadResult::CannotOpen;
  const std::streamoff size = f.tellg();
  f.seekg(0);
  if (size <= 0) return ReadAllOf(f, bytes);  // a pipe or a special file tells no size
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return ReadResult::OutOfMemory;
  }
  f.read(bytes.data(), size);
  bytes.resize(static_cast<size_t>(f.gcount()));
  return ReadResult::Read;
}

const char* SuperClassName(SClass_ID s) {
  switch (s) {
    case OSM_CLASS_ID: return "modifier";
    case WSM_CLASS_ID: return "world-space modifier";
    case WSM_OBJECT_CLASS_ID: return "world-space-modifier object";
    case GEOMOBJECT_CLASS_ID: return "geometric object";
    case SCENE_EXPORT_CLASS_ID: return "scene exporter";
    default: return "other";
  }
}

void ListClasses(const PluginModule& m) {
  std::printf("%-5s %-20s %-20s %-8s %-28s %s\n", "index", "fixed name", "class name", "category",
              "super class", "Class_ID");
  for (size_t i = 0; i < m.classes.size(); ++i) {
    ClassDesc* cd = m.classes[i];
    const MCHAR* shown = cd->ClassName();
    char id[40];
    std::snprintf(id, sizeof id, "0x%08lX, 0x%08lX", static_cast<unsigned long>(cd->ClassID().PartA()),
                  static_cast<unsigned long>(cd->ClassID().PartB()));
    std::printf("%-5zu %-20s %-20s %-8s %-28s %s\n", i, wide_to_utf8(cd->InternalName()).c_str(),
                wide_to_utf8(shown ? shown : L"(none)").c_str(), wide_to_utf8(cd->Category()).c_str(),
                SuperClassName(cd->SuperClassID()), id);
  }
}

// Prompt-line texts go to standard error: one updating line on a terminal.
// The line stays open for the next text; anything else written to the terminal
// first ends it, so the last text stays readable rather than being overwritten.
bool g_promptLineOpen = false;

void EndPromptLine() {
  if (!g_promptLineOpen) return;
  std::fputs("\n", stderr);
  std::fflush(stderr);
  g_promptLineOpen = false;
}

void PromptToStderr(const std::wstring& text) {
  static bool tty = isatty(STDERR_FILENO);
  if (tty) {
    std::fprintf(stderr, "\r\033[K%s", wide_to_utf8(text).c_str());
    g_promptLineOpen = true;
  } else {
    std::fprintf(stderr, "%s\n", wide_to_utf8(text).c_str());
  }
  std::fflush(stderr);
}

// Script output and error lines: they end an open prompt line first.
class TerminalStream : public FileStream {
 public:
  explicit TerminalStream(FILE* f) : FileStream(f) {}
  void puts(const MCHAR* s) override {
    EndPromptLine();
    FileStream::puts(s);
  }
};

extern "C" void OnInterrupt(int) {
  listener::Interpreter::RequestInterrupt();
  HostSetKeyDown(VK_ESCAPE, true);  // a lock-free atomic store: safe in a handler
}

// Ctrl-C stops a running script at its next step and stands in for Escape held
// down, which cancels a worker run. No SA_RESTART: the prompt's wait must wake up.
void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

// Lets go of the Escape key an interrupt pressed, once its run has ended.
void EndInterrupt() {
  HostSetKeyDown(VK_ESCAPE, false);
  listener::Interpreter::ClearInterrupt();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  CLI::App app{"bvnhost - the headless host of the BVN modelling library"};
  app.footer(
      "Examples:\n"
      "  bvnhost examples/demo.ms --out out      run a script, writing its files under out/\n"
      "  bvnhost -e \"b = box length:10 width:10 height:10; addModifier b (K_Array numx:2.5)\"\n"
      "  bvnhost --list-classes --lang zh-CN     the library's classes with Chinese names\n"
      "  bvnhost out/roof.bvnscene -e \"$Roof.numFaces\"   open a scene file, then run an expression\n"
      "  bvnhost --skp2glb out/x.skp out/x.glb   a written SketchUp model as GLB\n"
      "  bvnhost                                 listener prompt (when standard input is a terminal)");
  std::string script, expr, outDir = ".", lang, module;
  bool listClasses = false, quiet = false;
  app.add_option("script", script, "script file to run, or scene file to open");
  app.add_option("-e,--eval", expr, "expression to run");
  app.add_option("--out", outDir, "folder the script's relative output paths go to");
  app.add_flag("--list-classes", listClasses, "list the library's classes and exit");
  app.add_option("--lang", lang, "user-interface language: en-US (default) or zh-CN");
  app.add_flag("--quiet", quiet, "do not echo prompt-line texts");
  app.add_option("--module", module, "plug-in module to load (default: bvn_2024.dlm beside bvnhost)");
  std::vector<std::string> skp2glb;
  app.add_option("--skp2glb", skp2glb, "convert a SketchUp model file to GLB and exit")->expected(2);
  CLI11_PARSE(app, argc, argv);

  if (!skp2glb.empty()) {
    std::string error;
    if (ConvertSkpToGlb(skp2glb[0], skp2glb[1], error)) return 0;
    std::fprintf(stderr, "bvnhost: %s\n", error.c_str());
    return 1;
  }

  if (!lang.empty()) {
    if (lang == "zh-CN" || lang == "zh")
      SetHostLanguage(0x804);
    else if (lang == "en-US" || lang == "en")
      SetHostLanguage(0x409);
    else {
      std::fprintf(stderr, "bvnhost: unknown language '%s' (use en-US or zh-CN)\n", lang.c_str());
      return 2;
    }
  }

  fs::path modulePath = module.empty() ? ExecutableFolder() / "bvn_2024.dlm" : fs::path(module);
  PluginModule plugin;
  std::string error;
  if (!HostLoadPlugin(modulePath.string(), plugin, error)) {
    std::fprintf(stderr, "bvnhost: %s\n", error.c_str());
    return 3;
  }
  if (listClasses) {
    ListClasses(plugin);
    return 0;
  }
  if (!quiet) GetHostInterface()->promptSink = PromptToStderr;
  GetHostInterface()->stopRequested = listener::Interpreter::InterruptPending;

  std::error_code ec;
  fs::create_directories(outDir, ec);
  AppSession session(fs::absolute(outDir).string());
  TerminalStream out(stdout);
  listener::Interpreter in(&out);
  session.Install(in);
  TerminalStream err(stderr);
  std::atexit(EndPromptLine);

  // A scene file given in place of a script is opened; -e, a script on standard input or the
  // prompt then work on it.
  if (!script.empty() && HostIsSceneFile(script)) {
    if (!OpenSceneFileAtStart(script, error)) {
      std::fprintf(stderr, "bvnhost: %s\n", error.c_str());
      return 2;
    }
    script.clear();
  }

  InstallInterruptHandler();
  auto run = [&](std::string bytes, const std::wstring& name) {
    std::wstring text;
    try {
      text = listener::DecodeScriptText(bytes);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "%s: -- Runtime error: out of memory reading the script\n", wide_to_utf8(name).c_str());
      return 1;
    }
    std::string().swap(bytes);  // the script runs on the decoded text alone
    bool good = in.Run(text, name, &err);
    EndInterrupt();
    return good ? 0 : 1;
  };
  // A script and -e: the script, then the expression on what it made.
  if (!script.empty()) {
    std::string bytes;
    ReadResult read = ReadWholeFile(script, bytes);
    if (read == ReadResult::CannotOpen || read == ReadResult::Folder) {
      std::fprintf(stderr, "bvnhost: cannot open script %s%s\n", script.c_str(),
                   read == ReadResult::Folder ? ": it is a folder" : "");
      return 2;
    }
    std::wstring name = listener::DecodeScriptText(script);
    if (read == ReadResult::OutOfMemory) {
      std::fprintf(stderr, "%s: -- Runtime error: out of memory reading the script\n", script.c_str());
      return 1;
    }
    int code = run(std::move(bytes), name);
    if (code != 0 || expr.empty()) return code;
  }
  if (!expr.empty()) return run(expr, L"-e");
  if (isatty(STDIN_FILENO)) {
    PromptHooks hooks;
    hooks.needs_more = [](const std::wstring& entry) { return listener::NeedsMoreInput(entry); };
    hooks.take_interrupt = [] {
      bool pressed = listener::Interpreter::InterruptPending();
      EndInterrupt();
      return pressed;
    };
    hooks.run = [&](const std::wstring& source) {
      listener::Interpreter::ClearInterrupt();
      try {
        Value* v = in.Evaluate(source);
        if (v) {
          v->sprin1(&out);
          out.puts(L"\n");
        }
      } catch (const listener::ScriptFailure& f) {
        EndPromptLine();
        std::fprintf(stderr, "%s\n", wide_to_utf8(f.message).c_str());
      } catch (const std::bad_alloc&) {
        EndPromptLine();
        std::fprintf(stderr, "-- Runtime error: out of memory\n");
      }
      std::fflush(stdout);
      EndInterrupt();
    };
    return RunLinePrompt(hooks);
  }
  std::string bytes;
  if (ReadAllOf(std::cin, bytes) == ReadResult::OutOfMemory) {
    std::fprintf(stderr, "stdin: -- Runtime error: out of memory reading the script\n");
    return 1;
  }
  return run(std::move(bytes), L"stdin");
}
