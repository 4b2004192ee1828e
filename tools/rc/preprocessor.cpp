/*
 * Turns a resource script's text into the tokens of its active lines plus the macro table left at
 * the end. Preprocessor::Run strips comments, joins continued lines, then walks each logical line.
 * Directives update a stack of conditional groups or the macro table. Other lines are tokenized
 * into tokens_ only while every enclosing group is active. An #include calls Run again on the same
 * object, so headers add to the same token stream and macro table, and any malformed input ends in
 * Fail.
 */
#include "rc/preprocessor.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace rc {
namespace {

// Headers of the platform a script may include for the constants above.
bool IsPlatformHeader(const std::string& name) {
  // Names are compared after lowering their case, so "Windows.h" matches "windows.h".
  static const std::set<std::string> headers = {"windows.h", "winres.h", "winresrc.h", "afxres.h",
                                                "commctrl.h", "winuser.h", "richedit.h"};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return headers.count(lower) != 0;
}

class Preprocessor {
 public:
  explicit Preprocessor(const IncludeResolver& includes) : includes_(includes) {}

  // depth counts nested includes: the top call passes 0 and each #include adds one, so a chain
  // deeper than 16 stops with an error.
  void Run(const std::string& text, const std::string& file, int depth) {
    if (depth > 16) Fail(file, 1, "includes nested too deeply");
    std::vector<SourceLine> lines = LogicalLines(StripComments(text, file), file);
    // One entry per open #if group. taken records that some branch was already chosen, so later
    // #elif and #else stay off. sawElse rejects #elif or a second #else after #else. line places
    // the "#if without #endif" error.
    struct Cond {
      bool parentActive;
      bool taken;
      bool active;
      bool sawElse;
      int line;
    };
    std::vector<Cond> conds;
    // A group's active already folds in its parent's state, so looking at the innermost group is
    // enough.
    auto active = [&]() { return conds.empty() || conds.back().active; };
    for (const SourceLine& l : lines) {
      size_t first = l.text.find_first_not_of(" \t\r");
      if (first == std::string::npos) continue;
      if (l.text[first] != '#') {
        if (active()) TokenizeLine(l, tokens_);
        continue;
      }
      std::string rest = l.text.substr(first + 1);
      size_t nameStart = rest.find_first_not_of(" \t");
      // The name also ends at '(', so "#if(A)" gives directive "if" and argument "(A)".
      size_t nameEnd = nameStart == std::string::npos ? nameStart : rest.find_first_of(" \t(", nameStart);
      std::string directive = nameStart == std::string::npos ? "" : rest.substr(nameStart, nameEnd - nameStart);
      std::string arg = nameEnd == std::string::npos ? "" : Trim(rest.substr(nameEnd));
      if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        bool parent = active();
        // Inside an inactive parent the condition is not evaluated, so a bad expression in a
        // skipped region raises no error.
        bool value = parent && EvalCondition(directive, arg, l);
        conds.push_back({parent, value, value, false, l.line});
      } else if (directive == "elif") {
        if (conds.empty() || conds.back().sawElse) Fail(l.file, l.line, "#elif without #if");
        Cond& c = conds.back();
        // Example: #if 0, #elif 1, #elif 1. The first #elif becomes active and sets taken, so the
        // second stays off even though its value is true.
        bool value = c.parentActive && !c.taken && EvalCondition("if", arg, l);
        c.active = value;
        c.taken = c.taken || value;
      } else if (directive == "else") {
        if (conds.empty() || conds.back().sawElse) Fail(l.file, l.line, "#else without #if");
        Cond& c = conds.back();
        c.active = c.parentActive && !c.taken;
        c.taken = true;
        c.sawElse = true;
      } else if (directive == "endif") {
        if (conds.empty()) Fail(l.file, l.line, "#endif without #if");
        conds.pop_back();
      } else if (!active()) {
        continue;
      } else if (directive == "define") {
        Define(arg, l);
      } else if (directive == "undef") {
        macros_.erase(Trim(arg));
      } else if (directive == "include") {
        Include(arg, l, depth);
      } else if (directive == "pragma") {
        Pragma(arg, l);
      } else if (directive == "error") {
        Fail(l.file, l.line, "#error " + arg);
      } else {
        Fail(l.file, l.line, "unknown preprocessor directive '#" + directive + "'");
      }
    }
    // conds is local to each Run, so an #if opened in an included file must be closed in that same
    // file.
    if (!conds.empty()) Fail(file, conds.back().line, "#if without #endif");
  }

  std::vector<Token>& tokens() { return tokens_; }
  const MacroTable& macros() const { return macros_; }

