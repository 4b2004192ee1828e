/*
 * Builds a Script from the preprocessed tokens of a resource script, compiling only LANGUAGE,
 * STRINGTABLE and DIALOG/DIALOGEX statements. Parser walks the tokens once with a single position.
 * Run calls TopLevel until the tokens run out, and each statement method consumes its own tokens
 * and files its result under a language id in script_. Numbers and styles are read through
 * EvalExpression and EvalStyleTerm, which advance the same pos_, so macros and operators work
 * wherever a value is expected. Controls start from a table of defaults per keyword and receive a
 * kind derived from their final class and style. Every error throws through Fail with a file and
 * line.
 */
#include "rc/parser.h"

#include <set>

namespace rc {
namespace {

// One control keyword's window class, its default style bits, and whether a text string comes
// before its identifier.
struct StatementDefaults {
  const char* name;
  uint32_t style;
  const char* className;
  bool hasText;
};

// These match WS_TABSTOP, WS_GROUP and WS_BORDER in the expression constants. kChildVisible is
// WS_CHILD | WS_VISIBLE, which every control starts with.
constexpr uint32_t kTabStop = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;
constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;

const StatementDefaults* FindStatement(const std::string& upper) {
  // The low bits are the control type; for example, DEFPUSHBUTTON's 0x1 equals BS_DEFPUSHBUTTON.
  // RADIOBUTTON, GROUPBOX and AUTORADIOBUTTON get no tab stop by default.
  static const StatementDefaults table[] = {
      {"LTEXT", 0x0 | kGroup, "Static", true},
      {"RTEXT", 0x2 | kGroup, "Static", true},
      {"CTEXT", 0x1 | kGroup, "Static", true},
      {"PUSHBUTTON", 0x0 | kTabStop, "Button", true},
      {"DEFPUSHBUTTON", 0x1 | kTabStop, "Button", true},
      {"CHECKBOX", 0x2 | kTabStop, "Button", true},
      {"AUTOCHECKBOX", 0x3 | kTabStop, "Button", true},
      {"RADIOBUTTON", 0x4, "Button", true},
      {"STATE3", 0x5 | kTabStop, "Button", true},
      {"AUTO3STATE", 0x6 | kTabStop, "Button", true},
      {"GROUPBOX", 0x7, "Button", true},
      {"AUTORADIOBUTTON", 0x9, "Button", true},
      {"EDITTEXT", 0x0 | kBorder | kTabStop, "Edit", false},
      {"COMBOBOX", 0x0 | kTabStop, "ComboBox", false},
      {"LISTBOX", 0x1 | kBorder, "ListBox", false},
  };
  for (const StatementDefaults& s : table) {
    if (upper == s.name) return &s;
  }
  return nullptr;
}

// The class name is compared without regard to case. For example, CONTROL "", 5, "Button", 3, ...
// gives CheckBox. A CUSTBUTTON whose button type is 2 or 3 becomes a PickButton, and any
// unrecognised class becomes Other.
ResControlKind KindOf(const std::string& className, uint32_t style) {
  std::string cls = Upper(className);
  uint32_t buttonType = style & RES_BS_TYPEMASK;
  if (cls == "STATIC") return ResControlKind::Static;
  if (cls == "EDIT" || cls == "CUSTEDIT") return ResControlKind::Edit;
  if (cls == "SPINNERCONTROL") return ResControlKind::Spinner;
  if (cls == "CUSTBUTTON")
    return buttonType == 2 || buttonType == 3 ? ResControlKind::PickButton : ResControlKind::CustButton;
  if (cls != "BUTTON") return ResControlKind::Other;
  switch (buttonType) {
    case 0: case 1: return ResControlKind::PushButton;
    case 2: case 3: case 5: case 6: return ResControlKind::CheckBox;
    case 4: case 9: return ResControlKind::RadioButton;
    case 7: return ResControlKind::GroupBox;
    default: return ResControlKind::Other;
  }
}

// These flags are accepted and then ignored, both before a dialog's extent and in a STRINGTABLE
// header.
const std::set<std::string>& MemoryFlags() {
  static const std::set<std::string> flags = {"DISCARDABLE", "PRELOAD", "MOVEABLE", "PURE", "IMPURE", "LOADONCALL", "FIXED", "SHARED", "NONSHARED"};
  return flags;
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const MacroTable& macros, std::string file)
      : t_(tokens), macros_(macros), file_(std::move(file)) {}

  // script_ is moved out, so each Parser instance serves one run only.
  Script Run() {
    while (pos_ < t_.size()) TopLevel();
    return std::move(script_);
  }

