// The listener as a user meets it in bvnhost: Ctrl-C during a script and at the
// prompt, bytes that are not a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../host_run.h"

namespace fs = std::filesystem;

namespace {

class Listener : public HostScriptTest {};

TEST_F(Listener, CtrlCStopsAScriptAtItsNextStep) {
  std::ofstream(dir / "spin.ms") << "n = 0\nwhile true do n += 1\n";
  std::string host = std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote((dir / "spin.ms").string());
  HostRun r = Exec("(" + host + " & pid=$!; sleep 1; kill -INT $pid; wait $pid; echo \"exit $?\")");
  EXPECT_EQ(r.out, (dir / "spin.ms").string() + ":2: ** interrupted **\nexit 1\n");
}

TEST_F(Listener, CtrlCAtThePromptKeepsTheSceneAndThePrompt) {
  if (Exec("command -v script").code != 0) GTEST_SKIP() << "no script(1) to give bvnhost a terminal";
  // exec: otherwise a shell such as dash stays as bvnhost's parent in the terminal's
  // process group, dies of the same Ctrl-C and ends the run with 130.
  std::string host = "exec " + std::string(BVN_BIN_DIR) + "/bvnhost --quiet";
  HostRun r = Exec("(printf 'b = box name:\"Kept\"\\nwhile true do ()\\n'; sleep 1; printf '\\003'; sleep 0.5; "
                   "printf 'print b.name\\nexit\\n') | timeout 30 script -qfec " + Quote(host) + " /dev/null");
  EXPECT_NE(r.out.find("** interrupted **"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Kept\""), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0) << r.out;
}

// A script larger than the memory left is refused with an error line, whether it comes
// as a file (an 8 GB hole, read in one allocation of its size) or on standard input
// (read as it grows).
TEST_F(Listener, AScriptTooLargeForMemoryIsRefusedWithAnErrorLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized bvnhost cannot start under an address-space limit";
#endif
  fs::path huge = dir / "huge.ms";
  std::ofstream(huge).close();
  fs::resize_file(huge, 8ull << 30);
  std::string host = std::string(BVN_BIN_DIR) + "/bvnhost --quiet";
  struct {
    std::string what, command, expect;
  } cases[] = {
      {"file", host + " " + Quote(huge.string()), huge.string() + ": -- Runtime error: out of memory reading the script\n"},
      {"standard input", "head -c 1G /dev/zero | " + host, "stdin: -- Runtime error: out of memory reading the script\n"},
  };
  for (const auto& c : cases) {
    HostRun r = Exec("(ulimit -v 600000; " + c.command + ")");
    EXPECT_EQ(r.out, c.expect) << c.what;
    EXPECT_EQ(r.code, 1) << c.what;
  }
}

// Random bytes, deep nesting and long lines end in an answer or an error line,
// never in a signal.
TEST_F(Listener, HostileScriptTextEndsInAnAnswerOrAnError) {
  std::mt19937 gen(19);
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    std::string bytes(2000, ' ');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    texts.push_back(bytes);
  }
  std::string printable = "()[]{}#$@\"\\.,;:+-*/^=<>!? \nabcfnxyz019";
  for (int i = 0; i < 20; ++i) {
    std::string text(3000, ' ');
    for (char& c : text) c = printable[gen() % printable.size()];
    texts.push_back(text);
  }
  texts.push_back(std::string(200000, '(') + "1");
  texts.push_back("x = " + std::string(300000, '-') + "1");
  texts.push_back("x = #(" + std::string(100000, '[') + "");
  std::string long_line = "x = \"";
  long_line += std::string(5000000, 'a') + "\"; print x.count";
  texts.push_back(long_line);
  std::string chain = "x = 1";
  for (int i = 0; i < 150000; ++i) chain += " + 1";
  texts.push_back(chain);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::ofstream(dir / "hostile.ms", std::ios::binary) << texts[i];
    HostRun r = Exec(std::string(BVN_BIN_DIR) + "/bvnhost --quiet " + Quote((dir / "hostile.ms").string()));
    EXPECT_TRUE(r.code == 0 || r.code == 1) << "text " << i << " ended with " << r.code << ": " << r.out.substr(0, 300);
    if (r.code == 1) {
      EXPECT_NE(r.out.find("hostile.ms:"), std::string::npos) << "text " << i << ": " << r.out.substr(0, 300);
    }
  }
}

}  // namespace
