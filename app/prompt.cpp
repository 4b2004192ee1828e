// The terminal prompt over GNU readline's callback interface: the main loop waits
// in select, so Ctrl-C wakes it and can clear the line being typed, which the
// blocking readline() call cannot do.
#include "prompt.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "listener/lexer.h"

namespace {

struct PromptState {
  const PromptHooks* hooks = nullptr;
  std::wstring entry;      // lines of an unfinished entry
  std::string entry_text;  // the same as typed, for the history
  bool done = false;
};
PromptState g_prompt;

const char* kFirstPrompt = "> ";
const char* kMorePrompt = ". ";

// Called by readline with each line typed (null at end of input).
void OnLine(char* line) {
  if (!line) {
    g_prompt.done = true;
    std::fputs("\n", stdout);
    return;
  }
  std::string text(line);
  std::free(line);
  if (g_prompt.entry.empty() && (text == "exit" || text == "quit")) {
    g_prompt.done = true;
    return;
  }
  if (!g_prompt.entry_text.empty()) {
    g_prompt.entry += L"\n";
    g_prompt.entry_text += "\n";
  }
  g_prompt.entry += listener::DecodeScriptText(text);
  g_prompt.entry_text += text;
  if (g_prompt.hooks->needs_more(g_prompt.entry)) {
    rl_set_prompt(kMorePrompt);
    return;
  }
  std::wstring source;
  source.swap(g_prompt.entry);
  if (!g_prompt.entry_text.empty()) add_history(g_prompt.entry_text.c_str());
  g_prompt.entry_text.clear();
  rl_set_prompt(kFirstPrompt);
  g_prompt.hooks->run(source);
}

// Ctrl-C while typing: drop the line (and any unfinished entry) and start afresh.
void ClearTypedLine() {
  rl_free_line_state();
  rl_callback_sigcleanup();
  rl_replace_line("", 0);
  std::fputs("^C\n", stdout);
  g_prompt.entry.clear();
  g_prompt.entry_text.clear();
  rl_set_prompt(kFirstPrompt);
  rl_on_new_line();
  rl_redisplay();
}

}  // namespace

int RunLinePrompt(const PromptHooks& hooks) {
  g_prompt.hooks = &hooks;
  rl_catch_signals = 0;  // the host's own handler stays in charge of Ctrl-C
  rl_readline_name = "bvnhost";
  std::printf("bvnhost listener - type an expression, or exit\n");
  rl_callback_handler_install(kFirstPrompt, OnLine);
  while (!g_prompt.done) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(STDIN_FILENO, &fds);
    int ready = select(STDIN_FILENO + 1, &fds, nullptr, nullptr, nullptr);
    if (ready < 0) {
      if (errno != EINTR) break;
      if (hooks.take_interrupt()) ClearTypedLine();
      continue;
    }
    rl_callback_read_char();
  }
  rl_callback_handler_remove();
  return 0;
}
