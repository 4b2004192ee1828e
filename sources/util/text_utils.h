// Text, number and path conversions of the library.
//
// The host works in wide strings; 8-bit text goes to the outside in the system
// code page (CP_ACP: the worker command line, script text, PSD layer names) or
// in UTF-8 (everything handed to the SketchUp API).
#pragma once
#include <string>

// UTF-8 to wide. Text that does not convert gives an empty string.
std::wstring Utf8ToWide(const char* text);

// Wide to UTF-8, as the SketchUp API takes names and paths. Characters beyond U+FFFF
// (two UTF-16 units on Windows) come out whole.
std::string WideToUtf8Text(const wchar_t* text);

// Wide to the system code page, as a zero-terminated buffer that the caller
// frees with delete[]. Never null: text that does not convert gives "".
char* WideToAnsi(const wchar_t* text);

// System code page to wide, as a zero-terminated buffer that the caller frees
// with delete[]. Never null: text that does not convert gives L"".
wchar_t* AnsiToWide(const char* text);

// System code page to UTF-8 (through wide characters).
std::string AnsiToUtf8(const std::string& text);

std::string IntToText(int value);
std::string UIntToText(unsigned int value);
// "%f": six decimals.
std::string FloatToText(float value);

// Decimal value of the leading number (after leading white space); the rest of
// the text is ignored. Throws std::invalid_argument ("invalid stoi argument")
// when the text does not start with a number, std::out_of_range ("stoi argument
// out of range") when the value does not fit 32 bits.
int TextToInt(const std::string& text);
// As TextToInt for a float ("invalid stof argument", "stof argument out of range").
float TextToFloat(const std::string& text);

// Full path of this library's module file, or an empty string when it cannot
// be found or is longer than the host's 259-character path limit.
std::wstring LibraryModulePath();

// The folder of the library module (ending with its separator) followed by name,
// wide throughout: what is opened or started beside the module is named this way,
// so any folder name works whatever the system code page.
std::wstring WidePathInLibraryFolder(const wchar_t* name);

// The folder of the library module (ending with its separator) followed by
// name, in the system code page. Empty when the module path is unknown or the result would exceed the
// 259-character path limit.
std::string PathInLibraryFolder(const char* name);
