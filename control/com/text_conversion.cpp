#include "control/com/text_conversion.h"

#include <new>

namespace control::com {

std::string AnsiFromBstr(BSTR text) {
  if (text == nullptr) return std::string();
  int wideLength = static_cast<int>(SysStringLen(text));
  if (wideLength == 0) return std::string();
  int length = WideCharToMultiByte(CP_ACP, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, wideLength, result.data(), length, nullptr, nullptr);
  return result;
}

std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

namespace {

BSTR BstrFrom(UINT codePage, const std::string& text) {
  // Converted straight into the string the host receives, with no wide copy in between; by
  // length, so an embedded NUL is kept should the 8-bit text ever carry one. Text that does not
  // convert gives an empty string, as WideFromAnsi does.
  const int size = static_cast<int>(text.size());
  int length = size > 0 ? MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0) : 0;
  if (length < 0) length = 0;
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
  if (result == nullptr) throw std::bad_alloc();
  if (length > 0) MultiByteToWideChar(codePage, 0, text.data(), size, result, length);
  return result;
}

}  // namespace

BSTR BstrFromAnsi(const std::string& text) { return BstrFrom(CP_ACP, text); }

BSTR BstrFromUtf8(const std::string& text) { return BstrFrom(CP_UTF8, text); }

}  // namespace control::com