 private:
  const Token& Peek() const {
    static const Token end;
    return pos_ < t_.size() ? t_[pos_] : end;
  }
  // Uppercasing the identifier makes keywords case-insensitive. A non-identifier gives "", which
  // matches no keyword and no memory flag.
  std::string PeekKeyword() const { return Peek().kind == Tok::Ident ? Upper(Peek().text) : ""; }
  bool IsPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }

  [[noreturn]] void Error(const std::string& message) const {
    if (pos_ < t_.size()) Fail(t_[pos_].file, t_[pos_].line, message);
    Fail(t_.empty() ? file_ : t_.back().file, t_.empty() ? 1 : t_.back().line, message + " (at the end of the script)");
  }
  std::string Describe(const Token& t) const {
    switch (t.kind) {
      case Tok::String: return "a string";
      case Tok::End: return "the end of the script";
      default: return "'" + t.text + "'";
    }
  }
  void Expect(const char* punct, const char* what) {
    if (!IsPunct(punct)) Error(std::string("expected ") + what + ", found " + Describe(Peek()));
    ++pos_;
  }
  // BEGIN/END and braces are interchangeable, and they may be mixed.
  bool IsBegin() const { return PeekKeyword() == "BEGIN" || IsPunct("{"); }
  bool IsEnd() const { return PeekKeyword() == "END" || IsPunct("}"); }
  void ExpectBegin() {
    if (!IsBegin()) Error("expected BEGIN, found " + Describe(Peek()));
    ++pos_;
  }

