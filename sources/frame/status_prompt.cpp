/*
 * Builds the one-line failure text from three parts: the class name, the string-table reason for
 * the status code, and the UTF-8 detail in brackets converted to wide text. ShowStatus shows that
 * text on the host's prompt line for 5000 ms. A successful status produces no text and no prompt.
 */
#include "frame/status_prompt.h"

#include "frame/module.h"
#include "maxapi.h"
#include "resource.h"
#include "util/text_utils.h"

static int StatusStringId(bvn::StatusCode code) {
  switch (code) {
    case bvn::StatusCode::Ok: return 0;
    case bvn::StatusCode::InvalidParameter: return IDS_STATUS_INVALID_PARAMETER;
    case bvn::StatusCode::DegenerateInput: return IDS_STATUS_DEGENERATE_INPUT;
    case bvn::StatusCode::TooLarge: return IDS_STATUS_TOO_LARGE;
    case bvn::StatusCode::OutOfMemory: return IDS_STATUS_OUT_OF_MEMORY;
    case bvn::StatusCode::Cancelled: return IDS_STATUS_CANCELLED;
    case bvn::StatusCode::FileError: return IDS_STATUS_FILE_ERROR;
    case bvn::StatusCode::Failed: return IDS_STATUS_FAILED;
  }
  // Reached only for a code outside the listed ones, which then reads as a general failure.
  return IDS_STATUS_FAILED;
}

MSTR StatusText(const MCHAR* className, const bvn::Status& status) {
  if (status.ok()) return MSTR();
  std::wstring text = className ? className : L"";
  text += L": ";
  // The lookup's buffer is shared: copy before anything else looks a string up.
  const MCHAR* reason = GetResString(StatusStringId(status.code));
  // This fixed English phrase is used when the module handle or the string entry is missing.
  text += reason ? reason : L"the object is left as it is.";
  if (!status.detail.empty()) text += L" (" + Utf8ToWide(status.detail.c_str()) + L")";
  return MSTR(text.c_str());
}

void ShowStatus(const MCHAR* className, const bvn::Status& status) {
  if (status.ok()) return;
  const MSTR text = StatusText(className, status);
  if (Interface* ip = GetCOREInterface()) ip->DisplayTempPrompt(text.data(), 5000);
}