 private:
  static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
  }

  // Replaces comments by spaces (keeping line breaks), leaving string literals alone.
  static std::string StripComments(const std::string& in, const std::string& file) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    // A leading UTF-8 byte order mark is dropped.
    if (in.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    int line = 1;
    while (i < in.size()) {
      char c = in[i];
      if (c == '"') {
        out.push_back(c);
        ++i;
        while (i < in.size() && in[i] != '\n') {
          if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] != '\n') {
            out.append(in, i, 2);
            i += 2;
            continue;
          }
          out.push_back(in[i]);
          if (in[i++] == '"') {
            if (i < in.size() && in[i] == '"') {
              out.push_back(in[i++]);
              continue;
            }
            break;
          }
        }
      } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
        while (i < in.size() && in[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
        int startLine = line;
        i += 2;
        // Block comments become spaces, with the two delimiters also turned into two spaces each,
        // and their line breaks are kept so later line numbers stay right.
        out.append("  ");
        while (i + 1 < in.size() && !(in[i] == '*' && in[i + 1] == '/')) {
          if (in[i] == '\n') ++line;
          out.push_back(in[i] == '\n' ? '\n' : ' ');
          ++i;
        }
        if (i + 1 >= in.size()) Fail(file, startLine, "unterminated comment");
        out.append("  ");
        i += 2;
      } else {
        if (c == '\n') ++line;
        out.push_back(c);
        ++i;
      }
    }
    return out;
  }

  // Physical lines joined at backslash-newline; each keeps its first line number.
  static std::vector<SourceLine> LogicalLines(const std::string& text, const std::string& file) {
    std::vector<SourceLine> lines;
    std::istringstream in(text);
    std::string physical;
    int number = 0;
    SourceLine pending{"", file, 0};
    bool continuing = false;
    while (std::getline(in, physical)) {
      ++number;
      if (!physical.empty() && physical.back() == '\r') physical.pop_back();
      if (!continuing) pending = SourceLine{"", file, number};
      bool continues = !physical.empty() && physical.back() == '\\';
      if (continues) physical.pop_back();
      pending.text += physical;
      continuing = continues;
      if (!continuing) lines.push_back(pending);
    }
    // A continuation on the last line of the file still yields its line.
    if (continuing) lines.push_back(pending);
    return lines;
  }

  // The name is the leading run of letters, digits and underscores. A '(' directly after it means
  // a function-like macro, which is rejected. With a space before '(', the macro is object-like
  // and its body starts with '('. A redefinition replaces the earlier one.
  void Define(const std::string& arg, const SourceLine& l) {
    size_t end = 0;
    while (end < arg.size() && (std::isalnum(static_cast<unsigned char>(arg[end])) || arg[end] == '_')) ++end;
    std::string name = arg.substr(0, end);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
      Fail(l.file, l.line, "#define without a valid macro name");
    if (end < arg.size() && arg[end] == '(') Fail(l.file, l.line, "function-like macro '" + name + "' is not supported");
    macros_[name] = Macro{Trim(arg.substr(end)), l.file, l.line};
  }

  // Both quote forms go to the same resolver. A file that is found is run under the name the
  // resolver returned, so its errors name that file. An unfound platform header is skipped
  // silently.
  void Include(const std::string& arg, const SourceLine& l, int depth) {
    if (arg.size() < 2 || !((arg.front() == '"' && arg.back() == '"') || (arg.front() == '<' && arg.back() == '>')))
      Fail(l.file, l.line, "#include expects \"file\" or <file>");
    std::string name = arg.substr(1, arg.size() - 2);
    // The resolver may be an empty std::function, in which case every include counts as not found.
    std::optional<IncludedFile> found = includes_ ? includes_(name) : std::nullopt;
    if (found) {
      Run(found->text, found->name, depth + 1);
    } else if (!IsPlatformHeader(BaseName(name))) {
      Fail(l.file, l.line, "cannot open include file '" + name + "'");
    }
  }

  void Pragma(const std::string& arg, const SourceLine& l) {
    if (arg.rfind("code_page", 0) != 0) return;  // other pragmas do not concern us
    size_t open = arg.find('('), close = arg.find(')');
    // The page is the trimmed text between the first '(' and the first ')'. Missing or reversed
    // parentheses give an empty page, which fails below.
    std::string page = open == std::string::npos || close == std::string::npos || close < open
                           ? ""
                           : Trim(arg.substr(open + 1, close - open - 1));
    if (page != "65001")
      Fail(l.file, l.line, "code page '" + page + "' is not supported; scripts are UTF-8 (#pragma code_page(65001))");
  }

  bool EvalCondition(const std::string& directive, const std::string& arg, const SourceLine& l);

  // Held by reference, so the resolver must outlive this object. Preprocess keeps both within one
  // call.
  const IncludeResolver& includes_;
  std::vector<Token> tokens_;
  MacroTable macros_;
};

// #ifdef and #ifndef test the macros defined at this point of the walk. #if tokenizes its argument
// and evaluates it from pos, and the expression must consume every token; any nonzero value counts
// as true.
bool Preprocessor::EvalCondition(const std::string& directive, const std::string& arg, const SourceLine& l) {
  if (directive != "if") {
    std::string name = Trim(arg);
    if (name.empty()) Fail(l.file, l.line, "#" + directive + " without a macro name");
    bool known = macros_.count(name) != 0;
    return directive == "ifdef" ? known : !known;
  }
  std::vector<Token> expr;
  TokenizeLine(SourceLine{arg, l.file, l.line}, expr);
  if (expr.empty()) Fail(l.file, l.line, "#if without an expression");
  size_t pos = 0;
  int64_t v = EvalExpression(expr, pos, macros_, true);
  if (pos != expr.size()) Fail(l.file, l.line, "unexpected '" + expr[pos].text + "' in #if");
  return v != 0;
}

}  // namespace

Preprocessed Preprocess(const std::string& text, const std::string& file, const IncludeResolver& includes) {
  Preprocessor pre(includes);
  pre.Run(text, file, 0);
  // The tokens are moved out, while the macro table is copied from the const reference.
  return Preprocessed{std::move(pre.tokens()), pre.macros()};
}

}  // namespace rc