  int64_t Expr() { return EvalExpression(t_, pos_, macros_, false); }
  // Evaluates a full expression and checks it against an inclusive range. The error uses the first
  // token's location; for example, a string id of 70000 fails with "out of range 0..65535".
  int Int(const char* what, int64_t lo, int64_t hi) {
    const Token at = Peek();
    int64_t v = Expr();
    if (v < lo || v > hi)
      Fail(at.file, at.line, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
  }
  // Starts from the statement's defaults; "NOT x" clears bits as the resource compiler does.
  uint32_t Style(uint32_t base) {
    // Terms apply from left to right after a '|'. With base 0x50000000, "NOT WS_VISIBLE" gives
    // 0x40000000, but "NOT WS_VISIBLE | WS_VISIBLE" sets the bit again.
    uint32_t style = base;
    bool first = true;
    do {
      if (!first) ++pos_;
      first = false;
      bool negate = PeekKeyword() == "NOT";
      if (negate) ++pos_;
      // Only the low 32 bits are kept, so -1 becomes 0xFFFFFFFF.
      uint32_t bits = static_cast<uint32_t>(EvalStyleTerm(t_, pos_, macros_));
      style = negate ? style & ~bits : style | bits;
    } while (IsPunct("|"));
    return style;
  }
  std::wstring String(const char* what) {
    if (Peek().kind != Tok::String) Error(std::string("expected ") + what + " string, found " + Describe(Peek()));
    return t_[pos_++].value;
  }
  // operator[] creates the language entry on first use, so naming a language is enough to make it
  // appear in the Script.
  Language& CurrentLanguage(uint16_t langId) {
    Language& lang = script_.languages[langId];
    lang.langId = langId;
    return lang;
  }
  uint16_t LanguageArgs() {
    int primary = Int("primary language", 0, 0x3FF);
    Expect(",", "',' between language and sub-language");
    int sub = Int("sub-language", 0, 0x3F);
    // The sub-language goes above bit 10: primary 9 with sub-language 1 gives 0x409.
    return static_cast<uint16_t>((sub << 10) | primary);
  }
  void SkipMemoryFlags() {
    while (MemoryFlags().count(PeekKeyword())) ++pos_;
  }

  void TopLevel() {
    std::string kw = PeekKeyword();
    // A top-level LANGUAGE applies to every following resource until the next one. A LANGUAGE
    // inside a resource changes only that resource.
    if (kw == "LANGUAGE") {
      ++pos_;
      language_ = LanguageArgs();
    } else if (kw == "STRINGTABLE") {
      ++pos_;
      StringTable();
    } else {
      const size_t nameIndex = pos_;
      const Token name = Peek();
      if (name.kind != Tok::Ident && name.kind != Tok::Number) Error("expected a resource statement, found " + Describe(name));
      ++pos_;
      std::string type = PeekKeyword();
      if (type == "DIALOG" || type == "DIALOGEX") {
        ++pos_;
        // For a dialog the position is moved back to the name, so Int reads it as an expression (a
        // number or a #defined macro). The position is then restored to just after the DIALOG
        // keyword.
        size_t save = pos_;
        pos_ = nameIndex;
        // Only the macro table is consulted here, so an identifier name such as IDD_MAIN must be
        // #defined. A built-in constant name used as a dialog name is rejected too.
        if (name.kind == Tok::Ident && !macros_.count(name.text))
          Fail(name.file, name.line, "dialog '" + name.text + "' has no numeric identifier (#define it in the header)");
        int id = Int("dialog identifier", 1, 0xFFFF);
        pos_ = save;
        DialogResource(id, name, type == "DIALOGEX");
      } else if (Peek().kind == Tok::End) {
        Fail(name.file, name.line, "'" + name.text + "' is not followed by a resource type");
      } else {
        // Every other type, such as MENU or ICON, ends parsing with this error.
        Error("unsupported resource type " + Describe(Peek()) + " (only STRINGTABLE and DIALOG/DIALOGEX are compiled)");
      }
    }
  }

  void StringTable() {
    // Header options may come in any order before BEGIN. CHARACTERISTICS and VERSION values are
    // evaluated only to consume their tokens.
    uint16_t lang = language_;
    for (;;) {
      std::string kw = PeekKeyword();
      if (MemoryFlags().count(kw)) {
        ++pos_;
      } else if (kw == "LANGUAGE") {
        ++pos_;
        lang = LanguageArgs();
      } else if (kw == "CHARACTERISTICS" || kw == "VERSION") {
        ++pos_;
        Expr();
      } else {
        break;
      }
    }
    ExpectBegin();
    // Even an empty BEGIN END creates the language entry.
    Language& table = CurrentLanguage(lang);
    while (!IsEnd()) {
      // Without this check the End sentinel would reach Int and fail with a less specific message.
      if (Peek().kind == Tok::End) Error("STRINGTABLE without END");
      const Token at = Peek();
      uint32_t id = static_cast<uint32_t>(Int("string identifier", 0, 0xFFFF));
      // The comma between the identifier and the string is optional.
      if (IsPunct(",")) ++pos_;
      std::wstring text = String("the entry's");
      // A duplicate is an error only within one language; the same id may appear under another
      // language.
      if (!table.strings.emplace(id, std::move(text)).second)
        Fail(at.file, at.line, "string " + std::to_string(id) + " is defined twice for language 0x" + Hex(lang));
    }
    // Consumes the END or '}'.
    ++pos_;
  }

  void DialogResource(int id, const Token& name, bool extended) {
    Dialog dialog;
    dialog.id = id;
    SkipMemoryFlags();
    Extent(dialog, "dialog");
    // Only DIALOGEX may carry a help id after the height; its value is read and dropped.
    if (extended && IsPunct(",")) ++pos_, Expr();  // help id
    uint16_t lang = language_;
    for (;;) {
      std::string kw = PeekKeyword();
      if (kw == "STYLE" || kw == "EXSTYLE") {
        ++pos_;
        // STYLE and EXSTYLE are read through Style so that their tokens are consumed, but the
        // values are not stored in the Dialog.
        Style(0);
      } else if (kw == "CAPTION") {
        ++pos_;
        dialog.caption = String("the caption");
      } else if (kw == "FONT") {
        ++pos_;
        Int("font size", 0, 0xFFFF);
        Expect(",", "',' after the font size");
        String("the font name");
        // After the font name, up to three more comma-separated values are read and dropped.
        for (int extra = 0; extra < 3 && IsPunct(","); ++extra) ++pos_, Expr();
      } else if (kw == "LANGUAGE") {
        ++pos_;
        lang = LanguageArgs();
      } else if (kw == "CHARACTERISTICS" || kw == "VERSION") {
        ++pos_;
        Expr();
      } else if (kw == "MENU" || kw == "CLASS") {
        ++pos_;
        // MENU and CLASS take exactly one following token of any kind.
        if (Peek().kind == Tok::End) Error("expected a name after " + kw);
        ++pos_;
      } else {
        break;
      }
    }
    ExpectBegin();
    std::set<int> ids;
    while (!IsEnd()) {
      if (Peek().kind == Tok::End) Error("dialog without END");
      const Token at = Peek();
      Control c = ControlStatement();
      // Only -1, the value of IDC_STATIC, may repeat within a dialog; any other identifier used
      // twice fails.
      if (c.id != -1 && !ids.insert(c.id).second)
        Fail(at.file, at.line, "control identifier " + std::to_string(c.id) + " is used twice in the dialog");
      dialog.controls.push_back(std::move(c));
    }
    ++pos_;
    // The dialog is filed under its own language, which can differ from the top-level one. The
    // same id twice in that language fails.
    Language& table = CurrentLanguage(lang);
    if (!table.dialogs.emplace(id, std::move(dialog)).second)
      Fail(name.file, name.line, "dialog " + std::to_string(id) + " is defined twice for language 0x" + Hex(lang));
  }

  // CONTROL reads its text, id, class and style, and only then the rectangle. The shortcut
  // keywords read an optional text, the id and the rectangle, followed by an optional style that
  // is added to the keyword's defaults.
  Control ControlStatement() {
    const Token head = Peek();
    if (head.kind != Tok::Ident) Error("expected a control statement, found " + Describe(head));
    std::string kw = Upper(head.text);
    ++pos_;
    Control c;
    c.statement = kw;
    if (kw == "CONTROL") {
      c.text = String("the control's text");
      Expect(",", "','");
      c.id = Int("control identifier", -1, 0xFFFF);
      Expect(",", "','");
      c.className = ClassName();
      Expect(",", "','");
      // Explicit styles add to WS_CHILD | WS_VISIBLE, unless a NOT term clears those bits.
      c.style = Style(kChildVisible);
      Expect(",", "','");
      Rect(c);
      SkipExtendedStyleAndHelpId();
    } else if (const StatementDefaults* d = FindStatement(kw)) {
      if (d->hasText) {
        c.text = String("the control's text");
        Expect(",", "','");
      }
      c.id = Int("control identifier", -1, 0xFFFF);
      Expect(",", "','");
      Rect(c);
      c.className = d->className;
      c.style = kChildVisible | d->style;
      if (IsPunct(",")) {
        ++pos_;
        // For example, "PUSHBUTTON ..., NOT WS_TABSTOP" clears the 0x10000 bit that the table
        // sets.
        c.style = Style(c.style);
      }
      SkipExtendedStyleAndHelpId();
    } else {
      Fail(head.file, head.line, "unknown control statement '" + head.text + "'");
    }
    // The kind is worked out from the final class and style, so a CONTROL statement gets the same
    // kind as the matching shortcut keyword.
    c.kind = KindOf(c.className, c.style);
    return c;
  }

  // A quoted class name is kept as written, but it must be non-empty ASCII. An unquoted name must
  // be one of the five predefined classes, in any case, and is returned in its mixed-case
  // spelling.
  std::string ClassName() {
    const Token& t = Peek();
    if (t.kind == Tok::String) {
      ++pos_;
      std::string narrow;
      for (wchar_t ch : t.value) {
        if (ch > 0x7F) Fail(t.file, t.line, "window class names must be ASCII");
        narrow.push_back(static_cast<char>(ch));
      }
      if (narrow.empty()) Fail(t.file, t.line, "empty window class name");
      return narrow;
    }
    static const std::map<std::string, std::string> predefined = {
        {"BUTTON", "Button"}, {"STATIC", "Static"}, {"EDIT", "Edit"}, {"COMBOBOX", "ComboBox"}, {"LISTBOX", "ListBox"}};
    if (t.kind == Tok::Ident) {
      auto p = predefined.find(Upper(t.text));
      if (p != predefined.end()) return ++pos_, p->second;
    }
    // An unquoted custom class, such as SpinnerControl, ends here; a custom class has to be
    // written as a string.
    Error("expected a window class name, found " + Describe(t));
  }

  void Rect(Control& c) { Extent(c, "control"); }

  // x, y, width, height of a dialog or a control, in dialog units.
  template <class Item>
  void Extent(Item& item, const std::string& what) {
    // x and y take the signed 16-bit range, while width and height must lie in 0..32767.
    item.x = Int((what + " x").c_str(), -32768, 32767);
    Expect(",", "','");
    item.y = Int((what + " y").c_str(), -32768, 32767);
    Expect(",", "','");
    item.width = Int((what + " width").c_str(), 0, 32767);
    Expect(",", "','");
    item.height = Int((what + " height").c_str(), 0, 32767);
  }

  // The optional extended style and help identifier: read and not kept.
  void SkipExtendedStyleAndHelpId() {
    // Up to two more comma items are read: each is parsed as a style expression and dropped.
    for (int i = 0; i < 2 && IsPunct(","); ++i) {
      ++pos_;
      Style(0);
    }
  }

  const std::vector<Token>& t_;
  const MacroTable& macros_;
  std::string file_;
  size_t pos_ = 0;
  // Until the script names a LANGUAGE, resources go under language 0.
  uint16_t language_ = 0;
  Script script_;
};

}  // namespace

// `file` is used only for errors raised when the token list is empty.
Script ParseStatements(const Preprocessed& input, const std::string& file) {
  return Parser(input.tokens, input.macros, file).Run();
}

}  // namespace rc
