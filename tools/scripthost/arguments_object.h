#pragma once
// WScript.Arguments: the command-line arguments after the script's name, as a collection
// that both languages can walk (Count / Item for VBScript, length for JScript, For Each).
#include <string>
#include <vector>

#include "tools/scripthost/dispatch_base.h"

namespace scripthost {

class ArgumentsObject : public DispatchBase {
 public:
  // Starts with one reference, owned by the caller.
  explicit ArgumentsObject(std::vector<std::wstring> arguments);

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                                   UINT* argumentError) override;

  // Item(index), shared with WScript.Arguments(index).
  HRESULT Item(const VARIANT* index, VARIANT* result, EXCEPINFO* info) const;

 private:
  std::vector<std::wstring> arguments_;
};

}  // namespace scripthost
